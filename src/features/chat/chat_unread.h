#pragma once
// What the tab shell reads of chat before the chat screens exist: the unread counts for the Chat tab's
// badge (none yet) and the notifications controller that the shell keeps alive while it is shown.

#include "core/scope/observable.h"
#include "core/scope/scope.h"

#include <QObject>

namespace vq {

struct ChatUnread {
    int messages = 0;
    int missedCalls = 0;
    friend bool operator==(const ChatUnread &, const ChatUnread &) = default;
};

inline const Provider<Observable<ChatUnread>> chatUnreadProvider{
    "chatUnreadProvider", [](Scope &) { return std::make_shared<Observable<ChatUnread>>(ChatUnread{}); }};

// Shows notices of new chat messages while it lives.
class ChatNotificationsController : public QObject {
    Q_OBJECT
};

inline const Provider<ChatNotificationsController> chatNotificationsProvider{
    "chatNotificationsProvider", [](Scope &) { return std::make_shared<ChatNotificationsController>(); },
    Lifetime::DisposeWhenUnused};

} // namespace vq
