// The desktop's shortcut and sound dialogs in headless scenes, in both themes: the shortcut table side
// by side from 720 units of content and stacked below, its accessible rows and footer; the sound
// choice over a device list of the test's own.
#include "../kit/kit_scene.h"
#include "app/theme/pbx_icons.h"
#include "app/theme/pbx_theme.h"
#include "core/testing/wait_for.h"
#include "desktop/preferences/desktop_preferences.h"
#include "desktop/sound/sound_devices.h"
#include "testsupport.h"

#include <QAccessible>
#include <QQuickStyle>
#include <QTest>
#include <QtQuickTest/quicktest.h>

#include <stdexcept>

using namespace vq;
using vq::test::KitScene;
using vq::test::KitSceneOptions;

namespace {

// A device list of the test's own, or a failure to read one.
class ListedDevices final : public SoundDevices {
public:
    QList<AudioDevice> devices;
    // Read inside list() at the time of the call, so it has to be set before the dialog asks for
    // the devices.
    bool fails = false;
    // The co_return makes this a coroutine, so the exception passes through the task to whoever
    // awaits it. The message text matters: soundDevicesUnreadable() expects it at the end of the
    // logged warning.
    Task<QList<AudioDevice>> list() override
    {
        if (fails)
            throw std::runtime_error("no sound server");
        co_return QList<AudioDevice>(devices);
    }
};

// The tests call these functions by name through KitScene::call. settingsOpened counts the runs of
// the openSettings callback, which the shortcuts dialog gets only when withSettings is true;
// otherwise it is opened with no properties at all.
const QByteArray opener = R"(
Item {
    id: scene
    property int settingsOpened: 0
    property var form: null
    function openShortcuts(withSettings) {
        form = PbxDialogs.open("qrc:/qt/qml/Velloquin/desktop/shortcuts/DesktopShortcutsDialog.qml", scene,
                               withSettings ? { openSettings: function() { settingsOpened++ } } : {})
    }
    function openSound() {
        form = PbxDialogs.open("qrc:/qt/qml/Velloquin/desktop/sound/SoundDevicesDialog.qml", scene, {})
    }
}
)";

KitSceneOptions sceneOptions(int width, bool dark, std::shared_ptr<ListedDevices> devices = {})
{
    KitSceneOptions options;
    options.size = QSize(width, 900);
    // Captured by value because the closure leaves this function inside options; references to the
    // parameters would dangle by the time it runs.
    options.configure = [dark, devices](Scope::Overrides &overrides) {
        overrides.addValue(systemDarkModeProvider, std::make_shared<Observable<bool>>(dark));
        // Without a list the provider keeps its own implementation, which suits the shortcut
        // tests. The cast shares ownership under the base type, the type the override is given.
        if (devices)
            overrides.addValue(soundDevicesProvider, std::static_pointer_cast<SoundDevices>(devices));
    };
    return options;
}

QString accessibleName(QQuickItem *item)
{
    // An item without an accessible interface gives an empty name, so the comparison in the test
    // fails instead of crashing.
    QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(item);
    return iface ? iface->text(QAccessible::Name) : QString();
}

// The row of the table with that label id.
QQuickItem *rowOf(QQuickItem *top, const QString &labelId)
{
    // Through the item tree: a repeater's rows have no QObject parent.
    if (top->objectName() == QStringLiteral("shortcut:") + labelId)
        return top;
    // Depth first, so the first match in child order wins; null when no row below top has the id.
    // top itself must not be null, as its name is read before anything else.
    for (QQuickItem *child : top->childItems()) {
        if (QQuickItem *found = rowOf(child, labelId))
            return found;
    }
    return nullptr;
}

} // namespace

class DesktopDialogsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        // The style has to be chosen before the first scene loads any Qt Quick Controls.
        QQuickStyle::setStyle(QStringLiteral("Basic"));
        QVERIFY(loadPbxFonts());
    }
    void init() { vq::test::failOnWarnings(); }

    // Dialog width = window - 48, content = dialog - 48: a 815-pixel window leaves 719 for the
    // content, an 816-pixel one 720.
    void shortcutsDialog_data()
    {
        QTest::addColumn<int>("window");
        QTest::addColumn<bool>("dark");
        QTest::addColumn<bool>("wide");
        QTest::newRow("719 light") << 815 << false << false;
        QTest::newRow("720 light") << 816 << false << true;
        QTest::newRow("719 dark") << 815 << true << false;
        QTest::newRow("720 dark") << 816 << true << true;
    }
    void shortcutsDialog()
    {
        QFETCH(int, window);
        QFETCH(bool, dark);
        QFETCH(bool, wide);
        KitScene s(opener, sceneOptions(window, dark));
        s.call("openShortcuts", {false});
        QQuickItem *top = s.view.contentItem();
        QTRY_VERIFY(s.find(QStringLiteral("shortcutList")));
        // Row positions and the column count settle when the window polishes; read earlier, the
        // geometry below could still be that of an unfinished layout.
        QVERIFY(QQuickTest::qWaitForPolish(&s.view));
        auto *list = s.find(QStringLiteral("shortcutList"));
        QCOMPARE(s.find(QStringLiteral("shortcutsHint"))->isVisible(), wide);
        QCOMPARE(list->property("columns").toInt(), wide ? 3 : 1);

        QQuickItem *dial = rowOf(top, QStringLiteral("shortcutDial"));
        QVERIFY(dial);
        QCOMPARE(accessibleName(dial), QStringLiteral("Dial a number: Ctrl D"));
        QCOMPARE(accessibleName(rowOf(top, QStringLiteral("shortcutNewLine"))),
                 QStringLiteral("New line: Shift Enter"));
        // Side by side, the calls group starts level with the general one; stacked, below it.
        QQuickItem *search = rowOf(top, QStringLiteral("shortcutSearch"));
        // Scene coordinates, because rows in different groups can have different parents and their
        // own y values would not compare.
        const qreal searchY = search->mapToScene(QPointF()).y();
        const qreal dialY = dial->mapToScene(QPointF()).y();
        QCOMPARE(qFuzzyCompare(searchY, dialY), wide);
        // Opened without the openSettings callback, the dialog keeps the button but hides it.
        QVERIFY(!s.find(QStringLiteral("shortcutsOpenSettings"))->isVisible());

        QTest::mouseClick(&s.view, Qt::LeftButton, {},
                          s.find(QStringLiteral("shortcutsClose"))->mapToScene(QPointF(18, 18)).toPoint());
        // Looked up anew on each try, since closing takes a moment and may destroy the item.
        QTRY_VERIFY(!s.find(QStringLiteral("shortcutsDialog")));
    }

    void shortcutsOnMacAndTheSettingsButton()
    {
        KitSceneOptions options = sceneOptions(1280, false);
        // Set before the scene is built from the options. It decides how keys are written: symbols
        // such as ⌘ and ⇧ here, words such as Ctrl and Shift in shortcutsDialog().
        options.os = AppOs::macos;
        KitScene s(opener, options);
        s.call("openShortcuts", {true});
        QTRY_VERIFY(s.find(QStringLiteral("shortcutList")));
        QVERIFY(QQuickTest::qWaitForPolish(&s.view));
        QQuickItem *top = s.view.contentItem();
        QCOMPARE(accessibleName(rowOf(top, QStringLiteral("shortcutAnswer"))), QStringLiteral("Answer: ⌘ ⇧ A"));
        auto *settings = s.find(QStringLiteral("shortcutsOpenSettings"));
        QVERIFY(settings->isVisible());
        QTest::mouseClick(&s.view, Qt::LeftButton, {}, settings->mapToScene(QPointF(20, 20)).toPoint());
        // The callback runs exactly once, and the same click also closes the dialog.
        QTRY_COMPARE(s.root->property("settingsOpened").toInt(), 1);
        QTRY_VERIFY(!s.find(QStringLiteral("shortcutsDialog")));
    }

    void soundDialog_data()
    {
        // Unlike in shortcutsDialog_data(), 719 and 720 are widths of the window here, not of the
        // content.
        QTest::addColumn<int>("window");
        QTest::addColumn<bool>("dark");
        QTest::newRow("719 light") << 719 << false;
        QTest::newRow("720 light") << 720 << false;
        QTest::newRow("719 dark") << 719 << true;
        QTest::newRow("720 dark") << 720 << true;
    }
    // Devices with an empty id are not offered, one without a name is "Unnamed device", and a stored
    // microphone that is not connected shows as the system default.
    void soundDialog()
    {
        QFETCH(int, window);
        QFETCH(bool, dark);
        auto devices = std::make_shared<ListedDevices>();
        devices->devices = {
            {QStringLiteral("pulsesrc:headset"), QStringLiteral("Headset"), AudioDeviceKind::input},
            {QString(), QStringLiteral("Nameless"), AudioDeviceKind::input},
            {QStringLiteral("pulsesink:desk"), QString(), AudioDeviceKind::output},
        };
        KitScene s(opener, sceneOptions(window, dark, devices));
        auto &preferences = s.scope.read(desktopPreferencesProvider);
        // Both waits finish before the dialog opens, so the change is made on restored preferences
        // and the dialog starts with these two ids.
        vq::testing::waitFor(preferences.restored());
        vq::testing::waitFor(preferences.update([](const DesktopPreferences &old) {
            return old.copyWith([](DesktopPreferences &p) {
                // No listed device has this id, while the speaker's id below matches the output
                // without a name.
                p.microphoneId = QStringLiteral("pulsesrc:gone");
                p.speakerId = QStringLiteral("pulsesink:desk");
            });
        }));
        s.call("openSound");
        QTRY_VERIFY(s.find(QStringLiteral("microphoneSelect")));
        auto *microphone = s.find(QStringLiteral("microphoneSelect"));
        auto *speaker = s.find(QStringLiteral("speakerSelect"));
        QTRY_VERIFY(microphone->isVisible());
        QCOMPARE(microphone->property("currentLabel").toString(), QStringLiteral("System default"));
        // Two inputs less the one with an empty id leave the headset; the system default makes it
        // 2.
        QCOMPARE(microphone->property("options").toList().size(), 2);
        QCOMPARE(speaker->property("currentLabel").toString(), QStringLiteral("Unnamed device"));
        QVERIFY(QQuickTest::qWaitForPolish(&s.view));
    }

    void soundDevicesUnreadable()
    {
        auto devices = std::make_shared<ListedDevices>();
        devices->fails = true;
        KitScene s(opener, sceneOptions(1280, false, devices));
        // Has to be registered before the dialog opens, and the text must match in full. The test
        // also fails if the warning never comes.
        QTest::ignoreMessage(QtWarningMsg, "The sound devices could not be read: no sound server");
        s.call("openSound");
        // The item may not exist during the first tries, hence the null check before isVisible().
        QTRY_VERIFY(s.find(QStringLiteral("soundDevicesFailed"))
                    && s.find(QStringLiteral("soundDevicesFailed"))->isVisible());
        QVERIFY(!s.find(QStringLiteral("microphoneSelect"))->isVisible());
    }
};

QTEST_MAIN(DesktopDialogsTest)
#include "test_desktop_dialogs.moc"
