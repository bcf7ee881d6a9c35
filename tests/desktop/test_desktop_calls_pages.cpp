// The voicemail and queues pages of the calls area in a real window against the simulator, on the
// scene's fake clock: the Voicemail badge and its spoken count, the mailbox segments, the page's keys
// (Space plays only after a click, Delete hides the message with Undo and deletes on the PBX once 6
// seconds later, the arrows skip only in the loaded message); the Queues item only with queues, the
// polling the page starts and stops, the login summary, the break texts, the waiting callers' count
// without a longest wait, and the after-call card hidden at the next second.
#include "app/root/app_routing.h"
#include "app/theme/pbx_icons.h"
#include "core/open_replies.h"
#include "core/secure_session_store.h"
#include "core/testing/wait_for.h"
#include "features/phone/phone_controller.h"
#include "features/queues/queue_work.h"
#include "features/voicemail/voicemail_controller.h"
#include "features/voicemail/voicemail_player.h"
#include "pbx_sim_fixture.h"
#include "settled_clock.h"
#include "sim_workspace.h"
#include "sound_server.h"
#include "testsupport.h"

#include <QDateTime>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QProcess>
#include <QQuickItem>
#include <QQuickStyle>
#include <QTest>

using namespace vq;
using namespace std::chrono_literals;

namespace {

const QString voicemailControl = QStringLiteral("/_sim/voicemail");
const QString queuesControl = QStringLiteral("/_sim/queues");
const QString queuesPath = QStringLiteral("/api/v1/mobile/queues");

QString isoAgo(qint64 seconds) { return QDateTime::currentDateTimeUtc().addSecs(-seconds).toString(Qt::ISODateWithMs); }

QJsonObject message(const QString &id, const QString &mailbox, bool heard, qint64 minutesAgo)
{
    return {{"id", id},
            {"mailboxId", mailbox},
            {"callerName", "Caller " + id},
            {"callerNumber", "202"},
            {"createdAt", isoAgo(minutesAgo * 60)},
            {"durationSeconds", 30},
            {"heard", heard}};
}

QJsonObject mailbox(const QString &id, const QString &label, const QString &number, bool own)
{
    return {{"id", id}, {"label", label}, {"number", number}, {"own", own}, {"shared", !own}};
}

QJsonObject queue(const QString &id, const QString &name, bool loggedIn, int waiting = 0,
                  const QJsonValue &longest = QJsonValue::Null)
{
    return {{"id", id},
            {"name", name},
            {"number", "50" + id.right(1)},
            {"mode", "dynamic"},
            {"loggedIn", loggedIn},
            {"paused", false},
            {"waiting", waiting},
            {"longestWaitingSince", longest}};
}

struct Workspace : test::SimWorkspace {
    bool begin()
    {
        if (!sim.isRunning() && !sim.start())
            return false;
        return startScene(QSize(1280, 800));
    }
    // Leaves the pages before the scene ends (a list still making rows at the end warns): done once
    // the conferences page shows and no view of the pages is left in the window.
    void end()
    {
        router().go(QStringLiteral("/conferences"));
        QTRY_VERIFY(shown(QStringLiteral("desktopConferencesView")));
        QTRY_VERIFY(!exists(QStringLiteral("desktopVoicemailView")) && !exists(QStringLiteral("desktopQueuesView")));
    }
    QQuickItem *shown(const QString &name) const { return test::KitScene::shownIn(scene->view.contentItem(), name); }
    // Whether an item of that name is in the window at all, shown or not.
    bool exists(const QString &name) const { return existsIn(scene->view.contentItem(), name); }
    static bool existsIn(QQuickItem *root, const QString &name)
    {
        if (!root)
            return false;
        if (root->objectName() == name)
            return true;
        const QList<QQuickItem *> children = root->childItems();
        return std::any_of(children.begin(), children.end(), [&](QQuickItem *child) { return existsIn(child, name); });
    }
    QObject *model(const QString &view) const
    {
        QQuickItem *item = shown(view);
        return item ? item->findChild<QObject *>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
    }
    QString text(const QString &name) const
    {
        QQuickItem *item = shown(name);
        return item ? item->property("text").toString() : QStringLiteral("<none>");
    }
    // The first visible item under root whose text is the given one.
    QQuickItem *withText(QQuickItem *root, const QString &text) const
    {
        if (!root || !root->isVisible())
            return nullptr;
        if (root->property("text").toString() == text)
            return root;
        for (QQuickItem *child : root->childItems()) {
            if (QQuickItem *found = withText(child, text))
                return found;
        }
        return nullptr;
    }
    void click(QQuickItem *item, QPointF at = {-1, -1})
    {
        if (at.x() < 0)
            at = QPointF(item->width() / 2, item->height() / 2);
        QTest::mouseClick(&scene->view, Qt::LeftButton, {}, item->mapToScene(at).toPoint());
    }
    void key(Qt::Key key) { QTest::keyClick(&scene->view, key); }
    // Advances the fake clock one second at a time; each second ends when the requests it sent have
    // been answered (tests/support/settled_clock.h).
    void advance(int seconds)
    {
        QVERIFY2(test::advanceSettled(*scene->clock, std::chrono::seconds(seconds)),
                 "the requests of a second of the clock were not answered");
    }
    VoicemailPlaybackController &playback() { return scene->scope.read(voicemailPlaybackProvider); }
    QueueWorkController &queues() { return scene->scope.read(queueWorkProvider); }
    int queueReads() { return int(sim.requests(queuesPath, QStringLiteral("GET")).size()); }
};

} // namespace

