#pragma once
// The messages a conversation view shows: a window onto the conversation, filled from the local store
// first and then from the PBX, grown backwards page by page, centred on one message for a jump from
// search or mentions, and kept current through the chat bus. A server page is the authority over the
// range of sequence numbers it covers: what the window or the store still hold in that range and the
// page no longer lists is removed, except the thread-only replies the store keeps for the thread views.
//
// ChatJump carries one pending request to open a conversation at a message, from the views that find
// it to the conversation view, which may not exist yet. ActiveConversation names the conversation on
// screen, so that its live messages raise no notices.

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

struct ConversationState : CopyWith<ConversationState> {
    // Ordered by seq, one entry per id; only messages visible in the conversation.
    QList<Message> messages;
    bool hasMore = false;
    // A load runs and nothing usable is shown yet.
    bool loading = true;
    // The last load failed while the window was empty.
    bool failed = false;
    bool gone = false;
    bool loadingOlder = false;
    // Set only by a jump (and cleared by the resets): newer messages exist beyond the window.
    bool hasNewer = false;
    std::optional<qint64> anchorSeq;
    friend bool operator==(const ConversationState &a, const ConversationState &b)
    {
        return a.messages == b.messages && a.hasMore == b.hasMore && a.loading == b.loading && a.failed == b.failed
            && a.gone == b.gone && a.loadingOlder == b.loadingOlder && a.hasNewer == b.hasNewer
            && a.anchorSeq == b.anchorSeq;
    }
};

// Not a thread-only reply.
bool visibleInConversation(const Message &message);

// The current list with the incoming messages, an incoming one replacing a current one of the same id,
// sorted by seq.
QList<Message> mergeMessages(const QList<Message> &current, const QList<Message> &incoming);

// The root with a reply of its thread counted in its summary, or none when the summary already holds
// it. A reply created after the summary's last one adds one and becomes the last; an earlier or equal
// one is already counted (the answer to the user's own reply and its echo on the stream are the same
// reply). The PBX announces the reply, not the root's new summary, so the open conversation counts it.
std::optional<Message> withReplyCounted(const Message &root, const Message &reply);

class ConversationController : public QObject {
    Q_OBJECT
public:
    struct Dependencies {
        QString conversationId;
        Observable<std::shared_ptr<ChatApi>> *api = nullptr;
        std::shared_ptr<CollabStore> store;
        ChatBus *bus = nullptr;
        // Takes the jump pending for this conversation, if any.
        std::function<std::optional<qint64>()> takeJump;
    };

    static constexpr int pageSize = 50;
    static constexpr int aroundPageSize = 40;

    explicit ConversationController(Dependencies dependencies);
    ~ConversationController() override;

    const QString &conversationId() const { return m_deps.conversationId; }
    const ConversationState &state() const { return m_state; }

    Task<> loadOlder();
    Task<> loadAround(qint64 seq);
    Task<> returnToLatest();
    // Lets go of the oldest entries beyond count: they stay in the store and on the server, and
    // loadOlder brings them back. Only a window that ends at the newest message and takes no older page
    // at the moment is cut. True when entries were let go.
    bool keepNewest(int count);

Q_SIGNALS:
    void stateChanged();

private:
    Task<> load();
    Task<> start();
    // Removes what the page no longer vouches for in the range it covers, from the window and the store.
    Task<> prune(MessagePage page, std::optional<qint64> fallbackUpper, std::optional<qint64> before);
    QList<Message> unvouchedDropped(const MessagePage &page) const;
    void onDelta(const ChatDelta &delta);
    // A reply of a thread whose root is in the window: the root's summary counts it.
    void countReply(const Message &reply);
    void set(ConversationState state);
    std::shared_ptr<ChatApi> api() const { return m_deps.api ? m_deps.api->value() : nullptr; }

    Dependencies m_deps;
    ConversationState m_state;
    TaskGuard m_tasks;
    // A reset (jump, return to the latest) ends the loads of the window before it.
    LatestRequest m_windows{m_tasks};
};

class ChatJump : public QObject {
    Q_OBJECT
public:
    struct Pending {
        QString conversationId;
        qint64 seq = 0;
    };
    // Replaces any pending jump.
    Pending request(const QString &conversationId, qint64 seq);
    // The seq of the jump pending for exactly this conversation, which is then cleared; a jump for
    // another conversation stays.
    std::optional<qint64> take(const QString &conversationId);
    const std::optional<Pending> &pending() const { return m_pending; }

Q_SIGNALS:
    void changed();

private:
    std::optional<Pending> m_pending;
};

class ActiveConversation : public QObject {
    Q_OBJECT
public:
    const std::optional<QString> &id() const { return m_id; }
    void enter(const QString &conversationId);
    // Clears the value only while it still names this conversation.
    void leave(const QString &conversationId);

Q_SIGNALS:
    void changed();

private:
    std::optional<QString> m_id;
};

// One controller per conversation id, disposed when no view watches it.
extern const ProviderFamily<ConversationController, QString> conversationControllerProvider;
// Kept for the life of the process.
extern const Provider<ChatJump> chatJumpProvider;
extern const Provider<ActiveConversation> activeConversationProvider;

} // namespace vq
