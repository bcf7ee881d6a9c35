// Keyboard focus seen on the screen: for each kind of control, the window is drawn before and after Tab
// gives the control its focus, and the pixels that focus changes by at least 3:1 (the WCAG 2.1 contrast
// of a control's outline) must add up to most of a line round the control (three quarters: rounded
// corners are drawn soft). A focus border in a colour close to the control's own fill, as filled buttons
// once had, changes hardly any pixel that much.
#include "app/theme/pbx_icons.h"
#include "app/theme/pbx_theme.h"
#include "kit_scene.h"
#include "testsupport.h"

#include <QImage>
#include <QQuickStyle>
#include <QTest>

#include <cmath>

using namespace vq;
using vq::test::KitScene;
using vq::test::KitSceneOptions;

namespace kit_focus_contrast_test {

double channel(double c) { return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); }

double luminance(QRgb rgb)
{
    return 0.2126 * channel(qRed(rgb) / 255.0) + 0.7152 * channel(qGreen(rgb) / 255.0)
        + 0.0722 * channel(qBlue(rgb) / 255.0);
}

double contrast(QRgb a, QRgb b)
{
    const double la = luminance(a);
    const double lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The pixels of `area` that differ between the two drawings by at least 3:1.
int changedByThreeToOne(const QImage &before, const QImage &after, const QRect &area)
{
    int count = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            if (contrast(before.pixel(x, y), after.pixel(x, y)) >= 3.0)
                ++count;
        }
    }
    return count;
}

} // namespace kit_focus_contrast_test

using namespace kit_focus_contrast_test;

class KitFocusContrastTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        QQuickStyle::setStyle(QStringLiteral("Basic"));
        QVERIFY(loadPbxFonts());
    }
    void init() { vq::test::failOnWarnings(); }

    void focusShows_data()
    {
        QTest::addColumn<QByteArray>("control");
        QTest::addColumn<bool>("dark");
        QTest::addColumn<bool>("shows");
        const QList<std::pair<const char *, const char *>> controls{
            {"filled button", R"(PbxButton { width: 120; text: "Call"; iconName: "phone" })"},
            {"filled button, small", R"(PbxButton { small: true; text: "Confirm" })"},
            {"destructive button", R"(PbxButton { width: 120; destructive: true; text: "Sign out" })"},
            {"outlined button", R"(PbxButton { width: 120; kind: "outlined"; text: "Later" })"},
            {"switch on", R"(PbxSwitch { checked: true })"},
            {"switch off", R"(PbxSwitch { checked: false })"},
            {"answer button", R"(DesktopCallButton { text: "Answer"; iconName: "phone" })"},
            {"end button",
             R"(DesktopCallButton { text: "Decline"; iconName: "phone-off"; tone: PbxTheme.colors.callEnd })"},
            {"dock control", R"(DesktopDockControl { width: 64; iconName: "mic-off"; label: "Mute" })"},
            {"dock control, active",
             R"(DesktopDockControl { width: 64; iconName: "mic-off"; label: "Muted"; active: true })"},
            {"dock control, open",
             R"(DesktopDockControl { width: 64; iconName: "grid-3x3"; label: "Keypad"; open: true })"},
        };
        // The focus border alone on the primary fill, as filled buttons drew it before: the measure misses it.
        const char *former = R"(Rectangle {
            width: 120; height: 48; radius: 12; activeFocusOnTab: true
            readonly property bool visualFocus: activeFocus
            color: PbxTheme.colors.primary
            border.width: visualFocus ? 2 : 0
            border.color: PbxTheme.colors.focus
        })";
        for (const bool dark : {false, true}) {
            const char *theme = dark ? "dark" : "light";
            for (const auto &[name, qml] : controls)
                QTest::addRow("%s, %s", name, theme) << QByteArray(qml) << dark << true;
            QTest::addRow("former filled button, %s", theme) << QByteArray(former) << dark << false;
        }
    }
    void focusShows()
    {
        QFETCH(QByteArray, control);
        QFETCH(bool, dark);
        QFETCH(bool, shows);
        KitSceneOptions options;
        options.size = QSize(320, 160);
        options.configure = [dark](Scope::Overrides &overrides) {
            overrides.addValue(systemDarkModeProvider, std::make_shared<Observable<bool>>(dark));
        };
        KitScene s("Rectangle { color: PbxTheme.colors.background\n Item { x: 40; y: 40; width: childrenRect.width; "
                   "height: childrenRect.height\n"
                       + control + "\n} }",
                   options);
        s.scope.read(pbxThemeProvider).finishTransition();
        QCOMPARE(s.scope.read(pbxThemeProvider).dark(), dark);
        QQuickItem *holder = s.root->childItems().value(0);
        QVERIFY(holder);
        QQuickItem *item = holder->childItems().value(0);
        QVERIFY(item);
        QVERIFY(item->width() > 0 && item->height() > 0);

        QVERIFY(!item->hasActiveFocus());
        const QImage before = s.view.grabWindow();
        s.key(Qt::Key_Tab);
        QTRY_VERIFY(item->property("visualFocus").toBool());

        // Round the control and a few pixels beyond it: a ring may stand off the control's edge.
        const QRectF bounds = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
        const QRect area = bounds.toAlignedRect().adjusted(-6, -6, 6, 6);
        const int perimeter = int(2 * (bounds.width() + bounds.height()));
        // Focus changes no fill, so nothing fades: one drawing shows it.
        const int changed = changedByThreeToOne(before, s.view.grabWindow(), area);
        const QString figures =
            QStringLiteral("%1 pixels changed by 3:1, a line round the control is %2").arg(changed).arg(perimeter);
        if (shows)
            QVERIFY2(changed * 4 >= perimeter * 3, qPrintable(figures));
        else
            QVERIFY2(changed * 4 < perimeter, qPrintable(figures));
    }
};

QTEST_MAIN(KitFocusContrastTest)
#include "test_kit_focus_contrast.moc"