class DesktopCallsPagesTest : public QObject {
    Q_OBJECT
    test::SoundServer m_sound{{QStringLiteral("sink_name=speaker")}};

private Q_SLOTS:
    void initTestCase()
    {
        QQuickStyle::setStyle(QStringLiteral("Basic"));
        QVERIFY(loadPbxFonts());
        // A sound server of the test's own with a null sink, the speaker the messages play into.
        QVERIFY(m_sound.start());
    }
    void cleanupTestCase() { m_sound.stop(); }
    void init() { vq::test::failOnWarnings(); }

    void voicemailBadgeAndSegments()
    {
        Workspace app;
        QVERIFY(app.sim.start());
        // One mailbox with three unheard messages.
        QCOMPARE(
            app.sim
                .control("POST", voicemailControl,
                         {{"mailboxes", QJsonArray{mailbox("mb-own", "Mine", app.sim.number(), true)}},
                          {"messages",
                           QJsonArray{message("vm-a", "mb-own", false, 5), message("vm-b", "mb-own", false, 50),
                                      message("vm-c", "mb-own", false, 500), message("vm-d", "mb-own", true, 900)}}})
                .status,
            200);
        QVERIFY(app.begin());
        app.router().go(QStringLiteral("/voicemail"));
        QTRY_VERIFY(app.shown(QStringLiteral("voicemailRow_vm-a")));
        QQuickItem *nav = app.shown(QStringLiteral("callsNavVoicemail"));
        QVERIFY(nav);
        QTRY_COMPARE(nav->property("count").toInt(), 3);
        QCOMPARE(nav->property("countText").toString(), QStringLiteral("3 not heard"));
        QVERIFY(!app.shown(QStringLiteral("voicemailSegments")));
        // Nothing chosen yet: the pane asks for a choice.
        QVERIFY(app.shown(QStringLiteral("voicemailPane")));
        QVERIFY(!app.shown(QStringLiteral("voicemailPaneCaller")));

        // Two mailboxes: All and both, with their unheard counts.
        QCOMPARE(
            app.sim
                .control("POST", voicemailControl,
                         {{"mailboxes",
                           QJsonArray{mailbox("mb-own", "Mine", app.sim.number(), true),
                                      mailbox("mb-sales", "Sales", "200", false)}},
                          {"messages",
                           QJsonArray{message("vm-a", "mb-own", false, 5), message("vm-b", "mb-sales", false, 50)}}})
                .status,
            200);
        app.click(app.shown(QStringLiteral("voicemailRefresh")));
        QTRY_VERIFY(app.shown(QStringLiteral("voicemailSegments")));
        const QVariantList options = app.shown(QStringLiteral("voicemailSegments"))->property("options").toList();
        QCOMPARE(options.size(), 3);
        QCOMPARE(options.at(0).toMap().value("count").toInt(), 2);
        QCOMPARE(options.at(1).toMap().value("count").toInt(), 1);
        QCOMPARE(options.at(2).toMap().value("count").toInt(), 1);
        app.end();
    }

