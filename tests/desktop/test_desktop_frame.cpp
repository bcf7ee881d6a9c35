// The desktop frame: the title bar's buttons and its 40 pixels on every page, the page kept alive,
// unreachable and unresized while a compact call window is shown, and the desktop commands bound as
// keyboard shortcuts with their exact modifiers.
#include "../kit/kit_scene.h"
#include "../phone/fake_phone_engine.h"
#include "app/root/app_routing.h"
#include "app/root/composition.h"
#include "app/theme/pbx_icons.h"
#include "core/secure_session_store.h"
#include "core/testing/wait_for.h"
#include "desktop/calls/desktop_call_presenter.h"
#include "desktop/chrome/title_bar_model.h"
#include "desktop/window/desktop_window.h"
#include "features/chat/data/collaboration_controller.h"
#include "features/phone/phone_controller.h"
#include "pbx_sim_fixture.h"
#include "sim_session.h"
#include "testsupport.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickView>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>

#include <functional>

using namespace vq;
using namespace std::chrono_literals;

namespace {

// A collaboration controller whose state the test sets.
class SetCollaboration final : public CollaborationController {
public:
    using CollaborationController::CollaborationController;
    void set(CollaborationState state) { publish(std::move(state)); }
};

CollaborationState collaboration(bool chat, bool files, qint64 accepted = 1)
{
    CollaborationState state;
    CollaborationStatus status{.chatEnabled = chat, .filesEnabled = files};
    status.actor = ActorRef{};
    status.notice.version = 1;
    state.status = status;
    state.acceptedNoticeVersion = accepted;
    return state;
}

// The whole desktop application in a headless window, signed in against the simulator (or signed
// out), its SIP side a fake engine and its collaboration state set by the test.
struct DesktopApp {
    test::PbxSimFixture sim;
    std::shared_ptr<test::FakePhoneEngine> engine = std::make_shared<test::FakePhoneEngine>();
    std::shared_ptr<SetCollaboration> collab = std::make_shared<SetCollaboration>();
    std::unique_ptr<test::KitScene> scene;

    bool begin(bool signedIn, CollaborationState state = collaboration(true, true), QJsonArray colleagues = {})
    {
        if (signedIn && !sim.start())
            return false;
        if (!colleagues.isEmpty()
            && sim.control("POST", QStringLiteral("/_sim/team"), {{"colleagues", colleagues}}).status != 200)
            return false;
        collab->set(std::move(state));
        test::KitSceneOptions options;
        options.configure = [this](Scope::Overrides &overrides) {
            overrides.addValue(phoneEngineProvider, std::static_pointer_cast<PhoneEngine>(engine));
            overrides.addValue(collaborationProvider, std::static_pointer_cast<CollaborationController>(collab));
        };
        if (signedIn) {
            options.prepare = [this](Scope &scope) { test::storeSimSession(scope, sim); };
        }
        scene = std::make_unique<test::KitScene>("VelloquinApp {}", options);
        const QString landing = signedIn ? QStringLiteral("/history") : QStringLiteral("/connect");
        return QTest::qWaitFor([&] { return location() == landing; }, 20000);
    }
    QString location() { return scene->scope.read(appRouterProvider).location(); }
    PhoneController &phone() { return scene->scope.read(phoneControllerProvider); }
    void type(const QString &text)
    {
        for (const QChar c : text)
            QTest::keyClick(&scene->view, c.toLatin1());
    }
    void press(Qt::Key key, Qt::KeyboardModifiers modifiers) { QTest::keyClick(&scene->view, key, modifiers); }
    bool registers()
    {
        if (!QTest::qWaitFor([&] { return engine->starts.size() == 1; }, 20000))
            return false;
        engine->emitRegistered();
        return phone().state().status == PhoneStatus::Ready;
    }
    QObject *shortcutsDialog() const { return scene->find<QObject>(QStringLiteral("shortcutsDialog")); }
    QObject *search() const { return scene->view.contentItem()->findChild<QObject *>(QStringLiteral("desktopSearch")); }
    QVariantList searchRows() const
    {
        auto *model = search()->findChild<QObject *>(QStringLiteral("desktopSearchModel"));
        return model ? model->property("rows").toList() : QVariantList{};
    }
    int searchSelection() const
    {
        return search()->findChild<QObject *>(QStringLiteral("desktopSearchModel"))->property("selection").toInt();
    }
};

// The pixels of the window's picture inside the item's box whose colour is within a small distance of
// the given one: what of that colour is drawn there.
int inkIn(QQuickWindow &window, QQuickItem *item, const QColor &color)
{
    const QImage image = window.grabWindow();
    const qreal scale = image.width() / qreal(window.width());
    const QRectF box = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
    const QRect pixels = QRect((box.topLeft() * scale).toPoint(), (box.bottomRight() * scale).toPoint()) & image.rect();
    int count = 0;
    for (int y = pixels.top(); y <= pixels.bottom(); ++y) {
        for (int x = pixels.left(); x <= pixels.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (std::abs(c.red() - color.red()) + std::abs(c.green() - color.green())
                    + std::abs(c.blue() - color.blue())
                < 48)
                ++count;
        }
    }
    return count;
}

} // namespace

class DesktopFrameTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        QQuickStyle::setStyle(QStringLiteral("Basic"));
        QVERIFY(loadPbxFonts());
    }
    void init() { vq::test::failOnWarnings(); }

    void titleBarButtons()
    {
        // A desktop with a notification area: closing hides the window (without one it would quit the
        // program, which ends every later event loop of this process).
        Scope::Overrides overrides;
        overrides.addValue(desktopTrayAvailabilityProvider,
                           std::make_shared<DesktopTrayAvailability>(DesktopTrayAvailability{[] { return true; }}));
        Scope scope(withApplicationBindings(std::move(overrides)));
        QQuickView view;
        scope.attach(*view.engine());
        view.engine()->addImportPath(QStringLiteral("qrc:/qt/qml"));
        prepareDesktopWindow(view, false);
        view.resize(800, 600);

        QQmlComponent component(view.engine());
        component.setData("import QtQuick\nimport Velloquin\n"
                          "DesktopFrame { anchors.fill: parent\n Item { objectName: \"page\"; anchors.fill: parent } }",
                          QUrl());
        std::unique_ptr<QQuickItem> frame(qobject_cast<QQuickItem *>(component.create()));
        QVERIFY2(frame, qPrintable(component.errorString()));
        frame->setParentItem(view.contentItem());
        QVERIFY(QTest::qWaitForWindowExposed(&view));

        const auto *page = frame->findChild<QQuickItem *>(QStringLiteral("page"));
        QVERIFY(page);
        QCOMPARE(page->mapToScene(QPointF(0, 0)), QPointF(0, 40));
        QCOMPARE(page->height(), 560.0);

        // Closing is intercepted; without a call the window goes to the tray.
        QSignalSpy closeRequested(WindowCloseGuard::of(&view), &WindowCloseGuard::closeRequested);
        QTest::mouseClick(&view, Qt::LeftButton, {}, QPoint(800 - 23, 20));
        QCOMPARE(closeRequested.count(), 1);
        QTRY_VERIFY(!view.isVisible());
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));

        QTest::mouseClick(&view, Qt::LeftButton, {}, QPoint(800 - 69, 20));
        QTRY_VERIFY(view.windowStates() & Qt::WindowMaximized);
        QTest::mouseClick(&view, Qt::LeftButton, {}, QPoint(view.width() - 69, 20));
        QTRY_VERIFY(!(view.windowStates() & Qt::WindowMaximized));
        // Maximised over a whole screen (no taskbar beside it), the system reports the window full-screen
        // as well: the button still restores it.
        view.setWindowStates(Qt::WindowMaximized | Qt::WindowFullScreen);
        QTRY_COMPARE(view.visibility(), QWindow::FullScreen);
        QTest::mouseClick(&view, Qt::LeftButton, {}, QPoint(view.width() - 69, 20));
        QTRY_VERIFY(!(view.windowStates() & (Qt::WindowMaximized | Qt::WindowFullScreen)));

        QTest::mouseClick(&view, Qt::LeftButton, {}, QPoint(view.width() - 115, 20));
        QTRY_VERIFY(view.windowStates() & Qt::WindowMinimized);
    }

    // A compact call window hides the page: no click reaches it, and it keeps its draft, scroll
    // position and size (it is never laid out at the compact size).
    void compactModeKeepsThePageAsItWas()
    {
        test::KitScene scene(R"(
DesktopFrame {
    property int clicks: 0
    property int resizes: 0
    Item {
        objectName: "page"
        anchors.fill: parent
        onWidthChanged: parent.parent.parent.resizes++
        onHeightChanged: parent.parent.parent.resizes++
        MouseArea { anchors.fill: parent; onClicked: parent.parent.parent.parent.clicks++ }
        TextInput { objectName: "draft"; width: 200; height: 30; text: "draft" }
        Flickable {
            objectName: "list"
            y: 40; width: 300; height: 200
            contentHeight: 2000
            Rectangle { width: 300; height: 2000; color: "grey" }
        }
    }
}
)");
        auto *page = scene.find(QStringLiteral("page"));
        QVERIFY(page);
        QCOMPARE(page->mapToScene(QPointF(0, 0)), QPointF(0, 40));
        QCOMPARE(page->size(), QSizeF(1280, 760));
        scene.find(QStringLiteral("draft"))->setProperty("text", QStringLiteral("half a sentence"));
        scene.find(QStringLiteral("list"))->setProperty("contentY", 600);
        QTest::mouseClick(&scene.view, Qt::LeftButton, {}, QPoint(600, 600));
        QCOMPARE(scene.root->property("clicks").toInt(), 1);
        const int resizes = scene.root->property("resizes").toInt();

        auto &presenter = scene.scope.read(desktopCallPresenterProvider);
        presenter.setMode(DesktopWindowMode::incoming);
        scene.view.resize(340, 206);
        scene.root->setSize(QSizeF(340, 206));
        QVERIFY(!scene.find(QStringLiteral("framePage"))->isVisible());
        QTest::mouseClick(&scene.view, Qt::LeftButton, {}, QPoint(100, 100));
        QCOMPARE(scene.root->property("clicks").toInt(), 1);
        QCOMPARE(page->size(), QSizeF(1280, 760));

        presenter.setMode(DesktopWindowMode::mini);
        presenter.setMode(DesktopWindowMode::normal);
        scene.view.resize(1280, 800);
        scene.root->setSize(QSizeF(1280, 800));
        QVERIFY(scene.find(QStringLiteral("framePage"))->isVisible());
        QCOMPARE(scene.root->property("resizes").toInt(), resizes);
        QCOMPARE(scene.find(QStringLiteral("draft"))->property("text").toString(), QStringLiteral("half a sentence"));
        QCOMPARE(scene.find(QStringLiteral("list"))->property("contentY").toReal(), 600.0);
        QTest::mouseClick(&scene.view, Qt::LeftButton, {}, QPoint(600, 600));
        QCOMPARE(scene.root->property("clicks").toInt(), 2);
    }

    // Under macOS the frame binds no shortcut of its own: the menu bar's five menus carry the commands.
    void macOsMenusInsteadOfShortcuts()
    {
        test::KitSceneOptions options;
        options.os = AppOs::macos;
        const QByteArray frame = "DesktopFrame { property var menus: DesktopCommands.menus()\n"
                                 "property var keys: DesktopCommands.bindings() }";
        test::KitScene scene(frame, options);
        QVERIFY(scene.root->property("keys").toList().isEmpty());
        const QVariantList menus = scene.root->property("menus").toList();
        QCOMPARE(menus.size(), 5);
        QCOMPARE(menus.at(1).toMap().value("title").toString(), QStringLiteral("View"));

        test::KitScene windows(frame);
        QVERIFY(windows.root->property("menus").toList().isEmpty());
        QCOMPARE(windows.root->property("keys").toList().size(), 13);
    }

    // Signed out, the navigation commands do nothing and the shortcut list offers no way to the
    // settings; the title bar stands above the connect page.
    void signedOutCommands()
    {
        DesktopApp app;
        QVERIFY(app.begin(false));
        auto *titleBar = app.scene->find(QStringLiteral("frameTitleBar"));
        QVERIFY(titleBar);
        QCOMPARE(titleBar->height(), 40.0);
        QCOMPARE(app.scene->find(QStringLiteral("routedPage"))->mapToScene(QPointF(0, 0)), QPointF(0, 40));
        for (Qt::Key key : {Qt::Key_1, Qt::Key_2, Qt::Key_3, Qt::Key_4, Qt::Key_Comma, Qt::Key_D, Qt::Key_N})
            app.press(key, Qt::ControlModifier);
        QCOMPARE(app.location(), QStringLiteral("/connect"));
        app.press(Qt::Key_Slash, Qt::ControlModifier);
        QTRY_VERIFY(app.shortcutsDialog());
        QVERIFY(app.shortcutsDialog()->property("openSettings").isNull()
                || !app.shortcutsDialog()->property("openSettings").isValid());
    }

    // Signed in: each navigation command goes to its area, the chat and files ones only while their
    // switch is on; a new conversation waits for the accepted notice; Ctrl+Alt+K does nothing.
    void navigationCommands()
    {
        DesktopApp app;
        QVERIFY(app.begin(true, collaboration(false, false)));
        app.press(Qt::Key_1, Qt::ControlModifier);
        app.press(Qt::Key_4, Qt::ControlModifier);
        QCOMPARE(app.location(), QStringLiteral("/history"));
        app.press(Qt::Key_3, Qt::ControlModifier);
        QCOMPARE(app.location(), QStringLiteral("/contacts"));
        app.press(Qt::Key_D, Qt::ControlModifier);
        QCOMPARE(app.location(), QStringLiteral("/dialer"));
        app.press(Qt::Key_Comma, Qt::ControlModifier);
        QCOMPARE(app.location(), QStringLiteral("/account"));
        app.press(Qt::Key_2, Qt::ControlModifier);
        QCOMPARE(app.location(), QStringLiteral("/history"));
        app.press(Qt::Key_2, Qt::ControlModifier | Qt::ShiftModifier);
        app.press(Qt::Key_3, Qt::ControlModifier | Qt::AltModifier);
        QCOMPARE(app.location(), QStringLiteral("/history"));

        // Chat on, the notice not yet accepted: Ctrl+N does nothing.
        app.collab->set(collaboration(true, true, 0));
        app.press(Qt::Key_N, Qt::ControlModifier);
        QCOMPARE(app.location(), QStringLiteral("/history"));
        QVERIFY(!app.scene->find(QStringLiteral("newConversationSheet")));

        app.collab->set(collaboration(true, true));
        app.press(Qt::Key_4, Qt::ControlModifier);
        QCOMPARE(app.location(), QStringLiteral("/files"));
        app.press(Qt::Key_1, Qt::ControlModifier);
        QCOMPARE(app.location(), QStringLiteral("/chat"));
        app.press(Qt::Key_2, Qt::ControlModifier);
        app.press(Qt::Key_N, Qt::ControlModifier);
        QCOMPARE(app.location(), QStringLiteral("/chat"));
        QTRY_VERIFY(app.scene->find(QStringLiteral("newConversationSheet")));

        app.press(Qt::Key_Escape, {});
        app.press(Qt::Key_Slash, Qt::ControlModifier);
        QTRY_VERIFY(app.shortcutsDialog());
        QVERIFY(app.shortcutsDialog()->property("openSettings").isValid());
    }

    // "Dial a number" takes the number from the keyboard: Ctrl+D from a conversation's composer, and the
    // tray's Dial (the router's way to the same page) with the focus elsewhere. Digits, "*", "#" and
    // "+" add to it, letters do nothing, Backspace takes one back and Enter calls.
    void dialTypedNumber_data()
    {
        QTest::addColumn<bool>("tray");
        QTest::newRow("ctrl+d") << false;
        QTest::newRow("tray") << true;
    }
    void dialTypedNumber()
    {
        QFETCH(bool, tray);
        DesktopApp app;
        QVERIFY(app.begin(true, collaboration(false, false)));
        QVERIFY(app.registers());
        app.press(Qt::Key_3, Qt::ControlModifier);
        QCOMPARE(app.location(), QStringLiteral("/contacts"));
        if (tray)
            app.scene->scope.read(appRouterProvider).go(QStringLiteral("/dialer"));
        else
            app.press(Qt::Key_D, Qt::ControlModifier);
        QTRY_COMPARE(app.location(), QStringLiteral("/dialer"));
        QQuickItem *number = nullptr;
        QTRY_VERIFY((number = app.scene->find(QStringLiteral("dialerNumber"))) != nullptr && number->isVisible());
        app.type(QStringLiteral("2x03*"));
        QTRY_COMPARE(number->property("text").toString(), QStringLiteral("203*"));
        app.press(Qt::Key_Backspace, {});
        QTRY_COMPARE(number->property("text").toString(), QStringLiteral("203"));
        app.press(Qt::Key_Return, {});
        QTRY_COMPARE(app.engine->dialled, QStringList{QStringLiteral("203")});
    }

    // The call commands act only in the phone states of their rows.
    void callCommands()
    {
        DesktopApp app;
        QVERIFY(app.begin(true));
        QVERIFY(app.registers());
        auto &engine = *app.engine;

        // Nothing rings: none of them does anything.
        for (Qt::Key key : {Qt::Key_A, Qt::Key_E, Qt::Key_M, Qt::Key_H})
            app.press(key, Qt::ControlModifier | Qt::ShiftModifier);
        QVERIFY(engine.terminated.isEmpty());
        QVERIFY(engine.answered.isEmpty());

        // Ringing: mute and hold do nothing, Ctrl+Shift+E rejects.
        engine.emitCallStarted(QStringLiteral("c1"), true, QStringLiteral("202"));
        QCOMPARE(app.phone().state().status, PhoneStatus::Incoming);
        app.press(Qt::Key_M, Qt::ControlModifier | Qt::ShiftModifier);
        app.press(Qt::Key_H, Qt::ControlModifier | Qt::ShiftModifier);
        QVERIFY(engine.muted.isEmpty());
        QVERIFY(engine.held.isEmpty());
        app.press(Qt::Key_E, Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(engine.terminated.size(), 1);
        QCOMPARE(engine.terminated.last(), std::make_pair(QStringLiteral("c1"), true));
        engine.emitCallEnded(QStringLiteral("c1"), CallEndReason::Normal);
        QTRY_COMPARE(app.phone().state().status, PhoneStatus::Ready);

        // Ringing again: Ctrl+Shift+A answers; in the call mute and hold act, Ctrl+Shift+E hangs up.
        engine.emitCallStarted(QStringLiteral("c2"), true, QStringLiteral("202"));
        app.press(Qt::Key_A, Qt::ControlModifier | Qt::ShiftModifier);
        QTRY_COMPARE(engine.answered, QStringList{QStringLiteral("c2")});
        QTRY_COMPARE(app.phone().state().status, PhoneStatus::Answering);
        engine.emitCallConfirmed(QStringLiteral("c2"));
        QCOMPARE(app.phone().state().status, PhoneStatus::InCall);
        app.press(Qt::Key_A, Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(engine.answered.size(), 1);
        app.press(Qt::Key_M, Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(engine.muted.value(QStringLiteral("c2")), true);
        app.press(Qt::Key_H, Qt::ControlModifier | Qt::ShiftModifier);
        QVERIFY(engine.held.contains(QStringLiteral("c2")));
        app.press(Qt::Key_E, Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(engine.terminated.last(), std::make_pair(QStringLiteral("c2"), false));
        engine.emitCallEnded(QStringLiteral("c2"), CallEndReason::Normal);
        QTRY_COMPARE(app.phone().state().status, PhoneStatus::Ready);

        // Placing a call: Ctrl+Shift+E hangs up, whatever the window mode.
        app.scene->scope.read(desktopCallPresenterProvider).setMode(DesktopWindowMode::mini);
        testing::waitFor(app.phone().call(QStringLiteral("202")));
        QCOMPARE(app.phone().state().status, PhoneStatus::Calling);
        engine.emitCallStarted(QStringLiteral("c3"), false, QStringLiteral("202"));
        app.press(Qt::Key_E, Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(engine.terminated.last(), std::make_pair(QStringLiteral("c3"), false));
        engine.emitCallEnded(QStringLiteral("c3"), CallEndReason::Normal);
        app.scene->scope.read(desktopCallPresenterProvider).setMode(DesktopWindowMode::normal);
    }

    // The title bar names the call beside the product and counts the talk time on the injected clock;
    // its ticker runs only while a call rings, is placed, is answered or talks.
    void titleBarCallStatus()
    {
        DesktopApp app;
        QVERIFY(app.begin(true));
        QVERIFY(app.registers());
        auto *model = app.scene->find<DesktopTitleBarModel>(QString());
        QVERIFY(model);
        auto *status = app.scene->find(QStringLiteral("titleBarStatus"));
        QVERIFY(status);
        QVERIFY(!status->isVisible());
        QVERIFY(!model->ticking());

        app.engine->emitCallStarted(QStringLiteral("c1"), true, QStringLiteral("202"));
        QTRY_COMPARE(status->property("text").toString(), QStringLiteral("Incoming call"));
        QVERIFY(status->isVisible());
        QVERIFY(model->ticking());
        app.phone().answerCall();
        QTRY_COMPARE(app.phone().state().status, PhoneStatus::Answering);
        QCOMPARE(model->status(), QStringLiteral("Call"));
        app.engine->emitCallConfirmed(QStringLiteral("c1"));
        QCOMPARE(model->status(), QStringLiteral("Call, 00:00"));
        QSignalSpy changed(model, &DesktopTitleBarModel::changed);
        app.scene->clock->advance(61s);
        QCOMPARE(status->property("text").toString(), QStringLiteral("Call, 01:01"));
        QVERIFY(changed.count() >= 61);

        app.engine->emitCallEnded(QStringLiteral("c1"), CallEndReason::Normal);
        QTRY_VERIFY(!status->isVisible());
        QVERIFY(!model->ticking());
        changed.clear();
        app.scene->clock->advance(5s);
        QCOMPARE(changed.count(), 0);
    }

    // Ctrl+K: five of the colleagues whose name holds "a" (the simulator lists its employees first, the
    // signed-in one marked as the user); the arrows wrap, typing starts again at the first, Enter
    // without results keeps the dialog, what is typed is drawn in the field and the match on the
    // selected row in the text colour, and Enter on a colleague calls.
    void globalSearch()
    {
        QJsonArray colleagues;
        DesktopApp app;
        for (int i = 1; i <= 9; ++i)
            colleagues.append(
                QJsonObject{{"number", QString::number(300 + i)}, {"displayName", QStringLiteral("Marta %1").arg(i)}});
        QVERIFY(app.begin(true, collaboration(false, false), colleagues));
        QVERIFY(app.registers());

        app.press(Qt::Key_K, Qt::ControlModifier | Qt::AltModifier);
        QVERIFY(!app.search());
        app.press(Qt::Key_K, Qt::ControlModifier);
        QTRY_VERIFY(app.search());
        app.type(QStringLiteral("a"));
        QTRY_COMPARE(app.searchRows().size(), 5);
        for (const QVariant &row : app.searchRows())
            QVERIFY(row.toMap().value("plainTitle").toString().contains(u'a', Qt::CaseInsensitive));
        // The people's header; the conversations' one is hidden (chat is off).
        QStringList counts;
        for (auto *count : app.search()->findChildren<QQuickItem *>(QStringLiteral("desktopSearchCount"))) {
            if (count->isVisible())
                counts << count->property("text").toString();
        }
        QCOMPARE(counts, QStringList{QStringLiteral("5 results")});

        QCOMPARE(app.searchSelection(), 0);
        app.press(Qt::Key_Up, {});
        QCOMPARE(app.searchSelection(), 4);
        app.press(Qt::Key_Down, {});
        QCOMPARE(app.searchSelection(), 0);
        app.press(Qt::Key_Down, {});
        app.press(Qt::Key_Down, {});
        QCOMPARE(app.searchSelection(), 2);
        app.type(QStringLiteral("r"));
        QCOMPARE(app.searchSelection(), 0);

        app.type(QStringLiteral("zz"));
        QTRY_VERIFY(app.search()->findChild<QQuickItem *>(QStringLiteral("desktopSearchNothing"))->isVisible());
        app.press(Qt::Key_Return, {});
        QVERIFY(app.search());

        auto *field = app.search()->findChild<QQuickItem *>(QStringLiteral("desktopSearchField"));
        field->setProperty("text", QString());
        app.type(QStringLiteral("Marta"));
        QTRY_COMPARE(app.searchRows().size(), 5);
        // What was typed is drawn: the field's box holds glyphs in its text colour.
        QVERIFY(field->height() >= 24);
        const QColor ink = field->property("color").value<QColor>();
        QTRY_VERIFY2(inkIn(app.scene->view, field, ink) >= 40, "the typed text is not drawn");
        // On the selected row the marked "Marta" keeps the text colour on its highlight, so it is read
        // against the selection colour rather than lost in it.
        QQuickItem *selected = nullptr;
        const std::function<void(QQuickItem *)> walk = [&](QQuickItem *item) {
            if (item->objectName() == QLatin1String("desktopSearchRow") && item->isVisible()
                && item->property("row").toMap().value("selected").toBool())
                selected = item;
            for (QQuickItem *child : item->childItems())
                walk(child);
        };
        walk(app.scene->view.contentItem());
        QVERIFY(selected);
        QTRY_VERIFY2(inkIn(app.scene->view, selected, ink) >= 40, "the marked word is not drawn in the text colour");
        app.press(Qt::Key_Down, {});
        QCOMPARE(app.searchRows().at(1).toMap().value("plainTitle").toString(), QStringLiteral("Marta 2"));
        app.press(Qt::Key_Return, {});
        QTRY_VERIFY(!app.search());
        QTRY_COMPARE(app.engine->dialled, QStringList{QStringLiteral("302")});
    }
};

QTEST_MAIN(DesktopFrameTest)
#include "test_desktop_frame.moc"
