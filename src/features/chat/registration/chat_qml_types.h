#pragma once
// QML registration of the chat library: the models of the conversation list, the people picker, the new
// conversation sheet, the new group screen and the conversation details. Each room registers its own
// types (<room>/registration/).

#include "features/chat/list/chat_list_model.h"
#include "features/chat/people/chat_people_models.h"
#include "features/chat/people/conversation_details.h"

#include <QtQml/qqmlregistration.h>

namespace vq::qml {

struct ChatListModelForeign {
    Q_GADGET
    QML_FOREIGN(vq::ChatListModel)
    QML_NAMED_ELEMENT(ChatListModel)
};

struct PeoplePickerModelForeign {
    Q_GADGET
    QML_FOREIGN(vq::PeoplePickerModel)
    QML_NAMED_ELEMENT(PeoplePickerModel)
};

struct NewConversationModelForeign {
    Q_GADGET
    QML_FOREIGN(vq::NewConversationModel)
    QML_NAMED_ELEMENT(NewConversationModel)
};

struct NewGroupModelForeign {
    Q_GADGET
    QML_FOREIGN(vq::NewGroupModel)
    QML_NAMED_ELEMENT(NewGroupModel)
};

struct ConversationDetailsModelForeign {
    Q_GADGET
    QML_FOREIGN(vq::ConversationDetailsModel)
    QML_NAMED_ELEMENT(ConversationDetailsModel)
};

} // namespace vq::qml
