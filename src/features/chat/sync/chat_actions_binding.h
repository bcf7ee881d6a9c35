#pragma once
// The chat actions port of the areas below the chat, answered by the chat controller and the chat
// people (the composition root binds it).

#include "core/scope/scope.h"
#include "features/chat/data/chat_actions.h"

namespace vq {

class ChatController;
class ChatPresenceController;

class ControllerChatActions final : public ChatActions {
public:
    ControllerChatActions(ChatController &chat, Watch<ChatPresenceController> people);

    Task<Conversation> openDirect(QString actorId) override;
    Task<> send(QString conversationId, QList<OutboxAttachment> attachments, std::optional<QString> text) override;
    QList<Conversation> conversations() const override;
    QList<Person> people() const override;

private:
    ChatController &m_chat;
    Watch<ChatPresenceController> m_people;
};

} // namespace vq
