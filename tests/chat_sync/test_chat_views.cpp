// The shared views of the chat screens rendered headless in both themes and both languages, on the
// desktop and on an injected phone: the failure view and its retry, the empty state in its two
// placements, the offline banner following the chat's link, the view of an unavailable collaboration
// link with the device's texts, a name with its number, the avatar of a person or a group with its
// presence mark, and the two-line header title.

#include "../kit/kit_scene.h"
#include "testsupport.h"

#include "app/kit/live_region.h"
#include "app/theme/pbx_icons.h"
#include "app/theme/pbx_theme.h"
#include "app/theme/theme_mode.h"
#include "features/chat/sync/chat_link_status.h"

#include <QAccessible>
#include <QQuickStyle>
#include <QSignalSpy>
#include <QtQuickTest/quicktest.h>

using namespace vq;
using namespace vq::test;

namespace {

// What a single test varies about its scene. The defaults give an English desktop in the light
// theme at 1280 by 800, so a test sets just the fields it is about. The size is independent of the
// operating system: a test that wants a phone has to set both, as linkUnavailable does.
struct SceneSetup {
    QString language = QStringLiteral("en");
    ThemeMode theme = ThemeMode::light;
    AppOs os = AppOs::windows;
    QSize size{1280, 800};
    // Held by pointer so that copies of the setup share one status. The scene is given a copy, yet
    // a later setup.link->set() in the test still reaches the views in it. The initializer runs
    // for each new SceneSetup, so no status is carried over from one data row to the next.
    std::shared_ptr<Observable<ChatLink>> link = std::make_shared<Observable<ChatLink>>(ChatLink::connecting);
};

// Builds the scene for a piece of QML with the theme and the chat's link replaced by values the
// test controls. The language goes in as the device's system language, not as a choice made in the
// app. The returned scene owns the view and the scope, so items and theme references taken from it
// must not be used after it is gone.
std::unique_ptr<KitScene> scene(const QByteArray &qml, const SceneSetup &setup = {})
{
    KitSceneOptions options;
    options.os = setup.os;
    options.size = setup.size;
    options.systemLanguages = {setup.language};
    // The setup is captured by value because the callback is stored in the options. The copy still
    // points to the caller's link observable.
    options.configure = [setup](Scope::Overrides &o) {
        o.addValue(chosenThemeModeProvider, std::make_shared<Observable<ThemeMode>>(setup.theme))
            .addValue(chatLinkProvider, setup.link);
    };
    auto s = std::make_unique<KitScene>(qml, options);
    // Ends the theme's transition before the test gets the scene, so that exact colour
    // comparisons, such as the one in nameAndNumber, do not meet a value halfway between two
    // themes.
    s->scope.read(pbxThemeProvider).finishTransition();
    return s;
}

// A null item reads as an empty string, so a comparison fails with both values printed instead of
// crashing.
QString text(QQuickItem *item) { return item ? item->property("text").toString() : QString(); }

// Every row of a table runs in both themes.
void addThemed(const char *name, const std::function<void(QTestData &)> &columns)
{
    // One call adds two rows: "retry, en" becomes "retry, en, light" and "retry, en, dark". Names
    // within a table must differ before the theme is appended, or the rows cannot be told apart in
    // the results.
    for (const ThemeMode theme : {ThemeMode::light, ThemeMode::dark}) {
        QTestData &row = QTest::newRow(qPrintable(QStringLiteral("%1, %2").arg(
            QString::fromUtf8(name), theme == ThemeMode::dark ? QStringLiteral("dark") : QStringLiteral("light"))));
        // The theme goes in before the caller's values, so a table filled through this helper must
        // declare an int column "theme" first. The callback then streams the remaining columns in
        // the order they were added; Qt Test checks the type of each value against its column.
        row << int(theme);
        columns(row);
    }
}

// A drag of the pointer over an item, pressed at from and released at to, in small steps.
void drag(QQuickView &view, QPoint from, QPoint to)
{
    // The button is still down when the function returns. The caller can therefore look at the
    // view in the middle of the drag, and has to send the release itself.
    QTest::mousePress(&view, Qt::LeftButton, {}, from);
    // Ten moves with a 16 ms delay each, because one jump would not look like a drag to a
    // Flickable. From (640, 300) to (640, 500) the pointer passes y = 320, 340 and so on.
    // Multiplying before dividing makes the last step land exactly on the end point.
    for (int step = 1; step <= 10; ++step)
        QTest::mouseMove(&view, from + (to - from) * step / 10, 16);
}

} // namespace

