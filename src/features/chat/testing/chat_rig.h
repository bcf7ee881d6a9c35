#pragma once
// The chat controller wired by hand for tests: a real SQLite store in a folder of the test's, the
// collaboration status read through the given client, a link that is ready with that client, every
// timer on a fake clock, a seeded back-off whose delays are recorded, and recording fakes for the
// message listener and the transfer list. The event source is the test's choice: the real one against
// the simulator, or FakeEventSource for the rules.

#include "core/testing/wait_for.h"
#include "features/chat/data/collab_store_provider.h"
#include "features/chat/data/collaboration_controller.h"
#include "features/chat/data/collaboration_link.h"
#include "features/chat/data/sqlite_collab_store.h"
#include "features/chat/sync/chat_controller.h"
#include "features/chat/sync/chat_message_listener.h"
#include "features/chat/sync/chat_typing.h"
#include "features/files/transfers.h"

#include <QCoro/QCoroTimer>
#include <QRandomGenerator>

#include <memory>

namespace vq::test {

// Streams the test writes frame by frame. A cancelled connection hears nothing more.
class FakeEventSource final : public ChatEventSource {
public:
    // The position each connection was opened with, in order.
    QList<std::optional<qint64>> opened;

    std::unique_ptr<ChatEventSubscription> listen(std::optional<qint64> after, ChatEventListener listener) override
    {
        opened << after;
        m_listener = std::move(listener);
        m_open = std::make_shared<bool>(true);
        m_paused = std::make_shared<bool>(false);
        struct Subscription final : ChatEventSubscription {
            std::shared_ptr<bool> open;
            std::shared_ptr<bool> paused;
            void cancel() override { *open = false; }
            void setPaused(bool value) override { *paused = value; }
        };
        auto subscription = std::make_unique<Subscription>();
        subscription->open = m_open;
        subscription->paused = m_paused;
        return subscription;
    }
    bool connected() const { return m_open && *m_open; }
    // Whether the listener asked the connection to stop reading (frames written meanwhile still go to it).
    bool paused() const { return m_paused && *m_paused; }
    void frame(const SseFrame &frame)
    {
        if (connected())
            m_listener.onFrame(frame);
    }
    void data(const QString &event, const QString &data) { frame(SseData{data.toUtf8(), event.toUtf8()}); }
    void end()
    {
        if (!connected())
            return;
        *m_open = false;
        m_listener.onEnd();
    }
    void fail(std::exception_ptr error)
    {
        if (!connected())
            return;
        *m_open = false;
        m_listener.onError(error);
    }

private:
    ChatEventListener m_listener;
    std::shared_ptr<bool> m_open;
    std::shared_ptr<bool> m_paused;
};

class RecordingListener final : public ChatMessageListener {
public:
    QList<std::pair<Message, std::optional<Conversation>>> heard;
    void onIncomingMessage(const Message &message, const std::optional<Conversation> &conversation) override
    {
        heard.append({message, conversation});
    }
};

class TestTransfers final : public TransferController {
public:
    QStringList retried, dismissed, cancelled;
    void set(QList<Transfer> transfers) { publish(std::move(transfers)); }
    void retry(const QString &id) override { retried << id; }
    void dismiss(const QString &id) override
    {
        dismissed << id;
        TransferController::dismiss(id);
    }
    void cancel(const QString &id) override
    {
        cancelled << id;
        TransferController::dismiss(id);
    }
};

// The real store, with its grouped writes (or its outbox rows) failing while failWrites (failOutbox) is set
// (a full disk, say).
class FailingStore final : public CollabStore {
public:
    explicit FailingStore(std::shared_ptr<CollabStore> inner)
        : m_inner(std::move(inner))
    {
    }
    bool failWrites = false;
    // The outbox rows fail to store.
    bool failOutbox = false;

    Task<QList<Conversation>> conversations() override { return m_inner->conversations(); }
    // The ids of every conversation written through saveConversations, in order.
    QStringList savedConversations;

