// Address rules, the local-network gate and the platform capabilities.

#include "core/api_address.h"
#include "core/clock.h"
#include "core/local_network_gate.h"
#include "core/platform_capabilities.h"

#include "core/testing/wait_for.h"

#include <QCoroTask>
#include <QTest>

using namespace vq;

// Checks how typed addresses become API base URLs, when the local network gate probes and how long
// it waits, and which platform the provider reports. The address tests are table driven: a slot
// ending in _data fills the rows, and the slot of the same name runs once for each of them. The
// first gate tests pass their own probe lambda and a FakeClock, so time moves when the test calls
// advance() and the number of probes is exact. The later tests read the gate or the platform
// through a Scope, where an override can replace what a provider gives.
Q_DECLARE_METATYPE(std::optional<QString>)

class TestApiAddress : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void normalize_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("expected"); // empty when it fails
        QTest::addColumn<int>("error"); // ApiAddressError when it fails

        // The value -1 marks a row that must succeed. normalize() tells the two kinds of row apart
        // with error < 0, so the values of ApiAddressError have to stay non-negative.
        const int ok = -1, invalid = int(ApiAddressError::invalid), insecure = int(ApiAddressError::insecure);
        auto row = [](const char *name, const char *input, const char *expected, int error) {
            QTest::newRow(name) << QString::fromUtf8(input) << QString::fromUtf8(expected) << error;
        };
        // Surrounding blanks are trimmed, scheme and host go to lower case, and the slash at the
        // end is cut. Port 8443 is not the default of https, so it stays.
        row("upper case, port, slash, spaces", " HTTPS://PBX.Example.COM:8443/api/ ",
            "https://pbx.example.com:8443/api", ok);
        row("bare private address", "10.0.0.5", "http://10.0.0.5/api", ok);
        row("bare public name", "pbx.example.com", "https://pbx.example.com/api", ok);
        row("many trailing slashes", "https://pbx.example.com/api///", "https://pbx.example.com/api", ok);
        row("root path", "https://pbx.example.com/", "https://pbx.example.com/api", ok);
        row("http private with port", "http://192.168.10.2:8080", "http://192.168.10.2:8080/api", ok);
        row("http .local", "http://pbx.local", "http://pbx.local/api", ok);
        row("single label", "pbx", "http://pbx/api", ok);
        row("bare with 443", "192.168.1.20:443", "http://192.168.1.20/api", ok);
        row("bare with 80", "192.168.1.20:80", "http://192.168.1.20:80/api", ok);
        row("https default port", "https://pbx.example.com:443/api", "https://pbx.example.com/api", ok);
        row("http default port", "http://10.1.2.3:80", "http://10.1.2.3/api", ok);
        row("172.16/12 upper end", "http://172.31.255.1", "http://172.31.255.1/api", ok);
        row("link local", "http://169.254.1.1", "http://169.254.1.1/api", ok);
        row("http public", "http://pbx.example.com", "", insecure);
        row("http outside 172.16/12", "http://172.32.0.1", "", insecure);
        // A group above 255 makes this no local address, so it is refused for using http and not
        // as a malformed address.
        row("http group above 255", "http://999.1.1.1", "", insecure);
        row("empty", "   ", "", invalid);
        row("inner space", "pbx. example.com", "", invalid);
        row("inner tab", "https://pbx.example.com/\tapi", "", invalid);
        row("ftp", "ftp://pbx.example.com", "", invalid);
        row("query", "https://pbx.example.com/api?x=1", "", invalid);
        row("fragment", "https://pbx.example.com/api#top", "", invalid);
        row("user info", "https://admin@pbx.example.com/api", "", invalid);
        row("user and password", "https://a:b@pbx.example.com", "", invalid);
        row("other path", "https://pbx.example.com/v1", "", invalid);
        row("api below another path", "https://pbx.example.com/x/api", "", invalid);
        row("no host", "https:///api", "", invalid);
        // 70000 is above 65535, the highest port number.
        row("port out of range", "https://pbx.example.com:70000", "", invalid);
        // Old IPv4 notations: every group is decimal and the host stays as typed.
        row("leading zero read as decimal", "010.0.0.1", "http://010.0.0.1/api", ok);
        row("leading zero with scheme and port", "http://010.0.0.1:8080/api", "http://010.0.0.1:8080/api", ok);
        row("leading zeros in every group", "192.168.001.010", "http://192.168.001.010/api", ok);
        row("leading zero of a public address", "http://08.8.8.8", "", insecure);
        // The host counts as a name with dots, not as 10.0.0.1. Typed bare it therefore gets
        // https, and with http in the next row it is insecure.
        row("hex group is no address", "0x0a.0.0.1", "https://0x0a.0.0.1/api", ok);
        row("hex group over http", "http://0x0a.0.0.1", "", insecure);
        row("short form is no address", "10.1", "https://10.1/api", ok);
        row("short form over http", "http://127.1", "", insecure);
        row("single number with a dot", "https://167772161.", "https://167772161./api", ok);
    }

    void normalize()
    {
        QFETCH(QString, input);
        QFETCH(QString, expected);
        QFETCH(int, error);
        if (error < 0) {
            QCOMPARE(normalizeApiAddress(input), expected);
            return;
        }
        try {
            const QString result = normalizeApiAddress(input);
            // Reached when a bad address was accepted. The message shows what it was turned into,
            // and QFAIL leaves the test here.
            QFAIL(qPrintable(QStringLiteral("accepted as ") + result));
        } catch (const ApiAddressException &e) {
            QCOMPARE(int(e.error()), error);
            QCOMPARE(e.toString(),
                     error == int(ApiAddressError::invalid) ? QStringLiteral("ApiAddressException(invalid)")
                                                            : QStringLiteral("ApiAddressException(insecure)"));
        }
    }

    void localHosts_data()
    {
        QTest::addColumn<QString>("host");
        QTest::addColumn<bool>("local");
        QTest::newRow(".local") << "pbx.office.local" << true;
        QTest::newRow("single label") << "pbx" << true;
        QTest::newRow("localhost") << "localhost" << true;
        QTest::newRow("10/8") << "10.200.0.1" << true;
        QTest::newRow("127/8") << "127.0.0.1" << true;
        QTest::newRow("192.168/16") << "192.168.0.9" << true;
        QTest::newRow("172.16") << "172.16.0.1" << true;
        QTest::newRow("172.31") << "172.31.0.1" << true;
        // 15 and 32 are the nearest second groups outside 16 to 31, so an off-by-one at either end
        // of the range shows up here.
        QTest::newRow("172.15") << "172.15.0.1" << false;
        QTest::newRow("172.32") << "172.32.0.1" << false;
        QTest::newRow("169.254") << "169.254.3.4" << true;
        QTest::newRow("public address") << "8.8.8.8" << false;
        QTest::newRow("group above 255") << "999.1.1.1" << false;
        // The prefix 10. is not enough: the last group, 256, is out of range, so the host is not a
        // private address.
        QTest::newRow("private group above 255") << "10.0.0.256" << false;
        QTest::newRow("public name") << "pbx.example.com" << false;
        QTest::newRow(".lan is not local here") << "pbx.lan" << false;
    }

    void localHosts()
    {
        QFETCH(QString, host);
        QFETCH(bool, local);
        QCOMPARE(isLocalApiHost(host), local);
    }

    void gatePublicHostDoesNotProbe()
    {
        FakeClock clock;
        int probes = 0;
        LocalNetworkGate gate(
            [&](QString, int) -> vq::Task<bool> {
                // Had the gate asked, it would have heard "closed" and gone on waiting on a clock
                // that this test does not move.
                ++probes;
                co_return false;
            },
            clock);
        testing::waitFor(gate.waitForAccess(QStringLiteral("https://pbx.example.com/api")));
        QCOMPARE(probes, 0);
    }

    void gateLocalHostProbesUntilOpen()
    {
        FakeClock clock;
        QStringList probes;
        LocalNetworkGate gate(
            [&](QString host, int port) -> vq::Task<bool> {
                probes.append(host + QLatin1Char(':') + QString::number(port));
                // The call is appended before the size is compared, so the third call is the first
                // to answer true.
                co_return probes.size() == 3;
            },
            clock);
        bool done = false;
        // The closure outlives the coroutine it starts: captures live in the closure.
        auto taskBody = [&]() -> vq::Task<> {
            co_await gate.waitForAccess(QStringLiteral("http://10.0.0.5/api"));
            done = true;
        };
        auto task = taskBody();
        // The task runs on being called, up to its first pause, so one probe is recorded before
        // the clock moves. The URL names no port, and 80 follows from http.
        QCOMPARE(probes, QStringList{QStringLiteral("10.0.0.5:80")});
        // One probe follows per second: the first at 0 ms, the second at 1000 ms, the third at
        // 2000 ms, which opens the gate.
        clock.advance(milliseconds(1000));
        QCOMPARE(probes.size(), 2);
        QVERIFY(!done);
        clock.advance(milliseconds(1000));
        QVERIFY(done);
        QCOMPARE(probes.size(), 3);
        // An open gate must leave no timer behind on the clock.
        QCOMPARE(clock.pending(), 0);
    }

    void gateGivesUpAfterThirtySeconds()
    {
        FakeClock clock;
        int probes = 0;
        LocalNetworkGate gate(
            [&](QString, int) -> vq::Task<bool> {
                ++probes;
                co_return false;
            },
            clock);
        bool done = false;
        // The closure outlives the coroutine it starts: captures live in the closure.
        auto taskBody = [&]() -> vq::Task<> {
            co_await gate.waitForAccess(QStringLiteral("https://pbx.local:8443/api"));
            done = true;
        };
        auto task = taskBody();
        // At 29 s the gate is still waiting. The next second completes the 30 s, and the wait then
        // ends normally although the probe did not succeed once.
        clock.advance(milliseconds(29000));
        QVERIFY(!done);
        clock.advance(milliseconds(1000));
        QVERIFY(done);
        // One probe at the start and one after each of the 30 seconds make 31.
        QCOMPARE(probes, 31);
    }

    void gateOfThisEditionOpensAtOnce()
    {
        // A local address: the gate asks its probe, which on this edition answers open at once. The
        // wait ends as it begins, with the clock never moved and no pause of the probe's waiting
        // scheduled on it.
        auto clock = std::make_shared<FakeClock>();
        // The test keeps its own pointer to the clock, so it can still read pending() after the
        // scope has taken over the overrides.
        Scope::Overrides overrides;
        overrides.addValue(clockProvider, std::static_pointer_cast<Clock>(clock));
        Scope scope(std::move(overrides));
        LocalNetworkGate &gate = scope.read(localNetworkGateProvider);
        bool done = false;
        // The closure outlives the coroutine it starts: captures live in the closure.
        auto taskBody = [&]() -> vq::Task<> {
            co_await gate.waitForAccess(QStringLiteral("http://10.0.0.5/api"));
            done = true;
        };
        auto task = taskBody();
        QVERIFY(done);
        QCOMPARE(clock->pending(), 0);
    }

    void platformIsTheDesktopEdition()
    {
        Scope scope;
        const auto &platform = scope.read(platformCapabilitiesProvider);
        // The provider's own value is expected to be windows. The other systems are checked on
        // values built by hand, which need no scope.
        QCOMPARE(platform.os, AppOs::windows);
        QVERIFY(platform.isDesktop());
        QVERIFY(PlatformCapabilities{AppOs::macos}.isDesktop());
        QVERIFY(!PlatformCapabilities{AppOs::android}.isDesktop());
        QVERIFY(!PlatformCapabilities{AppOs::ios}.isDesktop());
    }

    void platformCanBeOverridden()
    {
        Scope::Overrides overrides;
        overrides.addValue(platformCapabilitiesProvider,
                           std::make_shared<PlatformCapabilities>(PlatformCapabilities{AppOs::android}));
        Scope scope(std::move(overrides));
        QVERIFY(!scope.read(platformCapabilitiesProvider).isDesktop());
    }
};

// The class with Q_OBJECT is declared in a .cpp, so the .moc file has to be included after it for
// its meta-object code to be compiled.
QTEST_GUILESS_MAIN(TestApiAddress)
#include "test_api_address.moc"
