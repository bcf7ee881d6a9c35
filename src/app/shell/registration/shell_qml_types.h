#pragma once
// QML registration of the phone tab shell's C++ side: the Shell singleton and PhoneStatusLineModel.

#include "app/kit/registration/from_scope.h"
#include "app/shell/shell_services.h"

#include <QJSEngine>
#include <QQmlEngine>
#include <QtQml/qqmlregistration.h>

namespace vq::qml {

struct ShellServicesForeign {
    Q_GADGET
    QML_FOREIGN(vq::ShellServices)
    QML_NAMED_ELEMENT(Shell)
    QML_SINGLETON
public:
    static vq::ShellServices *create(QQmlEngine *engine, QJSEngine *)
    {
        return fromScope(engine, shellServicesProvider);
    }
};

struct PhoneStatusLineModelForeign {
    Q_GADGET
    QML_FOREIGN(vq::PhoneStatusLineModel)
    QML_NAMED_ELEMENT(PhoneStatusLineModel)
};

} // namespace vq::qml
