#pragma once
// The messages that mention the user, across every conversation (muted ones included), and the number
// of unread mentions as the PBX counts it. Loaded when it starts, again on request and whenever a
// changed message mentions the user; started afresh when the collaboration client or the user's actor
// changes. Marking one mention read shows at once and then takes the PBX's count; marking all read
// waits for the PBX. Only the first page is shown.

#include "core/scope/observable.h"
#include "core/scope/scope.h"
#include "core/task_guard.h"
#include "features/chat/data/chat_records.h"

#include <QObject>

#include <functional>
#include <memory>
#include <optional>

namespace vq {

class ChatApi;
class ChatBus;
class CollaborationController;

struct MentionsState : CopyWith<MentionsState> {
    QList<MentionItem> items;
    // The PBX's count, not only of the listed items.
    qint64 unread = 0;
    // The first load has not finished.
    bool loading = true;
    // The last load failed while no items were held.
    bool failed = false;
    // The last load failed without an answer from the PBX.
    bool offline = false;
    friend bool operator==(const MentionsState &, const MentionsState &) = default;
};

class MentionsController : public QObject {
    Q_OBJECT
public:
    struct Dependencies {
        Observable<std::shared_ptr<ChatApi>> *api = nullptr;
        // Gives the user's own actor id.
        CollaborationController *collaboration = nullptr;
        ChatBus *bus = nullptr;
    };

    explicit MentionsController(Dependencies dependencies);
    ~MentionsController() override;

    const MentionsState &state() const { return m_state; }

    Task<> load();
    void markRead(const MentionItem &item);
    // Throws the PBX's ApiException; nothing changes then.
    Task<> markAllRead();

Q_SIGNALS:
    void stateChanged();

private:
    void rebuildIfChanged();
    void rebuild();
    std::optional<QString> ownActorId() const;
    void setState(MentionsState state);
    Task<> reportRead(std::shared_ptr<ChatApi> api, QString messageId, RequestTicket build);

    Dependencies m_deps;
    MentionsState m_state;
    std::shared_ptr<ChatApi> m_api;
    std::optional<QString> m_actor;
    TaskGuard m_tasks;
    LatestRequest m_builds{m_tasks};
};

// One for the process, created on first read.
extern const Provider<MentionsController> mentionsProvider;

} // namespace vq
