#pragma once
// QML registration of the chat's find room: the models of the mentions view and the chat search.

#include "features/chat/find/chat_find_models.h"

#include <QtQml/qqmlregistration.h>

namespace vq::qml {

struct MentionsModelForeign {
    Q_GADGET
    QML_FOREIGN(vq::MentionsModel)
    QML_NAMED_ELEMENT(MentionsModel)
};

struct ChatSearchModelForeign {
    Q_GADGET
    QML_FOREIGN(vq::ChatSearchModel)
    QML_NAMED_ELEMENT(ChatSearchModel)
};

} // namespace vq::qml
