// The kit's controls and forms in headless scenes: real key and pointer events, the fake clock, the
// desktop forms of this host and the phone forms under an injected phone platform.
#include "app/kit/live_region.h"
#include "app/theme/pbx_icons.h"
#include "core/secure_key_value_storage.h"
#include "core/testing/wait_for.h"
#include "kit_scene.h"
#include "testsupport.h"

#include <QAccessible>
#include <QQuickStyle>
#include <QSignalSpy>
#include <QTest>
#include <QThread>
#include <QtQuickTest/quicktest.h>

using namespace vq;
using vq::test::KitScene;
using vq::test::KitSceneOptions;

namespace {

// Options A, B, C; the scene records every result of a form in `result` and counts them.
const QByteArray scene = R"(
Item {
    id: scene
    property var result: "none"
    property int results: 0
    property var form: null
    property var resolveLater: null
    readonly property var abc: [{ value: "a", label: "A" }, { value: "b", label: "B" }, { value: "c", label: "C" }]
    function record(v) { scene.result = (v === undefined ? "undefined" : (v && v.label ? v.label : v)); scene.results++ }
    function menuAt(width, detail) {
        anchor.width = width
        const options = detail ? scene.abc.concat([{ value: "d", label: "D", detail: "more" }]) : scene.abc
        scene.form = PbxDialogs.showPbxMenu(anchor, options, "b", "Pick")
        scene.form.objectName = "form"
        scene.form.done.connect(scene.record)
    }
    function menuAtPage() {
        scene.form = PbxDialogs.showPbxMenu(page, scene.abc, "b", "Pick")
        scene.form.objectName = "form"
        scene.form.done.connect(scene.record)
    }
    function options(subtitle, closeLabel, withDetail, withMark) {
        const list = [{ value: "a", label: "A" }, { value: "b", label: "B", detail: withDetail ? "detail" : undefined },
                      { value: "c", label: "C", leading: withMark ? "away" : undefined }]
        scene.form = PbxDialogs.showPbxOptions(anchor, list, "a", "Title", { subtitle: subtitle, closeLabel: closeLabel })
        scene.form.objectName = "form"
        scene.form.done.connect(scene.record)
    }
    function confirm() {
        scene.form = PbxDialogs.showPbxConfirm(anchor, "Body", "Cancel", "Disconnect", "Disconnect?")
        scene.form.objectName = "form"
        scene.form.done.connect(scene.record)
    }
    function prompt(initial) {
        scene.form = PbxDialogs.showPbxTextSheet(anchor, "Cancel", "Save", "Name", function(text) {
            return new Promise(function(resolve) { scene.resolveLater = resolve })
        }, "Rename", { initial: initial })
        scene.form.objectName = "form"
        scene.form.done.connect(scene.record)
    }
    function throwingPrompt() {
        scene.form = PbxDialogs.showPbxTextSheet(anchor, "Cancel", "Save", "Name", function(text) {
            throw new Error("disk full")
        }, "Rename", { initial: "old" })
        scene.form.objectName = "form"
        scene.form.done.connect(scene.record)
    }
    function answer(text) { scene.resolveLater(text === "" ? undefined : text) }
    function panel() {
        scene.form = PbxDialogs.showPbxDesktopPanel(anchor, panelContent, Qt.size(520, 560))
        scene.form.objectName = "form"
        scene.form.done.connect(scene.record)
    }
    function snack(text, action) {
        PbxDialogs.showPbxSnack(anchor, text, action ? { actionLabel: "Undo", onAction: function() { scene.record("undo") } } : {})
    }
    Component { id: panelContent; Item { objectName: "panelContent"; implicitHeight: 100 } }
    Item { id: page; objectName: "page"; width: 800; height: 700 }
    Item { id: anchor; objectName: "anchor"; x: 1000; y: 100; width: 100; height: 40 }
    PbxSnackHost {}
}
)";

// Each opening function in the scene's script names its form "form", so this finds the form just
// opened, or gives null while there is none. Callers look it up again in each wait instead of
// keeping a pointer from before the opening.
QObject *formOf(KitScene &s) { return s.view.contentItem()->findChild<QObject *>(QStringLiteral("form")); }

// Reads the geometry through properties, so no C++ type of the form is needed. The form must
// exist: wait for formOf(s) and its `opened` first, as the tests do, or the pointer is null here
// and the rectangle may be read before the form is in place.
QRectF formRect(KitScene &s)
{
    QObject *form = formOf(s);
    return QRectF(form->property("x").toReal(), form->property("y").toReal(), form->property("width").toReal(),
                  form->property("height").toReal());
}

// Asks Qt's accessibility layer for the name, as a screen reader would, instead of reading a QML
// property. An item without an accessible interface gives an empty string, so a comparison fails
// instead of crashing.
QString accessibleName(QObject *item)
{
    QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(item);
    return iface ? iface->text(QAccessible::Name) : QString();
}

// Every item below top (windows and popups included) with that object name, in tree order.
void collect(QQuickItem *top, const QString &name, QList<QQuickItem *> &out)
{
    // Walks the visual children, not the QObject children, depth first: a match is added before
    // its own descendants, and top itself is not tested. The list is appended to and never
    // cleared, so pass an empty one.
    for (QQuickItem *child : top->childItems()) {
        if (child->objectName() == name)
            out.append(child);
        collect(child, name, out);
    }
}
// Starts at the window's content item and not at the scene's root, so that rows of a sheet shown
// outside the root are found too.
QList<QQuickItem *> itemsNamed(KitScene &s, const QString &name)
{
    QList<QQuickItem *> out;
    collect(s.view.contentItem(), name, out);
    return out;
}

} // namespace

