#pragma once
// The desktop shell shows several panes at once while the router holds one path: DesktopLocation is
// that path decoded (the section, the conversation, thread, file space or calls view, and the detail
// or panel), and listRoute the path of the list a detail belongs to.

#include <QString>

#include <optional>

namespace vq {

enum class DesktopSection { chat, calls, contacts, files, settings, call };
enum class DesktopCallsView { history, dialer, conferences, voicemail, queues };

struct DesktopLocation {
    DesktopSection section = DesktopSection::calls;
    std::optional<QString> conversationId;
    std::optional<QString> threadRootId;
    bool details = false;
    bool newGroup = false;
    bool search = false;
    std::optional<QString> spaceId;
    std::optional<QString> folder;
    bool trash = false;
    DesktopCallsView callsView = DesktopCallsView::history;
    bool transfer = false;
    bool add = false;

    // Each path segment is percent-decoded (the router encodes ids); the query's "folder" is read for
    // file spaces. Never fails for a path the router produces.
    static DesktopLocation parse(const QString &path);
    QString listRoute() const;

    friend bool operator==(const DesktopLocation &, const DesktopLocation &) = default;
};

} // namespace vq
