#pragma once
// Makes the update flow reachable from QML: DesktopUpdates, the model.

#include "app/kit/registration/from_scope.h"
#include "desktop/updates/desktop_update_model.h"

#include <QJSEngine>
#include <QQmlEngine>
#include <QtQml/qqmlregistration.h>

namespace vq::qml {

// DesktopUpdates.phase === "available", DesktopUpdates.update() ...
struct DesktopUpdateModelForeign {
    Q_GADGET
    QML_FOREIGN(vq::DesktopUpdateModel)
    QML_NAMED_ELEMENT(DesktopUpdates)
    QML_SINGLETON
public:
    static vq::DesktopUpdateModel *create(QQmlEngine *engine, QJSEngine *)
    {
        return fromScope(engine, desktopUpdateModelProvider);
    }
};

} // namespace vq::qml
