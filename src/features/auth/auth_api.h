#pragma once
// The REST wrappers of signing in: ConnectApi before there is a session (reachability, sign-in,
// pairing; no bearer token) and AccountApi with one (identity, sign-out, availability, paired
// devices). Every failure is an ApiException; an answer of the wrong shape is API_RESPONSE_INVALID.

#include "core/scope/scope.h"
#include "core/api_client.h"
#include "core/pbx_link.h"
#include "features/auth/auth_models.h"
#include "features/auth/device_identity.h"

#include <QList>
#include <QString>

#include "core/task.h"

#include <functional>
#include <optional>

namespace vq {

class ConnectApi {
public:
    explicit ConnectApi(ApiClient client);

    // GET "/v1/runtime": the answer must be an object with a string "webRtcUrl".
    Task<> checkReachable();
    // POST "/v1/mobile/login".
    Task<DeviceSession> login(QString number, QString password, DeviceIdentity device,
                                     std::optional<QString> previousAccessToken);
    // POST "/v1/mobile/pair".
    Task<DeviceSession> pair(QString token, DeviceIdentity device, std::optional<QString> previousAccessToken);

    const ApiClient &client() const { return m_client; }

private:
    ApiClient m_client;
};

class AccountApi {
public:
    explicit AccountApi(ApiClient client);

    // GET "/v1/mobile/session".
    Task<MobileIdentity> session();
    // POST "/v1/mobile/logout"; the answer is not read.
    Task<> logout();
    // PATCH "/v1/mobile/availability"; answers the updated identity.
    Task<MobileIdentity> setAvailability(EmployeeAvailability availability);
    // GET "/v1/mobile/devices".
    Task<QList<PairedDevice>> devices();
    // POST "/v1/mobile/devices/<id>/revoke" and ".../confirm", the id percent-encoded as one segment.
    Task<> revokeDevice(QString deviceId);
    Task<> confirmDevice(QString deviceId);

private:
    ApiClient m_client;
};

// Decoders of the answers, for the wrappers and their tests.
MobileIdentity decodeMobileIdentity(const QJsonValue &answer);
DeviceSession decodeDeviceSession(const QJsonValue &answer);
QList<PairedDevice> decodePairedDevices(const QJsonValue &answer);

// Makes the ConnectApi for a link: a client on the link's address without token, over the transport
// of httpClientAdapterProvider when set, else the link's own.
using ConnectApiFactory = std::function<ConnectApi(const PbxLink &link)>;
extern const Provider<ConnectApiFactory> connectApiFactoryProvider;

// Makes a client on the link's address with a fixed token (none: no Authorization header), over the
// transport of httpClientAdapterProvider when set, else the link's own. No 401 or certificate
// callbacks: its owner handles those outcomes itself.
using LinkClientFactory = std::function<ApiClient(const PbxLink &link, std::optional<QString> token)>;
extern const Provider<LinkClientFactory> linkClientFactoryProvider;
// The same through the scope's factory.
ApiClient linkClient(Scope &scope, const PbxLink &link, std::optional<QString> token);

} // namespace vq
