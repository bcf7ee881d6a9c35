#pragma once
// The desktop's one copy of the PBX call history. The history table, the calls area with its recent
// calls, the incoming-call card and the contacts area all watch desktopHistoryProvider; it lives while
// one of them does, reads pages 1 to n of the call list at once right after it is made and again every
// 15 seconds on the injected clock, and keeps the merged pages in one immutable state. Loads overlap
// (the poll, "Try again", "Show more"); the answer of a load older than the newest one started is
// dropped, so a poll that ends after "Show more" cannot put the old pages back, nor an old failure mark
// a newer success failed.
//
// Beside it, the small texts the desktop views make of a call: its kind, whether it is internal, its
// length, the day header of the table, and copying its number.

#include "core/scope/scope.h"
#include "core/task.h"
#include "core/task_guard.h"
#include "features/history/history_records.h"

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QTimeZone>

#include <chrono>
#include <memory>
#include <optional>

namespace vq {

class AppLocalizations;
class AuthenticatedClient;
class Clock;

struct DesktopHistoryState {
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

    struct Change {
        std::optional<std::optional<QList<HistoryCall>>> calls = std::nullopt;
        std::optional<qint64> total = std::nullopt;
        std::optional<int> pages = std::nullopt;
        std::optional<bool> available = std::nullopt;
        std::optional<bool> failed = std::nullopt;
        std::optional<bool> offline = std::nullopt;
    };
    DesktopHistoryState copyWith(const Change &change) const;

    bool operator==(const DesktopHistoryState &) const = default;
};

class DesktopHistoryController : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds pollInterval{15000};

    // Starts the poll and schedules the first load for the next turn of the event loop.
    DesktopHistoryController(AuthenticatedClient &session, std::shared_ptr<Clock> clock, QObject *parent = nullptr);
    ~DesktopHistoryController() override;

    const DesktopHistoryState &state() const { return m_state; }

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
    void publish(DesktopHistoryState next, bool callsReplaced);

    AuthenticatedClient &m_session;
    std::shared_ptr<Clock> m_clock;
    DesktopHistoryState m_state;
    std::optional<quint64> m_timer;
    // The page count of the newest load while it runs.
    std::optional<int> m_pendingPages;
    TaskGuard m_tasks;
    LatestRequest m_loads{m_tasks};
};

// Made by the first view that shows history, dropped once the last one is gone.
extern const Provider<DesktopHistoryController> desktopHistoryProvider;

// An internal call: the flow is internal, or the counterparty is not empty and has at most 6 digits
// (letters only count as internal too).
bool isInternalCall(const HistoryCall &call);
// "Missed", "Outgoing, no answer", "Incoming", "Outgoing"; the answered two with ", internal" for an
// internal call.
QString callKind(const AppLocalizations &l10n, const HistoryCall &call);
// The billable seconds as minutes and two-digit seconds: "0:59", "62:05".
QString callLength(const HistoryCall &call);
// The table's day header: the day text of the history ("Today", "Yesterday", "Friday, 11 December"),
// with ", " and the day and month for today, yesterday or a later day ("Today, 13 December"). Days are
// counted between local calendar dates in zone.
QString desktopCallDay(const AppLocalizations &l10n, const QDateTime &moment, const QDateTime &now,
                       const QTimeZone &zone = QTimeZone::systemTimeZone());
// Puts the number, formatted for display, on the system clipboard. True when view still exists, so
// that the caller shows "Number copied."; the number is copied all the same when it is gone.
bool copyCallNumber(const QPointer<QObject> &view, const QString &number);

} // namespace vq
