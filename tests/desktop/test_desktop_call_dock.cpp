// The call dock at the foot of the list column, in the signed-in application against the simulator
// (its SIP side a fake engine): a call answered, connected, timed on the injected clock, muted, held,
// a transfer that fails to hold the caller, the keypad panel sending tones (clicked or typed) and
// clearing the error, the panel's place in wide and narrow windows, the avatar left out of narrow
// rows, and messages from the caller during the call reaching the conversation list as they reach the
// open conversation.
#include "../kit/kit_scene.h"
#include "../phone/fake_phone_engine.h"
#include "app/root/app_routing.h"
#include "app/theme/pbx_icons.h"
#include "core/open_replies.h"
#include "core/secure_session_store.h"
#include "core/testing/wait_for.h"
#include "features/chat/conversation/conversation_screen_model.h"
#include "features/chat/data/collaboration_controller.h"
#include "features/phone/phone_controller.h"
#include "pbx_sim_fixture.h"
#include "replies_ended.h"
#include "sim_session.h"
#include "testsupport.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QQuickItem>
#include <QQuickStyle>
#include <QTest>

#include <algorithm>
#include <functional>

using namespace vq;
using namespace std::chrono_literals;

namespace {

// The signed-in application in a window, with its own simulator and fake engine, plus the helpers
// that find, click and type. A test calls begin() first and checks its result: scene is null until
// then, and the other helpers go through it without a check.
struct DockApp {
    test::PbxSimFixture sim;
    std::shared_ptr<test::FakePhoneEngine> engine = std::make_shared<test::FakePhoneEngine>();
    std::unique_ptr<test::KitScene> scene;

    DockApp() = default;
    // No copies: the callbacks begin() hands to the scene capture this and reach sim and engine
    // through it.
    DockApp(const DockApp &) = delete;
    DockApp &operator=(const DockApp &) = delete;
    ~DockApp()
    {
        // The order matters. The application goes first, so it begins no further reads, and then
        // the replies still open are waited for. sim is a member, destroyed only after this body,
        // so the simulator is still there while those replies end.
        scene.reset();
        vq::test::awaitOpenRepliesEnded();
    }

