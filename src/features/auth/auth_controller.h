#pragma once
// Owns the sign-in state of the whole application. At start it restores the stored session and
// re-validates its PBX link (moving sessions from plain or unpinned links to pinned ones, adopting a
// gateway pin); it signs in and pairs, and ends sessions (sign-out, disconnect, rejection by the PBX).
//
// Every asynchronous step of a restore, upgrade or adoption belongs to one request (a RequestTicket of
// m_requests); a step whose request was superseded (a newer restore, a sign-in, a sign-out) ends
// without touching the state.

#include "core/clock.h"
#include "core/scope/scope.h"
#include "core/task_guard.h"
#include "features/auth/auth_api.h"
#include "features/auth/auth_state.h"
#include "features/auth/device_identity.h"

#include <QObject>

#include <functional>
#include <optional>
#include <stdexcept>

namespace vq {

class ApiClient;
class ConnectApi;
class LocalNetworkGate;
class PbxLinkResolver;
class PushRegistration;
class SecureKeyValueStorage;
class SecureSessionStore;
struct DeviceSession;

// Secure storage refused a probe write before a sign-in or pairing was sent, so nothing was sent (a
// one-time code stays unused) and the state is unchanged. reason is the storage's own words.
class SessionStorageException : public std::runtime_error {
public:
    explicit SessionStorageException(QString reason)
        : std::runtime_error("The session could not be stored: " + reason.toStdString())
        , m_reason(std::move(reason))
    {
    }
    const QString &reason() const { return m_reason; }

private:
    QString m_reason;
};

// What the controller works with; the provider reads each from the scope.
struct AuthControllerWiring {
    Clock &clock;
    SecureSessionStore &store;
    SecureKeyValueStorage &storage;
    PbxLinkResolver &resolver;
    LocalNetworkGate &gate;
    PushRegistration &pushRegistration;
    DeviceIdentityBuilder deviceIdentity;
    ConnectApiFactory connectApi;
    LinkClientFactory linkClient;
    // Ending a session, and accepting a new one, wipe the collaboration data (its failure is only
    // logged) and forget the chat push registration.
    std::function<Task<>()> wipeCollaboration;
    std::function<Task<>()> forgetChatPush;
    // The pause between attempts to read secure storage while it is unavailable.
    milliseconds retryDelay{2000};
};

class AuthController : public QObject {
    Q_OBJECT
public:
    explicit AuthController(AuthControllerWiring wiring);
    ~AuthController() override;

    const AuthState &state() const { return m_state; }

    // Reads the stored session (retrying while secure storage is unavailable) and checks it with the
    // PBX. Completes when the state is settled.
    Task<> restore();
    // Signs in with an internal number and app password on a resolved link. Throws ApiException or
    // PbxLinkException (state unchanged, nothing stored), or SessionStorageException when secure
    // storage refuses a write before anything is sent. A session the storage refuses after the PBX
    // gave it is kept for this run: signed in, with unsavedReason() set until a later write succeeds.
    Task<> login(PbxLink link, QString number, QString password);
    // Pairs with a pairing code's address, token and pin. Throws like login.
    Task<> pair(QString apiUrl, QString token, std::optional<QString> pin);
    // Posts the logout (its failure does not matter), then erases everything.
    Task<> logout();
    // The PBX answered 401: erases everything, signed out with the session-ended flag. Held back while
    // the user's own sign-out or disconnect runs: the PBX rejects the session's other requests once it
    // has revoked it, and that must not read as a session ended by the PBX.
    Task<> sessionRejected();
    // The user disconnects this device: runs `revoke` (the request that ends the session at the PBX),
    // then erases everything, signed out without the session-ended flag. When `revoke` throws, the
    // session stays and its failure is thrown on; a rejection held back meanwhile then signs out.
    Task<> disconnectByUser(std::function<Task<>()> revoke);
    // The session client met a rejected certificate: maybe the PBX is now reached through a gateway.
    Task<> recheckGatewayLink();
    void updateIdentity(MobileIdentity identity);

