#pragma once
// The one copy of the PBX call history that every view of it reads: the history screen of either
// layout, the desktop's calls area with its recent calls, the incoming-call card and the contacts. It
// lives while one of them watches callHistoryProvider, reads pages 1 to n of the call list at once right
// after it is made and again every 15 seconds on the injected clock, and keeps the merged pages in one
// immutable state. Loads overlap (the poll, "Try again", "Show more"); the answer of a load older than
// the newest one started is dropped, so a poll that ends after "Show more" cannot put the old pages
// back, nor an old failure mark a newer success failed.

#include "core/scope/scope.h"
#include "core/task.h"
#include "core/task_guard.h"
#include "features/history/history_records.h"

#include <QObject>

#include <chrono>
#include <memory>
#include <optional>

namespace vq {

class AuthenticatedClient;
class Clock;

struct CallHistoryState {
    // Pages 1 to pages joined in page order; none until the first successful load.
    std::optional<QList<HistoryCall>> calls;
    // From page 1.
    qint64 total = 0;
    // How many pages of 25 the last successful load read.
    int pages = 1;
    // The PBX's call records are available (from page 1).
    bool available = true;
    // The last load failed; offline: the PBX did not answer (status 0).
    bool failed = false;
    bool offline = false;

    // Incoming calls nobody answered; 0 before the first load.
    int missed() const;
    // Fewer calls are loaded than the PBX has ("Show more").
    bool hasMore() const { return calls && calls->size() < total; }

    struct Change {
        std::optional<std::optional<QList<HistoryCall>>> calls = std::nullopt;
        std::optional<qint64> total = std::nullopt;
        std::optional<int> pages = std::nullopt;
        std::optional<bool> available = std::nullopt;
        std::optional<bool> failed = std::nullopt;
        std::optional<bool> offline = std::nullopt;
    };
    CallHistoryState copyWith(const Change &change) const;

    bool operator==(const CallHistoryState &) const = default;
};

class CallHistoryController : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds pollInterval{15000};

    // Starts the poll and schedules the first load for the next turn of the event loop.
    CallHistoryController(AuthenticatedClient &session, std::shared_ptr<Clock> clock, QObject *parent = nullptr);
    ~CallHistoryController() override;

    const CallHistoryState &state() const { return m_state; }

    // Reads pages 1 to pages (when none is given: the count of the newest load still running, else the
    // state's) at once and writes the merged
    // result, or marks the state failed; drops its answer when a newer load began meanwhile or the
    // controller went. Without a signed-in session it does nothing. Never throws an ApiException.
    Task<> load(std::optional<int> pages = std::nullopt);
    // The same, run on its own (the poll, "Try again", "Show more").
    void reload(std::optional<int> pages = std::nullopt);

Q_SIGNALS:
    void stateChanged();
    // Emitted only when missed() changed.
    void missedChanged();
    // Emitted when calls were replaced (each successful load).
    void callsChanged();

private:
    void schedulePoll();
    void publish(CallHistoryState next, bool callsReplaced);

    AuthenticatedClient &m_session;
    std::shared_ptr<Clock> m_clock;
    CallHistoryState m_state;
    std::optional<quint64> m_timer;
    // The page count of the newest load while it runs.
    std::optional<int> m_pendingPages;
    TaskGuard m_tasks;
    LatestRequest m_loads{m_tasks};
};

// Made by the first view that shows history, dropped once the last one is gone.
extern const Provider<CallHistoryController> callHistoryProvider;

} // namespace vq
