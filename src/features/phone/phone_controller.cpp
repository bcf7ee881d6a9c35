// The phone controller's wiring: how it is built and torn down, the state it publishes, following the
// sign-in (going online, restarting when the PBX is reached another way, stopping on sign-out) and the
// application's lifecycle, the engine's events handed to the part they concern, and the calls announced
// by push or placed by other programs. Its parts have files of their own: the line (phone_line.cpp:
// start, registration, renewal, reconnect, expiry), the single call (phone_calls.cpp: dial, answer,
// hold, mute, tones, end) and the second leg (phone_second_leg.cpp: consultation, transfer, adding a
// person, merge).
//
// Rules of this file: everything runs on the UI thread. The controller is the only user of the engine
// and the single holder of PhoneState; every change goes through publish(), which tells the lock screen
// when the call screen appears or goes. Work after a sign-in change is scheduled for after the current
// event; the line is not taken down when the application leaves the foreground.

#include "features/phone/phone_controller.h"

#include "core/app_foreground.h"
#include "core/detached_task.h"
#include "core/pbx_link.h"
#include "core/ui_thread.h"
#include "features/auth/auth_controller.h"
#include "features/auth/authenticated_client.h"
#include "features/phone/call_haptics.h"
#include "features/phone/network_watch.h"
#include "features/phone/phone_controller_p.h"
#include "features/phone/phone_engine.h"
#include "features/phone/push/lock_screen_gateway.h"
#include "features/phone/push/push_registration.h"
#include "features/phone/push/push_wake_gateway.h"

#include <QGuiApplication>
#include <QLoggingCategory>
#include <QPointer>

Q_LOGGING_CATEGORY(lcPhone, "vq.phone")

