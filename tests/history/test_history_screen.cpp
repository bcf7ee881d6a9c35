// The history screen and the call detail against the simulator over pinned HTTPS, in the application's
// scope signed in, with the 15-second refresh on a fake clock: "Show more" reads pages 1 and 2 together
// and is gone once every call is loaded, a failed refresh keeps the rows under its notice, calling
// back, copying a number, and a hidden number's details that list no earlier calls.

#include "../contacts/end_scope.h"
#include "app/root/composition.h"
#include "app/text/locale_controller.h"
#include "app/text/texts.h"
#include "core/secure_key_value_storage.h"
#include "core/secure_session_store.h"
#include "core/testing/canned_transport.h"
#include "core/testing/fake_secure_storage.h"
#include "core/testing/wait_for.h"
#include "features/auth/auth_api.h"
#include "features/auth/auth_controller.h"
#include "features/chat/data/collaboration_controller.h"
#include "features/history/history_screen.h"
#include "features/phone/phone_controller.h"
#include "pbx_sim_fixture.h"
#include "sim_session.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QJsonArray>
#include <QSignalSpy>
#include <QTest>

using namespace vq;

namespace {

const QString callsPath = QStringLiteral("/api/v1/mobile/calls");

struct World {
    test::PbxSimFixture sim;
    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>(QDateTime::currentDateTimeUtc());
    // Shared with the transport, which counts requests sent and finished; loaded() compares the
    // two to tell when nothing is under way.
    std::shared_ptr<testing::WatchedTransport::Counts> requests = std::make_shared<testing::WatchedTransport::Counts>();
    std::unique_ptr<Scope> scope;
    std::unique_ptr<HistoryScreenModel> screen;

    bool begin()
    {
        // A test may start the simulator itself to set up its calls before the first read, so a
        // running one is kept.
        if (!sim.isRunning() && !sim.start())
            return false;
        Scope::Overrides overrides;
        overrides.addValue(httpClientAdapterProvider,
                           std::make_shared<std::shared_ptr<HttpTransport>>(std::make_shared<testing::WatchedTransport>(
                               std::make_shared<NetworkTransport>(sim.pinnedSslConfiguration()), requests)));
        overrides.addValue(
            secureKeyValueStorageProvider,
            std::static_pointer_cast<SecureKeyValueStorage>(std::make_shared<testing::FakeSecureStorage>()));
        overrides.addValue(clockProvider, std::static_pointer_cast<Clock>(clock));
        scope = std::make_unique<Scope>(withApplicationBindings(std::move(overrides)));
        // The session has to be in storage before the auth controller is read below, since the
        // wait after it expects a signed-in state without any login.
        test::storeSimSession(*scope, sim);
        // The tests compare English texts, so the language must not depend on the machine.
        testing::waitFor(scope->read(localeControllerProvider).select(QStringLiteral("en")));
        auto &auth = scope->read(authControllerProvider);
        if (!QTest::qWaitFor([&] { return std::holds_alternative<AuthSignedIn>(auth.state()); }, 10000))
            return false;
        auto &collaboration = scope->read(collaborationProvider);
        if (!QTest::qWaitFor([&] { return collaboration.state().status.has_value(); }, 15000))
            return false;
        screen = std::make_unique<HistoryScreenModel>();
        screen->setInputs(HistoryScreenModel::inputsOf(*scope));
        // The shared history reads on its first turn, and again when the session's client arrives.
        return QTest::qWaitFor([&] { return screen->shows() != QLatin1String("loading"); }, 15000) && loaded(reads());
    }
    ~World()
    {
        // The screen was given inputs from the scope, so it goes first, while they still exist.
        screen.reset();
        test::endScope(scope, *requests);
    }
    // Taken from the simulator's own log, so it holds the requests that arrived, not just those
    // the application meant to send.
    QJsonArray calls() { return sim.requests(callsPath, QStringLiteral("GET")); }
    int reads() { return int(calls().size()); }
    // Waits until n reads reached the simulator and every request has ended.
    bool loaded(int n)
    {
        // The order matters: before a request is sent both counts are equal, and the second wait
        // alone would end at once. n is a running total, so callers add to an earlier reads().
        return QTest::qWaitFor([&] { return reads() >= n; }, 15000)
            && QTest::qWaitFor([&] { return requests->finished == requests->sent; }, 15000);
    }
    bool setCalls(const QJsonObject &body)
    {
        return sim.control("POST", QStringLiteral("/_sim/calls"), body).status == 200;
    }
    QVariantList callRows()
    {
        QVariantList out;
        // Rows without an id are not calls; leaving them out makes the size a count of calls.
        for (const QVariant &row : screen->rows()) {
            if (row.toMap().contains(QStringLiteral("id")))
                out << row;
        }
        return out;
    }
};

// A macro because QVERIFY2 returns from the function it stands in; inside a helper function it
// would leave only the helper and the test would run on.
#define BEGIN(world) QVERIFY2(world.begin(), qPrintable(world.sim.errorString()))

} // namespace

