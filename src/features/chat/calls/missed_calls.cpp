#include "features/chat/calls/missed_calls.h"

#include "core/detached_task.h"
#include "core/ui_thread.h"
#include "features/chat/data/collab_store_provider.h"
#include "features/chat/data/collaboration_controller.h"
#include "features/chat/sync/chat_controller.h"
#include "features/contacts/directory.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace vq {

// --- Calls seen ---

CallsSeenController::CallsSeenController(CollabSession *session, std::shared_ptr<CollabStore> store)
    : m_session(session)
    , m_store(std::move(store))
{
    VQ_ASSERT_UI_THREAD();
    if (m_session)
        connect(m_session, &CollabSession::changed, this, &CallsSeenController::rebuild);
    rebuild();
}

void CallsSeenController::rebuild()
{
    const RequestTicket build = m_builds.next();
    m_restored = false;
    m_unsaved = false;
    if (!m_state.isEmpty()) {
        m_state.clear();
        Q_EMIT stateChanged();
    }
    QMetaObject::invokeMethod(
        this,
        [this, build] {
            if (build.isCurrent())
                runDetached(restore(build), "Restoring the seen calls");
        },
        Qt::QueuedConnection);
}

Task<> CallsSeenController::restore(RequestTicket build)
{
    std::optional<QString> text;
    if (m_store) {
        try {
            text = co_await build(m_store->read(callsSeenKey));
        } catch (const std::exception &) {
            // What was stored is lost for this session; the seen moments from now on still count.
        }
    }
    m_restored = true;
    MomentsById merged = m_state;
    const QJsonObject json = text ? QJsonDocument::fromJson(text->toUtf8()).object() : QJsonObject();
    for (auto it = json.constBegin(); it != json.constEnd(); ++it) {
        const std::optional<Timestamp> moment = parseTimestamp(it.value().toString());
        if (!moment)
            continue;
        const auto current = merged.constFind(it.key());
        if (current == merged.constEnd() || *moment >= *current)
            merged.insert(it.key(), *moment);
    }
    if (merged != m_state) {
        m_state = std::move(merged);
        Q_EMIT stateChanged();
    }
    // A seen before the stored map was read is written now, merged, so that it overwrites nothing.
    if (m_unsaved) {
        m_unsaved = false;
        co_await build(save());
    }
}

Task<> CallsSeenController::seen(QString conversationId, Timestamp moment)
{
    const auto current = m_state.constFind(conversationId);
    if (current != m_state.constEnd() && moment <= *current)
        co_return;
    m_state.insert(conversationId, moment);
    Q_EMIT stateChanged();
    if (!m_restored) {
        m_unsaved = true;
        co_return;
    }
    co_await m_tasks(save());
}

Task<> CallsSeenController::save()
{
    if (!m_store)
        co_return;
    QJsonObject json;
    for (auto it = m_state.constBegin(); it != m_state.constEnd(); ++it)
        json.insert(it.key(), formatTimestamp(it.value()));
    try {
        co_await m_tasks(
            m_store->write(callsSeenKey, QString::fromUtf8(QJsonDocument(json).toJson(QJsonDocument::Compact))));
    } catch (const std::exception &) {
        // The moment holds for this run; the next seen stores the whole map again.
    }
}

// --- Read times ---

QString readKey(const Conversation &conversation)
{
    return conversation.id + u':' + QString::number(conversation.lastReadSeq);
}

ReadTimes::ReadTimes(CollabSession *session, std::shared_ptr<CollabStore> store)
    : m_session(session)
    , m_store(std::move(store))
{
    VQ_ASSERT_UI_THREAD();
    if (m_session)
        connect(m_session, &CollabSession::changed, this, &ReadTimes::rebuild);
}

void ReadTimes::rebuild()
{
    m_builds.next();
    m_asked.clear();
    if (!m_state.isEmpty()) {
        m_state.clear();
        Q_EMIT stateChanged();
    }
}

void ReadTimes::need(const QList<Conversation> &conversations)
{
    if (!m_store)
        return;
    for (const Conversation &c : conversations) {
        if (c.lastReadSeq <= 0 || c.lastReadSeq >= c.lastSeq)
            continue;
        const QString key = readKey(c);
        if (m_asked.contains(key))
            continue;
        m_asked.insert(key);
        runDetached(lookUp(m_builds.current(), key, c.id, c.lastReadSeq), "Looking up a read point");
    }
}

Task<> ReadTimes::lookUp(RequestTicket build, QString key, QString conversationId, qint64 lastReadSeq)
{
    QList<Message> newest;
    try {
        newest = co_await build(m_store->messages(conversationId, 1, lastReadSeq + 1));
    } catch (const std::exception &) {
        // Not looked up again until the next session; the last message's time stands in.
        co_return;
    }
    if (newest.isEmpty())
        co_return;
    m_state.insert(key, newest.constFirst().createdAt);
    Q_EMIT stateChanged();
}

// --- Counts ---

QList<Conversation> missedCallCandidates(const CollaborationState &collaboration,
                                         const QList<Conversation> &conversations)
{
    if (!collaboration.chatEnabled() || !collaboration.status->actor
        || collaboration.status->actor->kind != ActorKind::person)
        return {};
    QList<Conversation> out;
    for (const Conversation &c : conversations) {
        if (!callCounterparts(c, ActorKind::person).isEmpty())
            out << c;
    }
    return out;
}

