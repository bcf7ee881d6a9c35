/*
 * Answers the asynchronous calls of the unavailable gateway with none, false or no effect, and
 * gives the provider a default that throws, so a forgotten binding shows at the first read instead
 * of passing as a chat without notices.
 */
#include "features/chat/data/chat_push_gateway.h"

namespace vq {

Task<std::optional<QString>> NativeChatPushGateway::token() { co_return std::nullopt; }
Task<std::optional<QString>> NativeChatPushGateway::pushKey() { co_return std::nullopt; }
Task<std::optional<ChatOpenRequest>> NativeChatPushGateway::takeOpenRequest() { co_return std::nullopt; }
Task<bool> NativeChatPushGateway::requestPermission() { co_return false; }
Task<> NativeChatPushGateway::showMessage(QString, QString, QString) { co_return; }
Task<> NativeChatPushGateway::activeConversationChanged() { co_return; }

const Provider<ChatPushGateway> chatPushGatewayProvider{
    "chatPushGatewayProvider", [](Scope &) -> std::shared_ptr<ChatPushGateway> {
        throw ScopeError("chatPushGatewayProvider is bound by the composition root");
    }};

} // namespace vq
