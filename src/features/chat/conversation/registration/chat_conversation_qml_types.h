#pragma once
// QML registration of the chat's conversation room: the placement of the message popover and the models of
// the conversation screen (with its timeline), the thread screen and the forward screen.

#include "features/chat/conversation/conversation_screen_model.h"
#include "features/chat/conversation/forward_model.h"
#include "features/chat/conversation/message_popover.h"
#include "features/chat/conversation/thread_screen_model.h"

#include <QtQml/qqmlregistration.h>

namespace vq::qml {

struct MessagePopoverLayoutForeign {
    Q_GADGET
    QML_FOREIGN(vq::MessagePopoverLayout)
    QML_NAMED_ELEMENT(MessagePopoverLayout)
    QML_SINGLETON
public:
    static vq::MessagePopoverLayout *create(QQmlEngine *, QJSEngine *) { return new vq::MessagePopoverLayout; }
};

struct ThreadScreenModelForeign {
    Q_GADGET
    QML_FOREIGN(vq::ThreadScreenModel)
    QML_NAMED_ELEMENT(ThreadScreenModel)
};

struct ForwardModelForeign {
    Q_GADGET
    QML_FOREIGN(vq::ForwardModel)
    QML_NAMED_ELEMENT(ForwardModel)
};

struct ConversationScreenModelForeign {
    Q_GADGET
    QML_FOREIGN(vq::ConversationScreenModel)
    QML_NAMED_ELEMENT(ConversationScreenModel)
};

struct TimelineModelForeign {
    Q_GADGET
    QML_FOREIGN(vq::TimelineModel)
    QML_NAMED_ELEMENT(TimelineModel)
    QML_UNCREATABLE("Given by the conversation screen's model.")
};

} // namespace vq::qml