MissedCallCounts missedCallsUnread(const MissedCallInputs &in)
{
    MissedCallCounts out;
    if (!in.collaboration || !in.recent)
        return out;
    const QList<Conversation> candidates = missedCallCandidates(*in.collaboration, in.conversations);
    const QList<HistoryCall> &calls = in.recent->calls;
    if (candidates.isEmpty()
        || std::none_of(calls.cbegin(), calls.cend(), [](const HistoryCall &c) { return c.missed(); }))
        return out;
    for (const Conversation &c : candidates) {
        const QStringList numbers =
            colleagueNumbers(callCounterparts(c, ActorKind::person).constFirst(), in.colleagues);
        const auto readTime = in.readTimes.constFind(readKey(c));
        const std::optional<Timestamp> t =
            readTime == in.readTimes.constEnd() ? std::nullopt : std::optional<Timestamp>(*readTime);
        const std::optional<Timestamp> m =
            c.lastMessage ? std::optional<Timestamp>(c.lastMessage->createdAt) : std::nullopt;
        std::optional<Timestamp> readPoint;
        if (c.lastSeq > 0 && c.lastReadSeq >= c.lastSeq)
            readPoint = laterOf(t, m);
        else
            readPoint = t ? t : m;
        const auto seen = in.seen.constFind(c.id);
        const std::optional<Timestamp> readMoment =
            laterOf(c.readAt, seen == in.seen.constEnd() ? std::nullopt : std::optional<Timestamp>(*seen));
        const int count = unreadMissedCallCount(in.recent->contentFrom, numbers, in.now, readPoint, calls, readMoment);
        if (count > 0)
            out.insert(c.id, count);
    }
    return out;
}

ChatUnread chatUnread(const ChatState &chat, const MissedCallCounts &missed)
{
    ChatUnread out;
    out.messages = int(chat.unread());
    for (const Conversation &c : chat.conversations) {
        if (c.notifyLevel == NotifyLevel::all)
            out.calls += missed.value(c.id);
    }
    return out;
}

// --- Providers ---

const Provider<CallsSeenController> callsSeenProvider{"callsSeenProvider", [](Scope &scope) {
                                                          return std::make_shared<CallsSeenController>(
                                                              &scope.read(collabSessionProvider),
                                                              scope.share(collabStoreProvider));
                                                      }};

const Provider<ReadTimes> readTimesProvider{"readTimesProvider", [](Scope &scope) {
                                                return std::make_shared<ReadTimes>(&scope.read(collabSessionProvider),
                                                                                   scope.share(collabStoreProvider));
                                            }};

const Provider<Observable<MissedCallCounts>> missedCallsUnreadProvider{
    "missedCallsUnreadProvider",
    [](Scope &scope) {
        ChatController *chat = &scope.read(chatControllerProvider);
        CollaborationController *collaboration = &scope.read(collaborationProvider);
        CallsSeenController *seen = &scope.read(callsSeenProvider);
        ReadTimes *readTimes = &scope.read(readTimesProvider);
        std::shared_ptr<Clock> clock = scope.share(clockProvider);
        Watch<RecentCallsController> recent = scope.watch(recentCallsProvider);
        Watch<Team> team = scope.watch(teamProvider);
        RecentCallsController *calls = recent.get();
        Team *colleagues = team.get();
        auto *value = new Observable<MissedCallCounts>();
        const auto compute = [=] {
            MissedCallInputs in;
            in.collaboration = &collaboration->state();
            in.conversations = chat->state().conversations;
            in.recent = &calls->state();
            in.colleagues = colleagues->state().value.value_or(QList<TeamMember>{});
            in.seen = seen->state();
            in.readTimes = readTimes->state();
            in.now = Timestamp(std::chrono::milliseconds(clock->now().toMSecsSinceEpoch()));
            value->set(missedCallsUnread(in));
            const QList<Conversation> candidates =
                missedCallCandidates(collaboration->state(), chat->state().conversations);
            if (candidates.isEmpty()
                || std::none_of(calls->state().calls.cbegin(), calls->state().calls.cend(),
                                [](const HistoryCall &c) { return c.missed(); }))
                return;
            QMetaObject::invokeMethod(
                value, [readTimes, candidates] { readTimes->need(candidates); }, Qt::QueuedConnection);
        };
        QObject::connect(chat, &ChatController::stateChanged, value, compute);
        QObject::connect(collaboration, &CollaborationController::stateChanged, value, compute);
        QObject::connect(seen, &CallsSeenController::stateChanged, value, compute);
        QObject::connect(readTimes, &ReadTimes::stateChanged, value, compute);
        QObject::connect(calls, &RecentCallsController::stateChanged, value, compute);
        QObject::connect(colleagues, &DirectoryList::changed, value, compute);
        compute();
        return std::shared_ptr<Observable<MissedCallCounts>>(value,
                                                             [recent, team](Observable<MissedCallCounts> *v) mutable {
                                                                 delete v;
                                                                 recent = {};
                                                                 team = {};
                                                             });
    },
    Lifetime::DisposeWhenUnused};

const Provider<Observable<ChatUnread>> chatUnreadProvider{
    "chatUnreadProvider", [](Scope &scope) {
        ChatController *chat = &scope.read(chatControllerProvider);
        Watch<Observable<MissedCallCounts>> missed = scope.watch(missedCallsUnreadProvider);
        Observable<MissedCallCounts> *counts = missed.get();
        auto *unread = new Observable<ChatUnread>();
        const auto follow = [unread, chat, counts] { unread->set(chatUnread(chat->state(), counts->value())); };
        QObject::connect(chat, &ChatController::stateChanged, unread, follow);
        QObject::connect(counts, &ObservableBase::changed, unread, follow);
        follow();
        return std::shared_ptr<Observable<ChatUnread>>(unread, [missed](Observable<ChatUnread> *u) mutable {
            delete u;
            missed = {};
        });
    }};

} // namespace vq
