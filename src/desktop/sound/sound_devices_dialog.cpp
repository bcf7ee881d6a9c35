#include "desktop/sound/sound_devices_dialog.h"

#include <QQmlEngine>
#include <QVariant>

namespace vq {

void showSoundDevicesDialog(QObject *context)
{
    QQmlEngine *engine = context ? qmlEngine(context) : nullptr;
    if (!engine)
        return;
    // The kit's dialogs open every form the same way (on the window's top item, focus given back).
    auto *dialogs = engine->singletonInstance<QObject *>(qmlTypeId("Velloquin", 1, 0, "PbxDialogs"));
    if (!dialogs)
        return;
    QVariant form;
    QMetaObject::invokeMethod(
        dialogs, "open", Q_RETURN_ARG(QVariant, form),
        Q_ARG(QVariant, QStringLiteral("qrc:/qt/qml/Velloquin/desktop/qml/SoundDevicesDialog.qml")),
        Q_ARG(QVariant, QVariant::fromValue(context)), Q_ARG(QVariant, QVariantMap{}));
}

} // namespace vq
