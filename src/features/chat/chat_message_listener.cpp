#include "features/chat/chat_message_listener.h"

#include "features/chat/data/chat_records.h"

namespace vq {

NativeChatMessageListener::NativeChatMessageListener(Scope &scope)
    : m_scope(scope)
{
}

void NativeChatMessageListener::onIncomingMessage(const Message &, const std::optional<Conversation> &)
{
    // Notices for chat messages arrive with the chat notifications; until then a message passes quietly.
}

} // namespace vq
