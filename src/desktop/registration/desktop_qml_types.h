#pragma once
// Makes the desktop's sound-device choice and shortcut table reachable from QML.

#include "app/kit/registration/from_scope.h"
#include "desktop/shortcuts/desktop_shortcut_table.h"
#include "desktop/sound/sound_device_choice.h"

#include <QJSEngine>
#include <QQmlEngine>
#include <QtQml/qqmlregistration.h>

namespace vq::qml {

// DesktopSound.reload(), DesktopSound.microphones, DesktopSound.chooseSpeaker(id) ...
struct SoundDeviceChoiceForeign {
    Q_GADGET
    QML_FOREIGN(vq::SoundDeviceChoiceModel)
    QML_NAMED_ELEMENT(DesktopSound)
    QML_SINGLETON
public:
    static vq::SoundDeviceChoiceModel *create(QQmlEngine *engine, QJSEngine *)
    {
        return fromScope(engine, soundDeviceChoiceProvider);
    }
};

// DesktopShortcuts.groups(PbxTheme.isMacDesktop)
struct DesktopShortcutTableForeign {
    Q_GADGET
    QML_FOREIGN(vq::DesktopShortcutTable)
    QML_NAMED_ELEMENT(DesktopShortcuts)
    QML_SINGLETON
public:
    static vq::DesktopShortcutTable *create(QQmlEngine *, QJSEngine *) { return new vq::DesktopShortcutTable; }
};

} // namespace vq::qml
