#pragma once
// QML registration of the call views' C++ side: the CallViews singleton and CallDirectory.

#include "app/kit/registration/from_scope.h"
#include "features/dialer/call_views.h"

#include <QJSEngine>
#include <QQmlEngine>
#include <QtQml/qqmlregistration.h>

namespace vq::qml {

struct CallViewsForeign {
    Q_GADGET
    QML_FOREIGN(vq::CallViews)
    QML_NAMED_ELEMENT(CallViews)
    QML_SINGLETON
public:
    static vq::CallViews *create(QQmlEngine *engine, QJSEngine *) { return fromScope(engine, callViewsProvider); }
};

struct CallDirectoryForeign {
    Q_GADGET
    QML_FOREIGN(vq::CallDirectory)
    QML_NAMED_ELEMENT(CallDirectory)
};

} // namespace vq::qml