    void voicemailKeys()
    {
        Workspace app;
        QVERIFY(app.begin());
        app.router().go(QStringLiteral("/voicemail"));
        QTRY_VERIFY(app.shown(QStringLiteral("voicemailRow_vm-1")));
        QObject *model = app.model(QStringLiteral("desktopVoicemailView"));
        QVERIFY(model);

        // Before a click Space does nothing: checked once the click after it has been handled.
        app.key(Qt::Key_Space);

        // The arrows do nothing on a message that is not in the player.
        app.click(app.shown(QStringLiteral("voicemailRow_vm-2")));
        QTRY_COMPARE(model->property("selectedId").toString(), QStringLiteral("vm-2"));
        QVERIFY(!app.playback().state().messageId);
        app.key(Qt::Key_Right);
        QVERIFY(!app.playback().state().messageId);

        // After a click Space plays the chosen message (the simulator's recording into the null sink).
        app.key(Qt::Key_Space);
        QTRY_COMPARE_WITH_TIMEOUT(app.playback().state().phase, VoicemailPlayback::playing, 10000);
        QCOMPARE(app.playback().state().messageId, QStringLiteral("vm-2"));
        app.key(Qt::Key_Space);
        QTRY_COMPARE(app.playback().state().phase, VoicemailPlayback::paused);
        // 5 s before the end Right goes to the end; 5 s in Left goes to 0.
        const VoicemailMessage loaded = [&] {
            for (const VoicemailMessage &m : app.scene->scope.read(voicemailProvider).state().visible()) {
                if (m.id == QLatin1String("vm-2"))
                    return m;
            }
            return VoicemailMessage{};
        }();
        app.playback().seek(loaded, std::chrono::milliseconds((loaded.durationSeconds - 5) * 1000));
        app.key(Qt::Key_Right);
        QTRY_COMPARE(app.playback().state().position, std::chrono::milliseconds(loaded.durationSeconds * 1000));
        app.playback().seek(loaded, 5s);
        app.key(Qt::Key_Left);
        QTRY_COMPARE(app.playback().state().position, std::chrono::milliseconds(0));

        // Delete clears the selection, hides the message and offers Undo.
        app.key(Qt::Key_Delete);
        QTRY_VERIFY(!app.shown(QStringLiteral("voicemailRow_vm-2")));
        QCOMPARE(model->property("selectedId").toString(), QString());
        QTRY_VERIFY(app.shown(QStringLiteral("snackMessage")));
        QVERIFY(app.text(QStringLiteral("snackMessage")).startsWith(QStringLiteral("Deleted the message from")));
        QQuickItem *undo = app.withText(app.shown(QStringLiteral("snack")), QStringLiteral("Undo"));
        QVERIFY(undo);
        app.click(undo);
        QTRY_VERIFY(app.shown(QStringLiteral("voicemailRow_vm-2")));
        QCOMPARE(app.shown(QStringLiteral("voicemailRow_vm-2"))->property("selected").toBool(), false);

        // Deleted again and left alone: one DELETE 6 seconds later.
        app.click(app.shown(QStringLiteral("voicemailRow_vm-2")));
        QTRY_COMPARE(model->property("selectedId").toString(), QStringLiteral("vm-2"));
        app.key(Qt::Key_Backspace);
        QTRY_VERIFY(!app.shown(QStringLiteral("voicemailRow_vm-2")));
        const QString deletePath = QStringLiteral("/api/v1/mobile/voicemail/vm-2");
        app.advance(5);
        QCOMPARE(app.sim.requests(deletePath, QStringLiteral("DELETE")).size(), 0);
        app.advance(1);
        QTRY_COMPARE(app.sim.requests(deletePath, QStringLiteral("DELETE")).size(), 1);
        app.advance(10);
        QCOMPARE(app.sim.requests(deletePath, QStringLiteral("DELETE")).size(), 1);
        app.end();
    }

    void queuesItemAndPolling()
    {
        Workspace app;
        QVERIFY(app.sim.start());
        QCOMPARE(app.sim.control("POST", queuesControl, {{"queues", QJsonArray{}}, {"waiting", QJsonArray{}}}).status,
                 200);
        QVERIFY(app.begin());
        // No queues: no Queues item, once the summary the column asks for (on the clock's next turn) has
        // been read.
        QTRY_VERIFY(app.shown(QStringLiteral("callsNavHistory")));
        app.advance(1);
        QVERIFY(app.queueReads() > 0);
        QTRY_VERIFY(!app.queues().state().loading);
        QVERIFY(!app.shown(QStringLiteral("callsNavQueues")));

        QCOMPARE(app.sim
                     .control("POST", queuesControl,
                              {{"queues", QJsonArray{queue("q1", "Sales", true), queue("q2", "Support", false, 3)}}})
                     .status,
                 200);
        // Opening the page while nobody polls reads at once; the item shows, selected.
        const int before = app.queueReads();
        QCOMPARE(app.queues().pollCount(), 0);
        app.router().go(QStringLiteral("/queues"));
        QTRY_VERIFY(app.shown(QStringLiteral("desktopQueuesView")));
        QTRY_VERIFY(app.queueReads() > before);
        QCOMPARE(app.queues().pollCount(), 1);
        QTRY_VERIFY(app.shown(QStringLiteral("callsNavQueues")));
        QCOMPARE(app.shown(QStringLiteral("callsNavQueues"))->property("selected").toBool(), true);

        // The summary, and the mend: 3 waiting without a longest wait.
        QTRY_COMPARE(app.text(QStringLiteral("queuesSummaryText")), QStringLiteral("Logged in to 1 of 2"));
        QTRY_COMPARE(app.text(QStringLiteral("queueNow_q2")), QStringLiteral("3 waiting"));
        QCOMPARE(app.text(QStringLiteral("queueNow_q1")), QStringLiteral("Nobody is waiting"));

        // The page polls every 5 seconds while open; closing it stops the polling it started.
        const int open = app.queueReads();
        app.advance(5);
        QTRY_VERIFY(app.queueReads() > open);
        app.router().go(QStringLiteral("/conferences"));
        QTRY_COMPARE(app.queues().pollCount(), 0);
        // A read the last poll sent may still be on its way: count once it has come back.
        QTRY_VERIFY(!app.queues().state().loading);
        const int closed = app.queueReads();
        app.advance(10);
        QCOMPARE(app.queueReads(), closed);

        // Closing it while another poller goes on keeps the 5-second reads.
        app.queues().startPolling();
        app.router().go(QStringLiteral("/queues"));
        QTRY_VERIFY(app.shown(QStringLiteral("desktopQueuesView")));
        QCOMPARE(app.queues().pollCount(), 2);
        app.router().go(QStringLiteral("/conferences"));
        QTRY_COMPARE(app.queues().pollCount(), 1);
        const int other = app.queueReads();
        app.advance(5);
        QTRY_VERIFY(app.queueReads() > other);
        app.queues().stopPolling();
        app.end();
    }

