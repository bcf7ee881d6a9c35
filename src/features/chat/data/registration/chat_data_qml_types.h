#pragma once
// QML registration of the chat data: the singleton CollaborationNotice behind the notice view.

#include "app/kit/registration/from_scope.h"
#include "features/chat/data/collaboration_notice.h"

#include <QtQml/qqmlregistration.h>

namespace vq::qml {

struct CollaborationNoticeForeign {
    Q_GADGET
    QML_FOREIGN(vq::CollaborationNoticeModel)
    QML_NAMED_ELEMENT(CollaborationNotice)
    QML_SINGLETON
public:
    static vq::CollaborationNoticeModel *create(QQmlEngine *engine, QJSEngine *)
    {
        return fromScope(engine, collaborationNoticeProvider);
    }
};

} // namespace vq::qml
