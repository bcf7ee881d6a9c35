#pragma once
// The agent's queue state for the whole application and the only place that changes it: loads the
// snapshot and polls it every 5 seconds (on the injected clock) while some view shows queues, sends
// one command at a time based on the versions of the snapshot it saw, tracks which queues wait for the
// PBX to confirm a change, and records why reading or a change failed. An answer to a load that began
// before the latest command started is dropped: it would undo that command's snapshot. A change of
// the session's client starts it over; views still polling then poll the new session.

#include "core/clock.h"
#include "core/scope/observable.h"
#include "core/scope/scope.h"
#include "core/task_guard.h"
#include "features/queues/queue_records.h"

#include <QDateTime>
#include <QObject>
#include <QSet>

#include <optional>

namespace vq {

class CollabSession;

enum class QueueWorkProblem { offline, failed };
enum class QueueCommandFailure { notConfirmed, rejected, conflict };

struct QueueWorkState : CopyWith<QueueWorkState> {
    std::optional<QueueWork> work;
    bool loading = false;
    std::optional<QueueWorkProblem> problem;
    // Queues whose change waits for the PBX's confirmation.
    QSet<QString> pending;
    // A command runs.
    bool busy = false;
    std::optional<QueueCommandFailure> failure;
    // The queue the failure is about; none: all queues or the break.
    std::optional<QString> failedQueueId;
    // Local time at which work was accepted.
    std::optional<QDateTime> receivedAt;

    // The PBX's clock at a local time: the snapshot's observation plus the time since it came.
    QDateTime now(const QDateTime &local) const;
    bool operator==(const QueueWorkState &) const = default;
};

class QueueWorkController : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds pollInterval{5000};

    QueueWorkController(CollabSession &session, std::shared_ptr<Clock> clock);
    ~QueueWorkController() override;

    const QueueWorkState &state() const { return m_state; }
    int pollCount() const { return m_polls; }

    Task<> load();
    void startPolling();
    void stopPolling();
    Task<> setQueue(QueueEntry queue, bool loggedIn);
    Task<> loginAll();
    Task<> logoutAll();
    Task<> pause(QString reasonId);
    Task<> resume();
    // The last command again on the current snapshot; a load when there was none.
    Task<> retry();

Q_SIGNALS:
    void stateChanged();

private:
    struct Command {
        bool isPause = false;
        std::optional<QueueCommandKind> kind;
        std::optional<QString> queueId;
        std::optional<bool> loggedIn;
        std::optional<QString> reasonId;
    };

    void restart();
    void publish(QueueWorkState next);
    void accept(const QueueWork &work);
    void armTimer();
    Task<> run(Command command);

    CollabSession &m_session;
    const std::shared_ptr<Clock> m_clock;
    QueueWorkState m_state;
    int m_polls = 0;
    std::optional<Clock::TimerId> m_timer;
    std::optional<Command> m_lastCommand;
    // Counts commands started; a load whose answer comes after a newer command began is dropped.
    quint64 m_commands = 0;
    TaskGuard m_tasks;
    LatestRequest m_sessionWork{m_tasks};
};

extern const Provider<QueueWorkController> queueWorkProvider;
// Whether a snapshot is loaded and has a queue.
extern const Provider<Observable<bool>> hasQueuesProvider;

} // namespace vq
