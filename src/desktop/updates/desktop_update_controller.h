#pragma once
// The user-visible update flow: the first check at start, checks and retries the user asks for, the
// download on the user's request, and the call guard: nothing installs while a call rings, is placed,
// answered or connected or a transfer is under way; a call seen during the download leads to an
// 8-second countdown after it ends, which a new call sends back to waiting.

#include "core/clock.h"
#include "core/scope/observable.h"
#include "core/scope/scope.h"
#include "core/task_guard.h"
#include "desktop/updates/desktop_updater.h"
#include "features/phone/phone_state.h"

#include <QDateTime>
#include <QObject>

#include <functional>
#include <memory>
#include <optional>

namespace vq {

// QML reaches these as DesktopUpdateEnums.<Value>.
namespace DesktopUpdateEnums {
Q_NAMESPACE

enum class DesktopUpdatePhase {
    idle,
    checking,
    upToDate,
    checkFailed,
    available,
    downloading,
    ready,
    countdown,
    waitingForCall,
    installing,
    failed,
};
Q_ENUM_NS(DesktopUpdatePhase)

} // namespace DesktopUpdateEnums

using DesktopUpdateEnums::DesktopUpdatePhase;

struct DesktopUpdateState : CopyWith<DesktopUpdateState> {
    DesktopUpdatePhase phase = DesktopUpdatePhase::idle;
    // Replaced by every found report, never cleared.
    std::optional<DesktopUpdateOffer> offer;
    qint64 received = 0;
    std::optional<qint64> expected;
    std::optional<DesktopUpdateFailure> failure;
    // Time of the last found or not-found report.
    std::optional<QDateTime> checkedAt;
    int secondsLeft = 0;
    // The floating offer card was dismissed for the current offer.
    bool nudged = false;

    bool pending() const;
    // received over the known total (expected, else the offer's size), clamped to 0..1.
    std::optional<double> progress() const;

    friend bool operator==(const DesktopUpdateState &, const DesktopUpdateState &) = default;
};

// True while a call rings, is placed, answered or connected, or a call transfer is under way.
bool desktopCallUnderWay(const PhoneState &phone);
extern const Provider<Observable<bool>> desktopCallActiveProvider;
// The current local time (the system clock unless overridden).
extern const Provider<std::function<QDateTime()>> desktopUpdateClockProvider;
// The updater of this system (Windows, macOS or the inert one).
extern const Provider<DesktopUpdater> desktopUpdaterProvider;

class DesktopUpdateController : public QObject {
    Q_OBJECT
public:
    // timers: the countdown's ticks; now: the time of found and not-found reports; callActive: the
    // call guard; feedUrl: the address handed to the updater's start, empty in a build configured with no
    // update host or release key (nothing is checked then).
    DesktopUpdateController(std::shared_ptr<DesktopUpdater> updater, std::shared_ptr<Clock> timers,
                            std::function<QDateTime()> now, std::shared_ptr<Observable<bool>> callActive,
                            QString feedUrl);
    ~DesktopUpdateController() override;

    const DesktopUpdateState &state() const { return m_state; }
    bool supported() const { return m_updater->supported(); }
    // Whether this build has an update host and a release key to check against.
    bool configured() const { return m_configured; }

    void checkNow();
    void retry();
    void update();
    void cancelDownload();
    void dismiss();
    void stopCountdown();
    void restartNow();

Q_SIGNALS:
    void stateChanged();

private:
    void onEvent(const DesktopUpdateEvent &event);
    void onCallActiveChanged();
    void readyStep();
    void startCountdown();
    void tick();
    // The next tick, unless announcing the countdown ended it or already scheduled one.
    void scheduleTick();
    void relaunch();
    void cancelTimer();
    void silentCheck();
    void setState(DesktopUpdateState state);
    bool callActive() const { return m_callActive->value(); }
    // Runs an updater operation; its failure turns the flow to failed (other).
    void guarded(Task<> operation, const char *what);
    Task<> runGuarded(Task<> operation);

    std::shared_ptr<DesktopUpdater> m_updater;
    std::shared_ptr<Clock> m_timers;
    std::function<QDateTime()> m_now;
    std::shared_ptr<Observable<bool>> m_callActive;
    bool m_lastCallActive = false;
    bool m_configured = false;
    DesktopUpdateState m_state;
    std::optional<Clock::TimerId> m_timer;
    bool m_callSeen = false;
    bool m_downloadAfterRetry = false;
    TaskGuard m_tasks;
};

// The feed address of this system on the update host; empty without an update host (no checks).
QString desktopUpdateFeedUrl(const QString &updateHost, bool windows);

extern const Provider<DesktopUpdateController> desktopUpdateControllerProvider;

} // namespace vq

Q_DECLARE_METATYPE(vq::DesktopUpdateState)