class TestHistoryScreen : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void showMoreReadsEveryPage()
    {
        World world;
        // Started ahead of begin(), so that the 60 calls are in place before the screen's first
        // read.
        QVERIFY(world.sim.start());
        QVERIFY(world.setCalls({{"generate", 60}}));
        BEGIN(world);
        QCOMPARE(world.callRows().size(), 25);
        QVERIFY(world.screen->showMore());
        QVERIFY(world.screen->chips());
        const int before = world.reads();
        world.screen->loadMore();
        QVERIFY(world.loaded(before + 2));
        const QJsonArray reads = world.calls();
        QStringList pages;
        for (int i = before; i < reads.size(); ++i)
            pages << reads[i][QStringLiteral("query")].toString();
        // Both pages are asked for at once and may arrive in either order, so they are sorted
        // before comparing.
        pages.sort();
        QCOMPARE(pages, (QStringList{QStringLiteral("page=1&pageSize=25"), QStringLiteral("page=2&pageSize=25")}));
        // The end of the requests does not mean the screen has taken in the answers yet, hence the
        // retry.
        QTRY_COMPARE(world.screen->pages(), 2);
        QCOMPARE(world.callRows().size(), 50);
        world.screen->loadMore();
        // Three more reads after the earlier two: showing a third page reads pages 1 to 3 again.
        // The last one brings only 10 calls, making 60.
        QVERIFY(world.loaded(before + 5));
        QTRY_COMPARE(world.callRows().size(), 60);
        QVERIFY(!world.screen->showMore());
        // The 15-second refresh reads the three pages again.
        world.clock->advance(HistoryScreenModel::refreshInterval);
        QVERIFY(world.loaded(before + 8));
    }

    void failedRefreshKeepsTheRows()
    {
        World world;
        BEGIN(world);
        const int rows = world.callRows().size();
        QVERIFY(rows > 0);
        QVERIFY(world.sim.fail({{"method", "GET"}, {"path", callsPath}, {"drop", true}}));
        world.screen->refresh();
        QTRY_VERIFY(!world.screen->failure().isEmpty());
        QCOMPARE(
            world.screen->failure(),
            QStringLiteral("No connection to the PBX. The history refreshes by itself when the connection is back."));
        // The failure is shown as a notice beside the rows: their number is unchanged and the
        // screen does not switch to another view.
        QCOMPARE(world.callRows().size(), rows);
        QCOMPARE(world.screen->shows(), QStringLiteral("rows"));
        // The notice clears through the timed refresh alone, without another call to refresh().
        world.clock->advance(HistoryScreenModel::refreshInterval);
        QTRY_VERIFY(world.screen->failure().isEmpty());
    }

    void missedFilterAndNames()
    {
        World world;
        BEGIN(world);
        // The sample: a colleague on 202 named with the extension, the client by the number's digits.
        const QVariantMap first = world.callRows().first().toMap();
        // Names may arrive after the calls, so the row is read anew on each try. The description
        // does not depend on them and is checked on the copy taken earlier.
        QTRY_COMPARE(world.callRows().first().toMap().value(QStringLiteral("title")).toString(),
                     QStringLiteral("Adam Kowalski"));
        QCOMPARE(world.callRows().first().toMap().value(QStringLiteral("extension")).toString(), QStringLiteral("202"));
        QCOMPARE(first.value(QStringLiteral("description")).toString(), QStringLiteral("Incoming, 3 min 5 s"));
        world.screen->setMissedOnly(true);
        for (const QVariant &row : world.callRows())
            QVERIFY(row.toMap().value(QStringLiteral("missed")).toBool());
        QCOMPARE(world.screen->missedLabel(), QStringLiteral("2 missed"));
        QVERIFY(world.setCalls({{"calls", QJsonArray()}}));
        world.screen->refresh();
        QTRY_COMPARE(world.screen->shows(), QStringLiteral("empty"));
        // The missed filter is still on, so the empty text is the one about missed calls.
        QCOMPARE(world.screen->emptyTitle(), QStringLiteral("You have no missed calls."));
        // The filter chips stay even with no rows, otherwise there would be no way back from the
        // missed filter.
        QVERIFY(world.screen->chips());
    }

    void detailCopiesAndListsEarlier()
    {
        World world;
        BEGIN(world);
        // The sample holds two calls of "+48 600 100 200" and one of a hidden number.
        QString client, hidden;
        const std::optional<QList<HistoryCall>> calls = world.screen->calls();
        QVERIFY(calls);
        for (const HistoryCall &call : *calls) {
            // Keeps the first match, the newer of the two calls, so that exactly one earlier call
            // is left for its details.
            if (call.counterparty == QLatin1String("+48 600 100 200") && client.isEmpty())
                client = call.id;
            if (call.counterparty.isEmpty())
                hidden = call.id;
        }
        CallDetailModel detail;
        detail.setInputs(world.scope->read(phoneControllerProvider), world.scope->read(textsProvider), world.clock);
        detail.setExtra(world.screen->detailOf(client));
        QCOMPARE(detail.detail().value(QStringLiteral("earlier")).toList().size(), 1);
        // A spy records only what is emitted after it is made, so it has to come before
        // copyNumber().
        QSignalSpy messages(&detail, &CallDetailModel::message);
        detail.copyNumber();
        // The number is copied as the call holds it, with its plus sign and spaces.
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("+48 600 100 200"));
        QCOMPARE(messages.size(), 1);
        QCOMPARE(messages[0][0].toString(), QStringLiteral("Number copied."));
        // The same model is given another call, so nothing of the previous one, its earlier calls
        // included, may remain.
        detail.setExtra(world.screen->detailOf(hidden));
        QVERIFY(detail.detail().value(QStringLiteral("earlier")).toList().isEmpty());
        QVERIFY(!detail.detail().value(QStringLiteral("hasNumber")).toBool());
        QCOMPARE(detail.detail().value(QStringLiteral("title")).toString(), QStringLiteral("Unknown number"));
    }
};

// The clipboard needs a GUI application, so the guiless main would not do here.
QTEST_MAIN(TestHistoryScreen)
#include "test_history_screen.moc"
