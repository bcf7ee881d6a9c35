// The signed-in desktop workspace in a real window against the simulator: the wide and narrow
// layouts at their thresholds, the chat area's panes, the call covering a narrow workspace, nothing
// rebuilt by a running call's changes, the rail's sections and availability, and the phone dock.
#include "../desktop_updates/fake_updater.h"
#include "app/root/app_routing.h"
#include "app/root/composition.h"
#include "app/theme/pbx_icons.h"
#include "core/open_replies.h"
#include "core/secure_session_store.h"
#include "core/testing/wait_for.h"
#include "desktop/updates/desktop_update_controller.h"
#include "desktop/updates/update_settings.h"
#include "features/chat/data/collaboration_controller.h"
#include "features/phone/phone_controller.h"
#include "pbx_sim_fixture.h"
#include "sim_workspace.h"
#include "testsupport.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonObject>
#include <QPointer>
#include <QQuickItem>
#include <QQuickStyle>
#include <QTest>

using namespace vq;
using namespace std::chrono_literals;

namespace {

class SetCollaboration final : public CollaborationController {
public:
    using CollaborationController::CollaborationController;
    void set(CollaborationState state) { publish(std::move(state)); }
};

CollaborationState collaboration(bool chat, bool files)
{
    CollaborationState state;
    CollaborationStatus status{.chatEnabled = chat, .filesEnabled = files};
    status.actor = ActorRef{};
    status.notice.version = 1;
    state.status = status;
    state.acceptedNoticeVersion = 1;
    return state;
}

// The desktop application signed in against the simulator, its SIP side a fake engine and its
// collaboration state set by the test.
struct Workspace : test::SimWorkspace {
    std::shared_ptr<SetCollaboration> collab = std::make_shared<SetCollaboration>();
    // More bindings of the test's own.
    std::function<void(Scope::Overrides &)> extra;

    bool begin(QSize size, CollaborationState state = collaboration(false, false), QJsonArray colleagues = {})
    {
        if (!sim.start())
            return false;
        if (!colleagues.isEmpty()
            && sim.control("POST", QStringLiteral("/_sim/team"), {{"colleagues", colleagues}}).status != 200)
            return false;
        collab->set(std::move(state));
        return startScene(size, [this](Scope::Overrides &overrides) {
            overrides.addValue(collaborationProvider, std::static_pointer_cast<CollaborationController>(collab));
            if (extra)
                extra(overrides);
        });
    }
    void resize(int width, int height)
    {
        scene->view.resize(width, height);
        scene->root->setSize(QSizeF(width, height));
    }
    QQuickItem *shown(const QString &name) const
    {
        // The scene's root has no QObject parent; dialogs hang off the window's content item.
        for (QObject *top :
             {static_cast<QObject *>(scene->root.get()), static_cast<QObject *>(scene->view.contentItem())}) {
            for (auto *item : top->findChildren<QQuickItem *>(name)) {
                if (item->isVisible())
                    return item;
            }
        }
        return nullptr;
    }
    void type(const QString &text)
    {
        for (const QChar c : text)
            QTest::keyClick(&scene->view, c.toLatin1());
    }
    bool registers()
    {
        if (!QTest::qWaitFor([&] { return engine->starts.size() == 1; }, 20000))
            return false;
        engine->emitRegistered();
        return phone().state().status == PhoneStatus::Ready;
    }
};

} // namespace

class DesktopShellTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        QQuickStyle::setStyle(QStringLiteral("Basic"));
        QVERIFY(loadPbxFonts());
    }
    void init() { vq::test::failOnWarnings(); }

    // 759 is narrow (the phone shell), 760 wide (the rail); the route's page stays empty.
    void thresholds()
    {
        Workspace app;
        QVERIFY(app.begin(QSize(760, 600)));
        QTRY_VERIFY(app.shown(QStringLiteral("desktopWideLayout")));
        QVERIFY(app.shown(QStringLiteral("desktopRail")));
        QCOMPARE(app.shown(QStringLiteral("desktopRail"))->width(), 84.0);
        app.resize(759, 600);
        QTRY_VERIFY(app.shown(QStringLiteral("desktopNarrowLayout")));
        QVERIFY(!app.shown(QStringLiteral("desktopRail")));
        QVERIFY(app.shown(QStringLiteral("appShell")));
        auto *page = app.scene->root->findChild<QQuickItem *>(QStringLiteral("desktopPanePage"));
        QVERIFY(page);
        QVERIFY(page->childItems().isEmpty());
        QVERIFY(!page->isVisible());
    }

    // The chat area: details replace the conversation below 1180 with a way back to it, and open as a
    // 400-wide third pane from 1180; moving between conversation and details keeps the conversation's
    // screen; the chat search fills the area and leads back to "/chat".
    void chatPanes()
    {
        Workspace app;
        QVERIFY(app.begin(QSize(1179, 800), collaboration(true, false)));
        app.router().go(QStringLiteral("/chat"));
        QTRY_VERIFY(app.shown(QStringLiteral("desktopChatArea")));
        QVERIFY(app.shown(QStringLiteral("desktopEmptyPane")));
        QCOMPARE(app.shown(QStringLiteral("desktopListColumn"))->width(), 320.0);

        app.router().go(QStringLiteral("/chat/c/c1/details"));
        QTRY_VERIFY(app.shown(QStringLiteral("chatDetailPane")));
        QVERIFY(!app.shown(QStringLiteral("conversationPane")));
        QVERIFY(!app.shown(QStringLiteral("chatThirdPane")));
        QCOMPARE(app.shown(QStringLiteral("chatDetailPane"))->property("backTo").toString(),
                 QStringLiteral("/chat/c/c1"));

        app.router().go(QStringLiteral("/chat/c/c1"));
        QTRY_VERIFY(app.shown(QStringLiteral("conversationPane")));
        app.resize(1180, 800);
        QTRY_VERIFY(!app.shown(QStringLiteral("chatDetailPane")));
        auto conversationScreen = [&] {
            return app.shown(QStringLiteral("conversationPane"))->property("screen").value<QQuickItem *>();
        };
        QTRY_VERIFY(conversationScreen());
        QQuickItem *conversation = conversationScreen();
        app.router().go(QStringLiteral("/chat/c/c1/details"));
        QTRY_VERIFY(app.shown(QStringLiteral("chatThirdPane")));
        QCOMPARE(app.shown(QStringLiteral("chatThirdPane"))->width(), 400.0);
        QVERIFY(app.shown(QStringLiteral("conversationPane")));
        QCOMPARE(app.shown(QStringLiteral("conversationPane"))->property("screen").value<QQuickItem *>(), conversation);

        app.router().go(QStringLiteral("/chat/search"));
        QTRY_VERIFY(app.shown(QStringLiteral("chatSearchPane")));
        QVERIFY(!app.shown(QStringLiteral("desktopListColumn")));
        QMetaObject::invokeMethod(app.shown(QStringLiteral("chatSearchPane")), "back");
        QTRY_COMPARE(app.router().location(), QStringLiteral("/chat"));
    }

    // A call covers a narrow workspace wherever it stands; a wide one keeps its area and shows the call
    // only at "/call". Mute and hold toggles rebuild neither the layout nor the list column.
    void callOnScreen()
    {
        Workspace app;
        QVERIFY(app.begin(QSize(1280, 800), collaboration(true, false)));
        QVERIFY(app.registers());
        app.router().go(QStringLiteral("/chat"));
        QTRY_VERIFY(app.shown(QStringLiteral("desktopListColumn")));
        auto *layout = app.shown(QStringLiteral("desktopWideLayout"));
        auto *column = app.shown(QStringLiteral("desktopListColumn"));
        QVERIFY(app.shown(QStringLiteral("desktopPhoneDock")));

        app.engine->emitCallStarted(QStringLiteral("c1"), true, QStringLiteral("202"));
        QTRY_VERIFY(app.shown(QStringLiteral("desktopCallDock")));
        QVERIFY(!app.shown(QStringLiteral("desktopPhoneDock")));
        QCOMPARE(app.router().location(), QStringLiteral("/chat"));
        QVERIFY(!app.shown(QStringLiteral("callPane")));

        app.phone().answerCall();
        QTRY_COMPARE(app.phone().state().status, PhoneStatus::Answering);
        app.engine->emitCallConfirmed(QStringLiteral("c1"));
        QCOMPARE(app.phone().state().status, PhoneStatus::InCall);
        QPointer<QQuickItem> keptLayout(layout), keptColumn(column);
        auto *callDock = app.shown(QStringLiteral("desktopCallDock"));
        for (int i = 0; i < 20; ++i) {
            app.phone().toggleMute();
            app.phone().toggleHold();
        }
        app.scene->clock->advance(10s);
        QCoreApplication::processEvents();
        QVERIFY(keptLayout && keptColumn);
        QCOMPARE(app.shown(QStringLiteral("desktopWideLayout")), layout);
        QCOMPARE(app.shown(QStringLiteral("desktopListColumn")), column);
        QCOMPARE(app.shown(QStringLiteral("desktopCallDock")), callDock);

        app.resize(759, 600);
        QTRY_VERIFY(app.shown(QStringLiteral("callPane")));
        QVERIFY(!app.shown(QStringLiteral("appShell")));

        app.engine->emitCallEnded(QStringLiteral("c1"), CallEndReason::Normal);
        QTRY_VERIFY(app.shown(QStringLiteral("appShell")));
        QVERIFY(!app.shown(QStringLiteral("callPane")));
    }

    // Chat off: no Conversations; files off: no Files; Calls, Contacts and Settings always. Choosing
    // the availability already set sends nothing; Break sends it and shows the away mark.
    void rail()
    {
        Workspace app;
        QVERIFY(app.begin(QSize(1280, 800), collaboration(false, false)));
        QTRY_VERIFY(app.shown(QStringLiteral("desktopRail")));
        QVERIFY(!app.shown(QStringLiteral("railChat")));
        QVERIFY(!app.shown(QStringLiteral("railFiles")));
        for (const char *name : {"railCalls", "railContacts", "railSettings"})
            QVERIFY2(app.shown(QString::fromLatin1(name)), name);
        QVERIFY(app.shown(QStringLiteral("railCalls"))->property("selected").toBool());
        app.collab->set(collaboration(true, true));
        QTRY_VERIFY(app.shown(QStringLiteral("railChat")));
        QVERIFY(app.shown(QStringLiteral("railFiles")));
        QVERIFY(!app.shown(QStringLiteral("railBadge")));

        QTest::mouseClick(&app.scene->view, Qt::LeftButton, {},
                          app.shown(QStringLiteral("railContacts"))->mapToScene(QPointF(30, 30)).toPoint());
        QTRY_COMPARE(app.router().location(), QStringLiteral("/contacts"));

        QTRY_COMPARE(app.shown(QStringLiteral("railPresence"))->property("shape").toString(),
                     QStringLiteral("available"));
        QVERIFY(app.sim.clearRequests());
        auto *person = app.shown(QStringLiteral("railPerson"));
        QTest::mouseClick(&app.scene->view, Qt::LeftButton, {}, person->mapToScene(QPointF(34, 28)).toPoint());
        QTRY_VERIFY(app.shown(QStringLiteral("menuList")));
        // The pointer still rests on the avatar, but its tooltip would stand over the menu's foot.
        auto *tip = person->findChild<QObject *>(QStringLiteral("railPersonToolTip"));
        QVERIFY(tip);
        QVERIFY(person->property("choosing").toBool());
        QVERIFY(!tip->property("visible").toBool());
        // Choosing the availability it has sends nothing: counted once the next choice has gone
        // through, which a request of this one would have come before.
        QTest::keyClick(&app.scene->view, Qt::Key_Return);
        QTRY_VERIFY(!app.shown(QStringLiteral("menuList")));
        QVERIFY(!person->property("choosing").toBool());

        QTest::mouseClick(&app.scene->view, Qt::LeftButton, {}, person->mapToScene(QPointF(34, 28)).toPoint());
        QTRY_VERIFY(app.shown(QStringLiteral("menuList")));
        QTest::keyClick(&app.scene->view, Qt::Key_Down);
        QTest::keyClick(&app.scene->view, Qt::Key_Return);
        QTRY_VERIFY(!app.sim.requests(QStringLiteral("/api/v1/mobile/availability")).isEmpty());
        QTRY_COMPARE(app.shown(QStringLiteral("railPresence"))->property("shape").toString(), QStringLiteral("away"));
        // (The entry below Available is Break, drawn with the away shape.)
        const QJsonArray sent = app.sim.requests(QStringLiteral("/api/v1/mobile/availability"));
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sent.first().toObject().value(QStringLiteral("json")).toObject(),
                 (QJsonObject{{QStringLiteral("availability"), QStringLiteral("break")}}));
    }

    // The update views where the shell puts them: the rail's entry right above Settings while an update
    // is pending, the offer card 96 from the workspace's left and bottom edges (wide windows only), and
    // the update row in the general settings.
    void updateViewsPlaced()
    {
        Workspace app;
        auto updater = std::make_shared<test::FakeUpdater>();
        app.extra = [updater](Scope::Overrides &overrides) {
            overrides.addValue(desktopUpdaterProvider, std::static_pointer_cast<DesktopUpdater>(updater))
                .add(desktopUpdateSettingsProvider, [](Scope &) {
                    auto settings = std::make_shared<DesktopUpdateSettings>();
                    settings->updateHost = QStringLiteral("https://updates.example.test");
                    settings->releasePublicKey = QByteArrayLiteral("11qYAYKxCrfVS/7TyWQHOg7hcvPapiMlrwIaaPcHURo=");
                    settings->installedVersion = QStringLiteral("1.3.0");
                    return settings;
                });
        };
        QVERIFY(app.begin(QSize(1280, 800)));
        QTRY_VERIFY(app.shown(QStringLiteral("railSettings")));
        QTRY_COMPARE(updater->calls.value(0),
                     QStringLiteral("start https://updates.example.test/desktop/windows/appcast.xml"));
        QVERIFY(!app.shown(QStringLiteral("desktop-update-rail")));
        QVERIFY(!app.shown(QStringLiteral("desktop-update-nudge")));

        updater->send(
            DesktopUpdateFound{DesktopUpdateOffer{QStringLiteral("1.4.0"), QStringLiteral("- Faster"), 2048}});
        QTRY_VERIFY(app.shown(QStringLiteral("desktop-update-rail")));
        const auto sceneRect = [](QQuickItem *item) {
            return item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
        };
        // The column places the entry on its next layout pass.
        const auto railRect = [&](const char *name) { return sceneRect(app.shown(QString::fromLatin1(name))); };
        QTRY_VERIFY(railRect("desktop-update-rail").bottom() <= railRect("railSettings").top());
        const QRectF entry = railRect("desktop-update-rail");
        QVERIFY(railRect("railSettings").top() - entry.bottom() < 16);
        QCOMPARE(entry.size(), QSizeF(68, 60));
        QTRY_VERIFY(app.shown(QStringLiteral("desktop-update-nudge")));
        const QRectF nudge = sceneRect(app.shown(QStringLiteral("desktop-update-nudge")));
        const QRectF workspace = sceneRect(app.shown(QStringLiteral("desktopWideLayout")));
        QCOMPARE(nudge.left() - workspace.left(), 96.0);
        QCOMPARE(workspace.bottom() - nudge.bottom(), 96.0);
        QCOMPARE(nudge.width(), 340.0);

        app.resize(759, 600);
        QTRY_VERIFY(app.shown(QStringLiteral("desktopNarrowLayout")));
        QVERIFY(!app.shown(QStringLiteral("desktop-update-nudge")));
        app.resize(1280, 800);

        app.router().go(QStringLiteral("/account"));
        // The section entries and the sections are items of the screen, not its QObject children.
        QQuickItem *general = nullptr;
        QTRY_VERIFY((general = app.scene->find(QStringLiteral("sectionItem_general"))) && general->isVisible());
        QTest::mouseClick(&app.scene->view, Qt::LeftButton, {}, general->mapToScene(QPointF(40, 20)).toPoint());
        QQuickItem *row = nullptr;
        QTRY_VERIFY((row = app.scene->find(QStringLiteral("desktopUpdateSettingsRow"))) && row->isVisible());
        QVERIFY(app.scene->find(QStringLiteral("desktopUpdateSettingsButton")));
    }

    // The conversations column's dock: "zz" finds nobody and keeps the text; a name calls the first
    // colleague it matches, never the user; a number rings the peer and clears the box; the keypad takes
    // only dialable characters of what is pasted; keys type at the selection.
    void dock()
    {
        QJsonArray colleagues{QJsonObject{{"number", "301"}, {"displayName", "Ewa Kowalik"}},
                              QJsonObject{{"number", "302"}, {"displayName", "Ewa Nowak"}}};
        Workspace app;
        QVERIFY(app.begin(QSize(1280, 800), collaboration(true, false), colleagues));
        QVERIFY(app.registers());
        app.router().go(QStringLiteral("/chat"));
        QTRY_VERIFY(app.shown(QStringLiteral("desktopPhoneDock")));
        auto *dock = app.shown(QStringLiteral("desktopPhoneDock"));
        auto *box = dock->findChild<QQuickItem *>(QStringLiteral("dockBox"));
        QTRY_VERIFY(box->isEnabled());

        box->forceActiveFocus();
        app.type(QStringLiteral("zz"));
        QTest::keyClick(&app.scene->view, Qt::Key_Return);
        QTRY_VERIFY(app.shown(QStringLiteral("snackMessage")));
        QCOMPARE(app.shown(QStringLiteral("snackMessage"))->property("text").toString(),
                 QStringLiteral("Nothing found. Try another name or number."));
        QCOMPARE(box->property("text").toString(), QStringLiteral("zz"));

        box->setProperty("text", QString());
        app.type(QStringLiteral("kowalik"));
        QTest::keyClick(&app.scene->view, Qt::Key_Return);
        QTRY_COMPARE(app.engine->dialled, QStringList{QStringLiteral("301")});
        // The call on screen replaces the dock with the call dock; after it a fresh dock has an empty box.
        app.phone().hangUp();
        QTRY_VERIFY(app.shown(QStringLiteral("desktopPhoneDock")));
        QCOMPARE(app.shown(QStringLiteral("desktopPhoneDock"))
                     ->findChild<QQuickItem *>(QStringLiteral("dockBox"))
                     ->property("text")
                     .toString(),
                 QString());
    }

    // Text pasted into the keypad's box keeps only what the keypad can type.
    void keypadPaste()
    {
        Workspace app;
        QVERIFY(app.begin(QSize(1280, 800), collaboration(true, false)));
        QVERIFY(app.registers());
        app.router().go(QStringLiteral("/chat"));
        QTRY_VERIFY(app.shown(QStringLiteral("desktopPhoneDock")));
        auto *dock = app.shown(QStringLiteral("desktopPhoneDock"));
        QTest::mouseClick(&app.scene->view, Qt::LeftButton, {},
                          app.shown(QStringLiteral("dockKeypadToggle"))->mapToScene(QPointF(10, 10)).toPoint());
        QTRY_VERIFY(dock->property("keypad").toBool());
        auto *box = dock->findChild<QQuickItem *>(QStringLiteral("dockBox"));
        QTRY_VERIFY(box->isEnabled());
        box->forceActiveFocus();
        QGuiApplication::clipboard()->setText(QStringLiteral("12ab3"));
        QTest::keyClick(&app.scene->view, Qt::Key_V, Qt::ControlModifier);
        QTRY_COMPARE(box->property("text").toString(), QStringLiteral("123"));
    }

    // "/call/add" without a call lands on the call history, in the calls area.
    void addingWithoutACall()
    {
        Workspace app;
        QVERIFY(app.begin(QSize(1280, 800)));
        app.router().go(QStringLiteral("/call/add"));
        QTRY_COMPARE(app.router().location(), QStringLiteral("/history"));
        QTRY_VERIFY(app.shown(QStringLiteral("desktopCallsArea")));
        QVERIFY(!app.shown(QStringLiteral("transferPane")));
        QVERIFY(!app.shown(QStringLiteral("callPane")));
    }
};

QTEST_MAIN(DesktopShellTest)
#include "test_desktop_shell.moc"
