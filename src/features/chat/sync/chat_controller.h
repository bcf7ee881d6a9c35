#pragma once
// The chat sync engine and the owner of the conversation list. While a session exists, the
// collaboration status allows chat with an actor and the collaboration link is ready, it fills
// ChatState from the local store, catches up with the PBX by sequence number, follows the event stream
// and reconnects with a jittered back-off; it pauses in the background. Every change (from a catch-up
// page, the stream or the answer of its own request) is applied the same way: the store, the list, the
// outbox and the chat bus. Sending goes through the outbox first, which survives a lost connection and
// a killed process, and is delivered in order per conversation.
//
// Builds: any change of the run conditions starts a new build (m_builds) whose start ends the requests
// of the one before, so their answers are dropped. Loops: each resume starts a loop (m_loops) that a
// pause or a newer loop ends. Stream frames go through the apply queue one group at a time; a group's
// store writes are one transaction (ChatWrites), and a failed group ends the apply epoch, skipping what
// is queued behind it until the loop has caught up again.

#include "core/clock.h"
#include "core/scope/observable.h"
#include "core/scope/scope.h"
#include "core/task_guard.h"
#include "features/chat/data/chat_api.h"
#include "features/chat/data/chat_event_source.h"
#include "features/chat/data/chat_wait.h"
#include "features/chat/data/collab_store.h"
#include "features/chat/sync/chat_state.h"

#include <QHash>
#include <QObject>
#include <QSet>

#include <deque>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

namespace vq {

class ChatMessageListener;
class ChatTypingController;
class CollabSession;
class CollaborationController;
class CollaborationLinkController;
class TransferController;

// send() could not write the outbox row: the message was not queued.
class OutboxNotSavedException : public std::runtime_error {
public:
    explicit OutboxNotSavedException(const QString &cause);
};

// No collaboration client (the link is not ready): the operation sent nothing.
class ChatNotConnected : public std::runtime_error {
public:
    ChatNotConnected();
};

// What send() takes besides the conversation and the files.
struct ChatSendOptions {
    // Mention tokens already encoded.
    std::optional<QString> text{};
    std::optional<QString> threadRootId{};
    // Only with a thread root.
    bool alsoInConversation = false;
    std::optional<VoiceNote> voice{};
    // Kept for showing the pending message; not sent.
    QList<ActorRef> mentions{};
};

class ChatController : public QObject {
    Q_OBJECT
public:
    struct Dependencies {
        CollabSession *session = nullptr;
        CollaborationController *collaboration = nullptr;
        CollaborationLinkController *link = nullptr;
        Observable<std::shared_ptr<ChatApi>> *api = nullptr;
        Observable<std::shared_ptr<ChatEventSource>> *events = nullptr;
        std::shared_ptr<CollabStore> store;
        Observable<bool> *foreground = nullptr;
        std::shared_ptr<Clock> clock;
        ChatBackoff backoff;
        ChatBus *bus = nullptr;
        // Asked for each time, so that the entry point's listener is the one heard.
        std::function<ChatMessageListener *()> listener;
        ChatTypingController *typing = nullptr;
        TransferController *transfers = nullptr;
        // The colleague presence's frame handler, once that exists; presence frames are dropped without.
        // What it throws for a frame it cannot apply is reported, and the stream goes on.
        std::function<void(const QString &data)> presenceFrame;
    };

    static constexpr int headPageSize = 500;
    static constexpr int catchUpPageSize = 200;
    static constexpr std::chrono::milliseconds outboxRetryDelay = vq::outboxRetryDelay;
    static inline const QString lastSeqKey = QStringLiteral("chat.lastSeq");

    explicit ChatController(Dependencies dependencies);
    ~ChatController() override;

    // While a group of changes is applied, a changed conversation already holds its new content but
    // keeps its old place in the list until the group is published.
    const ChatState &state() const { return m_state; }
    // A listed conversation by its id (its content as it now stands), or none.
    const Conversation *listed(const QString &conversationId) const;
    // Among conversations updated at the same moment, the one with the higher rank stands higher in
    // state().conversations (the one changed last, or the one a read page put first); 0 when not listed.
    quint64 rankOf(const QString &conversationId) const;
    // The sequence up to which changes are applied; none before the head is known.
    std::optional<qint64> lastAppliedSeq() const { return m_lastSeq; }

    Task<> refreshConversations();
    Task<> loadMoreConversations();

    // Stores the message in the outbox and queues it; completes before delivery with the stored entry.
    Task<OutboxEntry> send(QString conversationId, QList<OutboxAttachment> attachments, ChatSendOptions options = {});
    Task<> retry(QString clientMessageId);
    Task<> discard(QString clientMessageId);