    // seed: changes to the simulator's data before the application starts.
    bool begin(const std::function<bool(test::PbxSimFixture &)> &seed = {})
    {
        // The seed runs only once the simulator has started, because it talks to it, and before
        // the scene exists, so the application's first reads already see the changed data. An
        // empty seed is skipped; one that returns false makes begin() fail.
        if (!sim.start() || (seed && !seed(sim)))
            return false;
        test::KitSceneOptions options;
        options.configure = [this](Scope::Overrides &overrides) {
            // The application and the test share one engine: the application sees it as a
            // PhoneEngine, while the test keeps the fake's type to emit events and read what was
            // asked of it.
            overrides.addValue(phoneEngineProvider, std::static_pointer_cast<PhoneEngine>(engine));
        };
        options.prepare = [this](Scope &scope) { test::storeSimSession(scope, sim); };
        scene = std::make_unique<test::KitScene>("VelloquinApp {}", options);
        if (!QTest::qWaitFor([&] { return router().location() == QLatin1String("/history"); }, 20000))
            return false;
        // The registration is reported only after the application has started the engine, exactly
        // once.
        if (!QTest::qWaitFor([&] { return engine->starts.size() == 1; }, 20000))
            return false;
        engine->emitRegistered();
        // Read without waiting: begin() succeeds only if the phone is Ready by the time
        // emitRegistered() returns.
        return phone().state().status == PhoneStatus::Ready;
    }
    AppRouter &router() { return scene->scope.read(appRouterProvider); }
    PhoneController &phone() { return scene->scope.read(phoneControllerProvider); }
    // Through the items drawn, popups and list rows included (a list's rows have no QObject parent).
    QQuickItem *shown(const QString &name) const { return shownIn(scene->view.contentItem(), name); }
    static QQuickItem *shownIn(QQuickItem *from, const QString &name) { return test::KitScene::shownIn(from, name); }
    // The panel layer's left edge (the layer is a popup, not an item); -1 without one.
    double panelX() const
    {
        // findChildren follows QObject parents, not the tree of drawn items, so the layer is
        // looked for under both the root and the window's content item. Layers that exist but are
        // not visible are passed over.
        for (QObject *top :
             {static_cast<QObject *>(scene->root.get()), static_cast<QObject *>(scene->view.contentItem())}) {
            for (QObject *layer : top->findChildren<QObject *>(QStringLiteral("desktopCallPanel"))) {
                if (layer->property("visible").toBool())
                    return layer->property("x").toDouble();
            }
        }
        return -1;
    }
    // An item that is not shown gives a marker text, not an empty one, so comparing with QString()
    // also proves that the item is there.
    QString text(const QString &name) const
    {
        QQuickItem *item = shown(name);
        return item ? item->property("text").toString() : QStringLiteral("<not shown>");
    }
    // False both for a disabled item and for one not shown. Where the difference matters, check
    // shown() as well.
    bool enabled(const QString &name) const
    {
        QQuickItem *item = shown(name);
        return item && item->isEnabled();
    }
    // The click goes to the window at the item's centre, in scene coordinates, so whatever lies on
    // top there receives it. When the item is missing, the check returns from this helper only,
    // and the calling test carries on.
    void click(const QString &name)
    {
        QQuickItem *target = shown(name);
        QVERIFY2(target, qPrintable(name));
        QTest::mouseClick(&scene->view, Qt::LeftButton, {},
                          target->mapToScene(QPointF(target->width() / 2, target->height() / 2)).toPoint());
    }
    // The keys go to the window, and so to the item that has the focus: click the field first.
    // toLatin1() turns characters outside Latin-1 into a zero, so pass plain ASCII.
    void type(const QString &text)
    {
        for (const QChar c : text)
            QTest::keyClick(&scene->view, c.toLatin1());
    }
    // The root item is sized directly too, so its new width holds as soon as this returns, without
    // waiting for the window's resize event.
    void resize(int width, int height)
    {
        scene->view.resize(width, height);
        scene->root->setSize(QSizeF(width, height));
    }
};

} // namespace

