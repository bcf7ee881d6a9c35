#pragma once
// Who hears of each chat message that arrives live from someone else.

#include "core/scope/scope.h"

namespace vq {

struct Message;

class ChatMessageListener {
public:
    virtual ~ChatMessageListener() = default;
    virtual void onLiveMessage(const Message &message) = 0;
};

// The default listener: hears and does nothing.
class SilentChatMessageListener final : public ChatMessageListener {
public:
    void onLiveMessage(const Message &) override {}
};

// The listener of the running application (the entry point puts it in place of the silent one): turns a
// live message into a system notice.
class NativeChatMessageListener final : public ChatMessageListener {
public:
    explicit NativeChatMessageListener(Scope &scope);
    void onLiveMessage(const Message &message) override;

private:
    Scope &m_scope;
};

inline const Provider<ChatMessageListener> chatMessageListenerProvider{
    "chatMessageListenerProvider", [](Scope &) { return std::make_shared<SilentChatMessageListener>(); }};

} // namespace vq