    Task<> saveConversations(QList<Conversation> items) override
    {
        for (const Conversation &c : std::as_const(items))
            savedConversations << c.id;
        return m_inner->saveConversations(items);
    }
    Task<> deleteConversation(QString id) override { return m_inner->deleteConversation(id); }
    Task<QList<Message>> messages(QString id, int limit, std::optional<qint64> beforeSeq) override
    {
        return m_inner->messages(id, limit, beforeSeq);
    }
    Task<> saveMessages(QList<Message> items) override { return m_inner->saveMessages(items); }
    Task<> saveChatWrites(ChatWrites writes) override
    {
        if (failWrites)
            return fail();
        return m_inner->saveChatWrites(std::move(writes));
    }
    Task<> pruneMessages(QString id, qint64 lowest, QStringList keep, qint64 highest) override
    {
        return m_inner->pruneMessages(id, lowest, keep, highest);
    }
    Task<QList<OutboxEntry>> outbox() override { return m_inner->outbox(); }
    Task<> saveOutbox(OutboxEntry entry) override
    {
        if (failOutbox)
            return failAfterTheStore();
        return m_inner->saveOutbox(entry);
    }
    Task<> removeOutbox(QString id) override { return m_inner->removeOutbox(id); }
    Task<QList<QJsonObject>> transfers() override { return m_inner->transfers(); }
    Task<> saveTransfer(QString id, QJsonObject json) override { return m_inner->saveTransfer(id, json); }
    Task<> removeTransfer(QString id) override { return m_inner->removeTransfer(id); }
    Task<std::optional<QString>> read(QString key) override { return m_inner->read(key); }
    Task<> close() override { return m_inner->close(); }
    Task<> write(QString key, std::optional<QString> value) override { return m_inner->write(key, value); }
    Task<> clearChatCache() override { return m_inner->clearChatCache(); }
    Task<> wipe() override { return m_inner->wipe(); }

private:
    // Fails after a turn of the event loop, as a real failed write does (never before the caller waits).
    static Task<> failAfterTheStore()
    {
        co_await QCoro::sleepFor(std::chrono::milliseconds(1));
        throw StoreError("database or disk is full");
    }
    static Task<> fail()
    {
        throw StoreError("database or disk is full");
        co_return;
    }
    std::shared_ptr<CollabStore> m_inner;
};

struct ChatRig {
    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
    std::shared_ptr<CollabStore> store;
    std::shared_ptr<FailingStore> failing;
    CollabSession session;
    std::unique_ptr<CollaborationController> collaboration;
    CollaborationLinkController link;
    Observable<std::shared_ptr<ChatApi>> api;
    Observable<std::shared_ptr<ChatEventSource>> events;
    Observable<bool> foreground{true};
    ChatBus bus;
    RecordingListener listener;
    std::unique_ptr<ChatTypingController> typing;
    TestTransfers transfers;
    std::shared_ptr<QRandomGenerator> random = std::make_shared<QRandomGenerator>(20261214);
    QList<std::chrono::milliseconds> delays;
    QList<ChatDelta> deltas;
    // The controller's timers; the fake clock unless a test (or the killed child) runs on real time.
    std::shared_ptr<Clock> timers;
    // Whether the collaboration link is ready at the start.
    bool linkReady = true;
    // Whether deltas and heard messages are kept (a benchmark measures without).
    bool record = true;
    std::unique_ptr<ChatController> controller;

    // The store in databasePath; the controller starts at once (its first steps run on the event loop).
    void start(ApiClient client, std::shared_ptr<ChatEventSource> source, const QString &databasePath)
    {
        failing = std::make_shared<FailingStore>(
            std::make_shared<SqliteCollabStore>(windowsDatabaseFactory(), [databasePath] { return databasePath; }));
        store = failing;
        CollaborationController::Dependencies status;
        status.sessionClient = [client] { return std::optional<ApiClient>(client); };
        collaboration = std::make_unique<CollaborationController>(std::move(status));
        session.setClient(client);
        api.set(std::make_shared<ChatApi>(client));
        events.set(std::move(source));
        if (linkReady)
            link.set(LinkReady{std::make_shared<ApiClient>(client), false});
        QObject::connect(&link, &ObservableBase::changed, &api, [this] {
            if (!std::holds_alternative<LinkReady>(link.value())) {
                api.set(nullptr);
                events.set(nullptr);
            }
        });
        if (record)
            QObject::connect(&bus, &ChatBus::delta_, &bus, [this](const ChatDelta &d) { deltas << d; });
        ChatTypingController::Dependencies typingDeps;
        if (!timers)
            timers = clock;
        typingDeps.clock = timers;
        typingDeps.api = [this] { return api.value(); };
        typingDeps.ownActorId = [this]() -> std::optional<QString> {
            const auto &s = collaboration->state().status;
            if (s && s->actor)
                return s->actor->id;
            return std::nullopt;
        };
        typing = std::make_unique<ChatTypingController>(std::move(typingDeps));
        ChatController::Dependencies deps;
        deps.session = &session;
        deps.collaboration = collaboration.get();
        deps.link = &link;
        deps.api = &api;
        deps.events = &events;
        deps.store = store;
        deps.foreground = &foreground;
        deps.clock = timers;
        ChatBackoff backoff = jitteredBackoff([random = random] { return random->generate(); });
        deps.backoff = [this, backoff](int attempts) {
            const auto delay = backoff(attempts);
            delays << delay;
            return delay;
        };
        deps.bus = &bus;
        if (record)
            deps.listener = [this] { return &listener; };
        deps.typing = typing.get();
        deps.transfers = &transfers;
        controller = std::make_unique<ChatController>(std::move(deps));
    }

    const ChatState &state() const { return controller->state(); }
    int messageDeltas() const
    {
        return int(std::count_if(deltas.begin(), deltas.end(),
                                 [](const ChatDelta &d) { return std::holds_alternative<MessageChanged>(d); }));
    }
    // Ends the controller; wipe also deletes the database.
    void stop(bool wipe = true)
    {
        controller.reset();
        typing.reset();
        collaboration.reset();
        if (store && wipe)
            vq::testing::waitFor(store->wipe());
        store.reset();
        failing.reset();
    }
    ~ChatRig() { stop(); }
};

} // namespace vq::test