// Each test builds its own DockApp, or a bare KitScene, as a local, so no call, open panel or
// message carries over from one data row to the next.
class DesktopCallDockTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        // The style has to be chosen before the first QML that uses Qt Quick Controls is loaded,
        // so it is set here and not in a test.
        QQuickStyle::setStyle(QStringLiteral("Basic"));
        QVERIFY(loadPbxFonts());
    }
    void init() { vq::test::failOnWarnings(); }

    // One call from ringing to its end. Every stage starts from the state the one before it left,
    // so steps can't be moved or removed on their own. "c1" is the id that ties the engine's
    // events to this call.
    void throughACall()
    {
        DockApp app;
        QVERIFY(app.begin());
        auto &engine = *app.engine;

        // The second argument marks the call as incoming; a placed call passes false.
        engine.emitCallStarted(QStringLiteral("c1"), true, QStringLiteral("600100200"));
        QTRY_VERIFY(app.shown(QStringLiteral("desktopDockIncoming")));
        // The phone names a caller without a display name by the number.
        QCOMPARE(app.text(QStringLiteral("desktopCallTitle")), QStringLiteral("600100200"));
        QVERIFY(!app.shown(QStringLiteral("desktopDockEnd")));
        app.click(QStringLiteral("desktopDockAnswer"));
        // The click only asks the engine to answer. The call stays in Answering until the test
        // itself confirms it, which gives the checks in between a stable state to look at.
        QTRY_COMPARE(engine.answered, QStringList{QStringLiteral("c1")});

        // Answering: the progress text, no time yet, the controls off.
        QTRY_COMPARE(app.phone().state().status, PhoneStatus::Answering);
        QTRY_VERIFY(app.shown(QStringLiteral("desktopDockCall")));
        QCOMPARE(app.text(QStringLiteral("desktopDockStatus")), QStringLiteral("Connecting..."));
        // The empty text also shows that the time's item is already there: without it, text()
        // would return its marker.
        QCOMPARE(app.text(QStringLiteral("desktopDockElapsed")), QString());
        for (const char *control :
             {"desktopDockMute", "desktopDockKeypad", "desktopDockHold", "desktopDockTransfer", "desktopDockAdd"})
            QVERIFY2(!app.enabled(QString::fromLatin1(control)), control);
        QVERIFY(app.enabled(QStringLiteral("desktopDockSound")));
        QVERIFY(app.enabled(QStringLiteral("desktopDockEnd")));

        // Connected: the dot, and the time on the injected clock.
        engine.emitCallConfirmed(QStringLiteral("c1"));
        QTRY_COMPARE(app.text(QStringLiteral("desktopDockStatus")), QStringLiteral("Connected"));
        QVERIFY(app.shown(QStringLiteral("desktopDockDot")));
        QCOMPARE(app.text(QStringLiteral("desktopDockElapsed")), QStringLiteral("00:00"));
        // 61 seconds pass the minute, so both fields are exercised: 61 = 1 * 60 + 1 gives 01:01.
        app.scene->clock->advance(61s);
        QTRY_COMPARE(app.text(QStringLiteral("desktopDockElapsed")), QStringLiteral("01:01"));

        // Muted: "Muted" on the active control, "Unmute" spoken, the amber chip.
        app.click(QStringLiteral("desktopDockMute"));
        QTRY_COMPARE(app.shown(QStringLiteral("desktopDockMute"))->property("label").toString(),
                     QStringLiteral("Muted"));
        // The visible label tells the state the call is in, the spoken one what a press will do,
        // so the two differ while muted.
        QCOMPARE(app.shown(QStringLiteral("desktopDockMute"))->property("spokenLabel").toString(),
                 QStringLiteral("Unmute"));
        QVERIFY(app.shown(QStringLiteral("desktopDockMute"))->property("active").toBool());
        QVERIFY(app.shown(QStringLiteral("desktopDockMuted")));
        app.click(QStringLiteral("desktopDockMute"));
        QTRY_VERIFY(!app.shown(QStringLiteral("desktopDockMuted")));

        // Held: "Call on hold", no dot, "Resume".
        app.click(QStringLiteral("desktopDockHold"));
        QTRY_COMPARE(app.text(QStringLiteral("desktopDockStatus")), QStringLiteral("Call on hold"));
        QVERIFY(!app.shown(QStringLiteral("desktopDockDot")));
        QCOMPARE(app.shown(QStringLiteral("desktopDockHold"))->property("label").toString(), QStringLiteral("Resume"));
        app.click(QStringLiteral("desktopDockHold"));
        QTRY_COMPARE(app.text(QStringLiteral("desktopDockStatus")), QStringLiteral("Connected"));

        // A consultation whose hold the engine refuses: the error line under the call.
        engine.refuseHold = true;
        app.click(QStringLiteral("desktopDockTransfer"));
        QTRY_VERIFY(app.shown(QStringLiteral("desktopTransferPanel")));
        // The left edge in the window's starting size. The same call gives 16 once the window is
        // 859 wide, further down.
        QCOMPARE(app.panelX(), 416.0);
        QVERIFY(app.shown(QStringLiteral("desktopDockTransfer"))->property("open").toBool());
        // Nobody is chosen yet, so there is no one to talk to; the button comes on only after the
        // row for 203 is clicked.
        QVERIFY(!app.enabled(QStringLiteral("desktopTalkFirst")));
        app.click(QStringLiteral("desktopTransferSearch"));
        app.type(QStringLiteral("203"));

        QTRY_VERIFY(app.shown(QStringLiteral("desktopTarget-203")));
        app.click(QStringLiteral("desktopTarget-203"));
        QTRY_VERIFY(app.enabled(QStringLiteral("desktopTalkFirst")));
        app.click(QStringLiteral("desktopTalkFirst"));
        // The panel closes although the hold is refused. The failure is told in the dock, and the
        // transfer control no longer counts as open.
        QTRY_VERIFY(!app.shown(QStringLiteral("desktopTransferPanel")));
        QTRY_COMPARE(app.text(QStringLiteral("desktopDockTransferError")),
                     QStringLiteral("The call could not be held, so the consultation did not start."));
        QTRY_VERIFY(!app.shown(QStringLiteral("desktopDockTransfer"))->property("open").toBool());

        // The keypad panel clears the error; its keys reach the call as tones.
        app.click(QStringLiteral("desktopDockKeypad"));
        QTRY_VERIFY(app.shown(QStringLiteral("desktopKeypadPanel")));
        QTRY_VERIFY(!app.shown(QStringLiteral("desktopDockTransferError")));
        for (const char *key : {"key1", "key2", "key#"})
            app.click(QString::fromLatin1(key));
        // The fake writes each tone as the call's id, a colon and the key. The list is compared
        // without waiting, so a click has to send its tone before it returns.
        QCOMPARE(engine.dtmf, (QStringList{QStringLiteral("c1:1"), QStringLiteral("c1:2"), QStringLiteral("c1:#")}));
        QCOMPARE(app.text(QStringLiteral("desktopKeypadTyped")), QStringLiteral("12#"));
        // Keys typed on the keyboard go the same way; a letter and "+" are no tones.
        app.type(QStringLiteral("5a+*"));
        QTRY_COMPARE(app.text(QStringLiteral("desktopKeypadTyped")), QStringLiteral("12#5*"));
        // The engine's list grows over the whole call: the three clicked tones stay in front, and
        // of the four typed characters only 5 and * are added.
        QCOMPARE(engine.dtmf,
                 (QStringList{QStringLiteral("c1:1"), QStringLiteral("c1:2"), QStringLiteral("c1:#"),
                              QStringLiteral("c1:5"), QStringLiteral("c1:*")}));
        QTest::keyClick(&app.scene->view, Qt::Key_Escape);
        QTRY_VERIFY(!app.shown(QStringLiteral("desktopKeypadPanel")));

        // A narrow window puts the panel 16 from the left; a new panel has forgotten the keys.
        app.resize(859, 800);
        app.click(QStringLiteral("desktopDockKeypad"));
        QTRY_VERIFY(app.shown(QStringLiteral("desktopKeypadPanel")));
        QCOMPARE(app.panelX(), 16.0);
        QCOMPARE(app.text(QStringLiteral("desktopKeypadTyped")), QString());
        app.click(QStringLiteral("desktopCallPanelClose"));
        QTRY_VERIFY(!app.shown(QStringLiteral("desktopKeypadPanel")));

        app.click(QStringLiteral("desktopDockEnd"));
        // Ending takes two steps: the dock's request reaches the engine for c1, then the engine
        // reports the end. The test plays the second part itself, and the dock without a call is
        // awaited after it.
        QTRY_COMPARE(engine.terminated.last(), std::make_pair(QStringLiteral("c1"), false));
        engine.emitCallEnded(QStringLiteral("c1"), CallEndReason::Normal);
        QTRY_VERIFY(app.shown(QStringLiteral("desktopPhoneDock")));
    }

    // The transfer and add panels against the simulator's team (the user 201, Adam Kowalski 202 on this
    // call, Ewa Nowak 203): which rows a query offers, which can be chosen, and what the buttons and the
    // note then say.
    void panelRows_data()
    {
        // query is typed into the search field; rows are the numbers then offered, from top to
        // bottom; choose is the row clicked, empty for none; talkFirst tells whether that button
        // is enabled afterwards.
        QTest::addColumn<QString>("panel");
        QTest::addColumn<bool>("emptyTeam");
        QTest::addColumn<bool>("busy203");
        QTest::addColumn<QString>("query");
        QTest::addColumn<QStringList>("rows");
        QTest::addColumn<QString>("choose");
        QTest::addColumn<bool>("talkFirst");
        QTest::addColumn<QString>("transferNow"); // "on", "off" or "absent"
        QTest::addColumn<QString>("note");
        const QString wait =
            QStringLiteral("During the consultation the client waits on hold. The call card shows how long.");
        QTest::newRow("everyone but the user")
            << "transfer" << false << false << "" << QStringList{"202", "203"} << "" << false << "off" << wait;
        // The row for 202 is found and clicked, yet both buttons stay off, because 202 is the
        // other side of the call in every row of this table.
        QTest::newRow("the caller's number: no number row, the caller not choosable")
            << "transfer" << false << false << "202" << QStringList{"202"} << "202" << false << "off" << wait;
        QTest::newRow("blanks inside a number: no number row")
            << "transfer" << false << false << "20 3" << QStringList{} << "" << false << "off" << wait;
        QTest::newRow("a name in capitals")
            << "transfer" << false << false << "EWA" << QStringList{"203"} << "203" << true << "on" << wait;
        // Three blanks give the same two rows as an empty query, whereas the blank inside "20 3"
        // above matches nobody.
        QTest::newRow("only blanks keep everyone")
            << "transfer" << false << false << "   " << QStringList{"202", "203"} << "" << false << "off" << wait;
        // Being busy rules out only the direct transfer: talking first stays possible, and the
        // note changes to say so.
        QTest::newRow("a busy colleague")
            << "transfer" << false << true << "ewa" << QStringList{"203"} << "203" << true << "off"
            << "This number is on a call. Announce the call first to transfer it.";
        QTest::newRow("adding a busy colleague")
            << "add" << false << true << "ewa" << QStringList{"203"} << "203" << true << "absent"
            << "You keep talking. Once this person answers, they join the call straight away.";
        QTest::newRow("no team, no query")
            << "transfer" << true << false << "" << QStringList{} << "" << false << "off" << wait;
    }
    // Seeds the simulator, connects a call with 202, opens the panel, types the query and compares
    // the rows, and only then chooses one and reads the buttons and the note.
    void panelRows()
    {
        QFETCH(QString, panel);
        QFETCH(bool, emptyTeam);
        QFETCH(bool, busy203);
        QFETCH(QString, query);
        QFETCH(QStringList, rows);
        QFETCH(QString, choose);
        QFETCH(bool, talkFirst);
        QFETCH(QString, transferNow);
        QFETCH(QString, note);
        DockApp app;
        // A control request that is not answered with 200 makes the seed return false, so the row
        // fails at begin() and does not run on against the unchanged team.
        QVERIFY(app.begin([&](test::PbxSimFixture &sim) {
            if (emptyTeam
                && sim.control("POST", QStringLiteral("/_sim/team"), {{"answer", QJsonArray()}}).status != 200)
                return false;
            return !busy203
                || sim.control("POST", QStringLiteral("/_sim/presence"),
                               {{"number", "203"}, {"presence", "busy"}, {"availability", "available"}})
                       .status
                == 200;
        }));
        app.engine->emitCallStarted(QStringLiteral("c1"), true, QStringLiteral("202"));
        app.phone().answerCall();
        app.engine->emitCallConfirmed(QStringLiteral("c1"));
        // The transfer control is off while the call is connecting, so its coming on shows that
        // the confirmation has reached the dock.
        QTRY_VERIFY(app.enabled(QStringLiteral("desktopDockTransfer")));
        // The dock has laid out its controls for the connected call (End call below them).
        QTRY_VERIFY(app.shown(QStringLiteral("desktopDockEnd"))->mapToScene(QPointF()).y()
                    > app.shown(QStringLiteral("desktopDockTransfer"))->mapToScene(QPointF()).y());

        // Both controls open the same panel item, so everything after this serves both kinds of
        // row.
        app.click(panel == u"add" ? QStringLiteral("desktopDockAdd") : QStringLiteral("desktopDockTransfer"));
        QTRY_VERIFY(app.shown(QStringLiteral("desktopTransferPanel")));
        app.click(QStringLiteral("desktopTransferSearch"));
        app.type(query);
        const auto shownRows = [&] {
            QStringList numbers;
            QQuickItem *list = app.shown(QStringLiteral("desktopTransferTargets"));
            QList<QQuickItem *> found;
            // A std::function, because the lambda calls itself and needs a name it can capture.
            const std::function<void(QQuickItem *)> walk = [&](QQuickItem *item) {
                if (item->isVisible() && item->objectName().startsWith(QLatin1String("desktopTarget-")))
                    found << item;
                for (QQuickItem *child : item->childItems())
                    walk(child);
            };
            // Without a list the result is empty, which equals an expected empty list. That is why
            // the "no results" text is checked separately when no rows are expected.
            if (list)
                walk(list);
            // The order of child items need not be the order on screen, so the rows are sorted by
            // their height in the scene before their numbers are read.
            std::sort(found.begin(), found.end(), [](QQuickItem *a, QQuickItem *b) {
                return a->mapToScene(QPointF()).y() < b->mapToScene(QPointF()).y();
            });
            // Cuts the prefix off the object name: "desktopTarget-203" becomes "203".
            for (QQuickItem *row : found)
                numbers << row->objectName().mid(int(qstrlen("desktopTarget-")));
            return numbers;
        };
        QTRY_COMPARE(shownRows(), rows);
        if (rows.isEmpty())
            QTRY_VERIFY(app.shown(QStringLiteral("desktopTransferNoResults")));
        if (!choose.isEmpty())
            app.click(QStringLiteral("desktopTarget-") + choose);
        QTRY_COMPARE(app.enabled(QStringLiteral("desktopTalkFirst")), talkFirst);
        // enabled() can't tell a missing button from a disabled one, so "absent" is checked
        // through shown().
        if (transferNow == u"absent")
            QVERIFY(!app.shown(QStringLiteral("desktopTransferNow")));
        else
            QCOMPARE(app.enabled(QStringLiteral("desktopTransferNow")), transferNow == u"on");
        QCOMPARE(app.text(QStringLiteral("desktopTransferNote")), note);
    }

    // During a call with a colleague whose conversation is open (the dock below the list), and without a
    // call, each message from them shows in the open conversation and as the preview the list draws in
    // its row at once (the row changes in place: its delegate reads the model's role, which is told).
    void messagesDuringACallReachTheList_data()
    {
        // incoming counts only when call is true; without a call no engine event is sent.
        QTest::addColumn<bool>("incoming");
        QTest::addColumn<bool>("call");
        QTest::newRow("answered call") << true << true;
        QTest::newRow("placed call") << false << true;
        QTest::newRow("no call") << false << false;
    }
    void messagesDuringACallReachTheList()
    {
        QFETCH(bool, incoming);
        QFETCH(bool, call);
        DockApp app;
        QVERIFY(app.begin());
        auto &collaboration = app.scene->scope.read(collaborationProvider);
        // The notice is accepted only once the collaboration status has been read.
        QTRY_VERIFY_WITH_TIMEOUT(collaboration.state().status.has_value(), 20000);
        testing::waitFor(collaboration.acceptNotice());
        // The colleague's first message yields the conversation's id. Any missing step in the
        // reply's JSON ends as an empty string, which the check after it catches.
        const QString id = app.sim
                               .control("POST", QStringLiteral("/_sim/chat/say"),
                                        {{"number", "202"}, {"to", app.sim.number()}, {"text", "Dzień dobry"}})
                               .json()
                               .toObject()
                               .value("conversationId")
                               .toString();
        QVERIFY(!id.isEmpty());
        app.router().go(QStringLiteral("/chat/c/") + id);
        const auto conversationShows = [&](const QString &text) {
            // Reads the timeline's model and not the drawn rows, so a message counts even when
            // scrolled out of sight. Models of other conversations are skipped by id.
            for (auto *model : app.scene->root->findChildren<ConversationScreenModel *>()) {
                if (model->conversationId() != id)
                    continue;
                for (int i = 0; i < model->timeline()->rowCount(); ++i) {
                    const QVariantMap row =
                        model->timeline()->data(model->timeline()->index(i), TimelineModel::RowRole).toMap();
                    if (row.value("accessibleName").toString().contains(text))
                        return true;
                }
            }
            return false;
        };
        // The previews the list draws.
        const auto previews = [&] {
            QStringList texts;
            const std::function<void(QQuickItem *)> walk = [&](QQuickItem *item) {
                // Stops at hidden items, so only previews on display are collected, not those of
                // rows the list keeps but does not show.
                if (!item->isVisible())
                    return;
                if (item->objectName() == QLatin1String("conversationPreview"))
                    texts << item->property("text").toString();
                for (QQuickItem *child : item->childItems())
                    walk(child);
            };
            if (QQuickItem *list = app.shown(QStringLiteral("conversationList")))
                walk(list);
            return texts;
        };
        QTRY_VERIFY_WITH_TIMEOUT(conversationShows(QStringLiteral("Dzień dobry")), 20000);
        QTRY_VERIFY_WITH_TIMEOUT(previews().contains(QStringLiteral("Dzień dobry")), 5000);

        if (call && incoming) {
            app.engine->emitCallStarted(QStringLiteral("c1"), true, QStringLiteral("202"));
            app.phone().answerCall();
        } else if (call) {
            // A placed call runs the other way round: the controller asks first, the engine's dial
            // is awaited, and only then does the engine report the call, marked as outgoing.
            testing::waitFor(app.phone().call(QStringLiteral("202")));
            QTRY_COMPARE(app.engine->dialled, QStringList{QStringLiteral("202")});
            app.engine->emitCallStarted(QStringLiteral("c1"), false, QStringLiteral("202"));
        }
        if (call) {
            app.engine->emitCallConfirmed(QStringLiteral("c1"));
            QTRY_VERIFY(app.shown(QStringLiteral("desktopDockEnd")));
        }
        // Each message has its own number, so the preview left by the one before can't satisfy the
        // check.
        for (int i = 1; i <= 4; ++i) {
            const QString text = QStringLiteral("W trakcie rozmowy %1").arg(i);
            QCOMPARE(app.sim
                         .control("POST", QStringLiteral("/_sim/chat/say"),
                                  {{"number", "202"}, {"to", app.sim.number()}, {"text", text}})
                         .status,
                     200);
            QTRY_VERIFY_WITH_TIMEOUT(conversationShows(text), 10000);
            // The open conversation already has the message here, so the list gets just one second
            // to follow. On failure the previews it does show are printed.
            QTRY_VERIFY2_WITH_TIMEOUT(previews().contains(text), qPrintable(previews().join(u'|')), 1000);
            // Moves the injected clock on after each message, 60 seconds over the four, so they
            // fall at different moments of the call.
            app.scene->clock->advance(15s);
        }
        // A call must still be in the dock after the messages, and without one the dock must not
        // have gained an End control.
        QCOMPARE(app.shown(QStringLiteral("desktopDockEnd")) != nullptr, call);
    }

    // Rows narrower than 220 leave the avatar out.
    void whoLeavesTheAvatarOutWhenNarrow_data()
    {
        // 219 and 220 lie on either side of the limit: the avatar is hidden at 219 and back at
        // exactly 220.
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("avatar");
        QTest::newRow("219") << 219 << false;
        QTest::newRow("220") << 220 << true;
    }
    void whoLeavesTheAvatarOutWhenNarrow()
    {
        QFETCH(int, width);
        // Only the one component is built, from QML text with the row's width put in; no
        // simulator, engine or session is involved.
        test::KitScene scene(QByteArray("Item { DesktopCallWho { width: ") + QByteArray::number(width)
                             + " ; title: \"Anna Nowak\"; avatarName: \"Anna Nowak\" } }");
        // The avatar's item has to exist at both widths; only its visibility may differ. A missing
        // item fails here and is not taken for a hidden one.
        auto *avatar = scene.find(QStringLiteral("desktopCallAvatar"));
        QVERIFY(avatar);
        QTEST(avatar->isVisible(), "avatar");
    }
};

QTEST_MAIN(DesktopCallDockTest)
#include "test_desktop_call_dock.moc"
