/*
 * Turns a live message into a notice and starts showing it without waiting for the outcome.
 * Status, call screen and open conversation are read anew for each message, and chatNoticeFor
 * decides from them whether there is a notice.
 */
#include "features/chat/sync/chat_message_listener.h"

#include "app/text/locale_controller.h"
#include "core/detached_task.h"
#include "features/chat/data/chat_records.h"
#include "features/chat/data/collaboration_controller.h"
#include "features/chat/sync/chat_notifications.h"
#include "features/chat/sync/conversation_controller.h"
#include "features/phone/phone_controller.h"

namespace vq {

namespace {

// A notice that cannot be shown leaves the chat as it is.
Task<> showQuietly(ChatPushGateway &gateway, ChatNotice notice, QString conversationId)
{
    // The await stands inside the try, so a std::exception thrown after the task resumes is caught
    // too.
    try {
        co_await gateway.showMessage(notice.body, conversationId, notice.title);
    } catch (const std::exception &) {
    }
}

} // namespace

NativeChatMessageListener::NativeChatMessageListener(Scope &scope)
    : m_scope(scope)
{
}

void NativeChatMessageListener::onIncomingMessage(const Message &message,
                                                  const std::optional<Conversation> &conversation)
{
    const std::optional<CollaborationStatus> &status = m_scope.read(collaborationProvider).state().status;
    const bool inCall = m_scope.read(phoneControllerProvider).state().showsCallScreen();
    // The language of the window, also when there is none (German gives Polish).
    const AppLocalizations &l10n = m_scope.read(localeControllerProvider).l10n();
    const std::optional<ChatNotice> notice =
        chatNoticeFor(l10n, message, conversation, status, m_scope.read(activeConversationProvider).id(), inCall);
    if (!notice)
        return;
    // The task can outlive this call, so it takes the notice and the id by value; the gateway goes
    // by reference and must live until the task ends.
    runDetached(showQuietly(m_scope.read(chatPushGatewayProvider), *notice, message.conversationId),
                "Showing a chat notice");
}

} // namespace vq