// The tests build their own KitScene, so no state passes from one to the next. The usual path is a
// call to one of the scene's script functions, a wait until the form reports `opened`, real keys
// or pointer events, and then a look at `result` and `results`, which record() fills when the form
// emits done. Forms open and close over several turns of the event loop, so those steps are
// awaited with the QTRY macros, while plain QCOMPARE and QVERIFY mark what must hold at once.
class KitScenesTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        // The style has to be chosen before any QML that imports Qt Quick Controls is loaded, so
        // it is set here, ahead of the first scene.
        QQuickStyle::setStyle(QStringLiteral("Basic"));
        // Sizes that depend on measured text, such as the segmented labels, need the kit's fonts.
        // A failure here makes QtTest skip the test functions altogether.
        QVERIFY(loadPbxFonts());
    }
    // QtTest runs this before each test function and again for each data row, so the check for
    // warnings is in force for every one of them. The waiting tip's test has little else to fail
    // on.
    void init() { vq::test::failOnWarnings(); }

    // The expected width comes from the larger need: a 100-pixel anchor is narrower than the
    // menu's own 220, or 300 once an option has a detail, while a 400-pixel anchor stretches the
    // menu to its own width.
    void anchoredMenuPlacement_data()
    {
        QTest::addColumn<int>("anchorWidth");
        QTest::addColumn<bool>("detail");
        QTest::addColumn<qreal>("width");
        QTest::newRow("plain") << 100 << false << 220.0;
        QTest::newRow("detail") << 100 << true << 300.0;
        QTest::newRow("wide anchor") << 400 << false << 400.0;
    }
    void anchoredMenuPlacement()
    {
        QFETCH(int, anchorWidth);
        QFETCH(bool, detail);
        QFETCH(qreal, width);
        KitScene s(scene);
        s.call("menuAt", {anchorWidth, detail});
        // formOf is tested first because the form may not exist on the first tries, and `&&` keeps
        // property() from being called on null.
        QTRY_VERIFY(formOf(s) && formOf(s)->property("opened").toBool());
        const QRectF menu = formRect(s);
        // For the plain row the right edge is 1000 + 100 = 1100, so the menu starts at 880. The
        // wide anchor would end at 1400, beyond the window; the margin of 8 holds the menu's edge
        // at 1272, and it starts at 872.
        QCOMPARE(menu.width(), width);
        // Anchor in the right half at x 1000..1000+w: the right edges line up, 4 pixels below.
        QCOMPARE(menu.right(), qMin(1000.0 + anchorWidth, 1280.0 - 8));
        // The anchor covers y 100 to 140, and the gap of 4 makes 144.
        QCOMPARE(menu.top(), 144.0);
    }

    // An anchor as large as a page is no place to hang a menu from, so the menu floats. The page
    // is 800 wide with its centre at x 400, yet the menu is centred at 640, the middle of the
    // 1280-pixel window, and is 360 wide instead of 220.
    void pageAsAnchorFloats()
    {
        KitScene s(scene);
        s.call("menuAtPage");
        QTRY_VERIFY(formOf(s) && formOf(s)->property("opened").toBool());
        const QRectF menu = formRect(s);
        QCOMPARE(menu.width(), 360.0);
        QCOMPARE(menu.center().x(), 640.0);
    }

    void menuKeys()
    {
        KitScene s(scene);
        s.call("menuAt", {100, false});
        QTRY_VERIFY(formOf(s) && formOf(s)->property("opened").toBool());
        QObject *menu = formOf(s);
        // menuAt passes "b" as the current value, so the menu opens with the highlight on index 1
        // of A, B, C, before any key is pressed.
        QCOMPARE(menu->property("highlighted").toInt(), 1);
        s.key(Qt::Key_Down);
        QCOMPARE(menu->property("highlighted").toInt(), 2);
        // The first arrow key also switches the menu to keyboard use, which it reports apart from
        // the highlighted row.
        QVERIFY(menu->property("keyboardActive").toBool());
        // Down on the last row goes to the first; Up there to the last.
        s.key(Qt::Key_Down);
        QCOMPARE(menu->property("highlighted").toInt(), 0);
        s.key(Qt::Key_Up);
        QCOMPARE(menu->property("highlighted").toInt(), 2);
        s.key(Qt::Key_Home);
        QCOMPARE(menu->property("highlighted").toInt(), 0);
        // Holding Enter chooses once, on the key-down.
        s.key(Qt::Key_Return, true);
        // An Enter that is merely still held gives no result. This matters when the same key press
        // has just opened the menu: its repeats must not pick a row.
        QCOMPARE(s.root->property("results").toInt(), 0);
        // Built by hand so that only the press is sent, with no release, and the repeats that
        // follow belong to a key that is still down. A QKeyEvent made this way is not an
        // auto-repeat, so the menu takes it as a fresh press.
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QCoreApplication::sendEvent(&s.view, &press);
        for (int i = 0; i < 3; ++i)
            s.key(Qt::Key_Return, true);
        // One result after one press and three repeats. Home had put the highlight on row 0, so
        // record() stores the label "A".
        QTRY_COMPARE(s.root->property("results").toInt(), 1);
        QCOMPARE(s.root->property("result").toString(), QStringLiteral("A"));
    }

    void menuEscapeGivesNothing()
    {
        KitScene s(scene);
        s.call("menuAt", {100, false});
        QTRY_VERIFY(formOf(s) && formOf(s)->property("opened").toBool());
        s.key(Qt::Key_Escape);
        // Dismissal still emits done, once, with undefined. record() turns that into the text
        // "undefined", which can be told from the initial "none" of a form that never answered.
        QTRY_COMPARE(s.root->property("results").toInt(), 1);
        QCOMPARE(s.root->property("result").toString(), QStringLiteral("undefined"));
    }

    // The select does not own its value: it shows parent.value, and onChanged writes the choice
    // back there. `calls` therefore counts reports to the owner, and it is carried through all
    // three rounds, so the last check covers the two that must stay silent.
    void selectReportsChangesOnly()
    {
        KitScene s(R"(
Item {
    property var value: "b"
    property int calls: 0
    PbxSelect {
        objectName: "select"
        x: 900; y: 100; width: 300
        label: "Microphone"
        options: [{ value: "a", label: "A" }, { value: "b", label: "B" }, { value: "c", label: "C" }]
        value: parent.value
        onChanged: function(v) { parent.calls++; parent.value = v }
    }
})");
        auto *field = s.find(QStringLiteral("selectField"));
        QVERIFY(field);
        // The accessible name joins the label and the current option's label, so a screen reader
        // hears the choice without opening the menu.
        QCOMPARE(accessibleName(field), QStringLiteral("Microphone: B"));
        // B to C by keys: one call.
        field->forceActiveFocus();
        s.key(Qt::Key_Space);
        QTRY_VERIFY(s.find(QStringLiteral("menuList")));
        // The highlight starts on the current B, so one Down reaches C.
        s.key(Qt::Key_Down);
        s.key(Qt::Key_Return);
        QTRY_COMPARE(s.root->property("calls").toInt(), 1);
        QCOMPARE(s.root->property("value").toString(), QStringLiteral("c"));
        QCOMPARE(accessibleName(field), QStringLiteral("Microphone: C"));
        // Each round waits until the list is gone. Otherwise the next find() could return the list
        // that is still closing, and the following key would go to the wrong menu.
        QTRY_VERIFY(!s.find(QStringLiteral("menuList")));
        // The current one again, by pointer: nothing.
        QTest::mouseClick(&s.view, Qt::LeftButton, {}, field->mapToScene(QPointF(20, 20)).toPoint());
        QTRY_VERIFY(s.find(QStringLiteral("menuList")));
        // Enter without an arrow key picks the highlighted row, which is the current C. The menu
        // closes as for any choice, but the value is unchanged and onChanged is not called.
        s.key(Qt::Key_Return);
        QTRY_VERIFY(!s.find(QStringLiteral("menuList")));
        // Dismissed: nothing.
        field->forceActiveFocus();
        s.key(Qt::Key_Return);
        QTRY_VERIFY(s.find(QStringLiteral("menuList")));
        s.key(Qt::Key_Escape);
        QTRY_VERIFY(!s.find(QStringLiteral("menuList")));
        // Still the one call from the first round, B to C.
        QCOMPARE(s.root->property("calls").toInt(), 1);
    }

    // Two long labels share 200 pixels, which is too little for both at full size. The control
    // publishes its layout decision in `shares`: `tight` says that the labels do not fit, and
    // `scales` holds one factor for each segment, where below 1 means smaller text.
    void segmentedLabelsShrinkInsteadOfBeingCut()
    {
        KitScene s(R"(
Item {
    PbxSegmented {
        objectName: "segmented"
        width: 200
        options: [{ value: 1, label: "Conferences and more" }, { value: 2, label: "Voicemail boxes" }]
        selected: 1
    }
})");
        auto *segmented = s.find(QStringLiteral("segmented"));
        const QVariantMap shares = segmented->property("shares").toMap();
        QVERIFY(shares.value(QStringLiteral("tight")).toBool());
        const QVariantList scales = shares.value(QStringLiteral("scales")).toList();
        QVERIFY(scales[0].toReal() < 1 && scales[1].toReal() < 1);
    }

    void badgesAndAvatars()
    {
        KitScene s(R"(
Item {
    PbxCountBadge { objectName: "badge1"; count: 1 }
    PbxCountBadge { objectName: "badge99"; count: 99 }
    PbxCountBadge { objectName: "badge100"; count: 100 }
    PbxCountBadge { objectName: "badge250"; count: 250 }
    PbxAvatar { objectName: "avatar72"; name: "Anna"; size: 72 }
    PbxAvatar { objectName: "square96"; name: "Anna"; size: 96; square: true }
    PbxAvatar { objectName: "noLetter"; name: "42"; size: 40 }
})");
        // 99 is the last count shown in full; from 100 on the badge reads "99+", however large the
        // number.
        QCOMPARE(s.find(QStringLiteral("badge1"))->property("text").toString(), QStringLiteral("1"));
        QCOMPARE(s.find(QStringLiteral("badge99"))->property("text").toString(), QStringLiteral("99"));
        QCOMPARE(s.find(QStringLiteral("badge100"))->property("text").toString(), QStringLiteral("99+"));
        QCOMPARE(s.find(QStringLiteral("badge250"))->property("text").toString(), QStringLiteral("99+"));
        // The avatar's measures grow with its size: the letter is 0.34 of it, so 72 gives 24.48,
        // and the corner of a square one is 0.24 of it, so 96 gives 23.04.
        QCOMPARE(s.find(QStringLiteral("avatar72"))->property("fontSize").toReal(), 24.48);
        QCOMPARE(s.find(QStringLiteral("square96"))->property("radius").toReal(), 23.04);
        // "42" has no letter in it, so the initial is empty and not the digit 4.
        QCOMPARE(s.find(QStringLiteral("noLetter"))->property("initial").toString(), QString());
    }

    // A hovered button's tip waits out its delay; a loader lets go of the button's page before the
    // tip's delay is over (the thread was busy meanwhile, as on a loaded machine). The tip must not
    // try to open once its page has left the window: that warned "cannot find any window".
    void tipWaitingOnAPageThatGoesStaysShut()
    {
        KitScene s(R"(
Loader {
    property bool away: false

    objectName: "pages"
    width: 200
    height: 200
    sourceComponent: away ? other : page

    Component {
        id: page

        Item {
            DesktopIconButton { objectName: "button"; x: 20; y: 20; iconName: "refresh-cw"; toolTip: "Refresh" }
        }
    }
    Component { id: other; Item {} }
})");
        QQuickItem *button = s.find(QStringLiteral("button"));
        QVERIFY(button);
        // The move only starts the hover, and the tip's delay begins to count. (18, 18) is the
        // middle of the 36-pixel button.
        QTest::mouseMove(&s.view, button->mapToScene(QPointF(18, 18)).toPoint());
        QTRY_VERIFY(button->property("hovered").toBool());
        // No events run until the tip's delay (Qt's own timer, 500 ms) is due.
        QThread::msleep(600);
        s.find(QStringLiteral("pages"))->setProperty("away", true);
        // The Loader takes the old page out of the window at once but deletes it later, from the
        // event loop. That is why the pointer can still be used here, and why it must not be used
        // after the wait below.
        QVERIFY(!button->window());
        // Now events run again, with the overdue tip timer and the page's deletion both pending.
        // Nothing is compared afterwards: a warning during this wait is what fails the test.
        QTest::qWait(50);
    }

    // Only the part after the last dot counts as the extension, so "a.b.c" leaves "a.b" selected.
    // A dot at the very start does not begin an extension, so ".env" is selected whole, as is a
    // name with no dot.
    void promptSelectsTheNameWithoutExtension_data()
    {
        QTest::addColumn<QString>("initial");
        QTest::addColumn<QString>("selected");
        QTest::newRow("a.b.c") << "a.b.c"
                               << "a.b";
        QTest::newRow(".env") << ".env"
                              << ".env";
        QTest::newRow("notes") << "notes"
                               << "notes";
    }
    void promptSelectsTheNameWithoutExtension()
    {
        QFETCH(QString, initial);
        QFETCH(QString, selected);
        KitScene s(scene);
        s.call("prompt", {initial});
        QTRY_VERIFY(s.find(QStringLiteral("promptField")));
        auto *field = s.find(QStringLiteral("promptField"));
        // The field wraps the real text input and exposes it as `input`; the selection and the
        // keyboard focus belong to that inner item and not to the field.
        QObject *input = field->property("input").value<QObject *>();
        // Awaited because the field can be found before the prompt has made its selection.
        QTRY_COMPARE(input->property("selectedText").toString(), selected);
        QVERIFY(input->property("activeFocus").toBool());
    }

    // The scene's prompt hands over a check that returns a promise and keeps its resolve function
    // in resolveLater. The test thus decides when the check ends: answer() with a text is a
    // refusal with that message, and answer() with an empty string resolves to undefined, which
    // accepts.
    void promptErrorKeepsItOpen()
    {
        KitScene s(scene);
        s.call("prompt", {QStringLiteral("old")});
        QTRY_VERIFY(formOf(s) && formOf(s)->property("opened").toBool());
        s.key(Qt::Key_Return);
        QTRY_VERIFY(formOf(s)->property("busy").toBool());
        // While a check is running the prompt refuses another submission, so a second Enter cannot
        // start a second check.
        QVERIFY(!formOf(s)->property("canSubmit").toBool());
        s.call("answer", {QStringLiteral("That name is taken.")});
        // A promise's continuation runs after the call that resolved it, so the error is awaited.
        // Once it is there, `busy` must already be off and no result recorded.
        QTRY_COMPARE(formOf(s)->property("error").toString(), QStringLiteral("That name is taken."));
        QVERIFY(!formOf(s)->property("busy").toBool());
        QVERIFY(formOf(s)->property("opened").toBool());
        QCOMPARE(s.root->property("results").toInt(), 0);
        // Submitting again, then cancelling: the late answer is ignored.
        s.key(Qt::Key_Return);
        QTRY_VERIFY(formOf(s)->property("busy").toBool());
        // Closes the prompt with false, the cancelled result, while the second check is still
        // unanswered. The argument is wrapped in a QVariant because an untyped parameter of a QML
        // function has that type in the meta-object system.
        QMetaObject::invokeMethod(formOf(s), "finish", Q_ARG(QVariant, false));
        QTRY_COMPARE(s.root->property("results").toInt(), 1);
        QCOMPARE(s.root->property("result").toBool(), false);
        s.call("answer", {QString()});
        // Gives the late answer its chance to arrive. Without this turn of the event loop the
        // count below would be read before the promise's continuation had run, and would prove
        // nothing.
        QCoreApplication::processEvents();
        QCOMPARE(s.root->property("results").toInt(), 1);
    }

    void promptWhoseCheckThrowsStaysOpen()
    {
        KitScene s(scene);
        s.call("throwingPrompt");
        QTRY_VERIFY(formOf(s) && formOf(s)->property("opened").toBool());
        s.key(Qt::Key_Return);
        // The check throws inside the submit call itself, with no promise in between, so the error
        // must be in place as soon as the key event returns. The user sees a general message and
        // not the exception's "disk full".
        QCOMPARE(formOf(s)->property("error").toString(), QStringLiteral("Something went wrong. Try again."));
        QVERIFY(!formOf(s)->property("busy").toBool());
        QVERIFY(formOf(s)->property("opened").toBool());
        QCOMPARE(s.root->property("results").toInt(), 0);
    }

    void promptAcceptedCloses()
    {
        KitScene s(scene);
        s.call("prompt", {QStringLiteral("old")});
        QTRY_VERIFY(formOf(s) && formOf(s)->property("opened").toBool());
        s.key(Qt::Key_Return);
        // Relies on Enter calling the check at once: the call stores resolveLater, which answer()
        // needs. The empty string resolves it to undefined, so the prompt closes with true.
        s.call("answer", {QString()});
        QTRY_COMPARE(s.root->property("results").toInt(), 1);
        QCOMPARE(s.root->property("result").toBool(), true);
    }

    // Both keys must leave things as they are. Escape cancels, and Enter pressed right after
    // opening does too, because the focus starts on Cancel and not on Disconnect.
    void confirmation_data()
    {
        QTest::addColumn<int>("key");
        QTest::newRow("Escape") << int(Qt::Key_Escape);
        QTest::newRow("Enter right after opening") << int(Qt::Key_Return);
    }
    void confirmation()
    {
        QFETCH(int, key);
        KitScene s(scene);
        s.call("confirm");
        QTRY_VERIFY(formOf(s) && formOf(s)->property("opened").toBool());
        // The form can report `opened` before the button has the focus; Enter sent too early would
        // not test the button.
        QTRY_VERIFY(s.find(QStringLiteral("cancelButton"))->hasActiveFocus());
        s.key(Qt::Key(key));
        QTRY_COMPARE(s.root->property("results").toInt(), 1);
        // A confirmation answers false even to Escape, unlike a menu, whose dismissal gives
        // undefined.
        QCOMPARE(s.root->property("result"), QVariant(false));
    }

    void panelIsLimitedByTheWindow()
    {
        KitSceneOptions options;
        options.size = QSize(500, 600);
        KitScene s(scene, options);
        s.call("panel");
        QTRY_VERIFY(formOf(s) && formOf(s)->property("opened").toBool());
        // The panel asks for 520 by 560, but the window must keep 48 pixels free in each
        // direction: 500 - 48 = 452 and 600 - 48 = 552, so both sides are cut here.
        QCOMPARE(formRect(s).size(), QSizeF(452, 552));
        s.key(Qt::Key_Escape);
        QTRY_COMPARE(s.root->property("result").toString(), QStringLiteral("undefined"));
    }

    void snacks()
    {
        KitScene s(scene);
        // The host's items exist before any message is shown, so these two pointers serve the
        // whole test and only visibility and text change.
        auto *snack = s.find(QStringLiteral("snack"));
        auto *message = s.find(QStringLiteral("snackMessage"));
        s.call("snack", {QStringLiteral("Saved"), false});
        QVERIFY(snack->isVisible());
        QCOMPARE(message->property("text").toString(), QStringLiteral("Saved"));
        // The time comes from the scene's fake clock, so the 4 seconds pass without waiting and
        // can be checked to the millisecond.
        s.clock->advance(std::chrono::milliseconds(3000));
        // A second one replaces the first and gets its own 4 seconds.
        s.call("snack", {QStringLiteral("Moved"), false});
        QCOMPARE(message->property("text").toString(), QStringLiteral("Moved"));
        // If the first message's timer were still running, it would hide the second after 1000 ms.
        // Still visible at 3999 and gone at 4000 shows that the time was counted anew.
        s.clock->advance(std::chrono::milliseconds(3999));
        QVERIFY(snack->isVisible());
        s.clock->advance(std::chrono::milliseconds(1));
        QVERIFY(!snack->isVisible());
        // One with an action stays.
        s.call("snack", {QStringLiteral("Deleted"), true});
        // Sixty seconds is far past the usual 4; a message that offers Undo must not vanish before
        // the user can reach it.
        s.clock->advance(std::chrono::seconds(60));
        QVERIFY(snack->isVisible());
    }

    // One detail raises all the rows from 52 to at least 56, so the list stays even, while a
    // leading mark raises only its own row, to 64. A height of 0 in the table stands for a row
    // whose exact height is not fixed.
    void phoneForms_data()
    {
        QTest::addColumn<bool>("detail");
        QTest::addColumn<bool>("mark");
        QTest::addColumn<QList<qreal>>("heights");
        QTest::newRow("plain") << false << false << QList<qreal>{52, 52, 52};
        QTest::newRow("a detail") << true << false << QList<qreal>{56, 0, 56};
        QTest::newRow("a mark") << false << true << QList<qreal>{52, 52, 64};
    }
    void phoneForms()
    {
        QFETCH(bool, detail);
        QFETCH(bool, mark);
        QFETCH(QList<qreal>, heights);
        KitSceneOptions options;
        options.os = AppOs::android;
        options.size = QSize(360, 800);
        KitScene s(scene, options);
        s.call("options", {QStringLiteral("Choose one"), QStringLiteral("Close"), detail, mark});
        QTRY_VERIFY(formOf(s) && formOf(s)->property("opened").toBool());
        QVERIFY(s.find(QStringLiteral("sheetSubtitle"))->isVisible());
        QVERIFY(s.find(QStringLiteral("sheetClose"))->isVisible());
        // Tree order is the order of the options, so rows[i] can be compared with heights[i], and
        // rows[2] is C.
        const QList<QQuickItem *> rows = itemsNamed(s, QStringLiteral("optionRow"));
        QCOMPARE(rows.size(), 3);
        for (int i = 0; i < 3; ++i) {
            if (heights[i] > 0)
                QCOMPARE(rows[i]->height(), heights[i]);
            else
                QVERIFY(rows[i]->height() >= 56);
        }
        // A sheet at most nine sixteenths of the window high, at its bottom.
        const QRectF sheet = formRect(s);
        // 800 * 9 / 16 is 450 pixels.
        QVERIFY(sheet.height() <= 800.0 * 9 / 16);
        QCOMPARE(sheet.bottom(), 800.0);
        QTest::mouseClick(&s.view, Qt::LeftButton, {}, rows[2]->mapToScene(QPointF(30, 20)).toPoint());
        QTRY_COMPARE(s.root->property("result").toString(), QStringLiteral("C"));
    }

    // The two distances lie well to either side of the point where a pull closes the sheet; the
    // exact limit between 40 and 120 is not fixed by this test.
    void phoneSheetDraggedDown_data()
    {
        QTest::addColumn<int>("distance");
        QTest::addColumn<bool>("closes");
        QTest::newRow("a short pull springs back") << 40 << false;
        QTest::newRow("a long pull closes") << 120 << true;
    }
    void phoneSheetDraggedDown()
    {
        QFETCH(int, distance);
        QFETCH(bool, closes);
        KitSceneOptions options;
        options.os = AppOs::android;
        options.size = QSize(360, 800);
        KitScene s(scene, options);
        s.call("options", {QString(), QString(), false, false});
        QTRY_VERIFY(formOf(s) && formOf(s)->property("opened").toBool());
        // Taken before the drag, so the short pull can be checked to leave the sheet exactly where
        // it was.
        const QRectF sheet = formRect(s);
        // The grabber's strip along the sheet's top edge.
        const QPoint start(int(sheet.center().x()), int(sheet.top()) + 12);
        QTest::mousePress(&s.view, Qt::LeftButton, {}, start);
        // A drag is recognised from the moves between press and release, so the pointer travels in
        // steps of 8: five for the short pull, fifteen for the long one. The move after the loop
        // makes sure that it ends at the full distance whatever the step.
        for (int dy = 8; dy <= distance; dy += 8)
            QTest::mouseMove(&s.view, start + QPoint(0, dy));
        QTest::mouseMove(&s.view, start + QPoint(0, distance));
        QTest::mouseRelease(&s.view, Qt::LeftButton, {}, start + QPoint(0, distance));
        if (closes) {
            // A pull that closes counts as a dismissal: done comes once, with undefined, as after
            // Escape.
            QTRY_COMPARE(s.root->property("result").toString(), QStringLiteral("undefined"));
            QCOMPARE(s.root->property("results").toInt(), 1);
        } else {
            QCOMPARE(formOf(s)->property("dragOffset").toReal(), 0.0);
            QVERIFY(formOf(s)->property("opened").toBool());
            QCOMPARE(formRect(s), sheet);
            QCOMPARE(s.root->property("results").toInt(), 0);
        }
    }

    void grabberOnlyOnPhones()
    {
        const QByteArray grabber = "Item { PbxSheetGrabber { objectName: \"grabber\" } }";
        {
            // The inner block ends this scene before the phone scene is built, so the two
            // platforms are never set up at the same time. On a desktop the grabber takes no room
            // at all.
            KitScene desktop(grabber);
            QCOMPARE(desktop.find(QStringLiteral("grabber"))->size(), QSizeF(0, 0));
        }
        KitSceneOptions options;
        options.os = AppOs::ios;
        KitScene phone(grabber, options);
        QCOMPARE(phone.find(QStringLiteral("grabber"))->size(), QSizeF(36, 4));
    }

    void languageMenu()
    {
        KitSceneOptions options;
        options.systemLanguages = {QStringLiteral("pl-PL")};
        KitScene s("Item { LanguageMenu { objectName: \"languageMenu\"; x: 1100; y: 20 }\n"
                   "PbxText { objectName: \"word\"; y: 100; text: Texts.l10n.text(\"tabCalls\") } }",
                   options);
        // No language has been chosen yet, so the system's pl-PL decides, reduced to "pl".
        QCOMPARE(s.find(QStringLiteral("word"))->property("text").toString(), QStringLiteral("Połączenia"));
        auto *menu = s.find(QStringLiteral("languageMenu"));
        QCOMPARE(s.find(QStringLiteral("languageCode"))->property("text").toString(), QStringLiteral("PL"));
        QCOMPARE(accessibleName(menu), QStringLiteral("Język: pl"));
        // Both come from the scene's own provider scope, so they are the storage and the
        // controller that the menu on screen works with.
        SecureKeyValueStorage &storage = s.scope.read(secureKeyValueStorageProvider);
        LocaleController &locale = s.scope.read(localeControllerProvider);
        // The stored choice is restored asynchronously. Waiting for it keeps that restore from
        // running into the choice made below.
        QTRY_VERIFY(locale.restored());

        // Dismissed: nothing stored.
        menu->forceActiveFocus();
        s.key(Qt::Key_Return);
        QTRY_VERIFY(s.find(QStringLiteral("menuList")));
        s.key(Qt::Key_Escape);
        QTRY_VERIFY(!s.find(QStringLiteral("menuList")));
        // An empty optional means that the key is absent: showing Polish because the system asks
        // for it must not be saved as the user's choice.
        QCOMPARE(vq::testing::waitFor(storage.read(localeStorageKey)), std::optional<QString>());

        // English: stored and shown.
        s.key(Qt::Key_Return);
        // The focus is not set again after Escape, so this also needs the closed menu to give the
        // focus back to its button.
        QTRY_VERIFY(s.find(QStringLiteral("menuList")));
        s.key(Qt::Key_Down);
        s.key(Qt::Key_Return);
        QTRY_COMPARE(s.find(QStringLiteral("languageCode"))->property("text").toString(), QStringLiteral("EN"));
        QCOMPARE(accessibleName(menu), QStringLiteral("Language: en"));
        // This text is outside the menu; its change shows that the whole scene follows the new
        // language without being reloaded.
        QCOMPARE(s.find(QStringLiteral("word"))->property("text").toString(), QStringLiteral("Calls"));
        // Saving may finish after the display has changed, so the storage is read again on each
        // try.
        QTRY_COMPARE(vq::testing::waitFor(storage.read(localeStorageKey)),
                     std::optional<QString>(QStringLiteral("en")));
    }

    void privacyLink_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("address");
        QTest::newRow("en") << "en-GB"
                            << "https://www.velloquin.com/privacy/#english";
        QTest::newRow("pl") << "pl-PL"
                            << "https://www.velloquin.com/privacy/";
    }
    void privacyLink()
    {
        QFETCH(QString, language);
        QFETCH(QString, address);
        KitSceneOptions options;
        options.systemLanguages = {language};
        KitScene s("Item { PrivacyPolicyLink { objectName: \"privacy\" } PbxSnackHost {} }", options);
        QTest::mouseClick(&s.view, Qt::LeftButton, {},
                          s.find(QStringLiteral("privacy"))->mapToScene(QPointF(20, 20)).toPoint());
        // The scene's opener only records addresses, so no browser starts. Comparing the whole
        // list also shows that one click opens the page once.
        QCOMPARE(s.opener->opened(), QList<QUrl>{QUrl(address)});
        QVERIFY(!s.find(QStringLiteral("snack"))->isVisible());
    }

    void refusedPrivacyLinkNamesTheAddress()
    {
        KitSceneOptions options;
        // Makes the opener refuse each address, which is the failure that the link has to report.
        options.openerAccepts = false;
        // Adds the link to the shared scene by text replacement. The marker must match the scene's
        // text exactly; otherwise nothing is inserted and the search for "privacy" finds no item.
        KitScene s(QByteArray(scene).replace("PbxSnackHost {}",
                                             "PbxSnackHost {}\nPrivacyPolicyLink { objectName: \"privacy\"; y: 300 }"),
                   options);
        // A message on screen stays; the failure follows it.
        s.call("snack", {QStringLiteral("Saved"), false});
        QTest::mouseClick(&s.view, Qt::LeftButton, {},
                          s.find(QStringLiteral("privacy"))->mapToScene(QPointF(20, 20)).toPoint());
        auto *message = s.find(QStringLiteral("snackMessage"));
        QCOMPARE(message->property("text").toString(), QStringLiteral("Saved"));
        // Here the new message queues instead of replacing, unlike two plain snacks in a row:
        // "Saved" gets its full 4 seconds, and the failure shows as soon as they are over.
        s.clock->advance(std::chrono::seconds(4));
        QCOMPARE(
            message->property("text").toString(),
            QStringLiteral("The privacy policy could not be opened. Open www.velloquin.com/privacy in a browser."));
    }

    // The kit's text area of several lines, as the composer, the forward comment and the pairing code
    // use it: set in a Flickable it fills the box, so a click under its one line puts the caret there;
    // Tab and Shift+Tab move the focus along instead of typing a tab; Enter starts a new line.
    void textAreaTakesTheBoxAndTabsOn()
    {
        KitScene s(R"(import QtQuick.Templates as T
Column {
    PbxTextField { objectName: "before"; width: 300 }
    Rectangle {
        objectName: "box"
        width: 300; height: 120
        Flickable {
            anchors.fill: parent
            T.TextArea.flickable: PbxTextArea { objectName: "area"; padding: 12 }
        }
    }
    PbxTextField { objectName: "after"; width: 300 }
})");
        // The column places its children in the polish step, so positions mapped to the scene are
        // right only after it.
        QVERIFY(QQuickTest::qWaitForPolish(&s.view));
        QQuickItem *box = s.find(QStringLiteral("box"));
        QQuickItem *area = s.find(QStringLiteral("area"));
        QVERIFY(box && area);
        // The box is 120 high, so y 108 is far below the single line of text. The click gives the
        // area the focus only if the area fills the box.
        QTest::mouseClick(&s.view, Qt::LeftButton, {}, box->mapToScene(QPointF(150, 108)).toPoint());
        QTRY_VERIFY(area->hasActiveFocus());
        for (const char key : {'o', 'n', 'e'})
            QTest::keyClick(&s.view, key);
        QTest::keyClick(&s.view, Qt::Key_Return);
        for (const char key : {'t', 'w', 'o'})
            QTest::keyClick(&s.view, key);
        QCOMPARE(area->property("text").toString(), QStringLiteral("one\ntwo"));
        // The single-line fields keep the focus in their inner `input`, while the text area holds
        // it itself; hence the lambda for the one and plain hasActiveFocus() for the other.
        auto input = [&](const char *name) {
            return s.find(QString::fromLatin1(name))->property("input").value<QQuickItem *>();
        };
        QTest::keyClick(&s.view, Qt::Key_Tab);
        QTRY_VERIFY(input("after")->hasActiveFocus());
        // Qt reports Shift+Tab as Key_Backtab with the Shift modifier, so both are sent.
        QTest::keyClick(&s.view, Qt::Key_Backtab, Qt::ShiftModifier);
        QTRY_VERIFY(area->hasActiveFocus());
        QTest::keyClick(&s.view, Qt::Key_Backtab, Qt::ShiftModifier);
        QTRY_VERIFY(input("before")->hasActiveFocus());
        // Unchanged after one Tab and two Shift+Tabs, two of which were pressed inside the area,
        // so neither left a tab character in the text.
        QCOMPARE(area->property("text").toString(), QStringLiteral("one\ntwo"));
    }

    // The desktop controls follow the theme's platform: a macOS theme (the running system's, or one a
    // test sets) rounds them by 10 and adds the 28-unit drag strip above pages; others by 8 and none.
    void desktopControls_data()
    {
        QTest::addColumn<int>("os");
        QTest::addColumn<QString>("platform");
        QTest::addColumn<double>("radius");
        QTest::addColumn<double>("inset");
        QTest::newRow("windows") << int(AppOs::windows) << QString() << 8.0 << 0.0;
        QTest::newRow("macos") << int(AppOs::macos) << QString() << 10.0 << 28.0;
        // The last two rows set a theme platform that contradicts the host's, one in each
        // direction, to show that the controls ask the theme and not the system.
        QTest::newRow("theme set to macOS") << int(AppOs::windows) << QStringLiteral("macos") << 10.0 << 28.0;
        QTest::newRow("theme set to Windows") << int(AppOs::macos) << QStringLiteral("windows") << 8.0 << 0.0;
    }
    void desktopControls()
    {
        QFETCH(int, os);
        QFETCH(QString, platform);
        QFETCH(double, radius);
        QFETCH(double, inset);
        KitSceneOptions options;
        options.os = AppOs(os);
        KitScene s(R"(
Item {
    property int clicks: 0
    function setPlatform(name) { PbxTheme.platform = name }
    DesktopTitleBarInset {
        objectName: "inset"
        width: 400; height: 300
        Item { objectName: "page"; anchors.fill: parent }
    }
    DesktopDragArea {
        y: 300
        width: 400; height: 64
        Row {
            DesktopIconButton { objectName: "plain"; iconName: "phone"; toolTip: "Call"; onClicked: clicks++ }
            DesktopIconButton { objectName: "toggled"; iconName: "mic-off"; toolTip: "Mute"; isToggled: true }
            DesktopIconButton { objectName: "disabled"; iconName: "x"; toolTip: "Close"; enabled: false }
        }
    }
})",
                   options);
        // An empty name leaves the theme on the platform it was given by the host. A set one is
        // applied after the controls exist, so their radius and the strip must follow a change
        // while running.
        if (!platform.isEmpty())
            s.call("setPlatform", {platform});
        QVERIFY(QQuickTest::qWaitForPolish(&s.view));
        // The page's top edge in the inset's own coordinates is the height of the strip above it.
        QCOMPARE(s.find(QStringLiteral("page"))->mapToItem(s.find(QStringLiteral("inset")), QPointF()).y(), inset);
        auto *plain = s.find(QStringLiteral("plain"));
        QCOMPARE(plain->size(), QSizeF(36, 36));
        QCOMPARE(plain->property("background").value<QQuickItem *>()->property("radius").toDouble(), radius);
        QCOMPARE(accessibleName(plain), QStringLiteral("Call"));
        // The button lies in an area that drags the window; the click has to reach the button and
        // count once instead of being taken for a drag.
        QTest::mouseClick(&s.view, Qt::LeftButton, {}, plain->mapToScene(QPointF(18, 18)).toPoint());
        QTRY_COMPARE(s.root->property("clicks").toInt(), 1);
        QAccessibleInterface *toggled = QAccessible::queryAccessibleInterface(s.find(QStringLiteral("toggled")));
        // Only a button that is given isToggled is announced as one that can be on or off. The
        // plain one must not be checkable, or a screen reader would call it "not checked".
        QVERIFY(toggled->state().checkable);
        QVERIFY(toggled->state().checked);
        QVERIFY(!QAccessible::queryAccessibleInterface(plain)->state().checkable);
        QVERIFY(!s.find(QStringLiteral("disabled"))->isEnabled());
    }

    void logo()
    {
        KitScene s("Item { PbxLogo { objectName: \"logo\"; size: 28 } }");
        auto *logo = s.find(QStringLiteral("logo"));
        const QList<QQuickItem *> parts = logo->childItems();
        // The first part is 1.75 times as wide as the given size: 28 * 1.75 = 49.
        QCOMPARE(parts[0]->width(), 49.0);
        QCOMPARE(accessibleName(logo), QStringLiteral("Velloquin"));
        QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(logo);
        // The logo's parts are not exposed one by one, so assistive technology meets a single
        // element with one name.
        QCOMPARE(iface->childCount(), 0);
    }

    void skeletonRows()
    {
        KitScene s(R"(
Item {
    SkeletonRows { objectName: "round"; width: 400; rows: 6; shrinkWrap: true }
    SkeletonRows { objectName: "square"; width: 400; y: 500; rows: 2; header: true; square: true; shrinkWrap: true }
})");
        auto *round = s.find(QStringLiteral("round"));
        auto *square = s.find(QStringLiteral("square"));
        // Waits until the placeholder is fully opaque before it is measured.
        QTRY_COMPARE(round->opacity(), 1.0);
        // Hidden from assistive technology: the scene's accessible children leave it out.
        QAccessibleInterface *scene = QAccessible::queryAccessibleInterface(s.root.get());
        for (int i = 0; scene && i < scene->childCount(); ++i)
            QVERIFY(scene->child(i)->object() != round);

        QList<QQuickItem *> rows;
        collect(round, QStringLiteral("skeletonRow"), rows);
        QCOMPARE(rows.size(), 6);
        // With shrinkWrap and no header the height is exactly that of the rows.
        QCOMPARE(round->height(), 6 * rows[0]->height());
        // The widths follow a pattern of five that then starts again: the sixth row has the first
        // one's 0.62 and 0.4. Six rows are the fewest that show the repeat.
        const qreal topFractions[] = {0.62, 0.48, 0.55, 0.4, 0.58, 0.62};
        const qreal bottomFractions[] = {0.4, 0.56, 0.46, 0.52, 0.36, 0.4};
        for (int i = 0; i < rows.size(); ++i) {
            const qreal textWidth = rows[i]->property("textWidth").toReal();
            // With a text width of 0 the bars would be 0 wide as well, and the comparisons below
            // would pass without showing anything.
            QVERIFY(textWidth > 0);
            QList<QQuickItem *> top, bottom, leading, trailing;
            collect(rows[i], QStringLiteral("skeletonTopBar"), top);
            collect(rows[i], QStringLiteral("skeletonBottomBar"), bottom);
            collect(rows[i], QStringLiteral("skeletonLeading"), leading);
            collect(rows[i], QStringLiteral("skeletonTrailing"), trailing);
            QCOMPARE(top[0]->width(), textWidth * topFractions[i]);
            QCOMPARE(top[0]->height(), 14.0);
            QCOMPARE(bottom[0]->width(), textWidth * bottomFractions[i]);
            QCOMPARE(bottom[0]->height(), 12.0);
            QCOMPARE(leading[0]->size(), QSizeF(44, 44));
            // Half of 44, so the leading shape is a circle; the square form below has corners of
            // 12 instead.
            QCOMPARE(leading[0]->property("radius").toReal(), 22.0);
            QCOMPARE(trailing[0]->size(), QSizeF(36, 12));
        }

        QList<QQuickItem *> squareRows, headers, squareLeading;
        collect(square, QStringLiteral("skeletonRow"), squareRows);
        collect(square, QStringLiteral("skeletonHeader"), headers);
        collect(square, QStringLiteral("skeletonLeading"), squareLeading);
        QCOMPARE(squareRows.size(), 2);
        QVERIFY(headers[0]->isVisible());
        // The header adds its own height once, above the two rows.
        QCOMPARE(square->height(), headers[0]->height() + 2 * squareRows[0]->height());
        QCOMPARE(headers[0]->childItems()[0]->size(), QSizeF(64, 12));
        QCOMPARE(squareLeading[0]->property("radius").toReal(), 12.0);
    }

    // The first text is not announced, later changes are; a notice that starts empty announces the first
    // message it gets, and an emptied one says nothing. (The offscreen platform has no accessibility
    // bridge, so the event itself cannot be seen here.)
    void noticesAreAnnounced_data()
    {
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("next");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("changed") << "Saved"
                                 << "Could not save" << QStringList{QStringLiteral("Could not save")};
        QTest::newRow("started empty") << ""
                                       << "Could not save" << QStringList{QStringLiteral("Could not save")};
        QTest::newRow("emptied") << "Saved"
                                 << "" << QStringList{};
    }
    void noticesAreAnnounced()
    {
        QFETCH(QString, first);
        QFETCH(QString, next);
        QFETCH(QStringList, expected);
        // The first text is pasted into the QML source as it is, so a data row must not use quotes
        // or backslashes in it.
        KitScene s("Item { property string text: \"" + first.toUtf8()
                   + "\"\n Notice { width: 300; message: parent.text } }");
        auto *region = s.root->findChild<LiveRegion *>();
        QVERIFY(region);
        // The spy is attached once the scene is built, so it records what the change of text below
        // causes.
        QSignalSpy announced(region, &LiveRegion::announced);
        // The notice's message is bound to this property, and the announcement follows within the
        // same call, so the spy is read without waiting.
        s.root->setProperty("text", next);
        QStringList said;
        for (const QList<QVariant> &args : announced)
            said << args[0].toString();
        QCOMPARE(said, expected);
    }
};

// Supplies main(), with an application object and a run through the private slots. The .moc file
// has to be included here because the class with Q_OBJECT is declared in this source file and not
// in a header.
QTEST_MAIN(KitScenesTest)
#include "test_kit_scenes.moc"
