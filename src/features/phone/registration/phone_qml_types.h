#pragma once
// Makes the phone controller, its state and its enumerations reachable from QML.

#include "features/phone/phone_controller.h"
#include "features/phone/phone_state.h"

#include <QJSEngine>
#include <QQmlEngine>
#include <QtQml/qqmlregistration.h>

namespace vq::qml {

namespace PhoneEnumsForeign {
Q_NAMESPACE
QML_FOREIGN_NAMESPACE(vq::PhoneEnums)
QML_NAMED_ELEMENT(PhoneEnums)
} // namespace PhoneEnumsForeign

// The state as QML reads it (PhoneController.state, CallViews.phone): a value, read field by field.
struct PhoneStateForeign {
    Q_GADGET
    QML_FOREIGN(vq::PhoneState)
    QML_VALUE_TYPE(phoneState)
};

// QML reads the process's one controller: PhoneController.state.status, PhoneController.start() ...
struct PhoneControllerForeign {
    Q_GADGET
    QML_FOREIGN(vq::PhoneController)
    QML_NAMED_ELEMENT(PhoneController)
    QML_SINGLETON
public:
    static vq::PhoneController *create(QQmlEngine *engine, QJSEngine *)
    {
        auto *controller = &Scope::of(*engine).read(phoneControllerProvider);
        QJSEngine::setObjectOwnership(controller, QJSEngine::CppOwnership);
        return controller;
    }
};

} // namespace vq::qml
