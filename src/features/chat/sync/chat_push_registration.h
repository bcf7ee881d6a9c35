#pragma once
// The registration of this device for chat pushes: the platform's push token goes to the push relay,
// whose handle goes to the PBX with the platform's push key. What was registered (the relay's address
// and the token) is remembered in secure storage, so that the device registers again only after a
// change. The desktop gateways give no token, so the desktop never reaches the relay.

#include "core/api_client.h"
#include "core/scope/scope.h"
#include "core/task.h"

#include <QString>

#include <functional>
#include <memory>

namespace vq {

class ChatPushGateway;
class HttpTransport;
class SecureKeyValueStorage;

inline const QString chatPushSyncedKey = QStringLiteral("velloquin.chat_push.synced");

// Where the push relay is: its https base address, reached with the system's trust store unless a
// transport replaces it (tests).
struct ChatPushRelay {
    QString baseUrl;
    std::shared_ptr<HttpTransport> transport;
};

inline const QString defaultChatPushRelayUrl = QStringLiteral("https://push.velloquin.app/api");

class ChatPushRegistration {
public:
    // gateway: looked up at each sync, so that forgetting never builds the platform's gateway.
    ChatPushRegistration(std::function<ChatPushGateway &()> gateway, SecureKeyValueStorage &storage,
                         ChatPushRelay relay);

    // Registers the token with the relay (POST "/v1/push/devices") and the relay's handle with the PBX
    // over client (PUT "/v1/mobile/chat/push"), then remembers it. Does nothing when the gateway is not
    // available, gives no token or no key, or the same token went to the same relay already. A failed
    // request (a relay's answer without a handle included) leaves nothing remembered, so the next sync
    // tries again; storage errors propagate.
    Task<> sync(ApiClient client);
    // Forgets what was registered: deletes "velloquin.chat_push.synced" from secure storage. Sends
    // nothing to the PBX. Storage errors propagate.
    Task<> forget();

private:
    std::function<ChatPushGateway &()> m_gateway;
    SecureKeyValueStorage &m_storage;
    ChatPushRelay m_relay;
};

// The relay of the application; tests put the simulator in its place.
extern const Provider<ChatPushRelay> chatPushRelayProvider;
extern const Provider<ChatPushRegistration> chatPushRegistrationProvider;

} // namespace vq
