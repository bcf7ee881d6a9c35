#pragma once
// The single holder of PhoneState and the only user of the phone engine: keeps the SIP line up
// (phone session, registration, renewal, retries, restarts on sign-in, network and foreground
// changes) and runs the one call the client handles.

#include "core/scope/scope.h"
#include "core/api_client.h"
#include "core/api_exception.h"
#include "core/clock.h"
#include "features/auth/auth_state.h"
#include "features/phone/call_ui_gateway.h"
#include "features/phone/phone_credentials.h"
#include "features/phone/phone_engine_event.h"
#include "features/phone/phone_state.h"

#include <QObject>
#include <QSslConfiguration>

#include <QCoro/QCoroTask>

#include <optional>

namespace vq {

class AuthController;
class CallHaptics;
class LockScreenGateway;
class NetworkWatch;
class PhoneEngine;
class PushRegistration;
class PushWakeGateway;

class PhoneController : public QObject {
    Q_OBJECT
    Q_PROPERTY(vq::PhoneState state READ state NOTIFY stateChanged)
    Q_PROPERTY(bool showsCallScreen READ showsCallScreen NOTIFY stateChanged)
    Q_PROPERTY(bool canDial READ canDial NOTIFY stateChanged)
public:
    explicit PhoneController(Scope &scope, QObject *parent = nullptr);
    ~PhoneController() override;

    const PhoneState &state() const { return m_state; }
    bool showsCallScreen() const { return m_state.showsCallScreen(); }
    bool canDial() const { return m_state.canDial(); }

    // Brings the line up. showing: an error to keep on screen while this retry runs.
    QCoro::Task<> start(std::optional<PhoneError> showing = std::nullopt);
    // Takes the line down and publishes next.
    void stop(PhoneStatus next = PhoneStatus::Idle);
    // The application's lifecycle: active counts as resumed; inactive leaves the foreground flag as
    // it is; every other state leaves the foreground.
    void didChangeAppLifecycleState(Qt::ApplicationState state);

    // Places a call (at once, or queued until the line registers).
    QCoro::Task<> call(QString number, std::optional<QString> name = std::nullopt,
                       std::optional<CallConference> conference = std::nullopt);
    // Answers the ringing call through the call-UI gateway.
    QCoro::Task<> answer();
    // Rejects (or ends) the call with 486.
    Q_INVOKABLE void reject();
    // Ends the call, or drops a queued one.
    Q_INVOKABLE void hangUp();
    Q_INVOKABLE void toggleHold();
    Q_INVOKABLE void toggleMute();
    Q_INVOKABLE void toggleSpeaker();
    Q_INVOKABLE void sendDtmf(const QString &tones);
    Q_INVOKABLE void setCallVideo(bool video);
    Q_INVOKABLE void startAdHocConference(const QString &name);
    Q_INVOKABLE void clearTransferError();

    // The asynchronous operations for QML, which does not wait for them.
    Q_INVOKABLE void startLine() { start(); }
    Q_INVOKABLE void placeCall(const QString &number, const QString &name = QString())
    {
        call(number, name.isEmpty() ? std::nullopt : std::optional<QString>(name));
    }
    Q_INVOKABLE void answerCall() { answer(); }

Q_SIGNALS:
    void stateChanged();

private:
    // Line.
    void onAuthChanged();
    // Goes online (if wanted) and syncs the push registration once control returns to the event loop.
    void goOnlineSoon();
    void goOnlineIfWanted();
    void syncPushRegistration();
    std::optional<ApiClient> sessionClient() const;
    // What bringing the line up needs from the signed-in state; none while signed out.
    struct LineAccess {
        ApiClient client;
        std::optional<PbxTrust> trust;
        QString displayName;
    };
    std::optional<LineAccess> lineAccess() const;
    // Asks the PBX for a phone session, marked as provisioning meanwhile. None when the line was
    // restarted or taken down (or the controller destroyed) before the answer came.
    struct SessionAnswer {
        std::optional<PhoneCredentials> credentials;
        std::optional<ApiException> failure;
    };
    QCoro::Task<std::optional<SessionAnswer>> requestSession(ApiClient client);
    QCoro::Task<> bringUp(quint64 generation, PhoneCredentials credentials, std::optional<PbxTrust> trust,
                          QString displayName);
    void fail(PhoneError error, bool retry);
    void scheduleReconnect();
    void reportEngineProblem(PhoneError error);
    void expire();
    void scheduleExpiry(const PhoneCredentials &credentials);
    QCoro::Task<> renew();
    void retryRenewal();
    void scheduleRenewal(milliseconds delay);
    void onEngineEvent(const PhoneEngineEvent &event);
    void onRegistered();
    void onNetworkChanged();
    void cancelTimer(Clock::TimerId &timer);

    // Calls.
    bool hasCall() const { return m_mainCall.has_value(); }
    QCoro::Task<bool> microphoneAllowed();
    QCoro::Task<> dialNow(QString number);
    void dropQueue();
    void onCallStarted(const EngineCallStarted &started);
    void onCallConfirmed(const EngineCallConfirmed &confirmed);
    void onCallEnded(const EngineCallEnded &ended);
    QCoro::Task<> answerSipCall();
    void finishCall(std::optional<PhoneError> error, bool answeredElsewhere = false);
    void setHeld(bool held, bool fromGateway);
    void setMuted(bool muted, bool fromGateway);
    void onCallUiEvent(const CallUiEvent &event);

    void publish(PhoneState next);
    template <typename F>
    void update(F &&change)
    {
        publish(m_state.copyWith(std::forward<F>(change)));
    }

    Scope &m_scope;
    Clock &m_clock;
    PhoneEngine &m_engine;
    CallHaptics &m_haptics;
    LockScreenGateway &m_lockScreen;
    CallUiGateway &m_callUi;
    PushWakeGateway &m_pushWake;
    PushRegistration &m_pushRegistration;
    NetworkWatch &m_network;
    AuthController &m_auth;
    AuthState m_authState;
    PhoneState m_state;

    quint64 m_generation = 0;
    bool m_provisioning = false;
    bool m_provisioned = false;
    bool m_foreground = true;
    std::optional<QString> m_sessionAddress;
    std::optional<QString> m_addressOfRecord;
    std::optional<QDateTime> m_expiry;
    Clock::TimerId m_renewalTimer = 0;
    Clock::TimerId m_expiryTimer = 0;
    Clock::TimerId m_reconnectTimer = 0;
    Clock::TimerId m_networkTimer = 0;

    std::optional<QString> m_mainCall;
    bool m_endingLocally = false;
    std::optional<QString> m_callUiId;
    std::optional<QString> m_queuedNumber;
    Clock::TimerId m_queuedDialTimer = 0;
    Clock::TimerId m_autoClearTimer = 0;
    bool m_wakeDeclined = false;
};

extern const Provider<PhoneController> phoneControllerProvider;

// Whether two signed-in states reach the same PBX in the same way (address, access token and trust;
// the first-use flag does not matter, a missing trust equals an empty one). The line restarts when not.
bool reachesSamePbx(const AuthSignedIn &a, const AuthSignedIn &b);

} // namespace vq
