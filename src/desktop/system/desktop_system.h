#pragma once
// The operating system's own services as the desktop edition uses them: launch at sign-in, opening a
// file with its default application, system notices with action buttons, the request for the user's
// attention, and the clicks on notices. One logic per system family sits over small ports of the
// system (WindowsDesktopSystem over the registry, a notice service and a file opener;
// MacDesktopSystem over the native message channel).

#include "core/scope/scope.h"

#include <QMetaType>
#include <QObject>
#include <QString>

#include "core/task.h"

#include <optional>

namespace vq {

enum class DesktopNoticeKind { call, message };
// open: the notice itself was clicked.
enum class DesktopNoticeAction { open, answer, decline };

struct DesktopNotice {
    // A second notice with the same id replaces the first.
    QString id;
    DesktopNoticeKind kind = DesktopNoticeKind::message;
    QString title;
    QString body;
    // Labels of a call notice's two buttons.
    std::optional<QString> answer;
    std::optional<QString> decline;
    // Shown without sound.
    bool silent = false;
};

struct DesktopNoticeEvent {
    QString id;
    DesktopNoticeAction action = DesktopNoticeAction::open;
    friend bool operator==(const DesktopNoticeEvent &, const DesktopNoticeEvent &) = default;
};

class DesktopSystem : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // Whether the program starts at sign-in; none when the system does not say.
    virtual Task<std::optional<bool>> launchAtLogin() = 0;
    // True on success.
    virtual Task<bool> setLaunchAtLogin(bool enabled) = 0;
    // Opens the file with its default application; false when that failed.
    virtual Task<bool> openFile(QString path, QString mimeType) = 0;
    // Whether notices may be shown.
    virtual Task<bool> prepareNotices() = 0;
    virtual Task<> showNotice(DesktopNotice notice) = 0;
    virtual Task<> closeNotice(QString id) = 0;
    virtual Task<> requestAttention(bool on) = 0;

Q_SIGNALS:
    // A click on a notice or one of its buttons, in the order they come.
    void noticeEvent(const vq::DesktopNoticeEvent &event);
};

// One per process, chosen by the platform: WindowsDesktopSystem, or MacDesktopSystem on macOS.
extern const Provider<DesktopSystem> desktopSystemProvider;

// Whether the system starts programs at sign-in as launchAtLogin says: the Run key of the Windows
// registry, the login items of macOS. Elsewhere the registry is a stand-in in a file that starts
// nothing, so the option is not offered there.
struct LaunchAtLoginSupport {
    bool available = false;
};
extern const Provider<LaunchAtLoginSupport> launchAtLoginSupportProvider;

} // namespace vq

Q_DECLARE_METATYPE(vq::DesktopNoticeEvent)
