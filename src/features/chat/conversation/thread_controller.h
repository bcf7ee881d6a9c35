#pragma once
// What a thread view shows: the thread's root message and its replies. The local store gives what it
// knows at once, the PBX's newest page of the thread then replaces it, older replies come page by page
// on demand, and the chat bus keeps the thread current. A thread may be opened by the id of one of its
// replies (a link to a reply): the root is then the message that reply belongs to.

#include "core/scope/observable.h"
#include "core/scope/scope.h"
#include "core/task_guard.h"
#include "features/chat/data/chat_api.h"
#include "features/chat/data/collab_store.h"
#include "features/chat/sync/chat_state.h"

#include <QObject>

#include <memory>
#include <optional>

namespace vq {

struct ThreadState : CopyWith<ThreadState> {
    std::optional<Message> root;
    // Ordered by seq, one entry per id.
    QList<Message> replies;
    bool hasMore = false;
    // Nothing usable is shown yet.
    bool loading = true;
    // The last load failed while no root was known.
    bool failed = false;
    // The thread or its conversation is no longer there for this user.
    bool gone = false;
    bool loadingOlder = false;
    friend bool operator==(const ThreadState &, const ThreadState &) = default;
};

// The key of a thread's controller: the conversation id, "/thread/" and the id the view was opened with.
QString threadKey(const QString &conversationId, const QString &rootId);

class ThreadController : public QObject {
    Q_OBJECT
public:
    struct Dependencies {
        QString conversationId;
        // The id the view was opened with: the root's, or a reply's.
        QString rootId;
        Observable<std::shared_ptr<ChatApi>> *api = nullptr;
        std::shared_ptr<CollabStore> store;
        ChatBus *bus = nullptr;
    };

    static constexpr int pageSize = 50;
    // How many of the conversation's newest cached messages the first look covers.
    static constexpr int cacheScan = 500;

    explicit ThreadController(Dependencies dependencies);
    ~ThreadController() override;

    const QString &conversationId() const { return m_deps.conversationId; }
    // The root's id once the store or the PBX has shown it, else the id the view was opened with.
    QString rootId() const { return m_rootId.value_or(m_deps.rootId); }
    const ThreadState &state() const { return m_state; }

    // The page before the first reply; nothing while one is fetched, without older replies or a link.
    Task<> loadOlder();

Q_SIGNALS:
    void stateChanged();

private:
    Task<> load();
    Task<> fromCache();
    void onDelta(const ChatDelta &delta);
    void set(ThreadState state);
    std::shared_ptr<ChatApi> api() const { return m_deps.api ? m_deps.api->value() : nullptr; }

    Dependencies m_deps;
    std::optional<QString> m_rootId;
    // The PBX has given the thread's newest page.
    bool m_answered = false;
    ThreadState m_state;
    TaskGuard m_tasks;
};

// One controller per threadKey, disposed when no view watches it.
extern const ProviderFamily<ThreadController, QString> threadControllerProvider;

} // namespace vq
