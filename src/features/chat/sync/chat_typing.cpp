/*
 * Tracks who is typing in which conversation or thread, and tells the PBX when the user types. An
 * incoming signal replaces the person's entry and restarts its expiry timer; the entry goes when
 * the timer fires, when stopped() is called or at a reset. Outgoing signals are throttled by a
 * second set of timers, one per conversation and thread. Both sets hold pending timers only, since
 * a timer that fires removes its own key.
 */
#include "features/chat/sync/chat_typing.h"

#include "core/detached_task.h"
#include "core/ui_thread.h"
#include "features/chat/data/chat_api.h"
#include "features/chat/data/collab_store_provider.h"
#include "features/chat/data/collaboration_controller.h"

#include <QJsonDocument>

namespace vq {

namespace {

// Conversation c1 gives "c1|" and its thread t1 gives "c1|t1", so the two are throttled apart.
QString placeKey(const QString &conversationId, const std::optional<QString> &threadRootId)
{
    return conversationId + u'|' + threadRootId.value_or(QString());
}

// The actor comes before the thread so that stopped() can find a person's timers in all threads by
// one prefix.
QString expiryKey(const QString &conversationId, const QString &actorId, const std::optional<QString> &threadRootId)
{
    return conversationId + u'|' + actorId + u'|' + threadRootId.value_or(QString());
}

} // namespace

QList<ActorRef> typersOf(const TypingState &state, const QString &conversationId,
                         const std::optional<QString> &threadRootId, bool anyThread)
{
    QList<ActorRef> out;
    const auto it = state.constFind(conversationId);
    if (it == state.constEnd())
        return out;
    for (const TypingEntry &entry : *it) {
        if (!anyThread && entry.threadRootId != threadRootId)
            continue;
        // With anyThread, a person typing in two threads has two entries but is listed once, at
        // the place of the first.
        const bool listed =
            std::any_of(out.begin(), out.end(), [&entry](const ActorRef &a) { return a.id == entry.actor.id; });
        if (!listed)
            out << entry.actor;
    }
    return out;
}

ChatTypingController::ChatTypingController(Dependencies dependencies)
    : m_deps(std::move(dependencies))
{
    VQ_ASSERT_UI_THREAD();
}

// The pending callbacks capture this, so none may be left to fire after destruction.
ChatTypingController::~ChatTypingController() { cancelAll(); }

void ChatTypingController::cancelAll()
{
    for (const Clock::TimerId id : std::as_const(m_throttles))
        m_deps.clock->cancel(id);
    for (const Clock::TimerId id : std::as_const(m_expiries))
        m_deps.clock->cancel(id);
    m_throttles.clear();
    m_expiries.clear();
}

// Drops the throttles too, so the first announcement afterwards is sent at once. Views are told
// only if somebody was listed.
void ChatTypingController::reset()
{
    cancelAll();
    if (!m_state.isEmpty()) {
        m_state.clear();
        Q_EMIT stateChanged();
    }
}

void ChatTypingController::announce(const QString &conversationId, const std::optional<QString> &threadRootId)
{
    const QString key = placeKey(conversationId, threadRootId);
    if (m_throttles.contains(key))
        return;
    // The throttle starts before the client is looked up, so a call without a client also uses up
    // the interval. Calls made during the interval are dropped, not queued.
    m_throttles.insert(key, m_deps.clock->schedule(announceInterval, [this, key] { m_throttles.remove(key); }));
    std::shared_ptr<ChatApi> api = m_deps.api ? m_deps.api() : nullptr;
    if (api)
        runDetached(post(std::move(api), conversationId, threadRootId), "Announcing typing");
}

// The parameters are taken by value because the coroutine runs on after announce() has returned
// and its references may be gone.
Task<> ChatTypingController::post(std::shared_ptr<ChatApi> api, QString conversationId,
                                  std::optional<QString> threadRootId)
{
    try {
        co_await m_tasks(api->typing(std::move(conversationId), std::move(threadRootId)));
    } catch (const ApiException &) {
        // A lost typing signal costs nothing; the next keystroke after the throttle sends another.
    }
}

void ChatTypingController::receivedFrame(const QString &data)
{
    const QJsonDocument document = QJsonDocument::fromJson(data.toUtf8());
    if (!document.isObject())
        return;
    TypingSignal signal;
    try {
        signal = TypingSignal::fromJson(document.object());
    } catch (const std::exception &) {
        return;
    }
    received(signal);
}

void ChatTypingController::received(const TypingSignal &signal)
{
    VQ_ASSERT_UI_THREAD();
    // The user's own signal is ignored. While the own id is unknown, nothing is filtered.
    const std::optional<QString> own = m_deps.ownActorId ? m_deps.ownActorId() : std::nullopt;
    if (own && *own == signal.actor.id)
        return;
    const QString conversationId = signal.conversationId;
    const QString actorId = signal.actor.id;
    const std::optional<QString> root = signal.threadRootId;
    const QString key = expiryKey(conversationId, actorId, root);
    // The earlier timer has to go, or it would remove the renewed entry too soon: with an expiry
    // of 5 s and signals at 0 s and 3 s, the entry must last until 8 s, not 5 s.
    if (const auto it = m_expiries.constFind(key); it != m_expiries.constEnd())
        m_deps.clock->cancel(*it);
    // The callback copies the ids, since the signal is only a reference that may be gone when the
    // timer fires.
    m_expiries.insert(key, m_deps.clock->schedule(signal.expiresIn, [this, key, conversationId, actorId, root] {
        m_expiries.remove(key);
        removeEntries(conversationId,
                      [&](const TypingEntry &e) { return e.actor.id == actorId && e.threadRootId == root; });
    }));
    QList<TypingEntry> entries = m_state.value(conversationId);
    // Removing before appending keeps one entry per person and thread, and moves the latest typer
    // to the end.
    entries.removeIf([&](const TypingEntry &e) { return e.actor.id == actorId && e.threadRootId == root; });
    entries << TypingEntry{signal.actor, root};
    m_state.insert(conversationId, entries);
    Q_EMIT stateChanged();
}

void ChatTypingController::stopped(const QString &conversationId, const QString &actorId)
{
    if (m_expiries.isEmpty() && !m_state.contains(conversationId))
        return;
    // The closing bar keeps actor a1 from matching the timers of a12.
    const QString prefix = conversationId + u'|' + actorId + u'|';
    for (auto it = m_expiries.begin(); it != m_expiries.end();) {
        if (it.key().startsWith(prefix)) {
            m_deps.clock->cancel(*it);
            it = m_expiries.erase(it);
        } else {
            ++it;
        }
    }
    removeEntries(conversationId, [&actorId](const TypingEntry &e) { return e.actor.id == actorId; });
}

void ChatTypingController::removeEntries(const QString &conversationId,
                                         const std::function<bool(const TypingEntry &)> &match)
{
    const auto it = m_state.find(conversationId);
    // Without a match nothing is emitted, so stopping somebody who was not listed causes no update
    // in the views.
    if (it == m_state.end() || std::none_of(it->begin(), it->end(), match))
        return;
    it->removeIf(match);
    // No conversation keeps an empty list, so the emptiness test in reset() and the contains()
    // test in stopped() mean that somebody is listed.
    if (it->isEmpty())
        m_state.erase(it);
    Q_EMIT stateChanged();
}

const Provider<ChatTypingController> chatTypingProvider{
    "chatTypingProvider", [](Scope &scope) {
        ChatTypingController::Dependencies deps;
        deps.clock = scope.share(clockProvider);
        auto *api = &scope.read(chatApiProvider);
        // Read at each announcement, so a client that was replaced since creation is picked up.
        deps.api = [api] { return api->value(); };
        auto *collaboration = &scope.read(collaborationProvider);
        deps.ownActorId = [collaboration]() -> std::optional<QString> {
            const auto &status = collaboration->state().status;
            if (status && status->actor)
                return status->actor->id;
            return std::nullopt;
        };
        auto controller = std::make_shared<ChatTypingController>(std::move(deps));
        // A session change clears typers and timers that belong to the previous session. With the
        // controller as receiver, the connection ends when it is destroyed.
        QObject::connect(&scope.read(collabSessionProvider), &CollabSession::changed, controller.get(),
                         &ChatTypingController::reset);
        return controller;
    }};

} // namespace vq
