#pragma once
// The single holder of PhoneState and the only user of the phone engine: keeps the SIP line up
// (phone session, registration, renewal, retries, restarts on sign-in, network and foreground
// changes) and runs the one call the client handles.

#include "core/scope/observable.h"
#include "core/scope/scope.h"
#include "core/api_client.h"
#include "core/api_exception.h"
#include "core/clock.h"
#include "core/task_guard.h"
#include "features/auth/auth_state.h"
#include "features/phone/call_ui_gateway.h"
#include "features/phone/phone_credentials.h"
#include "features/phone/phone_engine_event.h"
#include "features/phone/phone_state.h"
#include "features/phone/push/push_wake_gateway.h"

#include <QObject>
#include <QSslConfiguration>

#include <functional>
#include <memory>
#include <optional>

namespace vq {

class AuthController;
class AuthenticatedClient;
class CallHaptics;
class LockScreenGateway;
class NetworkWatch;
class PhoneEngine;
class PushRegistration;

// What the controller works with; the provider reads each from the scope.
struct PhoneControllerWiring {
    Clock &clock;
    PhoneEngine &engine;
    CallHaptics &haptics;
    LockScreenGateway &lockScreen;
    CallUiGateway &callUi;
    PushWakeGateway &pushWake;
    PushRegistration &pushRegistration;
    NetworkWatch &network;
    AuthController &auth;
    // The REST client of the signed-in session.
    AuthenticatedClient &session;
    // Whether the application is in the foreground.
    Observable<bool> &foreground;
    // Whether plain (unencrypted) links are allowed.
    bool plainHttpAllowed = false;
};

// A number as views show it, made dialable: blanks, dots, hyphens and brackets go ("+48 (22) 101-20"
// is "+482210120"); anything else stays for the line to accept or refuse.
QString dialString(const QString &number);

class PhoneController : public QObject {
    Q_OBJECT
    Q_PROPERTY(vq::PhoneState state READ state NOTIFY stateChanged)
    Q_PROPERTY(bool showsCallScreen READ showsCallScreen NOTIFY stateChanged)
    Q_PROPERTY(bool canDial READ canDial NOTIFY stateChanged)
public:
    explicit PhoneController(PhoneControllerWiring wiring, QObject *parent = nullptr);
    ~PhoneController() override;

    const PhoneState &state() const { return m_state; }
    bool showsCallScreen() const { return m_state.showsCallScreen(); }
    bool canDial() const { return m_state.canDial(); }

    // Brings the line up. showing: an error to keep on screen while this retry runs. A stop meanwhile
    // ends it with TaskCanceled.
    Task<> start(std::optional<PhoneError> showing = std::nullopt);
    // Takes the line down and publishes next; a dial waiting for the microphone is dropped.
    void stop(PhoneStatus next = PhoneStatus::Idle);
    // The application's lifecycle: on a return to the foreground the line comes back if it is down.
    void didChangeAppLifecycleState(Qt::ApplicationState state);

    // Places a call (at once, or queued until the line registers) to the number as dialString gives it. A
    // hang-up or stop while the microphone is asked for ends it with TaskCanceled, and nothing is dialled.
    Task<> call(QString number, std::optional<QString> name = std::nullopt,
                std::optional<CallConference> conference = std::nullopt);
    // Answers the ringing call through the call-UI gateway.
    Task<> answer();
    // Rejects (or ends) the call with 486.
    Q_INVOKABLE void reject();
    // Ends the call, or drops a queued one or one waiting for the microphone.
    Q_INVOKABLE void hangUp();
    Q_INVOKABLE void toggleHold();
    Q_INVOKABLE void toggleMute();
    Q_INVOKABLE void toggleSpeaker();
    Q_INVOKABLE void sendDtmf(const QString &tones);
    Q_INVOKABLE void setCallVideo(bool video);
    Q_INVOKABLE void startAdHocConference(const QString &name);

    // The second leg: attended transfer (hold the call, talk to the target, then transfer with
    // Replaces), blind transfer, and adding a person (a silent leg merged into an ad-hoc conference).
    // label: what transferTarget shows instead of the number.
    Q_INVOKABLE void beginConsultation(const QString &number, const QString &label = QString());
    Q_INVOKABLE void completeConsultation();
    Q_INVOKABLE void cancelConsultation();
    Q_INVOKABLE void transferNow(const QString &number);
    Q_INVOKABLE void addPerson(const QString &number, const QString &label, const QString &conferenceName);
    Q_INVOKABLE void clearTransferError();

    // The asynchronous operations for QML, which does not wait for them.
    Q_INVOKABLE void startLine();
    Q_INVOKABLE void placeCall(const QString &number, const QString &name = QString());
    Q_INVOKABLE void answerCall();

Q_SIGNALS:
    void stateChanged();

private:
    // Line.
    void onAuthChanged();
    // Goes online (if wanted) and syncs the push registration once control returns to the event loop.
    void goOnlineSoon();
    void goOnlineIfWanted();
    void startSoon(const char *why);
    void syncPushRegistration();
    // What bringing the line up needs from the signed-in state; none while signed out.
    struct LineAccess {
        ApiClient client;
        std::optional<PbxTrust> trust;
        QString displayName;
    };
    std::optional<LineAccess> lineAccess() const;
    // Asks the PBX for a phone session, marked as provisioning meanwhile; ends with TaskCanceled when
    // the line was stopped before the answer came.
    struct SessionAnswer {
        std::optional<PhoneCredentials> credentials;
        std::optional<ApiException> failure;
    };
    Task<SessionAnswer> requestSession(ApiClient client, RequestTicket line);
    Task<> bringUp(RequestTicket line, PhoneCredentials credentials, std::optional<PbxTrust> trust,
                   QString displayName);
    void fail(PhoneError error, bool retry);
    void scheduleReconnect();
    void reportEngineProblem(PhoneError error);
    void expire();
    void scheduleExpiry(const PhoneCredentials &credentials);
    Task<> renew();
    void retryRenewal();
    void scheduleRenewal(milliseconds delay);
    void onEngineEvent(const PhoneEngineEvent &event);
    void onRegistered();
    void onNetworkChanged();
    void cancelTimer(Clock::TimerId &timer);