    // While the signed-in session could not be written to secure storage: the storage's last error.
    // The session then lasts only for this run; writing it is tried again every kStoreRetryInterval.
    const std::optional<QString> &unsavedReason() const { return m_unsavedReason; }
    static constexpr milliseconds kStoreRetryInterval{15000};

Q_SIGNALS:
    void stateChanged();
    void unsavedReasonChanged();

private:
    void setState(AuthState state);
    // The session of the state could not be stored (reason): keep it for the run and retry.
    void keepUnsaved(StoredSession session, std::optional<PbxTrust> trust, QString reason);
    void dropUnsaved();
    Task<> storeUnsaved();

    Task<> restoreAttempt(RequestTicket request);
    Task<> upgrade(RequestTicket request, StoredSession session, std::optional<PbxTrust> trust);
    Task<> adoptGatewayPin(RequestTicket request, StoredSession session, PbxLink gateway,
                           std::optional<MobileIdentity> cached);
    // Asks the PBX for a device session (login or pairing) with this device's identity and the access
    // token of a session it replaces.
    using DeviceRequest = std::function<Task<DeviceSession>(ConnectApi &api, DeviceIdentity device,
                                                            std::optional<QString> previousAccessToken)>;
    // Sends the request over the link and takes the session it answers.
    Task<> connectDevice(PbxLink link, DeviceRequest request);
    Task<> accept(DeviceSession answer, PbxLink link);
    Task<> endSession(bool sessionEnded);
    // Ends the session for a sign-out the user started, counting that sign-out as over whether or not
    // ending succeeds (but not when the controller is gone: TaskCanceled touches nothing).
    Task<> endUserSignOut();
    void userSignOutEnded();
    Task<std::optional<QString>> previousAccessToken(PbxLink link);
    Task<std::optional<MobileIdentity>> readCachedIdentity();
    void cacheIdentity(const MobileIdentity &identity);
    Task<> wipeCollaborationData();
    Task<> forgetChatPushRegistration();
    ApiClient ownClient(const PbxLink &link, const QString &accessToken);

    Clock &m_clock;
    SecureSessionStore &m_store;
    SecureKeyValueStorage &m_storage;
    PbxLinkResolver &m_resolver;
    LocalNetworkGate &m_gate;
    PushRegistration &m_pushRegistration;
    DeviceIdentityBuilder m_deviceIdentity;
    ConnectApiFactory m_connectApi;
    LinkClientFactory m_linkClient;
    std::function<Task<>()> m_wipeCollaboration;
    std::function<Task<>()> m_forgetChatPush;
    milliseconds m_retryDelay;
    AuthState m_state = AuthLoading{};
    // Counts every state change, so that a check can tell whether the state it saw is still the one.
    quint64 m_stateSerial = 0;
    bool m_rechecking = false;
    // How many sign-outs or disconnects by the user are running, and whether the PBX rejected the
    // session meanwhile.
    int m_userSignOuts = 0;
    bool m_rejectedMeanwhile = false;
    // The signed-in session not in secure storage yet, with its trust, and the pending retry.
    struct Unsaved {
        StoredSession session;
        std::optional<PbxTrust> trust;
    };
    std::optional<Unsaved> m_unsaved;
    std::optional<QString> m_unsavedReason;
    std::optional<Clock::TimerId> m_storeRetry;

    TaskGuard m_tasks;
    // Restores, upgrades and adoptions; sign-ins and sign-outs supersede them.
    LatestRequest m_requests{m_tasks};
};

// The pause between attempts to read secure storage while it is unavailable.
inline const Provider<milliseconds> secureStorageRetryDelayProvider{
    "secureStorageRetryDelayProvider", [](Scope &) { return std::make_shared<milliseconds>(2000); }};

// How many times the stored session is read before the controller gives up and goes offline.
constexpr int kSecureStorageReadAttempts = 60;

extern const Provider<AuthController> authControllerProvider;

} // namespace vq