    Task<Conversation> openDirect(QString actorId);
    Task<Conversation> createGroup(QString title, QStringList memberActorIds);
    Task<> rename(QString conversationId, QString title, qint64 expectedVersion);
    Task<> setNotifyLevel(QString conversationId, NotifyLevel level);
    Task<> addMember(QString conversationId, QString actorId);
    Task<> removeMember(QString conversationId, QString actorId);
    Task<> leave(QString conversationId);
    Task<> deleteMessage(Message message);
    Task<> toggleReaction(Message message, ReactionKind kind);
    Task<Message> editMessage(Message message, QString text);
    Task<QList<ForwardResult>> forward(Message message, QString clientMessageId, std::optional<QString> comment,
                                       QStringList targetConversationIds);
    Task<> markRead(QString conversationId, qint64 uptoSeq);
    Task<> markCallsRead(QString conversationId);

Q_SIGNALS:
    // Which conversations changed since the last publication; always followed by stateChanged.
    void listChanged(const vq::ChatListChange &change);
    void stateChanged();

private:
    // What a batch announces once it is stored, in order: a new message (the most of a burst, kept
    // without a closure of its own) or anything else.
    struct Announcement {
        // The message's place in the batch's writes; -1: other says what.
        qsizetype arrived = -1;
        // The message listener hears it too.
        bool notify = false;
        std::function<void()> other;
    };
    // Writes of one run of changes, flushed as one transaction; what is announced waits for the flush.
    struct Batch {
        ChatWrites writes;
        // Where each conversation sits in writes.conversations: a later copy replaces the earlier one.
        QHash<QString, qsizetype> conversationAt;
        QList<Announcement> announcements;
    };

    // The build, apply epoch and loop a frame was queued in. A burst's frames share one: a new one is
    // made only when one of the three has changed since the last frame.
    struct FrameTickets {
        RequestTicket build;
        RequestTicket epoch;
        RequestTicket loop;
    };
    struct QueuedFrame {
        // The frame's text, decoded when its group is applied: a burst waits as text, a small part of
        // its decoded size, so that the queue does not fill fresh memory at every frame.
        QByteArray text;
        std::shared_ptr<const FrameTickets> tickets;
    };
    // The most frames applied as one group (one transaction): a group's decoded records all live until
    // it is stored, so a long queue is applied in parts rather than decoded at once into fresh memory.
    static constexpr std::size_t maxGroupFrames = 1024;
    // A burst that arrives faster than it is applied waits in the connection, not here: with this many
    // frames queued the stream is paused, and it is read again once no more than a group waits.
    static constexpr std::size_t pauseStreamAtFrames = 2 * maxGroupFrames;

    // Build and lifecycle.
    bool runConditions() const;
    void rebuildIfChanged();
    void rebuild();
    void teardown();
    Task<> start(RequestTicket build);
    Task<> restore(RequestTicket build);
    void resume();
    void pause();
    void foregroundChanged();
    void networkChanged();
    void transfersChanged();

    // The loop.
    Task<> loop(RequestTicket loop);
    Task<> catchUp(RequestTicket loop);
    Task<> listen(RequestTicket loop);
    Task<> waitBackoff(RequestTicket loop);
    void onFrame(const SseFrame &frame, const RequestTicket &loop);
    void closeStream();
    Task<> runApplyQueue();
    void resumeStreamIfRoom();
    Task<> applyGroup(std::vector<QueuedFrame> &group);
    Task<> rememberNow(qint64 seq);
    void setLink(ChatLink link);

    // Applying changes (incoming changes).
    // messageJson: the server's text of the event's message, when at hand.
    Task<> applyEvent(ChatEvent event, bool live, Batch &batch, QByteArray messageJson = {});
    Task<> messageArrived(Message message, bool live, Batch &batch, QByteArray messageJson = {});
    // The change applied at once when it needs no wait (most of a burst); false: applyEvent applies it.
    bool applyAtOnce(ChatEvent &event, bool live, Batch &batch, QByteArray &messageJson);
    // The steps of a new message: before its conversation is known (gives whether it is the user's
    // own), with its conversation in the list, and its writes and announcement.
    bool arrivalStarts(const Message &message, Batch &batch);
    void arrivedInList(const Message &message, bool mine, qsizetype index, Batch &batch);
    void arrivalEnds(Message &&message, bool mine, bool live, Batch &batch, QByteArray &&messageJson);
    void announceArrival(const Message &message, bool notify);
    void messageDeleted(const Message &message, Batch &batch, QByteArray messageJson = {});
    void messageUpdated(const Message &message, Batch &batch, QByteArray messageJson = {});
    // index: where the conversation stands in the list when the caller knows; else it is looked up.
    void upsert(Conversation conversation, Batch &batch, qsizetype index = -1);
    Task<> removeConversation(QString conversationId, Batch &batch);
    void readUpdated(const ChatEvent &event, Batch &batch);
    Task<std::optional<Conversation>> fetchConversation(QString conversationId, Batch &batch);
    // Reads a conversation back from the PBX after a change of its members, and stores it.
    Task<> rereadConversation(QString conversationId);
    // Writes the batch in one transaction, then announces what it holds. quiet: a failed write is
    // ignored (the cache only), and what it holds is still announced.
    Task<> flush(Batch &batch, RequestTicket build, bool quiet = false);
    // Writes those of the conversations that the store does not hold as they are.
    Task<> storeConversations(QList<Conversation> items, RequestTicket build);
    void noteStored(const QList<Conversation> &items);
    std::optional<QString> ownActorId() const;