    // Push wake-up and the calls of other native phone apps (phone editions).
    Task<> takePendingWakes();
    void onWake(const WakeCall &call);
    void onWakeCancel(const WakeCancel &cancel);
    void forgetWakeData();
    void onNativeCallConnected(const QString &callId);
    void onNativeCallEnded(const QString &callId);

    // Calls.
    bool hasCall() const { return m_mainCall.has_value(); }
    // The call-UI gateway's answer, or false after 30 s; ends with TaskCanceled when dial is dropped.
    Task<bool> microphoneAllowed(RequestTicket dial);
    Task<> dialNow(QString number, RequestTicket dial);
    void dropQueue();
    // Drops the queued dial and the one waiting for the microphone.
    void cancelPendingDial();
    // Wakes the dial or answer waiting for the microphone (on the next turn of the event loop), which
    // ends at its dropped ticket or ended guard with TaskCanceled; the gateway's answer, when it comes,
    // changes nothing.
    void endMicrophoneWait();
    void onCallStarted(const EngineCallStarted &started);
    void onCallConfirmed(const EngineCallConfirmed &confirmed);
    void onCallEnded(const EngineCallEnded &ended);
    Task<> answerSipCall();
    void finishCall(std::optional<PhoneError> error, bool answeredElsewhere = false);
    void setHeld(bool held, bool fromGateway, std::function<void()> onHeld = {});
    void setMuted(bool muted, bool fromGateway);
    void onCallUiEvent(const CallUiEvent &event);

    // The second leg.
    bool canStartSecondLeg(const QString &target) const;
    // Whether a step of the attempt may still act: the attempt was not cancelled, the main call is the
    // same and not being ended here, and the transfer status is the one the step left.
    bool attemptHolds(const RequestTicket &attempt, const QString &mainCall, TransferStatus status) const;
    void dialLeg(RequestTicket attempt, bool silent);
    Task<> dialLegNow(QString number, bool silent, RequestTicket attempt);
    Task<> merge(RequestTicket attempt);
    void mergeFailed(const QString &mainCall, const QString &added);
    bool mergeWanted(const QString &mainCall) const;
    // Ends the second leg and returns to the main call (resumed for a transfer).
    void recoverMainCall(bool failed);
    void resumeMainCall();
    // Ends the second leg (its end then expected) and forgets it, with any attempt still running.
    void dropSecondLeg();
    void backToRest(std::optional<TransferError> error);

    void publish(PhoneState next);
    template <typename F>
    void update(F &&change)
    {
        publish(m_state.copyWith(std::forward<F>(change)));
    }

    Clock &m_clock;
    PhoneEngine &m_engine;
    CallHaptics &m_haptics;
    LockScreenGateway &m_lockScreen;
    CallUiGateway &m_callUi;
    PushWakeGateway &m_pushWake;
    PushRegistration &m_pushRegistration;
    NetworkWatch &m_network;
    AuthController &m_auth;
    AuthenticatedClient &m_session;
    Observable<bool> &m_foreground;
    const bool m_plainHttpAllowed;
    AuthState m_authState;
    PhoneState m_state;

    bool m_provisioning = false;
    bool m_provisioned = false;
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
    // The microphone request a dial or an answer waits for.
    struct MicrophoneWait;
    std::shared_ptr<MicrophoneWait> m_microphone;
    bool m_wakeDeclined = false;
    // The call announced by push that has not arrived yet.
    std::optional<WakeCall> m_pendingWake;
    // Another native call whose start put this call on hold.
    std::optional<QString> m_autoHeldNativeCall;

    // The second leg (transfer or a person being added).
    std::optional<QString> m_leg;
    bool m_legDialPending = false;
    // This side ended the leg itself: its end is no failure.
    bool m_legEndExpected = false;
    QString m_legTarget;
    QString m_conferenceName;
    // The added leg while its merge request runs, and whether it ended meanwhile.
    std::optional<QString> m_mergeInFlight;
    bool m_mergeLegEnded = false;

    TaskGuard m_tasks;
    // Each stop supersedes the line's running requests.
    LatestRequest m_line{m_tasks};
    // Hang-up, stop and every new dial supersede a dial that waits for the microphone.
    LatestRequest m_dial{m_tasks};
    // Each second-leg attempt; cancelling it, the end of the call, hang-up and stop supersede it, so
    // that its late steps (hold done, leg dialled, transfer outcome, merge answer) do nothing.
    LatestRequest m_legAttempt{m_tasks};
};

extern const Provider<PhoneController> phoneControllerProvider;

// Whether two signed-in states reach the same PBX in the same way (address, access token and trust;
// the first-use flag does not matter, a missing trust equals an empty one). The line restarts when not.
bool reachesSamePbx(const AuthSignedIn &a, const AuthSignedIn &b);

} // namespace vq
