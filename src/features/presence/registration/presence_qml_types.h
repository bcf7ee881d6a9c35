#pragma once
// QML registration of the presence words: the singleton Presence that maps a presence to its mark.

#include "app/kit/registration/from_scope.h"
#include "features/presence/presence_marks.h"

#include <QtQml/qqmlregistration.h>

namespace vq::qml {

struct PresenceMarksForeign {
    Q_GADGET
    QML_FOREIGN(vq::PresenceMarks)
    QML_NAMED_ELEMENT(Presence)
    QML_SINGLETON
public:
    static vq::PresenceMarks *create(QQmlEngine *engine, QJSEngine *)
    {
        return fromScope(engine, presenceMarksProvider);
    }
};

} // namespace vq::qml
