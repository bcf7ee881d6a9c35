/*
 * Copies the link out of the chat state into an observable of its own, whose changes
 * ChatLinkStatus passes on to its readers.
 */
#include "features/chat/sync/chat_link_status.h"

#include "core/ui_thread.h"
#include "features/chat/sync/chat_controller.h"

namespace vq {

const Provider<Observable<ChatLink>> chatLinkProvider{
    "chatLinkProvider", [](Scope &scope) {
        ChatController *chat = &scope.read(chatControllerProvider);
        auto link = std::make_shared<Observable<ChatLink>>(chat->state().link);
        // The observable is the connection's context, so its destruction ends the connection and
        // the lambda can hold a raw pointer; a shared one would keep it alive.
        QObject::connect(chat, &ChatController::stateChanged, link.get(),
                         [link = link.get(), chat] { link->set(chat->state().link); });
        return link;
    }};

const Provider<ChatLinkStatus> chatLinkStatusProvider{
    "chatLinkStatusProvider",
    [](Scope &scope) { return std::make_shared<ChatLinkStatus>(scope.read(chatLinkProvider)); }};

ChatLinkStatus::ChatLinkStatus(Observable<ChatLink> &link)
    : m_link(link)
{
    VQ_ASSERT_UI_THREAD();
    connect(&m_link, &ObservableBase::changed, this, &ChatLinkStatus::changed);
}

} // namespace vq
