// Which connectivity reports count as a change worth reconnecting for.

#include "features/phone/network_watch.h"

#include <QSignalSpy>
#include <QTest>

using namespace vq;

namespace {
// Feeds a NetworkWatch lists of connection kinds in place of a platform's reports and checks the
// running count of its changed signal after each one. The watch takes ownership of the source and
// has started it by the time its constructor returns. The count is compared straight after
// feeding, so the watch has to react within the same call, without the event loop.
class FedSource final : public ConnectivitySource {
public:
    void start() override { started = true; }
    void feed(const QStringList &kinds) { Q_EMIT reported(kinds); }
    bool started = false;
};
} // namespace

class TestNetworkWatch : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void changes_data()
    {
        QTest::addColumn<QList<QStringList>>("reports");
        // Totals so far, not signals per report: {0, 0, 1} means that only the third report
        // counted.
        QTest::addColumn<QList<int>>("eventsAfterEach");
        using L = QList<QStringList>;
        const QStringList wifi{QStringLiteral("wifi")};
        const QStringList none{QStringLiteral("none")};
        const QStringList wifiVpn{QStringLiteral("wifi"), QStringLiteral("vpn")};
        const QStringList vpnWifi{QStringLiteral("vpn"), QStringLiteral("wifi")};
        QTest::newRow("wifi, then wifi and vpn") << L{wifi, wifiVpn} << QList<int>{0, 1};
        // Losing the network emits nothing. Its return does, although the set is the same as
        // before the loss.
        QTest::newRow("wifi, none, wifi") << L{wifi, none, wifi} << QList<int>{0, 0, 1};
        QTest::newRow("same set in another order") << L{wifiVpn, vpnWifi} << QList<int>{0, 0};
        QTest::newRow("repeated wifi") << L{wifi, wifi, wifi} << QList<int>{0, 0, 0};
        // The first report is only a starting point, even when it is none.
        QTest::newRow("first report none, then wifi") << L{none, wifi} << QList<int>{0, 1};
        QTest::newRow("first report alone") << L{wifiVpn} << QList<int>{0};
    }
    void changes()
    {
        QFETCH(QList<QStringList>, reports);
        QFETCH(QList<int>, eventsAfterEach);
        auto source = std::make_unique<FedSource>();
        // Taken before the move, which leaves source null. The test relies on the watch keeping
        // the object alive.
        auto *fed = source.get();
        NetworkWatch watch(std::move(source));
        QVERIFY(fed->started);
        QSignalSpy spy(&watch, &NetworkWatch::changed);
        for (int i = 0; i < reports.size(); ++i) {
            fed->feed(reports[i]);
            QCOMPARE(spy.count(), eventsAfterEach[i]);
        }
    }
};

QTEST_GUILESS_MAIN(TestNetworkWatch)
#include "test_network_watch.moc"
