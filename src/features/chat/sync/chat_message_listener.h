#pragma once
// Who hears of each chat message that arrives live from someone else.

#include "core/scope/scope.h"

#include <optional>

namespace vq {

struct Conversation;
struct Message;

class ChatMessageListener {
public:
    virtual ~ChatMessageListener() = default;
    // conversation: as the list holds it after the message was applied; none when it is not in the list.
    virtual void onIncomingMessage(const Message &message, const std::optional<Conversation> &conversation) = 0;
};

// The default listener: hears and does nothing.
class SilentChatMessageListener final : public ChatMessageListener {
public:
    void onIncomingMessage(const Message &, const std::optional<Conversation> &) override { }
};

// The listener of the running application (the entry point puts it in place of the silent one): turns a
// live message into a system notice.
class NativeChatMessageListener final : public ChatMessageListener {
public:
    explicit NativeChatMessageListener(Scope &scope);
    void onIncomingMessage(const Message &message, const std::optional<Conversation> &conversation) override;

private:
    Scope &m_scope;
};

inline const Provider<ChatMessageListener> chatMessageListenerProvider{
    "chatMessageListenerProvider", [](Scope &) { return std::make_shared<SilentChatMessageListener>(); }};

} // namespace vq
