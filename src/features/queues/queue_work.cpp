/*
 * Keeps the agent's queue snapshot up to date and runs queue commands against it. Reads come from
 * a timer that starts with the first polling view, and commands go through run; both hand a
 * successful answer to accept, which merges it into the state. Each change of state passes through
 * publish, which signals only real differences. A command blocks further commands and reads while
 * it is busy, and m_commands lets a read notice that a command overtook it. A session change
 * discards the state and the work under way.
 */
#include "features/queues/queue_work.h"

#include "core/detached_task.h"
#include "core/ui_thread.h"
#include "features/chat/data/collab_store_provider.h"

namespace vq {

const Provider<QueueWorkController> queueWorkProvider{
    "queueWorkProvider", [](Scope &scope) {
        return std::make_shared<QueueWorkController>(scope.read(collabSessionProvider), scope.share(clockProvider));
    }};

const Provider<Observable<bool>> hasQueuesProvider{"hasQueuesProvider", [](Scope &scope) {
                                                       auto &controller = scope.read(queueWorkProvider);
                                                       auto has = std::make_shared<Observable<bool>>(false);
                                                       auto update = [has = has.get(), &controller] {
                                                           const auto &work = controller.state().work;
                                                           // False until a first snapshot has arrived, and
                                                           // false again after a session change clears it.
                                                           has->set(work && !work->queues.isEmpty());
                                                       };
                                                       QObject::connect(&controller, &QueueWorkController::stateChanged,
                                                                        has.get(), update);
                                                       // The signal reports only later changes, so the
                                                       // present state has to be taken over once by hand.
                                                       update();
                                                       return has;
                                                   }};

QDateTime QueueWorkState::now(const QDateTime &local) const
{
    if (!work || !receivedAt)
        return local;
    // Adds the local time passed since receipt to the PBX's own clock, so a wrong local clock does
    // not matter. Observed at 10:00:00 and received at local 10:03:00, a local 10:03:05 gives
    // 10:00:05.
    const qint64 observed =
        std::chrono::duration_cast<std::chrono::milliseconds>(work->observedAt.time_since_epoch()).count();
    return QDateTime::fromMSecsSinceEpoch(observed + receivedAt->msecsTo(local), Qt::UTC);
}

QueueWorkController::QueueWorkController(CollabSession &session, std::shared_ptr<Clock> clock)
    : m_session(session)
    , m_clock(std::move(clock))
{
    VQ_ASSERT_UI_THREAD();
    connect(&m_session, &CollabSession::changed, this, &QueueWorkController::restart);
}

QueueWorkController::~QueueWorkController()
{
    // The scheduled callback captures this, so it must not outlive the controller.
    if (m_timer)
        m_clock->cancel(*m_timer);
}

void QueueWorkController::publish(QueueWorkState next)
{
    VQ_ASSERT_UI_THREAD();
    if (next == m_state)
        return;
    m_state = std::move(next);
    Q_EMIT stateChanged();
}

void QueueWorkController::restart()
{
    // Superseded first, so that work begun for the old session is outdated before the state is
    // emptied. The last command goes too, or retry would replay it in the new session.
    m_sessionWork.supersede();
    m_lastCommand.reset();
    if (m_timer)
        m_clock->cancel(*m_timer);
    m_timer.reset();
    publish(QueueWorkState{});
    // Views still shown poll the new session.
    if (m_polls > 0) {
        runDetached(load(), "Reading the queue work");
        armTimer();
    }
}

void QueueWorkController::armTimer()
{
    // Each timer fires once and arms the next. It does not wait for the read, so a slow answer
    // does not delay the following poll.
    m_timer = m_clock->schedule(pollInterval, [this] {
        m_timer.reset();
        runDetached(load(), "Reading the queue work");
        armTimer();
    });
}

void QueueWorkController::startPolling()
{
    // Counts the views that poll; only the first one starts the timer, and each start needs its
    // own stopPolling.
    if (m_polls++ > 0)
        return;
    // Queued so that the first read, and the stateChanged it causes, happens after the caller has
    // returned. Qt drops the call if the controller is destroyed before then.
    QMetaObject::invokeMethod(
        this, [this] { runDetached(load(), "Reading the queue work"); }, Qt::QueuedConnection);
    armTimer();
}

void QueueWorkController::stopPolling()
{
    if (m_polls == 0)
        return;
    if (--m_polls == 0 && m_timer) {
        m_clock->cancel(*m_timer);
        m_timer.reset();
    }
}

void QueueWorkController::accept(const QueueWork &work)
{
    const bool inFlight = work.runtimeStatus == QueueRuntimeStatus::pending
        || work.runtimeStatus == QueueRuntimeStatus::waitingForActivation;
    // Worked out before pending is cleared below. A failed status counts against a command only if
    // queues were pending, or if that failure is already shown; the second test keeps it in place
    // over later polls, when pending is empty.
    const bool notConfirmed = work.runtimeStatus == QueueRuntimeStatus::failed
        && (!m_state.pending.isEmpty() || m_state.failure == QueueCommandFailure::notConfirmed);
    publish(m_state.copyWith([&](QueueWorkState &s) {
        // Only a confirmed status takes this failure back. A conflict or a rejection stays until
        // the next command starts.
        if (s.failure == QueueCommandFailure::notConfirmed && work.runtimeStatus == QueueRuntimeStatus::confirmed) {
            s.failure.reset();
            s.failedQueueId.reset();
        }
        s.work = work;
        s.loading = false;
        s.problem.reset();
        s.receivedAt = m_clock->now();
        if (!inFlight)
            s.pending.clear();
        if (notConfirmed) {
            s.failure = QueueCommandFailure::notConfirmed;
            s.failedQueueId = m_lastCommand ? m_lastCommand->queueId : std::nullopt;
        }
    }));
}

Task<> QueueWorkController::load()
{
    if (!m_session.client() || m_state.busy)
        co_return;
    const QueuesApi api(*m_session.client());
    const RequestTicket session = m_sessionWork.current();
    // If this is 3 now and a command raises it to 4 during the read, the read's result is dropped,
    // errors included, even if the command has finished by then.
    const quint64 commandsBefore = m_commands;
    publish(m_state.copyWith([](QueueWorkState &s) { s.loading = true; }));
    std::optional<QueueWork> work;
    std::optional<QueueWorkProblem> problem;
    try {
        Task<QueueWork> read = api.state();
        work = co_await session(std::move(read));
    } catch (const ApiException &e) {
        problem = e.statusCode() == 0 ? QueueWorkProblem::offline : QueueWorkProblem::failed;
    } catch (const std::exception &) {
        problem = QueueWorkProblem::failed;
    }
    if (m_commands != commandsBefore) {
        // A command began meanwhile: its answer is newer than this one.
        publish(m_state.copyWith([](QueueWorkState &s) { s.loading = false; }));
        co_return;
    }
    if (work) {
        accept(*work);
        co_return;
    }
    publish(m_state.copyWith([&](QueueWorkState &s) {
        s.loading = false;
        s.problem = problem;
    }));
}

Task<> QueueWorkController::run(Command command)
{
    // A command needs a snapshot, because it sends that snapshot's versions. Without one, or while
    // another command is busy, the call ends with no failure set.
    if (!m_session.client() || !m_state.work || m_state.busy)
        co_return;
    const QueuesApi api(*m_session.client());
    const RequestTicket session = m_sessionWork.current();
    m_lastCommand = command;
    ++m_commands;
    // The queues shown as pending: the one addressed, or all that are not fixed for the commands
    // to every queue. A break has no kind and marks none.
    QSet<QString> ids;
    if (command.kind == QueueCommandKind::setQueue && command.queueId) {
        ids.insert(*command.queueId);
    } else if (command.kind) {
        for (const QueueEntry &queue : m_state.work->queues) {
            if (!queue.fixed)
                ids.insert(queue.id);
        }
    }
    const QueueWork expected = *m_state.work;
    publish(m_state.copyWith([&](QueueWorkState &s) {
        s.busy = true;
        s.pending.unite(ids);
        s.failure.reset();
        s.failedQueueId.reset();
    }));
    std::optional<QueueWork> work;
    // 0 means the PBX was not reached and -2 stands for an error other than an ApiException; a
    // status other than 409 ends as rejected.
    int status = -1;
    try {
        if (command.isPause) {
            Task<QueueWork> send = api.pause(expected, command.reasonId);
            work = co_await session(std::move(send));
        } else {
            Task<QueueWork> send = api.command(expected, *command.kind, command.loggedIn, command.queueId);
            work = co_await session(std::move(send));
        }
    } catch (const ApiException &e) {
        status = e.statusCode();
    } catch (const std::exception &) {
        status = -2;
    }
    if (work) {
        // Pending is left alone here, because accept needs it to link a failed status to this
        // command.
        publish(m_state.copyWith([](QueueWorkState &s) { s.busy = false; }));
        accept(*work);
        co_return;
    }
    publish(m_state.copyWith([&](QueueWorkState &s) {
        // Removes this command's queues only; others may still be waiting for confirmation from an
        // earlier command.
        s.pending.subtract(ids);
        s.busy = false;
        s.failure = status == 409 ? QueueCommandFailure::conflict : QueueCommandFailure::rejected;
        s.failedQueueId = command.queueId;
        if (status == 0)
            s.problem = QueueWorkProblem::offline;
    }));
    // Fetches the newer versions so that a retry can succeed. This works only because busy was
    // cleared above; load returns at once while it is set.
    if (status == 409)
        co_await m_tasks(load());
}

Task<> QueueWorkController::setQueue(QueueEntry queue, bool loggedIn)
{
    co_await m_tasks(run(Command{false, QueueCommandKind::setQueue, queue.id, loggedIn, std::nullopt}));
}

Task<> QueueWorkController::loginAll()
{
    co_await m_tasks(run(Command{false, QueueCommandKind::loginAll, std::nullopt, std::nullopt, std::nullopt}));
}

Task<> QueueWorkController::logoutAll()
{
    co_await m_tasks(run(Command{false, QueueCommandKind::logoutAll, std::nullopt, std::nullopt, std::nullopt}));
}

Task<> QueueWorkController::pause(QString reasonId)
{
    co_await m_tasks(run(Command{true, std::nullopt, std::nullopt, std::nullopt, std::move(reasonId)}));
}

Task<> QueueWorkController::resume()
{
    // A pause command without a reason id is what ends the break.
    co_await m_tasks(run(Command{true, std::nullopt, std::nullopt, std::nullopt, std::nullopt}));
}

Task<> QueueWorkController::retry()
{
    // Repeats the intent, not the old request: run takes the versions from the current snapshot.
    // Without an earlier command in this session, it reads the state again.
    if (m_lastCommand) {
        const Command again = *m_lastCommand;
        co_await m_tasks(run(again));
    } else {
        co_await m_tasks(load());
    }
}

} // namespace vq
