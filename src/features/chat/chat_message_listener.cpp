#include "features/chat/chat_message_listener.h"

namespace vq {

NativeChatMessageListener::NativeChatMessageListener(Scope &scope)
    : m_scope(scope)
{
}

void NativeChatMessageListener::onLiveMessage(const Message &)
{
    // Notices for chat messages arrive with the chat notifications; until then a message passes quietly.
}

} // namespace vq