    // The order of the conversation list (chat_list.cpp).
    // Where a conversation stands: newest update first, then the higher rank.
    struct ListKey {
        Timestamp updatedAt{};
        quint64 rank = 0;
        friend bool operator==(const ListKey &, const ListKey &) = default;
    };
    static bool standsAbove(const ListKey &a, const ListKey &b)
    {
        return a.updatedAt > b.updatedAt || (a.updatedAt == b.updatedAt && a.rank > b.rank);
    }
    // Its place in m_state.conversations, through the key its id gives and a binary search of m_keys;
    // -1 when it is not listed.
    qsizetype indexOf(const QString &conversationId) const;
    // After the whole list was replaced: every conversation's key from its place.
    void reindex();
    // Puts the conversations changed since the last publication in their places, all in one pass.
    void settle();
    // Makes the list the given one (newest update first) by changing only what differs: a page read
    // again that holds the list as it stands changes nothing and announces nothing, one that differs in
    // a few conversations names those. dirty: the state changed besides (published either way).
    void replaceListed(QList<Conversation> items, bool dirty);
    // Takes the conversation at that place out of the list.
    void removeListed(qsizetype index);
    std::optional<Conversation> copyOf(const QString &conversationId) const;

    Task<> reportRead(std::shared_ptr<ChatApi> chat, QString conversationId, qint64 uptoSeq, RequestTicket build);

    // The outbox.
    Task<> drain();
    Task<> drainPass();
    // The entry with every upload's node, or failed; none while an upload still runs.
    Task<std::optional<OutboxEntry>> resolveAttachments(OutboxEntry entry, RequestTicket build);
    std::optional<OutboxEntry> entry(const QString &clientMessageId) const;
    void storeEntry(const OutboxEntry &entry);
    void dropEntry(const QString &clientMessageId, Batch *batch = nullptr);
    // Arms the retry timer to start a drain at due, unless it already fires no later.
    void scheduleDrain(const QDateTime &due);
    void startDrain();
    // The conversations still waiting out a refusal; forgets the waits that are over and keeps the
    // timer armed for the others.
    QSet<QString> heldConversations();

    // State.
    // Changes the state in place; announced at once, or at the end of the group being applied.
    void mutate(const std::function<void(ChatState &)> &change);
    void publishNow();
    bool alive() const { return m_active && m_build && m_build->isCurrent(); }
    std::shared_ptr<ChatApi> api() const;
    void requireApi() const;

    Dependencies m_deps;
    ChatState m_state;
    // The key of each place of m_state.conversations (a changed conversation's old key until it is
    // settled), and of each listed conversation by its id. A conversation is found by its id in constant
    // time and a binary search of these small keys, not by a walk of the list.
    std::vector<ListKey> m_keys;
    QHash<QString, ListKey> m_keyOf;
    // Conversations changed while the publication is held, with the rank each takes when settled. They
    // stand at their old places (new ones at the end) until then, so that a burst moves each once.
    QHash<QString, quint64> m_unplaced;
    quint64 m_nextRank = 0;
    // Keys of conversations added during a held publication: below every other, in the order added.
    quint64 m_tailRank = std::numeric_limits<quint64>::max();
    ChatListChange m_listChange;
    bool m_dirty = false;
    int m_holdPublish = 0;

    // The run conditions the current build was made for.
    bool m_active = false;
    std::optional<RequestTicket> m_build;
    std::optional<qint64> m_lastSeq;
    // The stored outbox is in the state: until then nothing is posted, so that a message sent early
    // cannot overtake older stored ones.
    bool m_restored = false;
    int m_attempts = 0;
    bool m_running = false;

    std::unique_ptr<ChatEventSubscription> m_subscription;
    ChatWait m_streamEnd;
    std::exception_ptr m_streamError;
    ChatWait m_backoffEnd;
    std::optional<Clock::TimerId> m_backoffTimer;

    // Taken from the front a group at a time while the stream adds at the back; in blocks, so that
    // neither end moves the frames between them.
    std::deque<QueuedFrame> m_applyQueue;
    std::shared_ptr<const FrameTickets> m_queuedTickets;
    bool m_applying = false;
    bool m_streamPaused = false;

    bool m_draining = false;
    bool m_drainAgain = false;
    std::optional<Clock::TimerId> m_drainTimer;
    QDateTime m_drainDue;
    // Conversations refused with 5xx or 429, each with the moment its wait ends.
    QHash<QString, QDateTime> m_outboxHolds;
    Timestamp m_lastCreated{};
    // Each conversation as the store holds it, as far as this controller read or wrote it. A refreshed
    // list writes only what differs: rewriting hundreds of unchanged rows at every start would hold the
    // database worker, and a conversation opened meanwhile would wait for its rows behind them.
    QHash<QString, Conversation> m_stored;

    QList<QMetaObject::Connection> m_buildWatches;

    TaskGuard m_tasks;
    LatestRequest m_builds{m_tasks};
    LatestRequest m_loops{m_tasks};
    LatestRequest m_epochs{m_tasks};
};

extern const Provider<ChatController> chatControllerProvider;

} // namespace vq
