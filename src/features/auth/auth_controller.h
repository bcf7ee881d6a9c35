#pragma once
// Owns the sign-in state of the whole application. At start it restores the stored session and
// re-validates its PBX link (moving sessions from plain or unpinned links to pinned ones, adopting a
// gateway pin); it signs in and pairs, and ends sessions (sign-out, disconnect, rejection by the PBX).
//
// Every asynchronous step of a restore, upgrade or adoption belongs to one generation; a step whose
// generation was superseded (a newer restore, a sign-in, a sign-out) ends without touching the state.

#include "core/scope/scope.h"
#include "core/clock.h"
#include "features/auth/auth_state.h"

#include <QObject>
#include <QPointer>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>
#include <stdexcept>

namespace vq {

class ApiClient;
class ConnectApi;
class LocalNetworkGate;
class PbxLinkResolver;
class PushRegistration;
class SecureSessionStore;
struct DeviceIdentity;
struct DeviceSession;

// The new session could not be kept in secure storage. Nothing of it (and nothing of the session it
// replaced) is left in the store; the state is signed out.
class SessionStorageException : public std::runtime_error {
public:
    SessionStorageException()
        : std::runtime_error("The session could not be stored.")
    {
    }
};

class AuthController : public QObject {
    Q_OBJECT
public:
    explicit AuthController(Scope &scope);
    ~AuthController() override;

    const AuthState &state() const { return m_state; }

    // Reads the stored session (retrying while secure storage is unavailable) and checks it with the
    // PBX. Completes when the state is settled.
    QCoro::Task<> restore();
    // Signs in with an internal number and app password on a resolved link. Throws ApiException or
    // PbxLinkException (state unchanged, nothing stored) or SessionStorageException.
    QCoro::Task<> login(PbxLink link, QString number, QString password);
    // Pairs with a pairing code's address, token and pin. Throws like login.
    QCoro::Task<> pair(QString apiUrl, QString token, std::optional<QString> pin);
    // Posts the logout (its failure does not matter), then erases everything.
    QCoro::Task<> logout();
    // The PBX answered 401: erases everything, signed out with the session-ended flag.
    QCoro::Task<> sessionRejected();
    // The user disconnected this device after the PBX accepted it.
    QCoro::Task<> sessionRevokedByUser();
    // The session client met a rejected certificate: maybe the PBX is now reached through a gateway.
    QCoro::Task<> recheckGatewayLink();
    void updateIdentity(MobileIdentity identity);

Q_SIGNALS:
    void stateChanged();

private:
    void setState(AuthState state);
    bool isCurrent(quint64 generation) const { return m_generation == generation; }

    QCoro::Task<> restoreAttempt(quint64 generation);
    QCoro::Task<> upgrade(quint64 generation, StoredSession session, std::optional<PbxTrust> trust);
    QCoro::Task<> adoptGatewayPin(quint64 generation, StoredSession session, PbxLink gateway,
                                  std::optional<MobileIdentity> cached);
    // Asks the PBX for a device session (login or pairing) with this device's identity and the access
    // token of a session it replaces.
    using DeviceRequest = std::function<QCoro::Task<DeviceSession>(ConnectApi &api, DeviceIdentity device,
                                                                   std::optional<QString> previousAccessToken)>;
    // Sends the request over the link and takes the session it answers.
    QCoro::Task<> connectDevice(PbxLink link, DeviceRequest request);
    QCoro::Task<> accept(DeviceSession answer, PbxLink link);
    QCoro::Task<> endSession(bool sessionEnded);
    QCoro::Task<std::optional<QString>> previousAccessToken(PbxLink link);
    QCoro::Task<std::optional<MobileIdentity>> readCachedIdentity();
    void cacheIdentity(const MobileIdentity &identity);
    QCoro::Task<> wipeCollaborationData();
    QCoro::Task<> forgetChatPushRegistration();
    ApiClient ownClient(const PbxLink &link, const QString &accessToken);

    Scope &m_scope;
    Clock &m_clock;
    SecureSessionStore &m_store;
    PbxLinkResolver &m_resolver;
    LocalNetworkGate &m_gate;
    PushRegistration &m_pushRegistration;
    milliseconds m_retryDelay;
    AuthState m_state = AuthLoading{};
    quint64 m_generation = 0;
    // Counts every state change, so that a check can tell whether the state it saw is still the one.
    quint64 m_stateSerial = 0;
    bool m_rechecking = false;
};

// The pause between attempts to read secure storage while it is unavailable.
inline const Provider<milliseconds> secureStorageRetryDelayProvider{
    "secureStorageRetryDelayProvider", [](Scope &) { return std::make_shared<milliseconds>(2000); }};

// How many times the stored session is read before the controller gives up and goes offline.
constexpr int kSecureStorageReadAttempts = 60;

extern const Provider<AuthController> authControllerProvider;

} // namespace vq
