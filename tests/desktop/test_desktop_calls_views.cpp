// The calls area of the wide workspace in a real window against the simulator, on the scene's fake
// clock: the sub-navigation's Missed count only in the history view (elsewhere the history stops
// polling), the history table's rows, search and "Show more", opening a call with the recent calls
// beside it (30 rows, its own highlighted, only the calls after it handed over), History or Missed
// keeping the open call, and the table's spinner and failure notice.
#include "app/root/app_routing.h"
#include "app/root/composition.h"
#include "app/theme/pbx_icons.h"
#include "core/open_replies.h"
#include "core/secure_session_store.h"
#include "core/testing/wait_for.h"
#include "desktop/history/desktop_history.h"
#include "features/chat/data/collaboration_controller.h"
#include "features/phone/phone_controller.h"
#include "pbx_sim_fixture.h"
#include "settled_clock.h"
#include "sim_workspace.h"
#include "testsupport.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QQuickItem>
#include <QQuickStyle>
#include <QTest>

using namespace vq;

namespace {

const QString callsPath = QStringLiteral("/api/v1/mobile/calls");

struct Workspace : test::SimWorkspace {
    bool begin(int calls)
    {
        if (!sim.isRunning() && !sim.start())
            return false;
        // A negative count keeps the calls the test set.
        if (calls >= 0 && sim.control("POST", QStringLiteral("/_sim/calls"), {{"generate", calls}}).status != 200)
            return false;
        return startScene(QSize(1280, 800));
    }
    QQuickItem *shown(const QString &name) const
    {
        for (QObject *top :
             {static_cast<QObject *>(scene->root.get()), static_cast<QObject *>(scene->view.contentItem())}) {
            for (auto *item : top->findChildren<QQuickItem *>(name)) {
                if (item->isVisible())
                    return item;
            }
        }
        return nullptr;
    }
    // Whether an item of the name is still there at all, shown or not.
    bool exists(const QString &name) const
    {
        if (!scene->root->findChildren<QQuickItem *>(name).isEmpty())
            return true;
        std::function<bool(QQuickItem *)> walk = [&](QQuickItem *item) {
            if (item->objectName() == name)
                return true;
            const QList<QQuickItem *> children = item->childItems();
            return std::any_of(children.begin(), children.end(), walk);
        };
        return walk(scene->view.contentItem());
    }
    // The history left for the conferences, and its view gone (its table makes the rows beyond its
    // view in the background; that must end before the scene does).
    void leaveTheHistory()
    {
        router().go(QStringLiteral("/conferences"));
        QTRY_VERIFY(!exists(QStringLiteral("desktopHistoryView")));
    }
    // Visible items of the name, walking the visual tree (a list's rows have no QObject parent).
    QList<QQuickItem *> allShown(const QString &name) const
    {
        QList<QQuickItem *> out;
        std::function<void(QQuickItem *)> walk = [&](QQuickItem *item) {
            if (!item->isVisible())
                return;
            if (item->objectName() == name)
                out << item;
            for (QQuickItem *child : item->childItems())
                walk(child);
        };
        walk(scene->view.contentItem());
        return out;
    }
    int badge(const QString &item)
    {
        QQuickItem *nav = shown(item);
        if (!nav)
            return -1;
        for (auto *badge : nav->findChildren<QQuickItem *>(QStringLiteral("callsNavBadge"))) {
            if (badge->isVisible())
                return badge->property("count").toInt();
        }
        return 0;
    }
    void click(QQuickItem *item)
    {
        const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
        QTest::mouseClick(&scene->view, Qt::LeftButton, {}, centre.toPoint());
    }
    // Reads of the history's pages (the chat's call timelines ask the same list by number).
    int reads()
    {
        int count = 0;
        for (const QJsonValue &read : sim.requests(callsPath, QStringLiteral("GET"))) {
            if (!read[QStringLiteral("query")].toString().contains(QLatin1String("counterpart")))
                ++count;
        }
        return count;
    }
};

} // namespace

class DesktopCallsViewsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        QQuickStyle::setStyle(QStringLiteral("Basic"));
        QVERIFY(loadPbxFonts());
    }
    void init() { vq::test::failOnWarnings(); }

    void missedOnlyInTheHistory()
    {
        Workspace app;
        QVERIFY(app.begin(31));
        QTRY_VERIFY(app.shown(QStringLiteral("desktopCallsArea")));
        QTRY_VERIFY(app.shown(QStringLiteral("desktopHistoryView")));
        // The simulator's calls: incoming at even places, unanswered where the place leaves 1 by 3, so
        // page 1 holds four missed calls (places 4, 10, 16 and 22).
        QTRY_COMPARE(app.allShown(QStringLiteral("historyCallRow")).size() > 0, true);
        QVERIFY(app.shown(QStringLiteral("historyShowMore")));
        QTRY_COMPARE(app.badge(QStringLiteral("callsNavMissed")), 4);
        QVERIFY(app.scene->scope.exists(callHistoryProvider));

        // A minute in the history view: the history reads every 15 seconds, so every 15-second step
        // brings a read (the chat's recent calls read the same first page only every 30).
        for (int i = 0; i < 4; ++i) {
            const int before = app.reads();
            app.scene->clock->advance(std::chrono::seconds(15));
            QTRY_VERIFY2(app.reads() > before, qPrintable(QStringLiteral("step %1").arg(i + 1)));
        }

        // A minute on another page: the history no longer reads. The chat's reads go on (two a minute,
        // three when one sent just before was still on its way); the history's would add four.
        app.router().go(QStringLiteral("/voicemail"));
        QTRY_VERIFY(!app.shown(QStringLiteral("desktopHistoryView")));
        QTRY_VERIFY(!app.scene->scope.exists(callHistoryProvider));
        int before = app.reads();
        // Each 15-second step ends once the reads it sent have been answered (counted after them).
        QVERIFY(test::advanceSettled(*app.scene->clock, std::chrono::minutes(1), std::chrono::seconds(15)));
        const int inVoicemail = app.reads() - before;
        QVERIFY2(inVoicemail <= 3, qPrintable(QString::number(inVoicemail)));
        QCOMPARE(app.badge(QStringLiteral("callsNavMissed")), 0);
        before = app.reads();

        app.router().go(QStringLiteral("/history"));
        QTRY_VERIFY(app.shown(QStringLiteral("desktopHistoryView")));
        QTRY_VERIFY(app.reads() > before);
        QTRY_COMPARE(app.badge(QStringLiteral("callsNavMissed")), 4);
        app.leaveTheHistory();
    }

    void openCallKeepsRecentBeside()
    {
        Workspace app;
        QVERIFY(app.begin(31));
        QTRY_VERIFY(app.allShown(QStringLiteral("historyCallRow")).size() > 0);
        QVERIFY(app.shown(QStringLiteral("historyShowMore")));
        // Below the rows, out of sight: pressed without scrolling to it.
        QMetaObject::invokeMethod(app.shown(QStringLiteral("historyShowMore")), "clicked");
        QTRY_COMPARE(app.allShown(QStringLiteral("historyShowMore")).size(), 0);
        const QList<QQuickItem *> rows = app.allShown(QStringLiteral("historyCallRow"));
        QVERIFY(rows.size() > 2);
        app.click(rows[1]);
        QTRY_VERIFY(app.shown(QStringLiteral("callsDetailPane")));
        QTRY_COMPARE(app.allShown(QStringLiteral("recentCallRow")).size(), 30);
        // The second call ("601") has four others with its number among the 31.
        QTRY_COMPARE(app.allShown(QStringLiteral("callDetailSameRow")).size(), 4);
        QVERIFY(!app.shown(QStringLiteral("callDetailFirstCall")));
        // Missed keeps the call open and only changes the filter.
        app.click(app.shown(QStringLiteral("callsNavMissed")));
        QTRY_VERIFY(app.shown(QStringLiteral("callsNavMissed"))->property("selected").toBool());
        QVERIFY(app.shown(QStringLiteral("callsDetailPane")));
    }

    // The sub-navigation's voicemail count and the queues entry with its waiting callers hold as the
    // data says across a visit to another area, and across 15 seconds there (the polls of the views
    // that went must not take the counts with them).
    void countsStayAcrossAnotherArea_data()
    {
        QTest::addColumn<QString>("elsewhere");
        QTest::newRow("contacts") << QStringLiteral("/contacts");
        QTest::newRow("voicemail, then contacts") << QStringLiteral("/voicemail");
    }
    void countsStayAcrossAnotherArea()
    {
        QFETCH(QString, elsewhere);
        Workspace app;
        QVERIFY(app.begin(5));
        QTRY_VERIFY(app.shown(QStringLiteral("desktopHistoryView")));
        // The sub-navigation asks for the counts on the turn after it appears (a timer of the clock).
        app.scene->clock->advance(std::chrono::milliseconds(1));
        // The simulator's samples: unheard voicemail and two callers waiting in a queue.
        QTRY_VERIFY(app.badge(QStringLiteral("callsNavVoicemail")) > 0);
        QTRY_COMPARE(app.badge(QStringLiteral("callsNavQueues")), 2);
        const int unheard = app.badge(QStringLiteral("callsNavVoicemail"));

        if (elsewhere == QLatin1String("/voicemail")) {
            app.router().go(elsewhere);
            QTRY_VERIFY(app.shown(QStringLiteral("desktopVoicemailView")));
            elsewhere = QStringLiteral("/contacts");
        }
        app.router().go(elsewhere);
        QTRY_COMPARE(app.router().location(), elsewhere);
        QTRY_VERIFY(!app.shown(QStringLiteral("callsNavVoicemail")));
        app.scene->clock->advance(std::chrono::seconds(15));
        QTest::qWait(200);
        app.router().go(QStringLiteral("/history"));
        QTRY_VERIFY(app.shown(QStringLiteral("desktopHistoryView")));
        app.scene->clock->advance(std::chrono::milliseconds(1));
        QTRY_VERIFY(app.shown(QStringLiteral("callsNavQueues")));
        QTRY_COMPARE(app.badge(QStringLiteral("callsNavVoicemail")), unheard);
        QTRY_COMPARE(app.badge(QStringLiteral("callsNavQueues")), 2);
        // And still 15 seconds later.
        app.scene->clock->advance(std::chrono::seconds(15));
        QTest::qWait(200);
        QCOMPARE(app.badge(QStringLiteral("callsNavVoicemail")), unheard);
        QCOMPARE(app.badge(QStringLiteral("callsNavQueues")), 2);
        app.router().go(QStringLiteral("/conferences"));
        QTRY_VERIFY(!app.shown(QStringLiteral("desktopHistoryView")));
        QTest::qWait(100);
    }

    // Two calls from hidden numbers are not "calls with this number" of each other.
    void hiddenNumbersMatchNothing()
    {
        Workspace app;
        QVERIFY(app.sim.start());
        const QString now = QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs);
        QJsonArray calls;
        for (const char *id : {"hidden-1", "hidden-2"})
            calls.append(QJsonObject{{"id", id},
                                     {"direction", "inbound"},
                                     {"disposition", "no_answer"},
                                     {"counterparty", ""},
                                     {"startedAt", now},
                                     {"billableSeconds", 0}});
        QVERIFY(app.sim.control("POST", QStringLiteral("/_sim/calls"), {{"calls", calls}}).status == 200);
        QVERIFY(app.begin(-1));
        QTRY_COMPARE(app.allShown(QStringLiteral("historyCallRow")).size(), 2);
        app.click(app.allShown(QStringLiteral("historyCallRow")).first());
        QTRY_VERIFY(app.shown(QStringLiteral("callDetailFirstCall")));
        QCOMPARE(app.shown(QStringLiteral("callDetailFirstCall"))->property("text").toString(),
                 QStringLiteral("This is the first call with this number in the list."));
        QVERIFY(app.allShown(QStringLiteral("callDetailSameRow")).isEmpty());
        QVERIFY(!app.shown(QStringLiteral("callDetailCopy"))->isEnabled());
        app.leaveTheHistory();
    }

    // The table while its first read waits: the spinner; the read failed: the notice with "Try again",
    // which reads again and shows the calls.
    void spinnerThenNotice()
    {
        Workspace app;
        QVERIFY(app.sim.start());
        QVERIFY(app.sim.fail(
            QJsonObject{{"method", "GET"}, {"path", callsPath}, {"delayMs", 1500}, {"status", 500}, {"times", 0}}));
        QVERIFY(app.begin(5));
        QTRY_VERIFY(!app.allShown(QStringLiteral("historySpinner")).isEmpty());
        QVERIFY(app.allShown(QStringLiteral("historyCallRow")).isEmpty());
        QTRY_VERIFY_WITH_TIMEOUT(!app.allShown(QStringLiteral("historyFailure")).isEmpty(), 10000);
        QVERIFY(app.allShown(QStringLiteral("historySpinner")).isEmpty());
        QCOMPARE(app.allShown(QStringLiteral("historyFailure")).value(0)->property("message").toString(),
                 QStringLiteral("Could not read the call history."));

        QVERIFY(app.sim.clearFailures());
        QQuickItem *again = app.allShown(QStringLiteral("historyTryAgain")).value(0);
        QVERIFY(again);
        app.click(again);
        QTRY_VERIFY(!app.allShown(QStringLiteral("historyCallRow")).isEmpty());
        QVERIFY(app.allShown(QStringLiteral("historyFailure")).isEmpty());
        app.leaveTheHistory();
    }
};

QTEST_MAIN(DesktopCallsViewsTest)
#include "test_desktop_calls_views.moc"