    void queuesBreaksAndAfterCall()
    {
        Workspace app;
        QVERIFY(app.sim.start());
        QCOMPARE(app.sim
                     .control("POST", queuesControl,
                              {{"queues", QJsonArray{queue("q1", "Sales", true)}}, {"pauseReasons", QJsonArray{}}})
                     .status,
                 200);
        QVERIFY(app.begin());
        // With queues the item shows in the other views too (the column asks for the summary on the
        // clock's next turn).
        app.advance(1);
        QTRY_VERIFY(app.shown(QStringLiteral("callsNavQueues")));
        QCOMPARE(app.shown(QStringLiteral("callsNavQueues"))->property("selected").toBool(), false);
        app.router().go(QStringLiteral("/queues"));
        QTRY_COMPARE(app.text(QStringLiteral("queuesSummaryText")), QStringLiteral("Logged in to 1 of 1"));
        // Without pause reasons "Take a break" is disabled.
        QVERIFY(!app.shown(QStringLiteral("queuesTakeBreak"))->isEnabled());
        QVERIFY(app.shown(QStringLiteral("queuesLoginAll"))->isEnabled());

        // A break without a label reads "Break", with its clock.
        QCOMPARE(app.sim.control("POST", queuesControl, {{"pause", QJsonObject{{"since", isoAgo(65)}}}}).status, 200);
        app.advance(5);
        QTRY_VERIFY(app.text(QStringLiteral("queuesSummaryText")).startsWith(QStringLiteral("Break, 1:0")));
        QVERIFY(app.shown(QStringLiteral("queuesBackToWork")));
        QVERIFY(app.shown(QStringLiteral("queuesStatusCard")));

        // An after-call pause ending 30 seconds after the PBX's now (the simulator's clock is the real
        // one): the next poll shows it with its clock.
        const QDateTime wrapUpEnd = QDateTime::currentDateTimeUtc().addSecs(30);
        QCOMPARE(app.sim
                     .control("POST", queuesControl,
                              {{"pause", QJsonValue::Null}, {"wrapUpUntil", wrapUpEnd.toString(Qt::ISODateWithMs)}})
                     .status,
                 200);
        app.advance(5);
        QTRY_VERIFY(app.text(QStringLiteral("queuesCardClock")).startsWith(QStringLiteral("0:")));
        // Later reads fail and keep that work, so its time runs on the application's clock from the
        // PBX's time of the last read alone: the card stays while any of the pause is left and goes
        // at the next second after its end.
        QVERIFY(app.sim.fail({{"method", "GET"}, {"path", queuesPath}, {"status", 500}, {"times", 0}}));
        const qint64 left = app.queues().state().now(app.scene->clock->now()).msecsTo(wrapUpEnd);
        QVERIFY2(left > 1000, qPrintable(QString::number(left)));
        app.advance(int((left - 1) / 1000));
        QVERIFY(app.shown(QStringLiteral("queuesStatusCard")));
        app.advance(2);
        QTRY_VERIFY(!app.shown(QStringLiteral("queuesStatusCard")));
        QVERIFY(app.sim.control("DELETE", QStringLiteral("/_sim/fail")).status == 200);
        app.end();
    }
};

QTEST_MAIN(DesktopCallsPagesTest)
#include "test_desktop_calls_pages.moc"