namespace vq {

const Provider<PhoneController> phoneControllerProvider{"phoneControllerProvider", [](Scope &scope) {
                                                            return std::make_shared<PhoneController>(
                                                                PhoneControllerWiring{
                                                                    scope.read(clockProvider),
                                                                    scope.read(phoneEngineProvider),
                                                                    scope.read(callHapticsProvider),
                                                                    scope.read(lockScreenGatewayProvider),
                                                                    scope.read(callUiGatewayProvider),
                                                                    scope.read(pushWakeGatewayProvider),
                                                                    scope.read(pushRegistrationProvider),
                                                                    scope.read(networkWatchProvider),
                                                                    scope.read(authControllerProvider),
                                                                    scope.read(authenticatedClientProvider),
                                                                    scope.read(appForegroundProvider),
                                                                    scope.read(plainHttpAllowedProvider),
                                                                });
                                                        }};

bool reachesSamePbx(const AuthSignedIn &a, const AuthSignedIn &b)
{
    const auto pin = [](const AuthSignedIn &s) { return s.trust ? s.trust->tlsPin : QString(); };
    const auto authority = [](const AuthSignedIn &s) { return s.trust ? s.trust->authority : std::nullopt; };
    const auto host = [](const AuthSignedIn &s) { return s.trust ? s.trust->publicHost : std::nullopt; };
    return a.session.apiUrl == b.session.apiUrl && a.session.accessToken == b.session.accessToken && pin(a) == pin(b)
        && authority(a) == authority(b) && host(a) == host(b);
}

PhoneController::PhoneController(PhoneControllerWiring wiring, QObject *parent)
    : QObject(parent)
    , m_clock(wiring.clock)
    , m_engine(wiring.engine)
    , m_haptics(wiring.haptics)
    , m_lockScreen(wiring.lockScreen)
    , m_callUi(wiring.callUi)
    , m_pushWake(wiring.pushWake)
    , m_pushRegistration(wiring.pushRegistration)
    , m_network(wiring.network)
    , m_auth(wiring.auth)
    , m_session(wiring.session)
    , m_foreground(wiring.foreground)
    , m_plainHttpAllowed(wiring.plainHttpAllowed)
    , m_authState(m_auth.state())
{
    VQ_ASSERT_UI_THREAD();
    qRegisterMetaType<PhoneEngineEvent>();
    qRegisterMetaType<CallUiEvent>();
    qRegisterMetaType<WakeCall>();
    qRegisterMetaType<WakeCancel>();

    connect(&m_engine, &PhoneEngine::event, this, &PhoneController::onEngineEvent);
    connect(&m_callUi, &CallUiGateway::event, this, &PhoneController::onCallUiEvent);
    // The five streams of the push-wake gateway (the desktop's never reports anything).
    connect(&m_pushWake, &PushWakeGateway::wakes, this, &PhoneController::onWake);
    connect(&m_pushWake, &PushWakeGateway::cancellations, this, &PhoneController::onWakeCancel);
    connect(&m_pushWake, &PushWakeGateway::tokenChanges, this, &PhoneController::syncPushRegistration);
    connect(&m_pushWake, &PushWakeGateway::callConnections, this, &PhoneController::onNativeCallConnected);
    connect(&m_pushWake, &PushWakeGateway::callEndings, this, &PhoneController::onNativeCallEnded);
    connect(&m_network, &NetworkWatch::changed, this, &PhoneController::onNetworkChanged);
    runDetached(takePendingWakes(), "Reading the calls announced by push");

    if (auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
        connect(app, &QGuiApplication::applicationStateChanged, this, &PhoneController::didChangeAppLifecycleState);
    }
    connect(&m_auth, &AuthController::stateChanged, this, &PhoneController::onAuthChanged);

    if (signedIn(m_authState))
        goOnlineSoon();
}

PhoneController::~PhoneController()
{
    m_tasks.end();
    // A dial or answer waiting for the microphone ends on the next turn of the event loop, not when (or
    // if) the gateway answers.
    endMicrophoneWait();
    for (auto *timer :
         {&m_autoClearTimer, &m_reconnectTimer, &m_networkTimer, &m_queuedDialTimer, &m_renewalTimer, &m_expiryTimer})
        cancelTimer(*timer);
    m_engine.disconnect(this);
    m_engine.stop();
}

void PhoneController::cancelTimer(Clock::TimerId &timer)
{
    if (timer)
        m_clock.cancel(std::exchange(timer, 0));
}

void PhoneController::publish(PhoneState next)
{
    VQ_ASSERT_UI_THREAD();
    const bool shownBefore = m_state.showsCallScreen();
    m_state = std::move(next);
    if (shownBefore != m_state.showsCallScreen())
        m_lockScreen.setCallScreenShown(m_state.showsCallScreen());
    Q_EMIT stateChanged();
}

// ---------------------------------------------------------------------------------------------
// Following the auth state

void PhoneController::onAuthChanged()
{
    const AuthState previous = std::exchange(m_authState, m_auth.state());
    const auto *before = signedIn(previous);
    const auto *now = signedIn(m_authState);
    if (now && !before) {
        goOnlineSoon();
    } else if (before && !now) {
        m_wakeDeclined = false;
        forgetWakeData();
        m_lockScreen.release();
        stop();
        runDetached(m_pushRegistration.forget(), "Forgetting the push registration");
    } else if (before && now && !reachesSamePbx(*before, *now)) {
        const bool wanted = m_provisioned || m_provisioning;
        stop();
        QMetaObject::invokeMethod(
            this,
            [this, wanted] {
                if (wanted)
                    startSoon("Restarting the line");
                else
                    goOnlineIfWanted();
                syncPushRegistration();
            },
            Qt::QueuedConnection);
    }
}

void PhoneController::goOnlineSoon()
{
    QMetaObject::invokeMethod(
        this,
        [this] {
            goOnlineIfWanted();
            syncPushRegistration();
        },
        Qt::QueuedConnection);
}

void PhoneController::goOnlineIfWanted()
{
    if (m_foreground.value())
        startSoon("Bringing the line up");
}

void PhoneController::startSoon(const char *why) { runDetached(start(), why); }

void PhoneController::startLine() { startSoon("Starting the line"); }

void PhoneController::syncPushRegistration()
{
    if (m_session.client())
        runDetached(m_pushRegistration.sync(), "Syncing the push registration");
}

void PhoneController::didChangeAppLifecycleState(Qt::ApplicationState state)
{
    // Whether the application is in the foreground is the application's one flag (appForeground);
    // only the return to it matters here.
    if (state != Qt::ApplicationActive || !signedIn(m_authState))
        return;
    syncPushRegistration();
    if (!hasCall() && !m_queuedNumber && !m_engine.isRegistered() && !m_provisioning
        && m_state.status != PhoneStatus::Connecting)
        startSoon("Bringing the line back");
}

// ---------------------------------------------------------------------------------------------
// Engine events

void PhoneController::onEngineEvent(const PhoneEngineEvent &event)
{
    if (const auto *e = std::get_if<EngineCallStarted>(&event))
        onCallStarted(*e);
    else if (const auto *e = std::get_if<EngineCallConfirmed>(&event))
        onCallConfirmed(*e);
    else if (const auto *e = std::get_if<EngineCallEnded>(&event))
        onCallEnded(*e);
    else if (std::holds_alternative<EngineRegistered>(event))
        onRegistered();
    else if (std::holds_alternative<EngineRegistrationFailed>(event)) {
        if (m_provisioned) {
            reportEngineProblem(PhoneError::RegistrationFailed);
            retryRenewal();
        }
    } else if (std::holds_alternative<EngineDisconnected>(event)) {
        if (m_provisioned)
            reportEngineProblem(PhoneError::ConnectionLost);
    }
}

// ---------------------------------------------------------------------------------------------
// Push wake-up and other native calls

Task<> PhoneController::takePendingWakes()
{
    const QList<WakeCall> pending = co_await m_tasks(m_pushWake.takePending());
    for (const auto &wake : pending)
        onWake(wake);
}

void PhoneController::onWake(const WakeCall &call)
{
    // The phone editions answer an announced call from their own call UI; this controller keeps the
    // announcement until it is withdrawn, declined or the user signs out.
    m_pendingWake = call;
}

void PhoneController::onWakeCancel(const WakeCancel &cancel)
{
    if (m_pendingWake && m_pendingWake->callId == cancel.callId)
        m_pendingWake.reset();
}

void PhoneController::forgetWakeData() { m_pendingWake.reset(); }

void PhoneController::onNativeCallConnected(const QString &callId)
{
    if (!m_callUiId || m_callUiId->compare(callId, Qt::CaseInsensitive) == 0 || m_state.isHeld)
        return;
    QPointer<PhoneController> self(this);
    setHeld(true, false, [self, callId] {
        if (self)
            self->m_autoHeldNativeCall = callId;
    });
}

void PhoneController::onNativeCallEnded(const QString &callId)
{
    if (m_autoHeldNativeCall && m_autoHeldNativeCall->compare(callId, Qt::CaseInsensitive) == 0)
        setHeld(false, false);
}

} // namespace vq
