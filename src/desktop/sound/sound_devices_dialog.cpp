#include "desktop/sound/sound_devices_dialog.h"

#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QVariant>

#include <memory>

namespace vq {

void showSoundDevicesDialog(QObject *context)
{
    QQmlEngine *engine = context ? qmlEngine(context) : nullptr;
    if (!engine)
        return;
    // The kit's dialogs open every form the same way (on the window's top item, focus given back). Its
    // PbxDialogs is a singleton written in QML, which C++ cannot look up by type (qmlTypeId knows only
    // the types registered from C++), so a small object that imports the module opens the form.
    QQmlComponent opener(engine);
    opener.setData("import QtQml\n"
                   "import Velloquin\n"
                   "QtObject {\n"
                   "    function open(context) {\n"
                   "        return PbxDialogs.open(\"qrc:/qt/qml/Velloquin/desktop/sound/SoundDevicesDialog.qml\",\n"
                   "                               context, {})\n"
                   "    }\n"
                   "}\n",
                   QUrl(QStringLiteral("qrc:/qt/qml/Velloquin/desktop/sound/SoundDevicesOpener.qml")));
    const std::unique_ptr<QObject> open(opener.create(qmlContext(context)));
    if (!open) {
        qWarning("The sound and devices dialog cannot open: %s", qPrintable(opener.errorString()));
        return;
    }
    QVariant form;
    QMetaObject::invokeMethod(open.get(), "open", Q_RETURN_ARG(QVariant, form),
                              Q_ARG(QVariant, QVariant::fromValue(context)));
}

} // namespace vq
