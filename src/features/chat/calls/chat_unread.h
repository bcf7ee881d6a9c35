#pragma once
// What the tab shell reads of chat: the unread counts for the Chat tab's badge (the chat controller's
// unread messages and the unread missed calls of the conversations that notify on everything) and the
// notifications controller (chat_notifications.h) that the shell creates. Reading the unread count
// creates the chat controller and keeps the recent calls.

#include "core/scope/observable.h"
#include "core/scope/scope.h"
#include "features/chat/sync/chat_notifications.h"

#include <QObject>

namespace vq {

struct ChatUnread {
    int messages = 0;
    int calls = 0;
    friend bool operator==(const ChatUnread &, const ChatUnread &) = default;
};

extern const Provider<Observable<ChatUnread>> chatUnreadProvider;

} // namespace vq
