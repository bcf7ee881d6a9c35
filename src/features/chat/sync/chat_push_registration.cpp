/*
 * Gives the device's push token to the relay and the handle it returns to the PBX, in that order,
 * because the second request carries what the first one answers. sync() asks the gateway for the
 * token and then the key, and compares a stored marker before it sends anything; the marker is
 * written last. forget() removes the marker, so the next sync() that gets a token and a key goes
 * through both requests again.
 */
#include "features/chat/sync/chat_push_registration.h"

#include "core/api_exception.h"
#include "core/json_fields.h"
#include "core/secure_key_value_storage.h"
#include "features/chat/data/chat_api.h"
#include "features/chat/data/chat_push_gateway.h"

#include <QJsonObject>

namespace vq {

// The storage is held by reference and must outlive this object.
ChatPushRegistration::ChatPushRegistration(std::function<ChatPushGateway &()> gateway, SecureKeyValueStorage &storage,
                                           ChatPushRelay relay)
    : m_gateway(std::move(gateway))
    , m_storage(storage)
    , m_relay(std::move(relay))
{
}

Task<> ChatPushRegistration::sync(ApiClient client)
{
    ChatPushGateway &gateway = m_gateway();
    if (!gateway.isAvailable())
        co_return;
    const std::optional<QString> token = co_await gateway.token();
    if (!token)
        co_return;
    const std::optional<QString> key = co_await gateway.pushKey();
    if (!key)
        co_return;
    // With relay address R and token T the marker is "R|T", so a change of either one no longer
    // matches the stored text. When nothing is stored, the empty optional never equals it.
    const QString marker = m_relay.baseUrl + QLatin1Char('|') + *token;
    const std::optional<QString> synced = co_await m_storage.read(chatPushSyncedKey);
    if (synced == marker)
        co_return;
    ApiClientOptions options;
    options.baseUrl = m_relay.baseUrl;
    options.transport = m_relay.transport;
    ApiClient relay(options);
    QString handle;
    try {
        const QJsonObject body{{wireName(gateway.tokenKind()), *token}};
        const QString path = QStringLiteral("/v1/push/devices");
        handle = co_await relay.post<QString>(
            path,
            [](const QJsonValue &value) {
                const QJsonValue found = expectObject(value).value(QStringLiteral("handle"));
                if (!found.isString())
                    throw JsonFormatError(QStringLiteral("The relay's answer has no handle."));
                return found.toString();
            },
            body);
        co_await ChatApi(client).registerPush(handle, *key);
    } catch (const ApiException &) {
        // Nothing is remembered; the next trigger tries again.
        co_return;
    }
    // Written only after both requests succeeded: an earlier write would make the next sync stop
    // at the comparison although a request had failed.
    co_await m_storage.write(chatPushSyncedKey, marker);
}

Task<> ChatPushRegistration::forget() { co_await m_storage.remove(chatPushSyncedKey); }

const Provider<ChatPushRelay> chatPushRelayProvider{
    "chatPushRelayProvider", [](Scope &) {
        return std::make_shared<ChatPushRelay>(ChatPushRelay{defaultChatPushRelayUrl, nullptr});
    }};

const Provider<ChatPushRegistration> chatPushRegistrationProvider{
    "chatPushRegistrationProvider", [](Scope &scope) {
        // The gateway is read through the scope at a later call, so the scope must outlive the
        // registration.
        Scope *in = &scope;
        return std::make_shared<ChatPushRegistration>(
            [in]() -> ChatPushGateway & { return in->read(chatPushGatewayProvider); },
            scope.read(secureKeyValueStorageProvider), scope.read(chatPushRelayProvider));
    }};

} // namespace vq
