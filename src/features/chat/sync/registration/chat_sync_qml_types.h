#pragma once
// QML registration of the chat's sync room: the singleton ChatLinkStatus behind the offline banner.

#include "app/kit/registration/from_scope.h"
#include "features/chat/sync/chat_link_status.h"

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

} // namespace vq::qml
