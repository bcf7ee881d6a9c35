/*
 * Keeps the published CollaborationState in step with the PBX and the local store. rebuild()
 * starts each build: it clears the state, arms the poll and the foreground watch, and queues
 * wakeUp(), which restores the cache once and then refreshes. Requests are awaited through the
 * build's ticket from m_builds, which ties an answer to the session it was asked for. State
 * changes go through publish(), and a status that was read is then handed to cache().
 */
#include "features/chat/data/collaboration_controller.h"

#include "core/app_foreground.h"
#include "core/detached_task.h"
#include "features/chat/data/chat_api.h"
#include "features/chat/data/collab_store_provider.h"

#include <QJsonDocument>

namespace vq {

CollaborationController::CollaborationController() = default;

CollaborationController::CollaborationController(Dependencies dependencies, QObject *parent)
    : QObject(parent)
    , m_deps(std::move(dependencies))
{
    rebuild();
}

// The timer's callback holds a bare this, so the timer must not outlive the controller.
CollaborationController::~CollaborationController() { cancelPoll(); }

void CollaborationController::publish(CollaborationState next)
{
    // A poll that brings the same status stops here, so listeners hear only of real changes.
    if (next == m_state)
        return;
    m_state = std::move(next);
    Q_EMIT stateChanged();
}

bool CollaborationController::inForeground() const { return !m_deps.foreground || m_deps.foreground->value(); }

void CollaborationController::rebuild()
{
    // Taken first, so the requests of the build before are already outdated when publish() tells
    // listeners of the empty state.
    const RequestTicket build = m_builds.next();
    cancelPoll();
    // Without this, each rebuild would add one more wakeUp() per return to the foreground.
    QObject::disconnect(m_foregroundWatch);
    publish({});
    if (!m_deps.sessionClient || !m_deps.sessionClient())
        return;
    if (m_deps.foreground) {
        Observable<bool> *foreground = m_deps.foreground;
        m_foregroundWatch = connect(foreground, &ObservableBase::changed, this, [this, foreground] {
            if (foreground->value())
                runDetached(wakeUp(), "Waking the collaboration status");
        });
    }
    schedulePoll();
    if (inForeground()) {
        // After the build returns, as its callers expect.
        QMetaObject::invokeMethod(
            this,
            [this, build] {
                // Another rebuild may have run before the event loop gets here; it has queued its
                // own wake-up if one is due.
                if (build.isCurrent())
                    runDetached(wakeUp(), "Waking the collaboration status");
            },
            Qt::QueuedConnection);
    }
}

void CollaborationController::schedulePoll()
{
    if (!m_deps.clock)
        return;
    // The timer is armed again from its own callback, before the request starts, so a slow answer
    // does not stretch the interval. Ticks go on in the background but send nothing there.
    m_poll = m_deps.clock->schedule(pollInterval, [this] {
        m_poll.reset();
        schedulePoll();
        if (inForeground())
            runDetached(refresh(), "Polling the collaboration status");
    });
}

void CollaborationController::cancelPoll()
{
    if (m_poll && m_deps.clock)
        m_deps.clock->cancel(*m_poll);
    m_poll.reset();
}

void CollaborationController::networkChanged()
{
    if (m_deps.sessionClient && m_deps.sessionClient() && inForeground())
        runDetached(refresh(), "Refreshing the collaboration status");
}

Task<> CollaborationController::wakeUp()
{
    if (!m_restored) {
        // Set before the wait, so a second wake-up during the restore does not read the cache
        // again.
        m_restored = true;
        co_await m_tasks(restore());
    }
    co_await m_tasks(refresh());
}

Task<> CollaborationController::restore()
{
    if (!m_deps.store)
        co_return;
    const RequestTicket build = m_builds.current();
    std::shared_ptr<CollabStore> store = m_deps.store;
    std::optional<QString> cached;
    std::optional<QString> accepted;
    try {
        cached = co_await build(store->read(collaborationStatusKey));
        accepted = co_await build(store->read(collaborationNoticeVersionKey));
    } catch (const std::exception &) {
        // A cache that cannot be read is no cache.
        co_return;
    }
    // Copied only after both reads, since the state may have changed while they were waiting.
    CollaborationState next = m_state;
    if (cached) {
        try {
            next.status = CollaborationStatus::fromJson(QJsonDocument::fromJson(cached->toUtf8()).object());
        } catch (const std::exception &) {
            co_return;
        }
    }
    bool number = false;
    // A missing or non-numeric entry counts as 0: "7" gives 7, "x7" gives 0, and then a notice of
    // version 1 is unseen.
    const qint64 version = accepted ? accepted->toLongLong(&number) : 0;
    next.acceptedNoticeVersion = number ? version : 0;
    publish(next);
}

Task<> CollaborationController::refresh()
{
    if (!m_deps.sessionClient)
        co_return;
    const std::optional<ApiClient> client = m_deps.sessionClient();
    if (!client)
        co_return;
    const RequestTicket build = m_builds.current();
    ChatApi api(*client);
    std::optional<CollaborationStatus> status;
    try {
        status = co_await build(api.status());
    } catch (const ApiException &e) {
        // 404: no collaboration for this user. Anything else keeps what is known until the next try.
        if (e.statusCode() == 404)
            publish(m_state.copyWith([](CollaborationState &s) { s.status.reset(); }));
        co_return;
    }
    publish(m_state.copyWith([&status](CollaborationState &s) { s.status = status; }));
    cache(collaborationStatusKey, QString::fromUtf8(QJsonDocument(status->toJson()).toJson(QJsonDocument::Compact)));
}

Task<> CollaborationController::acceptNotice()
{
    if (!m_state.status)
        co_return;
    const qint64 version = m_state.status->notice.version;
    // The state changes before the store is written, so the notice goes at once: with version 3
    // accepted, 3 > 3 is false and noticeUnseen() ends.
    publish(m_state.copyWith([version](CollaborationState &s) { s.acceptedNoticeVersion = version; }));
    cache(collaborationNoticeVersionKey, QString::number(version));
}

void CollaborationController::cache(QString key, QString value)
{
    if (!m_deps.store)
        return;
    // Not waited for; a cache that could not be written only costs the next start its head start.
    runDetached(m_deps.store->write(std::move(key), std::move(value)), "Caching the collaboration status");
}

const Provider<CollaborationController> collaborationProvider{
    "collaborationProvider", [](Scope &scope) {
        CollaborationController::Dependencies deps;
        auto &session = scope.read(collabSessionProvider);
        deps.sessionClient = [&session] { return session.client(); };
        deps.store = scope.share(collabStoreProvider);
        deps.foreground = &scope.read(appForegroundProvider);
        deps.clock = scope.share(clockProvider);
        auto controller = std::make_shared<CollaborationController>(std::move(deps));
        // The constructor has already run the first rebuild() for the session as it stands; this
        // covers the later changes.
        QObject::connect(&session, &CollabSession::changed, controller.get(), &CollaborationController::rebuild);
        QObject::connect(&session, &CollabSession::networkChanged, controller.get(),
                         &CollaborationController::networkChanged);
        return controller;
    }};

} // namespace vq
