#pragma once
// QML registration of the chat: the singleton ChatLinkStatus behind the offline banner, the placement of
// the message popover, and the models of the conversation list, the conversation screen, the thread
// screen, the forward screen, the composer, the voice views, the mentions view, the chat search, the
// people picker, the new conversation sheet, the new group screen and the conversation details.

#include "app/kit/registration/from_scope.h"
#include "features/chat/composer/composer_model.h"
#include "features/chat/conversation/conversation_screen_model.h"
#include "features/chat/conversation/forward_model.h"
#include "features/chat/conversation/message_popover.h"
#include "features/chat/conversation/thread_screen_model.h"
#include "features/chat/find/chat_find_models.h"
#include "features/chat/list/chat_list_model.h"
#include "features/chat/people/chat_people_models.h"
#include "features/chat/people/conversation_details.h"
#include "features/chat/sync/chat_link_status.h"
#include "features/chat/voice/voice_view_models.h"

#include <QtQml/qqmlregistration.h>

namespace vq::qml {

struct ChatLinkStatusForeign {
    Q_GADGET
    QML_FOREIGN(vq::ChatLinkStatus)
    QML_NAMED_ELEMENT(ChatLinkStatus)
    QML_SINGLETON
public:
    static vq::ChatLinkStatus *create(QQmlEngine *engine, QJSEngine *)
    {
        return fromScope(engine, chatLinkStatusProvider);
    }
};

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

struct ChatListModelForeign {
    Q_GADGET
    QML_FOREIGN(vq::ChatListModel)
    QML_NAMED_ELEMENT(ChatListModel)
};

struct ConversationScreenModelForeign {
    Q_GADGET
    QML_FOREIGN(vq::ConversationScreenModel)
    QML_NAMED_ELEMENT(ConversationScreenModel)
};

struct ComposerModelForeign {
    Q_GADGET
    QML_FOREIGN(vq::ComposerModel)
    QML_NAMED_ELEMENT(ComposerModel)
};

struct VoiceWaveformModelForeign {
    Q_GADGET
    QML_FOREIGN(vq::VoiceWaveformModel)
    QML_NAMED_ELEMENT(VoiceWaveformModel)
};

struct VoiceRecorderBarModelForeign {
    Q_GADGET
    QML_FOREIGN(vq::VoiceRecorderBarModel)
    QML_NAMED_ELEMENT(VoiceRecorderBarModel)
};

struct VoiceMessageModelForeign {
    Q_GADGET
    QML_FOREIGN(vq::VoiceMessageModel)
    QML_NAMED_ELEMENT(VoiceMessageModel)
};

struct PendingUploadModelForeign {
    Q_GADGET
    QML_FOREIGN(vq::PendingUploadModel)
    QML_NAMED_ELEMENT(PendingUploadModel)
};

struct TimelineModelForeign {
    Q_GADGET
    QML_FOREIGN(vq::TimelineModel)
    QML_NAMED_ELEMENT(TimelineModel)
    QML_UNCREATABLE("Given by the conversation screen's model.")
};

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