// Qt Test pairs a function with the table of the same name ending in _data and runs it once per
// row. Each run builds a scene of its own, so rows do not depend on their order. Items are looked
// up by objectName, which makes names such as "failureRetry" or "emptyStateBlock" part of what the
// views must keep.
class ChatViewsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        // Qt Quick Controls takes its style when the first control is loaded, so this has to come
        // before any scene is built.
        QQuickStyle::setStyle(QStringLiteral("Basic"));
        QVERIFY(loadPbxFonts());
    }
    // Qt Test calls init() before each data row, not once per class, so the check is armed again
    // for every row.
    void init() { failOnWarnings(); }

    void failure_data()
    {
        QTest::addColumn<int>("theme");
        QTest::addColumn<QString>("language");
        QTest::addColumn<bool>("withRetry");
        QTest::addColumn<QString>("label");
        // A string literal streamed into a row is stored as a QString, which is why these columns
        // are declared as QString. The second row expects the label as well: without a retry the
        // button stays in place and is merely disabled.
        addThemed("retry, en", [](QTestData &r) { r << "en" << true << "Try again"; });
        addThemed("no retry, pl", [](QTestData &r) { r << "pl" << false << "Spróbuj ponownie"; });
    }
    void failure()
    {
        QFETCH(int, theme);
        QFETCH(QString, language);
        QFETCH(bool, withRetry);
        QFETCH(QString, label);
        SceneSetup setup;
        setup.language = language;
        setup.theme = ThemeMode(theme);
        // The retry property is written into the QML as source text, either a function or null.
        // Inside the function, parent is the root item, so a press on the button shows up as
        // root.retries, which the test reads back from C++.
        auto s = scene(QByteArray(R"(
Item {
    property int retries: 0
    FailureView {
        objectName: "failure"
        anchors.fill: parent
        message: "The list could not be read."
        retry: )") + (withRetry ? "function() { parent.retries++ }" : "null")
                           + R"(
    }
})",
                       setup);
        QQuickItem *notice = s->find("failureNotice");
        QCOMPARE(notice->property("message").toString(), QStringLiteral("The list could not be read."));
        QVERIFY(notice->property("isError").toBool());
        // The message must reach a screen reader too, so the live region inside the notice is
        // checked for the same text as the visible property.
        const auto *region = notice->findChild<LiveRegion *>();
        QVERIFY(region);
        QCOMPARE(region->text(), QStringLiteral("The list could not be read."));
        QQuickItem *button = s->find("failureRetry");
        QCOMPARE(text(button), label);
        QCOMPARE(button->isEnabled(), withRetry);
        // Under the notice, at its start.
        QCOMPARE(button->mapToScene(QPointF()).x(), notice->mapToScene(QPointF()).x());
        QVERIFY(button->mapToScene(QPointF()).y() >= notice->mapToScene(QPointF(0, notice->height())).y());
        // The click is sent to a position in the window, so pending layout work must be finished
        // before the button's place is worked out. The point lies 10 pixels inside the button's
        // top left corner.
        QVERIFY(QQuickTest::qWaitForPolish(&s->view));
        QTest::mouseClick(&s->view, Qt::LeftButton, {}, button->mapToScene(QPointF(10, 10)).toPoint());
        QTRY_COMPARE(s->root->property("retries").toInt(), withRetry ? 1 : 0);
        // Forces a frame to be drawn. The pixels are not compared; the check is that an image
        // comes back.
        QVERIFY(!s->view.grabWindow().isNull());
    }

    void emptyState_data()
    {
        QTest::addColumn<int>("theme");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<qreal>("inset");
        QTest::addColumn<qreal>("blockWidth");
        // An inset of -1 stands for no inset, the case in which the view places the block itself.
        // The widths show a cap and a margin: the block is at most 320 wide, or 300 below an
        // inset, and in a view 300 wide it is 268, which leaves 16 on either side in both
        // placements.
        addThemed("centred above the middle, desktop", [](QTestData &r) { r << QSize(1280, 800) << -1.0 << 320.0; });
        addThemed("centred above the middle, narrow", [](QTestData &r) { r << QSize(300, 500) << -1.0 << 268.0; });
        addThemed("below an inset, desktop", [](QTestData &r) { r << QSize(1280, 800) << 96.0 << 300.0; });
        addThemed("below an inset, narrow", [](QTestData &r) { r << QSize(300, 500) << 40.0 << 268.0; });
    }
    void emptyState()
    {
        QFETCH(int, theme);
        QFETCH(QSize, size);
        QFETCH(qreal, inset);
        QFETCH(qreal, blockWidth);
        SceneSetup setup;
        setup.theme = ThemeMode(theme);
        setup.size = size;
        auto s = scene(QByteArray(R"(
Item {
    property int actions: 0
    EmptyStateView {
        objectName: "empty"
        anchors.fill: parent
        icon: "message-square"
        title: "No conversations yet"
        body: "Start one from the directory."
        actionLabel: "New conversation"
        actionIcon: "square-pen"
        action: function() { parent.actions++ }
        topInset: )") + QByteArray::number(inset)
                           + R"(
    }
})",
                       setup);
        auto *view = s->find("empty");
        QQuickItem *block = s->find("emptyStateBlock");
        QCOMPARE(block->width(), blockWidth);
        // The middle of the block must meet the middle of the view: at 1280 wide a block of 320
        // starts at 480, and at 300 wide a block of 268 starts at 16.
        QCOMPARE(block->x() + block->width() / 2, view->width() / 2);
        // With an inset the block's top sits exactly there, whatever the height of the view. An
        // inset of 0 would count as given too, since the test is for negative values.
        if (inset >= 0) {
            QCOMPARE(block->y(), inset);
        } else {
            // 35 % of the way from the centre to the top of the view's height less 48.
            const qreal room = std::max(view->height() - 48, block->implicitHeight());
            // The centre lies at 0.5 of the free room, and going 35 % of the way up leaves 0.5 *
            // (1 - 0.35) = 0.325. In a view 800 high with a block of 200 the room is 752 and y is
            // (752 - 200) * 0.325 = 179.4, where plain centring would give 276. Taking the larger
            // of the two heights as the room keeps y from going negative when the block is taller
            // than the view.
            QCOMPARE(block->y(), (room - block->implicitHeight()) * 0.325);
            QVERIFY(block->y() > 0);
        }
        QVERIFY(QQuickTest::qWaitForPolish(&s->view));
        QQuickItem *action = s->find("emptyStateAction");
        QVERIFY(action->isVisible());
        QVERIFY(action->isEnabled());
        QTest::mouseClick(&s->view, Qt::LeftButton, {}, action->mapToScene(QPointF(10, 10)).toPoint());
        QTRY_COMPARE(s->root->property("actions").toInt(), 1);
        QVERIFY(!s->view.grabWindow().isNull());
    }

    // The content fits, yet it can be dragged (so that a pull-to-refresh around it can be pulled).
    void emptyStateAndFailureAlwaysScroll_data()
    {
        QTest::addColumn<QByteArray>("qml");
        // Each snippet has to contain "{ " exactly once, because the test puts the objectName and
        // the anchors in at that spot. A nested object written the same way would receive them as
        // well.
        QTest::newRow("empty state") << QByteArray("EmptyStateView { title: \"Nothing\"; body: \"Here.\" }");
        QTest::newRow("empty state with an inset")
            << QByteArray("EmptyStateView { title: \"Nothing\"; body: \"Here.\"; topInset: 24 }");
        QTest::newRow("failure") << QByteArray("FailureView { message: \"Failed.\" }");
    }
    void emptyStateAndFailureAlwaysScroll()
    {
        QFETCH(QByteArray, qml);
        auto s = scene("Item {\n" + qml.replace("{ ", "{ objectName: \"view\"; anchors.fill: parent; ") + "\n}");
        auto *view = s->find("view");
        // A precondition rather than the result: if the content were taller than the view,
        // dragging would work anyway and the test would show nothing.
        QVERIFY(view->property("contentHeight").toReal() <= view->height());
        QVERIFY(QQuickTest::qWaitForPolish(&s->view));
        // Pulls down by 200 pixels through the middle of the default 1280 by 800 window. Content
        // that is already at its top can follow only by overshooting, which a Flickable reports as
        // a negative contentY.
        drag(s->view, QPoint(640, 300), QPoint(640, 500));
        // Must be read before the release below, as dragging turns false once the button is up.
        QTRY_VERIFY(view->property("dragging").toBool());
        QVERIFY(view->property("contentY").toReal() < 0);
        // After the release the view has to spring back by itself, so the end position is waited
        // for instead of read at once.
        QTest::mouseRelease(&s->view, Qt::LeftButton, {}, QPoint(640, 500));
        QTRY_COMPARE(view->property("contentY").toReal(), 0.0);
    }

    void emptyStateWithoutAction_data()
    {
        QTest::addColumn<QByteArray>("properties");
        QTest::addColumn<bool>("shown");
        QTest::addColumn<bool>("enabled");
        // The label decides whether the button is shown and the action whether it can be pressed.
        // In this row the button is hidden, so the value for enabled is not looked at.
        QTest::newRow("no label") << QByteArray("") << false << false;
        QTest::newRow("label without action") << QByteArray("actionLabel: \"Add\"") << true << false;
    }
    void emptyStateWithoutAction()
    {
        QFETCH(QByteArray, properties);
        QFETCH(bool, shown);
        QFETCH(bool, enabled);
        auto s =
            scene("EmptyStateView { anchors.fill: parent; title: \"Nothing\"; body: \"Here.\"; " + properties + " }");
        QQuickItem *action = s->find("emptyStateAction");
        QCOMPARE(action->isVisible(), shown);
        if (shown)
            QCOMPARE(action->isEnabled(), enabled);
    }

    void offlineBanner_data()
    {
        QTest::addColumn<int>("theme");
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("expected");
        addThemed("en", [](QTestData &r) {
            r << "en"
              << "No connection to the PBX. Messages will be sent when it returns.";
        });
        addThemed("pl", [](QTestData &r) {
            r << "pl"
              << "Brak połączenia z centralą. Wiadomości wyślą się po powrocie.";
        });
    }
    void offlineBanner()
    {
        QFETCH(int, theme);
        QFETCH(QString, language);
        QFETCH(QString, expected);
        SceneSetup setup;
        setup.language = language;
        setup.theme = ThemeMode(theme);
        auto s = scene(R"(
Column {
    ChatOfflineBanner { objectName: "banner"; width: 360 }
    Rectangle { objectName: "below"; width: 10; height: 10 }
})",
                       setup);
        QQuickItem *banner = s->find("banner");
        QQuickItem *below = s->find("below");
        auto *region = banner->findChild<LiveRegion *>();
        QVERIFY(region);
        // The spy is attached before the link changes, so the count below takes in whatever is
        // announced from here on. The region already exists while the banner is hidden.
        QSignalSpy announced(region, &LiveRegion::announced);
        // Connecting and live: nothing, and no space taken.
        QVERIFY(!banner->isVisible());
        // A Column leaves out invisible children, so the rectangle moves to the top while the
        // banner is hidden.
        QCOMPARE(below->y(), 0.0);
        // Visibility, title and announcement are read straight after this call without waiting, so
        // the change has to reach the banner synchronously. Exactly one announcement is allowed; a
        // second would be read out twice to the user.
        setup.link->set(ChatLink::offline);
        QVERIFY(banner->isVisible());
        QCOMPARE(banner->property("title").toString(), expected);
        QCOMPARE(announced.count(), 1);
        QCOMPARE(announced[0][0].toString(), expected);
        // The Column repositions its children in a later polish step, unlike the banner's own
        // properties, so the new position has to be waited for. The same goes for the return to 0
        // below.
        QTRY_VERIFY(below->y() > 40);
        QVERIFY(!s->view.grabWindow().isNull());
        setup.link->set(ChatLink::live);
        QVERIFY(!banner->isVisible());
        QTRY_COMPARE(below->y(), 0.0);
    }

    // The desktop and the phone differ only in the device's texts.
    void linkUnavailable_data()
    {
        QTest::addColumn<int>("theme");
        QTest::addColumn<int>("os");
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("failure");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("body");
        // Four combinations instead of all eight: each failure appears once on a desktop and once
        // on a phone, and each language once on either. A new failure needs a row for both kinds
        // of device, since the body names the computer or the phone.
        addThemed("certificate changed, desktop, en", [](QTestData &r) {
            r << int(AppOs::windows) << "en"
              << "certificateChanged"
              << "Chat and files are unavailable"
              << "The PBX certificate does not match the one this computer remembers, so chat and files are off. "
                 "Calls work as usual. Pair this computer again with a code from the panel.";
        });
        addThemed("no certificate, desktop, pl", [](QTestData &r) {
            r << int(AppOs::macos) << "pl"
              << "noCertificate"
              << "Czat i pliki są niedostępne"
              << "Centrala nie ma certyfikatu, którym ten komputer mógłby zweryfikować szyfrowane połączenie, więc "
                 "czat i pliki są wyłączone. Rozmowy telefoniczne działają normalnie. Poproś administratora o "
                 "włączenie HTTPS na centrali.";
        });
        addThemed("certificate changed, phone, pl", [](QTestData &r) {
            r << int(AppOs::android) << "pl"
              << "certificateChanged"
              << "Czat i pliki są niedostępne"
              << "Certyfikat centrali nie zgadza się z zapamiętanym na tym telefonie, więc czat i pliki są "
                 "wyłączone. Rozmowy telefoniczne działają normalnie. Połącz telefon ponownie kodem QR z panelu.";
        });
        addThemed("no certificate, phone, en", [](QTestData &r) {
            r << int(AppOs::ios) << "en"
              << "noCertificate"
              << "Chat and files are unavailable"
              << "The PBX has no certificate this phone can use to verify an encrypted connection, so chat and "
                 "files are off. Calls work as usual. Ask your administrator to enable HTTPS on the PBX.";
        });
    }
    void linkUnavailable()
    {
        QFETCH(int, theme);
        QFETCH(int, os);
        QFETCH(QString, language);
        QFETCH(QString, failure);
        QFETCH(QString, title);
        QFETCH(QString, body);
        SceneSetup setup;
        setup.language = language;
        setup.theme = ThemeMode(theme);
        setup.os = AppOs(os);
        // The injected system does not change the window, so the two phone systems get a phone's
        // portrait size here. Other systems keep the desktop size.
        setup.size = os == int(AppOs::android) || os == int(AppOs::ios) ? QSize(390, 844) : QSize(1280, 800);
        auto s =
            scene("Item { CollaborationLinkUnavailableView { objectName: \"view\"; anchors.fill: parent; failure: \""
                      + failure.toUtf8() + "\" } }",
                  setup);
        QQuickItem *view = s->find("view");
        QCOMPARE(view->property("title").toString(), title);
        QCOMPARE(view->property("body").toString(), body);
        // The view offers no button of its own; the body tells the user what to do instead.
        QVERIFY(!s->find("emptyStateAction")->isVisible());
        QVERIFY(!s->view.grabWindow().isNull());
    }

    void nameAndNumber_data()
    {
        QTest::addColumn<int>("theme");
        QTest::addColumn<QString>("number");
        QTest::addColumn<qreal>("width");
        QTest::addColumn<bool>("numberShown");
        QTest::addColumn<bool>("nameElided");
        addThemed("with a number", [](QTestData &r) { r << "201" << 400.0 << true << false; });
        addThemed("empty number: the name alone", [](QTestData &r) { r << "" << 400.0 << false << false; });
        // In 90 pixels there is no room for both, and the number goes first: it is hidden
        // completely and the name is then cut at its end.
        addThemed("too narrow: the end is cut", [](QTestData &r) { r << "+48 600 100 200" << 90.0 << false << true; });
    }
    void nameAndNumber()
    {
        QFETCH(int, theme);
        QFETCH(QString, number);
        QFETCH(qreal, width);
        QFETCH(bool, numberShown);
        QFETCH(bool, nameElided);
        SceneSetup setup;
        setup.theme = ThemeMode(theme);
        auto s = scene("Item { NameAndNumber { objectName: \"line\"; width: " + QByteArray::number(width)
                           + "; name: \"Małgorzata Wiśniewska\"; number: \"" + number.toUtf8() + "\" } }",
                       setup);
        QQuickItem *line = s->find("line");
        QQuickItem *name = s->find("nameText");
        QQuickItem *numberText = s->find("numberText");
        QCOMPARE(numberText->isVisible(), numberShown);
        QCOMPARE(name->property("truncated").toBool(), nameElided);
        QVERIFY(name->width() <= line->width());
        // Read from the scene's own scope, so the expected colour and font belong to the theme of
        // this row.
        PbxTheme &pbxTheme = s->scope.read(pbxThemeProvider);
        if (numberShown) {
            // The number follows the name without overlapping it and ends within the line. The
            // comparison of colour and size keeps it visibly secondary to the name.
            QVERIFY(numberText->x() > name->x() + name->width());
            QVERIFY(numberText->x() + numberText->width() <= line->width());
            QCOMPARE(numberText->property("color").value<QColor>(), pbxTheme.colors()->textMuted());
            QVERIFY(numberText->property("font").value<QFont>().pixelSize()
                    < name->property("font").value<QFont>().pixelSize());
        }
        QCOMPARE(name->property("font").value<QFont>(), pbxTheme.type()->titleSmall().font());
        // The spoken name depends on the number given, not on the number shown. In the narrow row
        // the number is hidden on screen, yet "Małgorzata Wiśniewska +48 600 100 200" is still
        // expected.
        const QString spoken = number.isEmpty() ? QStringLiteral("Małgorzata Wiśniewska")
                                                : QStringLiteral("Małgorzata Wiśniewska ") + number;
        QCOMPARE(QAccessible::queryAccessibleInterface(line)->text(QAccessible::Name), spoken);
    }

    void actorAvatar_data()
    {
        QTest::addColumn<int>("theme");
        QTest::addColumn<QString>("presence");
        QTest::addColumn<bool>("group");
        QTest::addColumn<QString>("mark");
        addThemed("available", [](QTestData &r) { r << "available" << false << "available"; });
        // The presence passed in and the mark drawn use different words. Most pass through
        // unchanged, but "onBreak" has to come out as "away", while "unknown" and an empty
        // presence both give an empty mark.
        addThemed("on a break is away", [](QTestData &r) { r << "onBreak" << false << "away"; });
        addThemed("do not disturb", [](QTestData &r) { r << "doNotDisturb" << false << "doNotDisturb"; });
        addThemed("ringing", [](QTestData &r) { r << "ringing" << false << "ringing"; });
        addThemed("busy", [](QTestData &r) { r << "busy" << false << "busy"; });
        addThemed("unavailable", [](QTestData &r) { r << "unavailable" << false << "unavailable"; });
        addThemed("unknown: no mark", [](QTestData &r) { r << "unknown" << false << ""; });
        addThemed("none: no mark", [](QTestData &r) { r << "" << false << ""; });
        addThemed("a group", [](QTestData &r) { r << "" << true << ""; });
    }
    void actorAvatar()
    {
        QFETCH(int, theme);
        QFETCH(QString, presence);
        QFETCH(bool, group);
        QFETCH(QString, mark);
        SceneSetup setup;
        setup.theme = ThemeMode(theme);
        auto s = scene("Item { ActorAvatar { displayName: \"Anna Nowak\"; size: 48; presence: \"" + presence.toUtf8()
                           + "\"; group: " + (group ? "true" : "false") + " } }",
                       setup);
        // Found by the name the component gives it, not one set in this test. Its presence
        // property holds the mark already translated, which is why it is compared with mark and
        // not with presence.
        QQuickItem *avatar = s->find("actorAvatar");
        QCOMPARE(avatar->size(), QSizeF(48, 48));
        QCOMPARE(avatar->property("presence").toString(), mark);
        QCOMPARE(avatar->property("tone").toString(), QStringLiteral("muted"));
        // A group differs in three ways at once: a square shape, the "users" icon and no initial.
        // A person has the initial, one letter even for a name of two words, and no icon.
        QCOMPARE(avatar->property("square").toBool(), group);
        // The kit draws the first letter of the name.
        QCOMPARE(avatar->property("initial").toString(), group ? QString() : QStringLiteral("A"));
        QCOMPARE(avatar->property("icon").toString(), group ? QStringLiteral("users") : QString());
        QVERIFY(!s->view.grabWindow().isNull());
    }

    void headerTitle_data()
    {
        QTest::addColumn<int>("theme");
        QTest::addColumn<bool>("withSubtitle");
        addThemed("title and subtitle", [](QTestData &r) { r << true; });
        addThemed("title alone", [](QTestData &r) { r << false; });
    }
    void headerTitle()
    {
        QFETCH(int, theme);
        QFETCH(bool, withSubtitle);
        SceneSetup setup;
        setup.theme = ThemeMode(theme);
        auto s = scene(QByteArray(R"(
Item {
    ChatHeaderTitle {
        objectName: "header"
        width: 240
        title: NameAndNumber { objectName: "title"; name: "Anna Nowak"; number: "201" }
)") + (withSubtitle ? "subtitle: PbxText { objectName: \"subtitle\"; text: \"Available\" }" : "")
                           + R"(
    }
})",
                       setup);
        QQuickItem *header = s->find("header");
        QQuickItem *title = s->find("title");
        // The title is given no width in the QML, so 240 shows that the header stretches it to its
        // own width. Without that a long name would not know where to be cut.
        QCOMPARE(title->width(), 240.0);
        QCOMPARE(title->mapToItem(header, QPointF()), QPointF(0, 0));
        if (withSubtitle) {
            QQuickItem *subtitle = s->find("subtitle");
            QCOMPARE(subtitle->width(), 240.0);
            // The subtitle starts directly where the title's implicit height ends, with no gap.
            // With a title of 20 and a subtitle of 16 it would sit at y = 20 in a header 36 high.
            QCOMPARE(subtitle->mapToItem(header, QPointF()), QPointF(0, title->implicitHeight()));
            QCOMPARE(header->height(), title->implicitHeight() + subtitle->implicitHeight());
        } else {
            // Without a subtitle no space is kept for one.
            QCOMPARE(header->height(), title->implicitHeight());
        }
        QVERIFY(!s->view.grabWindow().isNull());
    }
};

// The class is declared in a .cpp file, so the moc output has to be included here, after the
// class.
QTEST_MAIN(ChatViewsTest)
#include "test_chat_views.moc"
