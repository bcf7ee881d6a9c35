/*
 * Drives a desktop update from the check through download and countdown to the restart, and keeps
 * a call from being cut off by it. User actions call the updater, and the updater answers with
 * events that move the phase. Each change goes through setState, which tells the watchers at once,
 * so they can call back in before it returns. Once the download is ready, the call state decides
 * between waiting, an 8-second countdown and an immediate restart. The single timer belongs to the
 * countdown, and leaving that phase cancels it.
 */
#include "desktop/updates/desktop_update_controller.h"

#include "core/detached_task.h"
#include "core/platform_capabilities.h"
#include "core/ui_thread.h"
#include "desktop/updates/mac_desktop_updater.h"
#include "desktop/updates/windows_desktop_updater.h"
#include "features/phone/phone_controller.h"

#include <QLoggingCategory>
#include <QMetaEnum>

#include <algorithm>

namespace vq {

Q_LOGGING_CATEGORY(lcUpdateFlow, "vq.desktop.updates")

namespace {

using Phase = DesktopUpdatePhase;

constexpr int countdownSeconds = 8;

} // namespace

bool desktopCallUnderWay(const PhoneState &phone)
{
    // A transfer in progress counts as a call even when the phone's own status is none of the
    // four.
    return phone.status == PhoneStatus::Incoming || phone.status == PhoneStatus::Answering
        || phone.status == PhoneStatus::Calling || phone.status == PhoneStatus::InCall
        || phone.transferStatus != TransferStatus::Idle;
}

// True while an update is on offer or in progress; checkNow then refuses, so a manual check cannot
// overwrite that phase. A failed update counts too and leaves through retry or dismiss.
bool DesktopUpdateState::pending() const
{
    switch (phase) {
    case Phase::available:
    case Phase::downloading:
    case Phase::waitingForCall:
    case Phase::countdown:
    case Phase::ready:
    case Phase::installing:
    case Phase::failed:
        return true;
    default:
        return false;
    }
}

std::optional<double> DesktopUpdateState::progress() const
{
    // The size reported by the download wins over the one in the offer.
    std::optional<qint64> total = expected;
    if (!total && offer)
        total = offer->sizeBytes;
    // An unknown or zero size gives no fraction, which also avoids a division by zero.
    if (!total || *total <= 0)
        return std::nullopt;
    // 25 of 100 bytes gives 0.25; 120 of 100 is held at 1.0, as an announced size may be too
    // small.
    return std::clamp(double(received) / double(*total), 0.0, 1.0);
}

const Provider<Observable<bool>> desktopCallActiveProvider{
    "desktopCallActiveProvider", [](Scope &scope) {
        std::shared_ptr<PhoneController> phone = scope.share(phoneControllerProvider);
        auto active = std::make_shared<Observable<bool>>(desktopCallUnderWay(phone->state()));
        Observable<bool> *target = active.get();
        // The observable is the context object, so the connection ends when either side is
        // destroyed. Raw pointers are enough in the lambda, and it keeps neither object alive.
        QObject::connect(phone.get(), &PhoneController::stateChanged, target,
                         [target, phone = phone.get()] { target->set(desktopCallUnderWay(phone->state())); });
        return active;
    }};

const Provider<std::function<QDateTime()>> desktopUpdateClockProvider{
    "desktopUpdateClockProvider",
    [](Scope &) { return std::make_shared<std::function<QDateTime()>>([] { return QDateTime::currentDateTime(); }); }};

const Provider<DesktopUpdater> desktopUpdaterProvider{
    "desktopUpdaterProvider", [](Scope &scope) -> std::shared_ptr<DesktopUpdater> {
        switch (scope.read(platformCapabilitiesProvider).os) {
        case AppOs::windows:
            return makeWindowsDesktopUpdater(scope);
        case AppOs::macos:
            return std::make_shared<MacDesktopUpdater>(scope.share(nativeUpdatesChannelProvider));
        default:
            return std::make_shared<UnsupportedDesktopUpdater>();
        }
    }};

QString desktopUpdateFeedUrl(const QString &updateHost, bool windows)
{
    QString host = updateHost;
    // Removes every trailing slash, so a host ending in "//" does not yield a doubled slash before
    // the path.
    while (host.endsWith(QLatin1Char('/')))
        host.chop(1);
    // A build without an update host checks for nothing.
    if (host.isEmpty())
        return {};
    return host
        + (windows ? QStringLiteral("/desktop/windows/appcast.xml") : QStringLiteral("/desktop/macos/appcast.xml"));
}

const Provider<DesktopUpdateController> desktopUpdateControllerProvider{
    "desktopUpdateControllerProvider", [](Scope &scope) {
        const bool windows = scope.read(platformCapabilitiesProvider).os == AppOs::windows;
        const DesktopUpdateSettings &settings = scope.read(desktopUpdateSettingsProvider);
        // Without the release key nothing could be verified: such a build checks for nothing either.
        const QString feed =
            settings.releasePublicKey.isEmpty() ? QString() : desktopUpdateFeedUrl(settings.updateHost, windows);
        return std::make_shared<DesktopUpdateController>(
            scope.share(desktopUpdaterProvider), scope.share(clockProvider), scope.read(desktopUpdateClockProvider),
            scope.share(desktopCallActiveProvider), feed);
    }};

// The last call state is read through the member because the parameter has been moved from by
// then; this needs m_callActive to be declared before m_lastCallActive.
DesktopUpdateController::DesktopUpdateController(std::shared_ptr<DesktopUpdater> updater, std::shared_ptr<Clock> timers,
                                                 std::function<QDateTime()> now,
                                                 std::shared_ptr<Observable<bool>> callActive, QString feedUrl)
    : m_updater(std::move(updater))
    , m_timers(std::move(timers))
    , m_now(std::move(now))
    , m_callActive(std::move(callActive))
    , m_lastCallActive(m_callActive->value())
    , m_configured(!feedUrl.isEmpty())
{
    VQ_ASSERT_UI_THREAD();
    // Connected before the updater starts, so events raised during the start are not lost.
    connect(m_updater.get(), &DesktopUpdater::event, this, &DesktopUpdateController::onEvent);
    connect(m_callActive.get(), &ObservableBase::changed, this, &DesktopUpdateController::onCallActiveChanged);
    if (!m_updater->supported() || feedUrl.isEmpty())
        return;
    runDetached(m_tasks(m_updater->start(std::move(feedUrl))), "Starting the updater");
}

// The scheduled tick holds a bare pointer to this object and must not fire after it is gone.
DesktopUpdateController::~DesktopUpdateController() { cancelTimer(); }

void DesktopUpdateController::setState(DesktopUpdateState state)
{
    VQ_ASSERT_UI_THREAD();
    // An equal state is dropped, so watchers hear only real changes.
    if (state == m_state)
        return;
    // Each phase the flow enters, for the log (what an update did, when a user reports it).
    if (state.phase != m_state.phase)
        qCInfo(lcUpdateFlow, "Update phase: %s",
               QMetaEnum::fromType<DesktopUpdatePhase>().valueToKey(static_cast<int>(state.phase)));
    m_state = std::move(state);
    // Runs the watchers directly. They may have changed the state by the time this returns, so
    // callers that go on must check the phase again.
    Q_EMIT stateChanged();
}

Task<> DesktopUpdateController::runGuarded(Task<> operation)
{
    // Taken before the wait, because this object may be destroyed during it; afterwards the token
    // must be checked before any member is used.
    const TaskGuard::Alive alive = m_tasks.alive();
    bool failed = false;
    try {
        co_await m_tasks(std::move(operation));
    } catch (const TaskCanceled &) {
        // Cancellation is not a failed update and passes on without changing the phase.
        throw;
    } catch (...) {
        failed = true;
    }
    // Handled after the catch block, so the watchers do not run while the exception is still being
    // handled.
    if (failed && alive) {
        cancelTimer();
        setState(m_state.copyWith([](DesktopUpdateState &s) {
            s.phase = Phase::failed;
            s.failure = DesktopUpdateFailure::other;
        }));
    }
}

void DesktopUpdateController::guarded(Task<> operation, const char *what)
{
    runDetached(runGuarded(std::move(operation)), what);
}

// Does not pass through runGuarded, so an exception from a background check does not put the flow
// into the failed phase.
void DesktopUpdateController::silentCheck() { runDetached(m_tasks(m_updater->check(false)), "Checking for updates"); }

void DesktopUpdateController::checkNow()
{
    if (m_state.pending() || !m_configured)
        return;
    // The phase changes before the updater is called, so the updater's events find the flow
    // already checking.
    setState(m_state.copyWith([](DesktopUpdateState &s) { s.phase = Phase::checking; }));
    guarded(m_updater->check(true), "Checking for updates");
}

void DesktopUpdateController::retry()
{
    if (m_state.phase != Phase::failed)
        return;
    // Remembers that the user already asked for this update: when the new check finds one, the
    // download starts without a second click.
    m_downloadAfterRetry = true;
    setState(m_state.copyWith([](DesktopUpdateState &s) {
        s.phase = Phase::checking;
        s.failure.reset();
    }));
    guarded(m_updater->check(true), "Checking for updates");
}

void DesktopUpdateController::update()
{
    if (m_state.phase != Phase::available)
        return;
    // Records a call already running when the download starts; one that begins later is added by
    // onCallActiveChanged. Either one leads to a countdown instead of an immediate restart.
    m_callSeen = callActive();
    setState(m_state.copyWith([](DesktopUpdateState &s) {
        s.phase = Phase::downloading;
        s.received = 0;
        s.expected.reset();
        s.failure.reset();
    }));
    guarded(m_updater->download(), "Downloading the update");
}

void DesktopUpdateController::cancelDownload()
{
    if (m_state.phase != Phase::downloading)
        return;
    // The phase stays at downloading until the updater reports DesktopUpdateDismissed, which
    // resets it.
    guarded(m_updater->cancel(), "Cancelling the update download");
}

void DesktopUpdateController::dismiss()
{
    if (m_state.phase == Phase::failed) {
        setState(m_state.copyWith([](DesktopUpdateState &s) {
            s.phase = Phase::idle;
            s.failure.reset();
        }));
        silentCheck();
    }
    setState(m_state.copyWith([](DesktopUpdateState &s) { s.nudged = true; }));
}

void DesktopUpdateController::stopCountdown()
{
    if (m_state.phase != Phase::countdown)
        return;
    // The downloaded update is kept in the ready phase and waits for restartNow.
    cancelTimer();
    setState(m_state.copyWith([](DesktopUpdateState &s) { s.phase = Phase::ready; }));
}

void DesktopUpdateController::restartNow()
{
    // Refused during a call and in any phase without a finished download.
    if (callActive() || (m_state.phase != Phase::countdown && m_state.phase != Phase::ready))
        return;
    relaunch();
}

// Moves the phase for each event of the updater. Events can come from background checks as well,
// so several branches look at the current phase before changing it.
void DesktopUpdateController::onEvent(const DesktopUpdateEvent &event)
{
    if (std::holds_alternative<DesktopUpdateChecking>(event)) {
        // A background check must not replace an offer or a running download with "checking".
        if (!m_state.pending())
            setState(m_state.copyWith([](DesktopUpdateState &s) { s.phase = Phase::checking; }));
    } else if (const auto *found = std::get_if<DesktopUpdateFound>(&event)) {
        const QDateTime now = m_now();
        setState(m_state.copyWith([&](DesktopUpdateState &s) {
            // Must run before the offer is replaced below. Finding the same version again keeps
            // the user's earlier dismissal; a different version clears it, so the new offer is
            // shown afresh.
            s.nudged = s.offer && s.offer->version == found->offer.version ? s.nudged : false;
            s.phase = Phase::available;
            s.offer = found->offer;
            s.checkedAt = now;
            s.failure.reset();
        }));
        if (m_downloadAfterRetry) {
            // Cleared before the download starts, so that one retry leads to one automatic
            // download.
            m_downloadAfterRetry = false;
            update();
        }
    } else if (std::holds_alternative<DesktopUpdateNotFound>(event)) {
        m_downloadAfterRetry = false;
        const QDateTime now = m_now();
        setState(m_state.copyWith([&](DesktopUpdateState &s) {
            s.phase = Phase::upToDate;
            s.checkedAt = now;
        }));
    } else if (std::holds_alternative<DesktopUpdateDownloadStarted>(event)) {
        setState(m_state.copyWith([](DesktopUpdateState &s) { s.phase = Phase::downloading; }));
    } else if (const auto *progress = std::get_if<DesktopUpdateProgress>(&event)) {
        setState(m_state.copyWith([&](DesktopUpdateState &s) {
            s.phase = Phase::downloading;
            s.received = progress->received;
            // A report without a total keeps the one already known, so the progress does not lose
            // its scale.
            if (progress->expected)
                s.expected = progress->expected;
        }));
    } else if (std::holds_alternative<DesktopUpdateReady>(event)) {
        readyStep();
    } else if (std::holds_alternative<DesktopUpdateInstalling>(event)) {
        cancelTimer();
        setState(m_state.copyWith([](DesktopUpdateState &s) { s.phase = Phase::installing; }));
    } else if (const auto *failed = std::get_if<DesktopUpdateFailed>(&event)) {
        const Phase phase = m_state.phase;
        // In these phases the user is not waiting for anything, so a failure of a background check
        // stays unseen.
        if (phase == Phase::idle || phase == Phase::upToDate || phase == Phase::checkFailed
            || phase == Phase::available)
            return;
        cancelTimer();
        m_downloadAfterRetry = false;
        setState(m_state.copyWith([&](DesktopUpdateState &s) {
            s.failure = failed->failure;
            // A check that fails with no offer known ends in checkFailed, which is not pending and
            // allows checkNow again. With an offer, or from a later phase, it ends in failed,
            // where retry applies.
            s.phase = phase == Phase::checking && !s.offer ? Phase::checkFailed : Phase::failed;
        }));
    } else if (std::holds_alternative<DesktopUpdateDismissed>(event)) {
        // Only a running download is reset by this; in other phases the event changes nothing.
        if (m_state.phase != Phase::downloading)
            return;
        setState(m_state.copyWith([](DesktopUpdateState &s) {
            s.phase = Phase::idle;
            s.received = 0;
            s.expected.reset();
        }));
        // Checks again so that the offer just cancelled can come back as available.
        silentCheck();
    }
}

void DesktopUpdateController::onCallActiveChanged()
{
    const bool active = callActive();
    // The observable may report without a change of value; only a real start or end of a call goes
    // on.
    if (active == m_lastCallActive)
        return;
    m_lastCallActive = active;
    if (active) {
        if (m_state.phase == Phase::downloading) {
            // The download continues, but its end will now give a countdown.
            m_callSeen = true;
        } else if (m_state.phase == Phase::countdown) {
            cancelTimer();
            // The countdown is given up, not paused: after the call it starts again from the full
            // time.
            setState(m_state.copyWith([](DesktopUpdateState &s) { s.phase = Phase::waitingForCall; }));
        }
    } else if (m_state.phase == Phase::waitingForCall) {
        startCountdown();
    }
}

void DesktopUpdateController::readyStep()
{
    // A call running now makes the update wait. One that ended during the download gives a
    // countdown, as the user may still be busy with it. With no call at all the program restarts
    // at once.
    if (callActive()) {
        m_callSeen = true;
        setState(m_state.copyWith([](DesktopUpdateState &s) { s.phase = Phase::waitingForCall; }));
    } else if (m_callSeen) {
        startCountdown();
    } else {
        relaunch();
    }
}

void DesktopUpdateController::startCountdown()
{
    // Drops a timer still running, so two countdowns never tick side by side.
    cancelTimer();
    setState(m_state.copyWith([](DesktopUpdateState &s) {
        s.phase = Phase::countdown;
        s.secondsLeft = countdownSeconds;
    }));
    scheduleTick();
}

void DesktopUpdateController::tick()
{
    // This timer has fired; clearing it lets scheduleTick set the next one and keeps cancelTimer
    // from cancelling a spent id.
    m_timer.reset();
    if (m_state.phase != Phase::countdown)
        return;
    const int left = m_state.secondsLeft - 1;
    // From 8 the ticks announce 7 down to 1, and the eighth restarts the program, so a zero is
    // never shown.
    if (left <= 0) {
        relaunch();
        return;
    }
    setState(m_state.copyWith([left](DesktopUpdateState &s) { s.secondsLeft = left; }));
    scheduleTick();
}

void DesktopUpdateController::scheduleTick()
{
    // Announcing the countdown runs its watchers, and one of them may have stopped it (the user's
    // Cancel), moved it on (a call came up, or Restart now) or started it anew: only a countdown
    // still running without a timer goes on.
    if (m_state.phase != Phase::countdown || m_timer)
        return;
    m_timer = m_timers->schedule(std::chrono::seconds(1), [this] { tick(); });
}

void DesktopUpdateController::relaunch()
{
    cancelTimer();
    // Checked again here because a call may have come up since the caller looked; the update then
    // waits for it to end.
    if (callActive()) {
        setState(m_state.copyWith([](DesktopUpdateState &s) { s.phase = Phase::waitingForCall; }));
        return;
    }
    // Leaves the countdown or ready phase before the installation starts, so a second restartNow
    // is refused.
    setState(m_state.copyWith([](DesktopUpdateState &s) { s.phase = Phase::installing; }));
    guarded(m_updater->installAndRelaunch(), "Installing the update");
}

void DesktopUpdateController::cancelTimer()
{
    // Does nothing without a timer, so it can be called from any phase.
    if (m_timer) {
        m_timers->cancel(*m_timer);
        m_timer.reset();
    }
}

} // namespace vq
