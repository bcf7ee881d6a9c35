/*
 * Turns typed sign-in and account calls into requests on an ApiClient and turns the JSON answers
 * back into typed values. Each method builds its path and any body, then hands the client a
 * decoder; a decoder reports a wrong shape by throwing. The two providers at the end supply the
 * clients: the link client factory fixes address, transport, token and clock, and the ConnectApi
 * factory builds on it without a token.
 */
#include "auth_api.h"

#include "core/clock.h"
#include "core/http_transport.h"
#include "core/json_fields.h"

#include <QJsonArray>


namespace vq {

namespace {

QJsonObject identityFields(const DeviceIdentity &device, const std::optional<QString> &previousAccessToken)
{
    QJsonObject body = device.toJson();
    // With no previous token the key is left out altogether rather than sent as null; a token that
    // is present but empty is still sent.
    if (previousAccessToken)
        body.insert(QStringLiteral("previousAccessToken"), *previousAccessToken);
    return body;
}

const QJsonObject kEmptyBody{};

// For answers that are not read.
bool unread(const QJsonValue &) { return true; }

} // namespace

MobileIdentity decodeMobileIdentity(const QJsonValue &answer) { return MobileIdentity::fromJson(expectObject(answer)); }

DeviceSession decodeDeviceSession(const QJsonValue &answer) { return DeviceSession::fromJson(expectObject(answer)); }

QList<PairedDevice> decodePairedDevices(const QJsonValue &answer)
{
    // QJsonValue::toArray() gives an empty array for any other type, so without this check an
    // object or null would read as "no paired devices".
    if (!answer.isArray())
        throw JsonFormatError(QStringLiteral("Expected a JSON array."));
    QList<PairedDevice> devices;
    // An exception from one entry leaves the function, so a list of three with a bad second entry
    // gives no list at all, not a shortened one.
    for (const auto &item : answer.toArray())
        devices << PairedDevice::fromJson(expectObject(item));
    return devices;
}

ConnectApi::ConnectApi(ApiClient client)
    : m_client(std::move(client))
{
}

// Like the other methods here, this coroutine reaches m_client through this, so the ConnectApi
// must stay alive until the task has finished.
Task<> ConnectApi::checkReachable()
{
    co_await m_client.get<bool>(QStringLiteral("/v1/runtime"), [](const QJsonValue &answer) {
        // Called only for its check: the string itself is discarded, and the true below merely
        // gives the client a value to return.
        requireString(expectObject(answer), "webRtcUrl");
        return true;
    });
}

Task<DeviceSession> ConnectApi::login(QString number, QString password, DeviceIdentity device,
                                             std::optional<QString> previousAccessToken)
{
    QJsonObject body = identityFields(device, previousAccessToken);
    body.insert(QStringLiteral("number"), number);
    body.insert(QStringLiteral("password"), password);
    co_return co_await m_client.post<DeviceSession>(QStringLiteral("/v1/mobile/login"), decodeDeviceSession, body);
}

Task<DeviceSession> ConnectApi::pair(QString token, DeviceIdentity device,
                                            std::optional<QString> previousAccessToken)
{
    QJsonObject body = identityFields(device, previousAccessToken);
    body.insert(QStringLiteral("token"), token);
    co_return co_await m_client.post<DeviceSession>(QStringLiteral("/v1/mobile/pair"), decodeDeviceSession, body);
}

AccountApi::AccountApi(ApiClient client)
    : m_client(std::move(client))
{
}

Task<MobileIdentity> AccountApi::session()
{
    co_return co_await m_client.get<MobileIdentity>(QStringLiteral("/v1/mobile/session"), decodeMobileIdentity);
}

Task<> AccountApi::logout()
{
    co_await m_client.post<bool>(QStringLiteral("/v1/mobile/logout"), unread, kEmptyBody);
}

Task<MobileIdentity> AccountApi::setAvailability(EmployeeAvailability availability)
{
    QJsonObject body;
    body.insert(QStringLiteral("availability"), wireName(availability));
    co_return co_await m_client.patch<MobileIdentity>(QStringLiteral("/v1/mobile/availability"),
                                                      decodeMobileIdentity, body);
}

Task<QList<PairedDevice>> AccountApi::devices()
{
    co_return co_await m_client.get<QList<PairedDevice>>(QStringLiteral("/v1/mobile/devices"), decodePairedDevices);
}

Task<> AccountApi::revokeDevice(QString deviceId)
{
    // The id goes through pathSegment so that a slash in it cannot change which path is requested.
    co_await m_client.post<bool>(
        QStringLiteral("/v1/mobile/devices/") + pathSegment(deviceId) + QStringLiteral("/revoke"), unread,
        kEmptyBody);
}

Task<> AccountApi::confirmDevice(QString deviceId)
{
    co_await m_client.post<bool>(
        QStringLiteral("/v1/mobile/devices/") + pathSegment(deviceId) + QStringLiteral("/confirm"), unread,
        kEmptyBody);
}

const Provider<LinkClientFactory> linkClientFactoryProvider{"linkClientFactoryProvider", [](Scope &scope) {
    const std::optional<HttpTransport> adapter = scope.read(httpClientAdapterProvider);
    // Kept as a plain pointer in the factory and handed to each client, so the clock must outlive
    // them.
    Clock *clock = &scope.read(clockProvider);
    return std::make_shared<LinkClientFactory>([adapter, clock](const PbxLink &link, std::optional<QString> token) {
        ApiClientOptions options;
        options.baseUrl = link.url;
        options.transport = adapter ? adapter : link.adapter();
        // The token is captured by value and never changes; a new token needs a new client.
        options.token = [token]() -> Task<std::optional<QString>> { co_return token; };
        options.clock = clock;
        return ApiClient(std::move(options));
    });
}};

ApiClient linkClient(Scope &scope, const PbxLink &link, std::optional<QString> token)
{
    return scope.read(linkClientFactoryProvider)(link, std::move(token));
}

const Provider<ConnectApiFactory> connectApiFactoryProvider{
    "connectApiFactoryProvider", [](Scope &scope) {
        // Copied, so the lambda below holds its own factory and does not go back to the scope.
        const LinkClientFactory clients = scope.read(linkClientFactoryProvider);
        return std::make_shared<ConnectApiFactory>(
            [clients](const PbxLink &link) { return ConnectApi(clients(link, std::nullopt)); });
    }};

} // namespace vq
