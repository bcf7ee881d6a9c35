/*
 * Forwards each call of a chat interface to the chat controller or to the watched people
 * controller, and keeps no chat data of its own. Their change signals are passed on without data,
 * so a listener calls conversations() or people() again to read the new state.
 */
#include "features/chat/sync/chat_actions_binding.h"

#include "features/chat/sync/chat_controller.h"
#include "features/chat/sync/chat_presence.h"

namespace vq {

ControllerChatActions::ControllerChatActions(ChatController &chat, Watch<ChatPresenceController> people)
    : m_chat(chat)
    , m_people(std::move(people))
{
    // stateChanged also follows a change of the link alone, so conversationsChanged can come with
    // the same list.
    connect(&m_chat, &ChatController::stateChanged, this, &ChatActions::conversationsChanged);
    connect(m_people.get(), &ChatPresenceController::stateChanged, this, &ChatActions::peopleChanged);
}

Task<Conversation> ControllerChatActions::openDirect(QString actorId) { return m_chat.openDirect(std::move(actorId)); }

Task<> ControllerChatActions::send(QString conversationId, QList<OutboxAttachment> attachments,
                                   std::optional<QString> text)
{
    ChatSendOptions options;
    options.text = std::move(text);
    co_await m_chat.send(std::move(conversationId), std::move(attachments), std::move(options));
}

QList<Conversation> ControllerChatActions::conversations() const { return m_chat.state().conversations; }

QList<Person> ControllerChatActions::people() const { return m_people->people(); }

} // namespace vq
