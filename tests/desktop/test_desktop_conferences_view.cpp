// The conferences page of the calls area in a real window against the simulator, on the scene's fake
// clock: the room table with its columns for the list's own width, choosing a room opens its panel
// beside the list, "Call" on another row calls without choosing it, "Join" calls with the room's
// conference, a room gone from a re-read closes the panel, and nothing calls unless the phone is ready.
#include "app/root/app_routing.h"
#include "app/theme/pbx_icons.h"
#include "core/open_replies.h"
#include "core/secure_session_store.h"
#include "core/testing/wait_for.h"
#include "desktop/history/desktop_calls_area.h"
#include "features/phone/phone_controller.h"
#include "pbx_sim_fixture.h"
#include "sim_workspace.h"
#include "testsupport.h"

#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonObject>
#include <QQuickItem>
#include <QQuickStyle>
#include <QRegularExpression>
#include <QTest>

#include <ctime>

using namespace vq;

namespace {

const QString roomsControl = QStringLiteral("/_sim/conference-rooms");

struct Workspace : test::SimWorkspace {
    bool begin(QSize size, const QString &awaited = QStringLiteral("conferenceRow_room-1"))
    {
        if (!sim.isRunning() && !sim.start())
            return false;
        if (!startScene(size))
            return false;
        router().go(QStringLiteral("/conferences"));
        return QTest::qWaitFor([&] { return shown(awaited) != nullptr; }, 20000);
    }
    // The first visible item of the name, walking the visual tree.
    QQuickItem *shown(const QString &name) const { return test::KitScene::shownIn(scene->view.contentItem(), name); }
    QObject *model() const
    {
        QQuickItem *view = shown(QStringLiteral("desktopConferencesView"));
        return view ? view->findChild<QObject *>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
    }
    QQuickItem *rowButton(const QString &roomId) const
    {
        QQuickItem *row = shown(QStringLiteral("conferenceRow_") + roomId);
        return row ? row->findChild<QQuickItem *>(QStringLiteral("conferenceRowButton")) : nullptr;
    }
    void click(QQuickItem *item, QPointF at = {-1, -1})
    {
        if (at.x() < 0)
            at = QPointF(item->width() / 2, item->height() / 2);
        QTest::mouseClick(&scene->view, Qt::LeftButton, {}, item->mapToScene(at).toPoint());
    }
    bool ready()
    {
        if (!QTest::qWaitFor([&] { return !engine->starts.isEmpty(); }, 15000))
            return false;
        engine->emitRegistered();
        return phone().state().status == PhoneStatus::Ready;
    }
};

} // namespace

class DesktopConferencesViewTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        QQuickStyle::setStyle(QStringLiteral("Basic"));
        QVERIFY(loadPbxFonts());
    }
    void init() { vq::test::failOnWarnings(); }

    void columnsFollowTheListsOwnWidth_data()
    {
        QTest::addColumn<QSize>("window");
        QTest::newRow("wide") << QSize(1280, 800);
        QTest::newRow("narrow") << QSize(900, 700);
    }
    void columnsFollowTheListsOwnWidth()
    {
        QFETCH(QSize, window);
        Workspace app;
        QVERIFY(app.begin(window));
        QObject *model = app.model();
        QVERIFY(model);
        QQuickItem *view = app.shown(QStringLiteral("desktopConferencesView"));
        const double page = view->width();
        QCOMPARE(model->property("listWidth").toDouble(), page);
        QCOMPARE(model->property("participantsShown").toBool(), conferenceColumns(page).participants);

        // Choosing a room opens the panel; the list keeps the rest and its columns follow that.
        app.click(app.shown(QStringLiteral("conferenceRow_room-2")), QPointF(40, 30));
        QTRY_VERIFY(app.shown(QStringLiteral("conferencePanel")));
        QCOMPARE(app.shown(QStringLiteral("conferencePanel"))->width(), desktopConferencePanelWidth(page));
        const double list = app.shown(QStringLiteral("conferencesList"))->width();
        QCOMPARE(list, page - desktopConferencePanelWidth(page) - 1);
        const ConferenceColumns columns = conferenceColumns(list);
        QCOMPARE(model->property("participantsShown").toBool(), columns.participants);
        QCOMPARE(model->property("accessShown").toBool(), columns.access);
        QCOMPARE(app.rowButton(QStringLiteral("room-2"))->parentItem()->width(), conferenceRowButtonsWidth);
        // The chosen row offers "Join", the others "Call"; choosing it again keeps it chosen.
        QCOMPARE(app.rowButton(QStringLiteral("room-2"))->property("text").toString(), QStringLiteral("Join"));
        QCOMPARE(app.rowButton(QStringLiteral("room-1"))->property("text").toString(), QStringLiteral("Call"));
        app.click(app.shown(QStringLiteral("conferenceRow_room-2")), QPointF(40, 30));
        // The click is handled as it is sent; what it queued runs in the next turn.
        QCoreApplication::processEvents();
        QCOMPARE(model->property("selectedId").toString(), QStringLiteral("room-2"));
        QVERIFY(model->property("panelShown").toBool());
        QVERIFY(app.shown(QStringLiteral("conferencePanel")));

        // Closing the panel gives the list its width back.
        app.click(app.shown(QStringLiteral("conferencePanelClose")));
        QTRY_VERIFY(!app.shown(QStringLiteral("conferencePanel")));
        QCOMPARE(app.shown(QStringLiteral("conferencesList"))->width(), page);
    }

    void callsOnlyWhileThePhoneCan()
    {
        Workspace app;
        QVERIFY(app.begin(QSize(1280, 800)));
        app.click(app.shown(QStringLiteral("conferenceRow_room-2")), QPointF(40, 30));
        QTRY_VERIFY(app.shown(QStringLiteral("conferencePanel")));
        // Connecting counts as able to call; an error state does not.
        QTRY_COMPARE_WITH_TIMEOUT(app.engine->starts.size(), 1, 15000);
        app.engine->emitDisconnected();
        QTRY_VERIFY(app.phone().state().status == PhoneStatus::Error);
        QTRY_VERIFY(!app.rowButton(QStringLiteral("room-1"))->isEnabled());
        QVERIFY(!app.shown(QStringLiteral("conferencePanelJoin"))->isEnabled());
        QVERIFY(!app.shown(QStringLiteral("conferencesNew"))->isEnabled());
        app.click(app.rowButton(QStringLiteral("room-1")));
        // A call starts within the click (the phone takes the number before anything waits): the
        // refused click left the phone in its error, with no call.
        QCOMPARE(app.phone().state().status, PhoneStatus::Error);
        QVERIFY(!app.phone().state().remoteNumber);
        // And later: registered again, the same button calls the room, and the phone dials that once. A
        // dial of the refused click, queued until the line was back, would have come first.
        app.engine->emitRegistered();
        QTRY_VERIFY(app.phone().state().status == PhoneStatus::Ready);
        QTRY_VERIFY(app.rowButton(QStringLiteral("room-1"))->isEnabled());
        app.click(app.rowButton(QStringLiteral("room-1")));
        QTRY_VERIFY(!app.engine->dialled.isEmpty());
        QCOMPARE(app.engine->dialled, QStringList{QStringLiteral("800")});
    }

    void callAndJoin()
    {
        Workspace app;
        QVERIFY(app.begin(QSize(1280, 800)));
        QVERIFY(app.ready());
        app.click(app.shown(QStringLiteral("conferenceRow_room-2")), QPointF(40, 30));
        QTRY_VERIFY(app.shown(QStringLiteral("conferencePanel")));
        // "Call" on a row that is not chosen calls that room and leaves the choice as it was.
        QTRY_VERIFY(app.rowButton(QStringLiteral("room-1"))->isEnabled());
        app.click(app.rowButton(QStringLiteral("room-1")));
        QTRY_COMPARE(app.engine->dialled, QStringList{QStringLiteral("800")});
        QVERIFY(app.phone().state().conference == std::optional(CallConference{QStringLiteral("800"), false}));
        QCOMPARE(app.model()->property("selectedId").toString(), QStringLiteral("room-2"));
        QVERIFY(app.shown(QStringLiteral("conferencePanel")));
    }

    void joinCallsTheChosenRoomWithItsPin()
    {
        Workspace app;
        QVERIFY(app.begin(QSize(1280, 800)));
        QVERIFY(app.ready());
        app.click(app.shown(QStringLiteral("conferenceRow_room-2")), QPointF(40, 30));
        QTRY_VERIFY(app.shown(QStringLiteral("conferencePanelJoin")));
        QTRY_VERIFY(app.shown(QStringLiteral("conferencePanelJoin"))->isEnabled());
        app.click(app.shown(QStringLiteral("conferencePanelJoin")));
        QTRY_COMPARE(app.engine->dialled, QStringList{QStringLiteral("801")});
        QVERIFY(app.phone().state().conference == std::optional(CallConference{QStringLiteral("801"), true}));
        QCOMPARE(app.phone().state().remoteName, std::optional<QString>(QStringLiteral("Board room")));
    }

    void newConferenceDialsAnAdHocRoom()
    {
        Workspace app;
        QVERIFY(app.begin(QSize(1280, 800)));
        QVERIFY(app.ready());
        QTRY_VERIFY(app.shown(QStringLiteral("conferencesNew"))->isEnabled());
        app.click(app.shown(QStringLiteral("conferencesNew")));
        QTRY_COMPARE(app.engine->dialled.size(), 1);
        QVERIFY(QRegularExpression(QStringLiteral("^\\*88[0-9]{6}$")).match(app.engine->dialled.first()).hasMatch());
    }

    // A row takes Enter or Space to choose its room.
    void keysChooseARoom()
    {
        Workspace app;
        QVERIFY(app.begin(QSize(1280, 800)));
        app.shown(QStringLiteral("conferenceRow_room-3"))->forceActiveFocus(Qt::TabFocusReason);
        QTest::keyClick(&app.scene->view, Qt::Key_Return);
        QTRY_VERIFY(app.shown(QStringLiteral("conferencePanel")));
        QCOMPARE(app.model()->property("selectedId").toString(), QStringLiteral("room-3"));
        app.shown(QStringLiteral("conferenceRow_room-1"))->forceActiveFocus(Qt::TabFocusReason);
        QTest::keyClick(&app.scene->view, Qt::Key_Space);
        QTRY_COMPARE(app.model()->property("selectedId").toString(), QStringLiteral("room-1"));
    }

    // A first read that fails shows why with "Try again"; pressing it reads the list again.
    void aFailedFirstReadOffersTryAgain()
    {
        Workspace app;
        QVERIFY(app.sim.start());
        QVERIFY(app.sim.control("POST", roomsControl, {{"rooms", QJsonObject()}}).status == 200);
        QVERIFY(app.begin(QSize(1280, 800), QStringLiteral("conferencesTryAgain")));
        QVERIFY(!app.shown(QStringLiteral("conferencesTable")));
        QVERIFY(app.sim.control("DELETE", roomsControl).status == 200);
        app.click(app.shown(QStringLiteral("conferencesTryAgain")));
        QTRY_VERIFY(app.shown(QStringLiteral("conferenceRow_room-3")));
        QVERIFY(!app.shown(QStringLiteral("conferencesTryAgain")));
        // The limits as the rows read them, and the row's spoken label.
        QObject *model = app.model();
        const QVariantList rooms = model->property("rooms").toList();
        QCOMPARE(rooms.at(2).toMap().value("limit").toString(), QStringLiteral("Up to 1 person"));
        QCOMPARE(rooms.at(1).toMap().value("label").toString(),
                 QStringLiteral("Board room, Number 801, up to 3 participants, Requires a PIN"));
    }

    void aRoomGoneFromAReReadClosesThePanel()
    {
        Workspace app;
        QVERIFY(app.begin(QSize(1280, 800)));
        app.click(app.shown(QStringLiteral("conferenceRow_room-2")), QPointF(40, 30));
        QTRY_VERIFY(app.shown(QStringLiteral("conferencePanel")));
        const QJsonArray rooms{QJsonObject{{"id", "room-1"},
                                           {"name", "Daily stand-up"},
                                           {"number", "800"},
                                           {"pinRequired", false},
                                           {"maxParticipants", 10}}};
        QVERIFY(app.sim.control("POST", roomsControl, {{"rooms", rooms}}).status == 200);
        QMetaObject::invokeMethod(app.model(), "reload");
        QTRY_VERIFY(!app.shown(QStringLiteral("conferenceRow_room-2")));
        QVERIFY(!app.shown(QStringLiteral("conferencePanel")));
        QVERIFY(app.shown(QStringLiteral("conferenceRow_room-1")));
        // An empty list keeps the head line with the banner and the footnote.
        QVERIFY(app.sim.control("POST", roomsControl, {{"rooms", QJsonArray()}}).status == 200);
        QMetaObject::invokeMethod(app.model(), "reload");
        QTRY_VERIFY(!app.shown(QStringLiteral("conferenceRow_room-1")));
        QVERIFY(app.shown(QStringLiteral("conferencesFootnote")));
        QVERIFY(app.sim.control("DELETE", roomsControl).status == 200);
    }
};

int main(int argc, char **argv)
{
    qputenv("TZ", "Europe/Warsaw");
    tzset();
    QGuiApplication app(argc, argv);
    DesktopConferencesViewTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_desktop_conferences_view.moc"
