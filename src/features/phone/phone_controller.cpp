#include "features/phone/phone_controller.h"

#include "core/api_client.h"
#include "core/detached_task.h"
#include "core/http_transport.h"
#include "core/pbx_link.h"
#include "core/ui_thread.h"
#include "core/app_foreground.h"
#include "features/auth/auth_controller.h"
#include "features/auth/authenticated_client.h"
#include "features/phone/call_haptics.h"
#include "features/phone/network_watch.h"
#include "features/phone/phone_api.h"
#include "features/phone/phone_engine.h"
#include "features/phone/push/lock_screen_gateway.h"
#include "features/phone/push/push_registration.h"
#include "features/phone/push/push_wake_gateway.h"

#include <QGuiApplication>
#include <QLoggingCategory>
#include <QPointer>
#include <QUrl>
#include <QUuid>

#include <QCoro/QCoroSignal>

Q_LOGGING_CATEGORY(lcPhone, "vq.phone")

namespace vq {

const Provider<PhoneController> phoneControllerProvider{"phoneControllerProvider", [](Scope &scope) {
    return std::make_shared<PhoneController>(PhoneControllerWiring{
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

namespace {

constexpr milliseconds reconnectDelay{5000};
constexpr milliseconds networkSettleDelay{1000};
constexpr milliseconds queuedDialLimit{10000};
constexpr milliseconds errorAutoClear{8000};
constexpr milliseconds microphoneWait{30000};

const AuthSignedIn *signedIn(const AuthState &state)
{
    return std::get_if<AuthSignedIn>(&state);
}

} // namespace

bool reachesSamePbx(const AuthSignedIn &a, const AuthSignedIn &b)
{
    const auto pin = [](const AuthSignedIn &s) { return s.trust ? s.trust->tlsPin : QString(); };
    const auto authority = [](const AuthSignedIn &s) { return s.trust ? s.trust->authority : std::nullopt; };
    const auto host = [](const AuthSignedIn &s) { return s.trust ? s.trust->publicHost : std::nullopt; };
    return a.session.apiUrl == b.session.apiUrl && a.session.accessToken == b.session.accessToken
        && pin(a) == pin(b) && authority(a) == authority(b) && host(a) == host(b);
}

namespace {

QString displayNameOf(const MobileIdentity &identity)
{
    if (identity.person && !identity.person->displayName.isEmpty())
        return identity.person->displayName;
    return identity.label;
}

// The first answer to "may the microphone be used?" wins.
class MicrophoneDecision : public QObject {
    Q_OBJECT
public:
    std::optional<bool> value;
    void decide(bool allowed)
    {
        if (value)
            return;
        value = allowed;
        Q_EMIT decided();
    }
Q_SIGNALS:
    void decided();
};

Task<bool> decided(std::shared_ptr<MicrophoneDecision> decision)
{
    if (!decision->value)
        co_await qCoro(decision.get(), &MicrophoneDecision::decided);
    co_return *decision->value;
}

Task<> askForMicrophone(CallUiGateway &gateway, std::shared_ptr<MicrophoneDecision> decision)
{
    bool allowed = false;
    try {
        allowed = co_await gateway.requestMicrophone();
    } catch (const std::exception &e) {
        qCWarning(lcPhone) << "the microphone request failed:" << e.what();
    }
    decision->decide(allowed);
}

Task<> endRemotelyOrEnd(CallUiGateway &gateway, QString id)
{
    bool taken = false;
    try {
        taken = co_await gateway.endRemotely(id, RemoteEndReason::AnsweredElsewhere);
    } catch (const std::exception &e) {
        qCInfo(lcPhone) << "the call UI did not end the call remotely:" << e.what();
    }
    if (!taken)
        co_await gateway.end(id);
}

} // namespace

// A microphone request being waited for, with its time limit.
struct PhoneController::MicrophoneWait {
    std::shared_ptr<MicrophoneDecision> decision = std::make_shared<MicrophoneDecision>();
    Clock::TimerId timer = 0;
};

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
        connect(app, &QGuiApplication::applicationStateChanged, this,
                &PhoneController::didChangeAppLifecycleState);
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
    for (auto *timer : {&m_autoClearTimer, &m_reconnectTimer, &m_networkTimer, &m_queuedDialTimer, &m_renewalTimer,
                        &m_expiryTimer})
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

void PhoneController::startSoon(const char *why)
{
    runDetached(start(), why);
}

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
// Bringing the line up and down

Task<> PhoneController::start(std::optional<PhoneError> showing)
{
    if (m_provisioning || hasCall())
        co_return;
    const auto line = lineAccess();
    if (!line)
        co_return;

    if (showing) {
        stop(PhoneStatus::Error);
        update([&](PhoneState &s) { s.error = showing; });
    } else {
        stop(PhoneStatus::Connecting);
    }
    const RequestTicket request = m_line.current();
    const SessionAnswer session = co_await requestSession(line->client, request);
    if (const auto &failure = session.failure) {
        const int status = failure->statusCode();
        qCInfo(lcPhone) << "phone session failed:" << failure->toString();
        fail(status == 0 ? PhoneError::PbxUnreachable : PhoneError::ProvisioningFailed, status == 0 || status >= 500);
        co_return;
    }
    co_await bringUp(request, *session.credentials, line->trust, line->displayName);
}

std::optional<PhoneController::LineAccess> PhoneController::lineAccess() const
{
    auto client = m_session.client();
    const auto *in = signedIn(m_authState);
    if (!client || !in)
        return std::nullopt;
    return LineAccess{std::move(*client), in->trust, displayNameOf(in->identity)};
}

Task<PhoneController::SessionAnswer> PhoneController::requestSession(ApiClient client, RequestTicket line)
{
    m_provisioning = true;
    SessionAnswer answer;
    try {
        answer.credentials = co_await line(PhoneSessionApi(std::move(client)).create());
    } catch (const ApiException &e) {
        answer.failure = e;
    }
    m_provisioning = false;
    co_return answer;
}

Task<> PhoneController::bringUp(RequestTicket line, PhoneCredentials credentials, std::optional<PbxTrust> trust,
                                QString displayName)
{
    if (credentials.expiresAt <= m_clock.now()) {
        expire();
        co_return;
    }
    std::optional<QSslConfiguration> tls;
    try {
        tls = sipSocketClient(QUrl(credentials.url), trust, m_plainHttpAllowed);
    } catch (const PbxLinkException &e) {
        qCWarning(lcPhone) << "the SIP address is not trusted:" << e.toString();
        fail(PhoneError::InsecureConnection, false);
        co_return;
    }
    m_provisioned = true;

    bool failed = false;
    try {
        scheduleExpiry(credentials);
        co_await line(m_engine.start(credentials, displayName, tls));
    } catch (const std::exception &e) {
        qCWarning(lcPhone) << "the SIP stack did not start:" << e.what();
        failed = true;
    }
    if (failed)
        fail(PhoneError::ConnectionFailed, true);
}

void PhoneController::stop(PhoneStatus next)
{
    cancelPendingDial();
    m_line.supersede();
    m_provisioning = false;
    m_provisioned = false;
    m_sessionAddress.reset();
    m_addressOfRecord.reset();
    m_expiry.reset();
    cancelTimer(m_renewalTimer);
    cancelTimer(m_expiryTimer);
    cancelTimer(m_reconnectTimer);
    const auto callUiId = std::exchange(m_callUiId, std::nullopt);
    m_mainCall.reset();
    m_endingLocally = false;
    m_autoHeldNativeCall.reset();
    // The engine drops every call, the second leg with them.
    m_legAttempt.supersede();
    m_leg.reset();
    m_legDialPending = false;
    m_legTarget.clear();
    m_mergeInFlight.reset();
    m_mergeLegEnded = false;
    m_engine.stop();
    if (callUiId)
        runDetached(m_callUi.end(*callUiId), "Ending the call in the call UI");
    PhoneState rest;
    rest.status = next;
    publish(rest);
}

void PhoneController::fail(PhoneError error, bool retry)
{
    const PhoneError shown = m_state.error == PhoneError::WakeCallLost ? PhoneError::WakeCallLost : error;
    update([&](PhoneState &s) {
        s.status = PhoneStatus::Error;
        s.error = shown;
    });
    if (retry)
        scheduleReconnect();
}

void PhoneController::scheduleReconnect()
{
    cancelTimer(m_reconnectTimer);
    m_reconnectTimer = m_clock.schedule(reconnectDelay, [this] {
        m_reconnectTimer = 0;
        if (m_state.status == PhoneStatus::Error)
            runDetached(start(m_state.error), "Reconnecting the line");
    });
}

void PhoneController::reportEngineProblem(PhoneError error)
{
    if (hasCall() || (error == PhoneError::RenewalFailed && m_engine.isRegistered())) {
        update([&](PhoneState &s) { s.error = error; });
        return;
    }
    fail(error, error == PhoneError::ConnectionLost);
}

void PhoneController::expire()
{
    stop(PhoneStatus::Error);
    update([](PhoneState &s) { s.error = PhoneError::SessionExpired; });
}

// ---------------------------------------------------------------------------------------------
// Renewal

void PhoneController::scheduleExpiry(const PhoneCredentials &credentials)
{
    const auto previousExpiry = m_expiry;
    m_sessionAddress = credentials.url;
    m_addressOfRecord = credentials.addressOfRecord;
    m_expiry = credentials.expiresAt;
    cancelTimer(m_renewalTimer);
    cancelTimer(m_expiryTimer);

    const qint64 remaining = m_clock.now().msecsTo(credentials.expiresAt);
    if (remaining <= 0) {
        expire();
        return;
    }
    m_expiryTimer = m_clock.schedule(milliseconds(remaining), [this] {
        m_expiryTimer = 0;
        expire();
    });
    if (previousExpiry && !(credentials.expiresAt > *previousExpiry))
        return;
    const qint64 margin = std::min<qint64>(remaining / 3, 60000);
    scheduleRenewal(milliseconds(remaining - margin));
}

Task<> PhoneController::renew()
{
    if (!m_provisioned || m_provisioning)
        co_return;
    const auto line = lineAccess();
    if (!line)
        co_return;
    const SessionAnswer session = co_await requestSession(line->client, m_line.current());
    if (const auto &failure = session.failure) {
        qCInfo(lcPhone) << "renewal failed:" << failure->toString();
        if (failure->statusCode() == 401 || failure->statusCode() == 403) {
            expire();
        } else {
            reportEngineProblem(PhoneError::RenewalFailed);
            retryRenewal();
        }
        co_return;
    }

    const PhoneCredentials &credentials = *session.credentials;
    if (credentials.expiresAt <= m_clock.now()) {
        expire();
        co_return;
    }
    if (credentials.url == m_sessionAddress && credentials.addressOfRecord == m_addressOfRecord) {
        try {
            m_engine.updateCredentials(credentials);
            scheduleExpiry(credentials);
            if (m_state.error == PhoneError::RenewalFailed)
                update([](PhoneState &s) { s.error = std::nullopt; });
        } catch (const std::exception &e) {
            qCWarning(lcPhone) << "renewed credentials not applied:" << e.what();
            reportEngineProblem(PhoneError::RegistrationFailed);
            retryRenewal();
        }
        co_return;
    }
    // The PBX moved this line to another address or address of record: the registration in use
    // cannot follow, so the line starts again on the new credentials.
    qCInfo(lcPhone) << "the phone session moved; restarting the line";
    stop(PhoneStatus::Connecting);
    co_await bringUp(m_line.current(), credentials, line->trust, line->displayName);
}

void PhoneController::retryRenewal()
{
    if (!m_expiry)
        return;
    const qint64 remaining = m_clock.now().msecsTo(*m_expiry);
    if (remaining <= 1000)
        return;
    scheduleRenewal(milliseconds(std::min<qint64>(remaining / 3, 10000)));
}

void PhoneController::scheduleRenewal(milliseconds delay)
{
    cancelTimer(m_renewalTimer);
    m_renewalTimer = m_clock.schedule(delay, [this] {
        m_renewalTimer = 0;
        runDetached(renew(), "Renewing the phone session");
    });
}

// ---------------------------------------------------------------------------------------------
// Engine and network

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

void PhoneController::onRegistered()
{
    if (m_queuedNumber) {
        const QString number = *m_queuedNumber;
        dropQueue();
        runDetached(dialNow(number, m_dial.current()), "Dialling the queued call");
        return;
    }
    if (!hasCall()) {
        update([](PhoneState &s) {
            s.status = PhoneStatus::Ready;
            s.error = std::nullopt;
        });
        return;
    }
    if (m_state.error == PhoneError::RenewalFailed || m_state.error == PhoneError::RegistrationFailed
        || m_state.error == PhoneError::ConnectionLost)
        update([](PhoneState &s) { s.error = std::nullopt; });
}

void PhoneController::onNetworkChanged()
{
    cancelTimer(m_networkTimer);
    m_networkTimer = m_clock.schedule(networkSettleDelay, [this] {
        m_networkTimer = 0;
        if (hasCall() || m_state.hasCallStatus() || m_provisioning)
            return;
        if (signedIn(m_authState))
            startSoon("Restarting the line after a network change");
    });
}

// ---------------------------------------------------------------------------------------------
// Calls

Task<bool> PhoneController::microphoneAllowed(RequestTicket dial)
{
    // The gateway's answer or the time limit, whichever comes first; a hang-up or stop ends the wait
    // (cancelPendingDial).
    auto wait = std::make_shared<MicrophoneWait>();
    m_microphone = wait;
    runDetached(askForMicrophone(m_callUi, wait->decision), "Asking for the microphone");
    if (!wait->decision->value) {
        const auto decision = wait->decision;
        wait->timer = m_clock.schedule(microphoneWait, [decision] { decision->decide(false); });
    }
    const bool allowed = co_await dial(decided(wait->decision));
    cancelTimer(wait->timer);
    m_microphone.reset();
    co_return allowed;
}

QString dialString(const QString &number)
{
    QString out;
    out.reserve(number.size());
    for (const QChar c : number) {
        if (c.isSpace() || c == u'.' || c == u'-' || c == u'(' || c == u')' || c == u'[' || c == u']')
            continue;
        out.append(c);
    }
    return out;
}

Task<> PhoneController::call(QString number, std::optional<QString> name, std::optional<CallConference> conference)
{
    number = dialString(number);
    if (number.isEmpty() || !m_state.canDial() || hasCall() || m_queuedNumber)
        co_return;
    const bool wasConnecting = m_state.status == PhoneStatus::Connecting;
    update([&](PhoneState &s) {
        s.status = PhoneStatus::Calling;
        s.error = std::nullopt;
        s.remoteName = name;
        s.remoteNumber = number;
        s.conference = conference;
    });

    const RequestTicket dial = m_dial.next();
    const bool allowed = co_await microphoneAllowed(dial);
    if (!allowed) {
        if (m_engine.isRegistered()) {
            publish(PhoneState::withoutCall(PhoneError::Microphone, PhoneStatus::Ready));
        } else if (wasConnecting && m_state.status != PhoneStatus::Error) {
            publish(PhoneState::withoutCall(PhoneError::Microphone, PhoneStatus::Connecting));
        } else {
            // The line dropped meanwhile: its error stays on screen and its restart is scheduled.
            publish(PhoneState::withoutCall(m_state.error, m_state.status));
        }
        co_return;
    }
    m_callUiId = QUuid::createUuid().toString(QUuid::WithoutBraces);
    runDetached(m_callUi.startOutgoing(*m_callUiId, name.value_or(number), number), "Announcing the call to the call UI");
    if (m_engine.isRegistered()) {
        co_await dialNow(number, dial);
        co_return;
    }
    m_queuedNumber = number;
    cancelTimer(m_queuedDialTimer);
    m_queuedDialTimer = m_clock.schedule(queuedDialLimit, [this, number] {
        m_queuedDialTimer = 0;
        if (m_queuedNumber == number) {
            m_queuedNumber.reset();
            finishCall(PhoneError::CallFailed);
        }
    });
}

Task<> PhoneController::dialNow(QString number, RequestTicket dial)
{
    const bool placed = co_await dial(m_engine.dial(number));
    if (!placed)
        finishCall(PhoneError::CallFailed);
}

void PhoneController::dropQueue()
{
    cancelTimer(m_queuedDialTimer);
    m_queuedNumber.reset();
}

void PhoneController::cancelPendingDial()
{
    dropQueue();
    m_dial.supersede();
    endMicrophoneWait();
}

void PhoneController::endMicrophoneWait()
{
    if (const auto wait = std::exchange(m_microphone, nullptr)) {
        cancelTimer(wait->timer);
        wait->decision->decide(false);
    }
}

void PhoneController::onCallStarted(const EngineCallStarted &started)
{
    if (!started.incoming && m_legDialPending) {
        m_leg = started.callId;
        m_legDialPending = false;
        m_legEndExpected = false;
        return;
    }
    if (!started.incoming && (m_mainCall || m_state.status != PhoneStatus::Calling)) {
        // An outgoing session nobody waits for any more (a dial or a leg cancelled while the engine
        // placed it) must not become the call.
        m_engine.terminate(started.callId);
        return;
    }
    const bool taken = !started.incoming || (!hasCall() && !m_state.hasCallStatus());
    if (!taken) {
        m_engine.terminate(started.callId, true);
        return;
    }
    if (started.incoming && m_wakeDeclined) {
        m_wakeDeclined = false;
        m_engine.terminate(started.callId, true);
        return;
    }
    m_mainCall = started.callId;
    m_endingLocally = false;
    if (!started.incoming)
        return;
    m_callUiId = QUuid::createUuid().toString(QUuid::WithoutBraces);
    const auto displayName = started.name ? started.name : started.number;
    update([&](PhoneState &s) {
        s.status = PhoneStatus::Incoming;
        s.error = std::nullopt;
        s.remoteName = displayName;
        s.remoteNumber = started.number;
    });
    runDetached(m_callUi.showIncoming(*m_callUiId, displayName.value_or(QString()), started.number.value_or(QString())),
               "Showing the incoming call");
}

void PhoneController::onCallConfirmed(const EngineCallConfirmed &confirmed)
{
    if (m_leg && confirmed.callId == *m_leg) {
        if (m_state.consultationPurpose == ConsultationPurpose::Conference) {
            if (m_mainCall && m_state.transferStatus == TransferStatus::Dialing)
                runDetached(merge(m_legAttempt.current()), "Merging the calls into a conference");
            return;
        }
        if (m_state.isMuted)
            m_engine.setMuted(*m_leg, true);
        update([&](PhoneState &s) {
            s.transferStatus = TransferStatus::Consulting;
            s.consultationConnectedAt = m_clock.now();
        });
        return;
    }
    if (confirmed.callId != m_mainCall)
        return;
    update([&](PhoneState &s) {
        s.status = PhoneStatus::InCall;
        s.connectedAt = m_clock.now();
    });
    m_haptics.play(CallHaptic::Connected);
    if (m_callUiId)
        runDetached(m_callUi.setConnected(*m_callUiId), "Telling the call UI the call connected");
}

void PhoneController::onCallEnded(const EngineCallEnded &ended)
{
    if (m_leg && ended.callId == *m_leg) {
        if (m_mergeInFlight == m_leg) {
            m_mergeLegEnded = true;
            return;
        }
        const bool replacedByTheTransfer = m_state.consultationPurpose == ConsultationPurpose::Transfer
            && m_state.transferStatus == TransferStatus::Completing;
        m_leg.reset();
        if (replacedByTheTransfer) {
            // The person consulted takes the client's call in its place and ends this leg, often before
            // the transfer's outcome arrives: the outcome decides.
            return;
        }
        recoverMainCall(ended.reason != CallEndReason::Normal
                        || m_state.consultationPurpose == ConsultationPurpose::Conference);
        return;
    }
    if (ended.callId != m_mainCall)
        return;
    std::optional<PhoneError> error;
    if (m_endingLocally) {
        if (m_state.error == PhoneError::Microphone)
            error = PhoneError::Microphone;
    } else {
        switch (ended.reason) {
        case CallEndReason::Normal:
        case CallEndReason::Canceled:
        case CallEndReason::AnsweredElsewhere:
            break;
        case CallEndReason::Busy:
            error = PhoneError::Busy;
            break;
        case CallEndReason::Microphone:
            error = PhoneError::Microphone;
            break;
        case CallEndReason::Media:
            error = PhoneError::MediaLost;
            break;
        case CallEndReason::AudioDevice:
            error = PhoneError::AudioDevice;
            break;
        case CallEndReason::Connection:
            error = PhoneError::ConnectionLost;
            break;
        case CallEndReason::Failed:
            error = PhoneError::CallFailed;
            break;
        }
    }
    finishCall(error, ended.reason == CallEndReason::AnsweredElsewhere);
}

Task<> PhoneController::answer()
{
    if (!m_callUiId || m_state.status != PhoneStatus::Incoming)
        co_return;
    co_await m_tasks(m_callUi.answer(*m_callUiId));
}

void PhoneController::answerCall() { runDetached(answer(), "Answering the call"); }

void PhoneController::placeCall(const QString &number, const QString &name)
{
    std::optional<QString> given;
    if (!name.isEmpty())
        given = name;
    runDetached(call(number, given), "Placing a call");
}

Task<> PhoneController::answerSipCall()
{
    if (!m_mainCall || m_state.status != PhoneStatus::Incoming)
        co_return;
    update([](PhoneState &s) { s.status = PhoneStatus::Answering; });
    const bool allowed = co_await microphoneAllowed(m_dial.next());
    if (!m_mainCall)
        co_return;
    const QString key = *m_mainCall;
    if (!allowed) {
        m_endingLocally = true;
        m_engine.terminate(key, true);
        update([](PhoneState &s) { s.error = PhoneError::Microphone; });
        co_return;
    }
    try {
        m_engine.answer(key);
    } catch (const std::exception &e) {
        qCWarning(lcPhone) << "answer failed:" << e.what();
        finishCall(PhoneError::CallFailed);
    }
}

void PhoneController::reject()
{
    if (!m_mainCall)
        return;
    m_endingLocally = true;
    m_engine.terminate(*m_mainCall, true);
}

void PhoneController::hangUp()
{
    if (!m_mainCall && (m_queuedNumber || m_microphone || m_state.status == PhoneStatus::Calling)) {
        cancelPendingDial();
        finishCall(std::nullopt);
        return;
    }
    if (!m_mainCall)
        return;
    m_endingLocally = true;
    dropSecondLeg();
    m_engine.terminate(*m_mainCall);
}

void PhoneController::finishCall(std::optional<PhoneError> error, bool answeredElsewhere)
{
    if (m_mainCall || m_callUiId)
        m_haptics.play(error ? CallHaptic::Failed : CallHaptic::Ended);
    dropSecondLeg();
    m_conferenceName.clear();
    m_mainCall.reset();
    m_endingLocally = false;
    m_autoHeldNativeCall.reset();
    if (const auto id = std::exchange(m_callUiId, std::nullopt)) {
        if (answeredElsewhere && m_state.status == PhoneStatus::Incoming)
            runDetached(endRemotelyOrEnd(m_callUi, *id), "Ending the call answered elsewhere in the call UI");
        else
            runDetached(m_callUi.end(*id), "Ending the call in the call UI");
    }
    if (m_state.isSpeakerOn)
        m_engine.setSpeaker(false);
    const bool registered = m_engine.isRegistered();
    if (!error && !registered)
        error = PhoneError::ConnectionLost;
    publish(PhoneState::withoutCall(error, registered ? PhoneStatus::Ready : PhoneStatus::Error));
    cancelTimer(m_autoClearTimer);
    if (registered
        && (error == PhoneError::Busy || error == PhoneError::CallFailed || error == PhoneError::MediaLost)) {
        const PhoneError shown = *error;
        m_autoClearTimer = m_clock.schedule(errorAutoClear, [this, shown] {
            m_autoClearTimer = 0;
            if (m_state.status == PhoneStatus::Ready && m_state.error == shown)
                update([](PhoneState &s) { s.error = std::nullopt; });
        });
    }
    if (!registered)
        scheduleReconnect();
}

void PhoneController::toggleHold()
{
    setHeld(!m_state.isHeld, false);
}

void PhoneController::setHeld(bool held, bool fromGateway, std::function<void()> onHeld)
{
    if (!held)
        m_autoHeldNativeCall.reset();
    if (!m_mainCall || held == m_state.isHeld)
        return;
    const bool accepted = held ? m_engine.hold(*m_mainCall, std::move(onHeld)) : m_engine.unhold(*m_mainCall);
    if (!accepted)
        return;
    update([&](PhoneState &s) { s.isHeld = held; });
    m_haptics.play(CallHaptic::Changed);
    if (!fromGateway && m_callUiId)
        runDetached(m_callUi.setHeld(*m_callUiId, held), "Telling the call UI about the hold");
}

void PhoneController::toggleMute()
{
    setMuted(!m_state.isMuted, false);
}

void PhoneController::setMuted(bool muted, bool fromGateway)
{
    if (!m_mainCall || muted == m_state.isMuted)
        return;
    m_engine.setMuted(*m_mainCall, muted);
    if (m_leg && m_state.consultationPurpose == ConsultationPurpose::Transfer)
        m_engine.setMuted(*m_leg, muted);
    update([&](PhoneState &s) { s.isMuted = muted; });
    if (!fromGateway && m_callUiId)
        runDetached(m_callUi.setMuted(*m_callUiId, muted), "Telling the call UI about the microphone");
}

void PhoneController::toggleSpeaker()
{
    const bool on = !m_state.isSpeakerOn;
    m_engine.setSpeaker(on);
    update([&](PhoneState &s) { s.isSpeakerOn = on; });
}

void PhoneController::sendDtmf(const QString &tones)
{
    // During a consultation the tones go to the person consulted.
    const bool toLeg = m_leg && m_state.transferStatus == TransferStatus::Consulting
        && m_state.consultationPurpose == ConsultationPurpose::Transfer;
    const auto target = toLeg ? m_leg : m_mainCall;
    if (!target)
        return;
    m_engine.sendDtmf(*target, tones);
    m_haptics.play(CallHaptic::Key);
}

void PhoneController::setCallVideo(bool video)
{
    if (m_callUiId)
        runDetached(m_callUi.setVideo(*m_callUiId, video), "Telling the call UI about the video");
}

void PhoneController::startAdHocConference(const QString &name)
{
    const QString number = QStringLiteral("*88") + newAdHocConferenceCode(*QRandomGenerator::system());
    runDetached(call(number, name, CallConference{number, false}), "Starting a conference");
}

void PhoneController::clearTransferError()
{
    if (m_state.transferError)
        update([](PhoneState &s) { s.transferError = std::nullopt; });
}

void PhoneController::onCallUiEvent(const CallUiEvent &event)
{
    const auto id = std::visit([](const auto &e) { return e.id; }, event);
    if (!id) {
        // A call announced by push (phones only).
        if (std::holds_alternative<CallUiEnded>(event) || std::holds_alternative<CallUiDeclined>(event)) {
            forgetWakeData();
            m_lockScreen.release();
            if (m_state.answeringWake)
                update([](PhoneState &s) { s.answeringWake = false; });
            m_wakeDeclined = true;
        }
        return;
    }
    if (id != m_callUiId)
        return;
    if (const auto *e = std::get_if<CallUiDtmf>(&event))
        sendDtmf(e->tones);
    else if (const auto *e = std::get_if<CallUiHeld>(&event))
        setHeld(e->on, true);
    else if (const auto *e = std::get_if<CallUiMuted>(&event))
        setMuted(e->on, true);
    else if (std::holds_alternative<CallUiEnded>(event)) {
        if (!m_endingLocally)
            hangUp();
    } else if (std::holds_alternative<CallUiDeclined>(event))
        reject();
    else if (std::holds_alternative<CallUiAccepted>(event))
        runDetached(answerSipCall(), "Answering the call");
}

// ---------------------------------------------------------------------------------------------
// The second leg: transfer and adding a person

bool PhoneController::canStartSecondLeg(const QString &target) const
{
    return !target.isEmpty() && m_mainCall && !m_leg && !m_legDialPending;
}

bool PhoneController::attemptHolds(const RequestTicket &attempt, const QString &mainCall, TransferStatus status) const
{
    // The ticket first: it is the one thing that may be read after the controller is gone.
    return attempt.isCurrent() && m_mainCall == mainCall && !m_endingLocally && m_state.transferStatus == status;
}

void PhoneController::beginConsultation(const QString &number, const QString &label)
{
    const QString target = number.trimmed();
    if (!canStartSecondLeg(target))
        return;
    const RequestTicket attempt = m_legAttempt.next();
    update([&](PhoneState &s) {
        s.transferStatus = TransferStatus::Dialing;
        s.transferError = std::nullopt;
        s.transferTarget = label.isEmpty() ? target : label;
        s.consultationPurpose = ConsultationPurpose::Transfer;
        s.consultationStartedAt = m_clock.now();
        s.consultationConnectedAt = std::nullopt;
    });
    m_legTarget = target;
    m_legEndExpected = false;
    if (m_state.isHeld) {
        dialLeg(attempt, false);
        return;
    }
    const QString mainCall = *m_mainCall;
    const bool accepted = m_engine.hold(mainCall, [this, attempt, mainCall] {
        if (!attemptHolds(attempt, mainCall, TransferStatus::Dialing) || m_leg || m_legDialPending)
            return;
        update([](PhoneState &s) { s.isHeld = true; });
        dialLeg(attempt, false);
    });
    if (!accepted) {
        m_legAttempt.supersede();
        m_legTarget.clear();
        backToRest(TransferError::HoldFailed);
    }
}

void PhoneController::dialLeg(RequestTicket attempt, bool silent)
{
    m_legDialPending = true;
    runDetached(dialLegNow(m_legTarget, silent, std::move(attempt)), "Dialling the second leg");
}

Task<> PhoneController::dialLegNow(QString number, bool silent, RequestTicket attempt)
{
    const bool placed = co_await attempt(m_engine.dial(number, silent));
    if (!placed) {
        m_legDialPending = false;
        recoverMainCall(true);
    }
}

void PhoneController::completeConsultation()
{
    if (!m_mainCall || !m_leg || m_legTarget.isEmpty())
        return;
    const RequestTicket attempt = m_legAttempt.current();
    const QString mainCall = *m_mainCall;
    const QString leg = *m_leg;
    update([](PhoneState &s) { s.transferStatus = TransferStatus::Completing; });
    m_engine.transfer(
        mainCall,
        [this, attempt, mainCall, leg] {
            if (!attemptHolds(attempt, mainCall, TransferStatus::Completing))
                return;
            m_legEndExpected = true;
            m_endingLocally = true;
            m_leg.reset();
            m_legTarget.clear();
            m_engine.terminate(leg);
            m_engine.terminate(mainCall);
        },
        [this, attempt, mainCall] {
            if (attemptHolds(attempt, mainCall, TransferStatus::Completing))
                recoverMainCall(true);
        },
        m_legTarget, leg);
}

void PhoneController::cancelConsultation()
{
    if (m_state.transferStatus == TransferStatus::Idle)
        return;
    const bool adding = m_state.consultationPurpose == ConsultationPurpose::Conference;
    if (adding && m_state.transferStatus == TransferStatus::Completing)
        return;
    dropSecondLeg();
    if (!adding)
        resumeMainCall();
    backToRest(std::nullopt);
}

void PhoneController::transferNow(const QString &number)
{
    const QString target = number.trimmed();
    if (!canStartSecondLeg(target))
        return;
    const RequestTicket attempt = m_legAttempt.next();
    const QString mainCall = *m_mainCall;
    update([&](PhoneState &s) {
        s.transferStatus = TransferStatus::Completing;
        s.transferError = std::nullopt;
        s.transferTarget = target;
    });
    m_engine.transfer(
        mainCall,
        [this, attempt, mainCall] {
            if (!attemptHolds(attempt, mainCall, TransferStatus::Completing))
                return;
            m_haptics.play(CallHaptic::Changed);
            m_endingLocally = true;
            m_engine.terminate(mainCall);
        },
        [this, attempt, mainCall] {
            if (!attemptHolds(attempt, mainCall, TransferStatus::Completing))
                return;
            m_legAttempt.supersede();
            backToRest(TransferError::TransferFailed);
        },
        target);
}

void PhoneController::addPerson(const QString &number, const QString &label, const QString &conferenceName)
{
    const QString target = number.trimmed();
    if (!canStartSecondLeg(target))
        return;
    const RequestTicket attempt = m_legAttempt.next();
    update([&](PhoneState &s) {
        s.transferStatus = TransferStatus::Dialing;
        s.transferError = std::nullopt;
        s.transferTarget = label.isEmpty() ? target : label;
        s.consultationPurpose = ConsultationPurpose::Conference;
    });
    m_legTarget = target;
    m_conferenceName = conferenceName;
    m_legEndExpected = false;
    // The main call is not held; the new leg neither sends nor plays sound.
    dialLeg(attempt, true);
}

bool PhoneController::mergeWanted(const QString &mainCall) const
{
    return m_mainCall == mainCall && !m_endingLocally;
}

Task<> PhoneController::merge(RequestTicket attempt)
{
    const QString mainCall = *m_mainCall;
    const QString added = *m_leg;
    m_mergeLegEnded = false;
    update([](PhoneState &s) {
        s.transferStatus = TransferStatus::Completing;
        s.transferError = std::nullopt;
    });
    const auto client = m_session.client();
    const auto heldCallId = m_engine.sipCallId(mainCall);
    const auto addedCallId = m_engine.sipCallId(added);
    if (!client || !heldCallId || !addedCallId) {
        mergeFailed(mainCall, added);
        co_return;
    }
    m_mergeInFlight = added;
    std::optional<CallMergeResult> merged;
    try {
        CallMergeApi api(*client);
        Task<CallMergeResult> request = api.merge(*heldCallId, *addedCallId);
        merged = co_await attempt(std::move(request));
    } catch (const ApiException &e) {
        qCInfo(lcPhone) << "merge failed:" << e.toString();
    }
    if (!merged) {
        mergeFailed(mainCall, added);
        co_return;
    }
    m_mergeInFlight.reset();
    if (!mergeWanted(mainCall))
        co_return;
    m_legEndExpected = true;
    if (!std::exchange(m_mergeLegEnded, false) && m_leg == added)
        m_engine.terminate(added);
    m_leg.reset();
    m_legTarget.clear();
    m_legAttempt.supersede();
    m_haptics.play(CallHaptic::Changed);
    if (merged->adHocCode) {
        const QString number = QStringLiteral("*88") + *merged->adHocCode;
        update([&](PhoneState &s) {
            s.remoteName = m_conferenceName;
            s.remoteNumber = number;
            s.conference = CallConference{number, false};
        });
    }
    backToRest(std::nullopt);
}

void PhoneController::mergeFailed(const QString &mainCall, const QString &added)
{
    const bool legEnded = std::exchange(m_mergeLegEnded, false);
    m_mergeInFlight.reset();
    if (!mergeWanted(mainCall))
        return;
    if (!legEnded && m_leg == added) {
        m_legEndExpected = true;
        m_engine.terminate(added);
    }
    m_leg.reset();
    m_legTarget.clear();
    m_legAttempt.supersede();
    backToRest(TransferError::ConferenceFailed);
}

void PhoneController::recoverMainCall(bool failed)
{
    if (std::exchange(m_legEndExpected, false))
        return;
    dropSecondLeg();
    const bool adding = m_state.consultationPurpose == ConsultationPurpose::Conference;
    if (!adding)
        resumeMainCall();
    std::optional<TransferError> error;
    if (failed)
        error = adding ? TransferError::AddFailed : TransferError::TransferFailed;
    backToRest(error);
}

void PhoneController::resumeMainCall()
{
    if (m_mainCall && m_engine.isLocallyHeld(*m_mainCall) && m_engine.unhold(*m_mainCall))
        update([](PhoneState &s) { s.isHeld = false; });
}

void PhoneController::dropSecondLeg()
{
    m_legAttempt.supersede();
    m_legEndExpected = true;
    if (const auto leg = std::exchange(m_leg, std::nullopt))
        m_engine.terminate(*leg);
    m_legDialPending = false;
    m_legTarget.clear();
    m_mergeInFlight.reset();
    m_mergeLegEnded = false;
}

void PhoneController::backToRest(std::optional<TransferError> error)
{
    update([&](PhoneState &s) {
        s.transferStatus = TransferStatus::Idle;
        s.transferError = error;
        s.transferTarget = std::nullopt;
        s.consultationStartedAt = std::nullopt;
        s.consultationConnectedAt = std::nullopt;
        s.consultationPurpose = ConsultationPurpose::Transfer;
    });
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

void PhoneController::forgetWakeData()
{
    m_pendingWake.reset();
}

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

#include "phone_controller.moc"
