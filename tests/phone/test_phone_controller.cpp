// The phone controller keeping the line up: it follows the sign-in state, fetches the phone session
// from the PBX simulator over pinned HTTPS, starts the engine, renews before expiry, retries after
// failures and restarts on network and foreground changes. The engine is a fake the test drives; the
// timers run on a fake clock.

#include "app/root/composition.h"
#include "core/platform_capabilities.h"
#include "core/secure_key_value_storage.h"
#include "core/secure_session_store.h"
#include "core/testing/fake_secure_storage.h"
#include "core/testing/wait_for.h"
#include "fake_call_ui.h"
#include "fake_phone_engine.h"
#include "features/auth/auth_controller.h"
#include "features/phone/network_watch.h"
#include "features/phone/phone_controller.h"
#include "features/phone/push/push_wake_gateway.h"
#include "pbx_sim_fixture.h"

#include <QCoro/QCoroSignal>

#include <QJsonArray>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

using namespace vq;
using namespace std::chrono_literals;

namespace {

// Path of the one request these tests count and override. The same string serves the simulator's
// request log and its failure rules, so the two can't drift apart.
const QString sessionPath = QStringLiteral("/api/v1/mobile/phone-session");

// Stands in for the platform's connectivity reports. It has no Q_OBJECT because it adds no signals
// or slots of its own and just emits the inherited signal.
class FedSource final : public ConnectivitySource {
public:
    // Nothing is watched here, so no report reaches the controller unless a test calls feed().
    void start() override {}
    void feed(const QStringList &kinds) { Q_EMIT reported(kinds); }
};

// The push side of a phone, fed by the test.
class PhonePushWake final : public PushWakeGateway {
    Q_OBJECT
public:
    // Announcements that came in before the controller existed. Set them before Line::begin()
    // builds it, as nothing in this fake signals a later change to the list.
    QList<WakeCall> pending;
    // Hands the list over and leaves an empty one behind, so a second call gets nothing and a test
    // can tell from the empty list that the announcements were taken.
    vq::Task<QList<WakeCall>> takePending() override { co_return std::exchange(pending, {}); }
};

// One signed-in client against a fresh simulator.
struct Line {
    test::PbxSimFixture sim;
    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
    std::shared_ptr<test::FakePhoneEngine> engine = std::make_shared<test::FakePhoneEngine>();
    // Borrowed pointer: the NetworkWatch owns the source. It stays null until the scope builds the
    // watch, and must not be used once the scope is gone.
    FedSource *network = nullptr;
    // Further overrides of a test (a phone's platform and gateways).
    std::function<void(Scope::Overrides &)> configure;
    // Owns the controller that the phone pointer refers to. A test that resets the scope early has
    // to stop using that pointer too.
    std::unique_ptr<Scope> scope;
    PhoneController *phone = nullptr;
    QString token;

    // Builds the client in a fixed order: simulator, token, overrides, scope, stored sign-in,
    // controller. The overrides have to be complete before the scope is made from them, and the
    // session and trust are written before the controller is read, so it finds a signed-in client
    // from the beginning. Returns false if the simulator doesn't start.
    bool begin()
    {
        // A test may have started the simulator already, to plant a failure for the very first
        // request; that instance is kept along with its failure rules.
        if (!sim.isRunning() && !sim.start())
            return false;
        token = sim.issueSession(sim.number());
        Scope::Overrides overrides;
        overrides.addValue(clockProvider, std::static_pointer_cast<Clock>(clock));
        overrides.addValue(phoneEngineProvider, std::static_pointer_cast<PhoneEngine>(engine));
        // A factory rather than a ready value, because the raw pointer has to be picked up before
        // ownership of the source moves into the watch.
        overrides.add(networkWatchProvider, [this](Scope &) {
            auto source = std::make_unique<FedSource>();
            network = source.get();
            return std::make_shared<NetworkWatch>(std::move(source));
        });
        // Runs after the default overrides are in place and before the scope takes them, which is
        // the one point where a test can still add its own.
        if (configure)
            configure(overrides);
        scope = std::make_unique<Scope>(withApplicationBindings(std::move(overrides)));
        auto &store = scope->read(secureSessionStoreProvider);
        testing::waitFor(store.write(StoredSession{sim.apiUrl(), token}));
        // The trust holds the simulator's real pin and authority, so the HTTPS requests pass the
        // pinning check instead of going round it. The last two values are the first-use flag and
        // the public host.
        testing::waitFor(store.writeTrust(PbxTrust{sim.pin(), QString::fromLatin1(sim.caPem()), false, std::nullopt}));
        phone = &scope->read(phoneControllerProvider);
        return true;
    }
    // Counts the requests the simulator has received, whatever it answered: a request answered
    // with 502 or 403 counts like a successful one. Tests use the count to prove that a timer did
    // or did not fire.
    int posts() { return sim.requests(sessionPath, QStringLiteral("POST")).size(); }
    // The phone-session answer, with an expiry relative to the fake clock.
    bool answerSession(qint64 secondsLeft, int times = 1, const QString &url = {}, const QString &aor = {})
    {
        // The expiry is worked out once, when the rule is planted, not when the request arrives.
        // With times set to 2 both answers carry the same instant. ISODate writes whole seconds,
        // so tests that count milliseconds need the fake clock to stand on a full second here.
        QJsonObject body{{"url", url.isEmpty() ? QStringLiteral("wss://127.0.0.1:7443/") : url},
                         {"addressOfRecord", aor.isEmpty() ? sim.number() : aor},
                         {"username", sim.sipUsername()},
                         {"password", sim.sipPassword()},
                         {"expiresAt", clock->now().addSecs(secondsLeft).toString(Qt::ISODate)},
                         {"iceServers", QJsonArray()}};
        // A planned success goes in through the same call as a failure, as a rule with status 200.
        // The rule covers the given number of requests; after that the simulator answers for
        // itself.
        return sim.fail({{"method", "POST"}, {"path", sessionPath}, {"status", 200}, {"json", body}, {"times", times}});
    }
    // Makes the next phone-session requests fail with an HTTP status. Plant it after the line is
    // registered to hit the renewal, or before begin() to hit the first fetch.
    bool answerStatus(int status, int times = 1)
    {
        return sim.failWithCode(QStringLiteral("POST"), sessionPath, status, QStringLiteral("MOBILE_TEST"),
                                QStringLiteral("test"), times);
    }
    const PhoneState &state() const { return phone->state(); }
};

} // namespace

// Expands to a declaration and a check, so it belongs at the top level of a test body. QVERIFY2
// returns from the test function on failure, which is why this is a macro and not a helper
// function.
#define BEGIN_LINE(line)                                                                                               \
    Line line;                                                                                                         \
    QVERIFY2(line.begin(), qPrintable(line.sim.errorString()))

// A line on a phone: its call UI asks the user for the microphone, its push side is fed by the test.
#define BEGIN_PHONE_LINE(line, callUi, pushWake)                                                                       \
    PHONE_LINE(line, callUi, pushWake);                                                                                \
    QVERIFY2(line.begin(), qPrintable(line.sim.errorString()))
// Prepares a phone line without starting it, so a test can still fill the push side before
// begin(). The lambda captures the two fakes by reference; this holds because begin() calls it
// while both are in scope. The shared pointers let the test drive the same objects the controller
// talks to.
#define PHONE_LINE(line, callUi, pushWake)                                                                             \
    Line line;                                                                                                         \
    auto callUi = std::make_shared<test::FakeCallUi>();                                                                     \
    auto pushWake = std::make_shared<PhonePushWake>();                                                                 \
    line.configure = [&](Scope::Overrides &overrides) {                                                                \
        overrides.addValue(platformCapabilitiesProvider,                                                               \
                           std::make_shared<PlatformCapabilities>(PlatformCapabilities{AppOs::android}));             \
        overrides.addValue(callUiGatewayProvider, std::static_pointer_cast<CallUiGateway>(callUi));                    \
        overrides.addValue(pushWakeGatewayProvider, std::static_pointer_cast<PushWakeGateway>(pushWake));              \
    }

// Waits for the engine's n-th start and reports the line as registered.
#define REGISTER(line, n)                                                                                              \
    QTRY_COMPARE(line.engine->starts.size(), n);                                                                       \
    line.engine->emitRegistered();                                                                                     \
    QCOMPARE(line.state().status, PhoneStatus::Ready)

class TestPhoneController : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // No answer is planted here, so the credentials handed to the engine are the ones the
    // simulator issues itself. The reference to the first start stays valid as long as no further
    // start is appended to the list.
    void signingInBringsTheLineUp()
    {
        BEGIN_LINE(line);
        QTRY_COMPARE(line.state().status, PhoneStatus::Connecting);
        QTRY_COMPARE(line.engine->starts.size(), 1);
        const auto &start = line.engine->starts.first();
        QCOMPARE(start.credentials.username, line.sim.sipUsername());
        QCOMPARE(start.credentials.password, line.sim.sipPassword());
        QCOMPARE(start.displayName, QStringLiteral("Test Employee"));
        // The SIP socket trusts only the PBX's authority.
        QVERIFY(start.tls.has_value());
        QCOMPARE(start.tls->caCertificates(), QList<QSslCertificate>{line.sim.caCertificate()});
        line.engine->emitRegistered();
        QCOMPARE(line.state().status, PhoneStatus::Ready);
        QVERIFY(!line.state().error);
    }

    // The renewal runs 60 s before expiry, or a third of the remaining time before it if that is
    // shorter. 600 s: 600 - 60 = 540 s. 90 s: a third is 30 s, so 60 s. 2 s: a third is 666 ms in
    // whole milliseconds, so 2000 - 666 = 1334 ms.
    void renewalRunsBeforeExpiry_data()
    {
        QTest::addColumn<int>("secondsLeft");
        QTest::addColumn<int>("renewAfterMs");
        QTest::newRow("600 s") << 600 << 540000;
        QTest::newRow("90 s") << 90 << 60000;
        QTest::newRow("2 s") << 2 << 1334;
    }
    void renewalRunsBeforeExpiry()
    {
        QFETCH(int, secondsLeft);
        QFETCH(int, renewAfterMs);
        BEGIN_LINE(line);
        // Two answers, one for the first fetch and one for the renewal. Both carry the same
        // expiry, which is enough because the test stops right after the renewal.
        QVERIFY(line.answerSession(secondsLeft, 2));
        REGISTER(line, 1);
        QCOMPARE(line.posts(), 1);
        // One millisecond short of the due time nothing may be sent; the next millisecond has to
        // trigger the request. The pair pins the delay exactly, where a single jump would also
        // accept an earlier renewal.
        line.clock->advance(milliseconds(renewAfterMs - 1));
        QCOMPARE(line.posts(), 1);
        line.clock->advance(1ms);
        QTRY_COMPARE(line.posts(), 2);
        // The renewed credentials go to the running stack, which registers again.
        QTRY_COMPARE(line.engine->updates.size(), 1);
        // Still one start: a renewal for the same address updates the engine in place, so the line
        // doesn't drop and stays ready throughout.
        QCOMPARE(line.engine->starts.size(), 1);
        QCOMPARE(line.state().status, PhoneStatus::Ready);
    }

    // Guards against a renewal loop when the PBX keeps handing out an unchanged expiry. With 90 s
    // the renewal runs at 60 s, the line is still ready at 89 s with no third request, and at 90 s
    // it ends and the engine is stopped.
    void sameExpiryAgainExpiresTheLine()
    {
        BEGIN_LINE(line);
        // Taken before the clock moves, so that the renewal answer can repeat the instant of the
        // first one. Calling answerSession() after the advance would give a later expiry.
        const auto expiry = line.clock->now().addSecs(90);
        QVERIFY(line.answerSession(90, 1));
        REGISTER(line, 1);
        // The renewal returns the very same expiry: installed, but no further renewal.
        QJsonObject same{{"url", "wss://127.0.0.1:7443/"}, {"addressOfRecord", line.sim.number()},
                         {"username", line.sim.sipUsername()}, {"password", line.sim.sipPassword()},
                         {"expiresAt", expiry.toString(Qt::ISODate)}};
        QVERIFY(line.sim.fail({{"method", "POST"}, {"path", sessionPath}, {"status", 200}, {"json", same}}));
        line.clock->advance(60s);
        QTRY_COMPARE(line.engine->updates.size(), 1);
        line.clock->advance(29s);
        QCOMPARE(line.posts(), 2);
        QCOMPARE(line.state().status, PhoneStatus::Ready);
        line.clock->advance(1s);
        QCOMPARE(line.state().status, PhoneStatus::Error);
        QCOMPARE(line.state().error, PhoneError::SessionExpired);
        QVERIFY(!line.engine->running);
    }

    // The retry waits a third of the time left, but no more than 10 s. With 135 s the renewal runs
    // at 90 s and leaves 45 s, whose third of 15 s is cut to 10 s. With 36 s it runs at 24 s and
    // leaves 12 s, so the retry comes after 4 s.
    void failedRenewalRetries_data()
    {
        QTest::addColumn<int>("secondsLeft");
        QTest::addColumn<int>("retryAfterMs"); // -1: none
        // The renewal runs a third of the way before expiry (at most 60 s before it).
        QTest::newRow("45 s left") << 135 << 10000;
        QTest::newRow("12 s left") << 36 << 4000;
    }
    void failedRenewalRetries()
    {
        QFETCH(int, secondsLeft);
        QFETCH(int, retryAfterMs);
        BEGIN_LINE(line);
        QVERIFY(line.answerSession(secondsLeft, 1));
        REGISTER(line, 1);
        // Planted after the registration so that it hits the renewal and not the first fetch. It
        // covers one request, so the retry gets a good answer from the simulator.
        QVERIFY(line.answerStatus(502));
        // Two thirds of the lifetime is the renewal time for sessions of up to 180 s: 135 s gives
        // 90 s and 36 s gives 24 s. A longer session renews 60 s before expiry, and this formula
        // would no longer fit.
        line.clock->advance(milliseconds(secondsLeft * 1000 * 2 / 3));
        QTRY_COMPARE(line.posts(), 2);
        // Still registered: the failure is only shown beside ready.
        QTRY_COMPARE(line.state().error, PhoneError::RenewalFailed);
        QCOMPARE(line.state().status, PhoneStatus::Ready);
        line.clock->advance(milliseconds(retryAfterMs - 1));
        QCOMPARE(line.posts(), 2);
        line.clock->advance(1ms);
        QTRY_COMPARE(line.posts(), 3);
        QTRY_COMPARE(line.engine->updates.size(), 1);
        // The successful retry clears the renewal error without a new registered event, since the
        // line never stopped being registered.
        QVERIFY(!line.state().error);
    }

    // With 2 s the renewal runs at 1334 ms and leaves 666 ms. That is too little for a retry, so
    // the old session simply runs out: 665 ms later there is still no third request, and the next
    // millisecond ends the line.
    void renewalWithLessThanASecondLeftIsNotRetried()
    {
        BEGIN_LINE(line);
        QVERIFY(line.answerSession(2, 1));
        REGISTER(line, 1);
        QVERIFY(line.answerStatus(502));
        line.clock->advance(1334ms);
        QTRY_COMPARE(line.posts(), 2);
        QTRY_COMPARE(line.state().error, PhoneError::RenewalFailed);
        // 0.666 s left: the expiry ends the line, no retry.
        line.clock->advance(665ms);
        QCOMPARE(line.posts(), 2);
        line.clock->advance(1ms);
        QCOMPARE(line.state().error, PhoneError::SessionExpired);
    }

    // A 403 is a decision, not a disturbance. The line ends at once although the old session would
    // have lasted another 30 s, in contrast to a 502, which leaves it ready and is retried.
    void renewalRefusedExpiresTheLine()
    {
        BEGIN_LINE(line);
        QVERIFY(line.answerSession(90, 1));
        REGISTER(line, 1);
        QVERIFY(line.answerStatus(403));
        line.clock->advance(60s);
        QTRY_COMPARE(line.state().error, PhoneError::SessionExpired);
        QCOMPARE(line.state().status, PhoneStatus::Error);
        // Goes past the old expiry as well as the longest retry delay, so a forgotten timer would
        // show up as a third request.
        line.clock->advance(60s);
        QCOMPARE(line.posts(), 2);
    }

    // Credentials for another server or another address can't be swapped into the running stack.
    // The engine is started anew with them, and the line is connecting again until it registers.
    void renewalWithAnotherAddressRestartsTheLine()
    {
        BEGIN_LINE(line);
        QVERIFY(line.answerSession(90, 1));
        REGISTER(line, 1);
        QVERIFY(line.answerSession(600, 1, QStringLiteral("wss://127.0.0.1:7444/"), QStringLiteral("301")));
        line.clock->advance(60s);
        QTRY_COMPARE(line.engine->starts.size(), 2);
        QCOMPARE(line.engine->starts.last().credentials.url, QStringLiteral("wss://127.0.0.1:7444/"));
        QCOMPARE(line.engine->starts.last().credentials.addressOfRecord, QStringLiteral("301"));
        QCOMPARE(line.state().status, PhoneStatus::Connecting);
        line.engine->emitRegistered();
        QCOMPARE(line.state().status, PhoneStatus::Ready);
        // The new credentials are the ones renewed from now on.
        line.clock->advance(540s);
        QTRY_COMPARE(line.posts(), 3);
    }

    // Failures that may pass by themselves, no answer and 503, are retried. A refusal, an
    // unencrypted address and an expired session would come out the same again, so they stay until
    // something else restarts the line.
    void phoneSessionFailures_data()
    {
        QTest::addColumn<QString>("failure");
        QTest::addColumn<PhoneError>("error");
        QTest::addColumn<bool>("retried");
        QTest::newRow("no answer") << "drop" << PhoneError::PbxUnreachable << true;
        QTest::newRow("403") << "403" << PhoneError::ProvisioningFailed << false;
        QTest::newRow("503") << "503" << PhoneError::ProvisioningFailed << true;
        QTest::newRow("ws address") << "ws" << PhoneError::InsecureConnection << false;
        QTest::newRow("already expired") << "expired" << PhoneError::SessionExpired << false;
    }
    void phoneSessionFailures()
    {
        QFETCH(QString, failure);
        QFETCH(PhoneError, error);
        QFETCH(bool, retried);
        Line line;
        // The simulator is started ahead of begin() because the first fetch has to meet the
        // failure. Planting it afterwards would race with the request.
        QVERIFY2(line.sim.start(), qPrintable(line.sim.errorString()));
        QVERIFY(line.sim.clearFailures());
        if (failure == u"drop")
            QVERIFY(line.sim.fail({{"method", "POST"}, {"path", sessionPath}, {"drop", true}}));
        else if (failure == u"ws")
            QVERIFY(line.answerSession(600, 1, QStringLiteral("ws://127.0.0.1:7443/")));
        else if (failure == u"expired")
            QVERIFY(line.answerSession(0, 1));
        else
            QVERIFY(line.answerStatus(failure.toInt()));
        QVERIFY(line.begin());
        QTRY_COMPARE(line.state().status, PhoneStatus::Error);
        QCOMPARE(line.state().error, error);
        QVERIFY(line.engine->starts.isEmpty());
        // The baseline is read instead of assumed, so the checks below measure just what happens
        // after the failure was shown.
        const int posts = line.posts();
        // From here on a request would succeed. A failure that is not retried therefore shows in
        // the unchanged count and the missing engine start, not in another failed attempt.
        QVERIFY(line.sim.clearFailures());
        // The retry is due 5 s after the failure: nothing at 4999 ms, one request a millisecond
        // later.
        line.clock->advance(4999ms);
        QCOMPARE(line.posts(), posts);
        line.clock->advance(1ms);
        if (!retried) {
            // One minute more, to show that the failure is final and not just retried with a
            // longer delay.
            line.clock->advance(60s);
            QCOMPARE(line.posts(), posts);
            QVERIFY(line.engine->starts.isEmpty());
            return;
        }
        QTRY_COMPARE(line.posts(), posts + 1);
        // The retry keeps the failure on screen until the line registers.
        QTRY_COMPARE(line.engine->starts.size(), 1);
        QCOMPARE(line.state().status, PhoneStatus::Error);
        QCOMPARE(line.state().error, error);
        line.engine->emitRegistered();
        QCOMPARE(line.state().status, PhoneStatus::Ready);
        QVERIFY(!line.state().error);
    }

    // The session is fetched successfully and the engine itself refuses to start. The fake records
    // the failed attempt too, so the successful start after 5 s is number 2.
    void engineStartFailureRetries()
    {
        Line line;
        line.engine->failStart = true;
        QVERIFY(line.begin());
        QTRY_COMPARE(line.state().error, PhoneError::ConnectionFailed);
        QCOMPARE(line.state().status, PhoneStatus::Error);
        line.engine->failStart = false;
        line.clock->advance(5s);
        REGISTER(line, 2);
    }

    // A lost connection is not repaired in the running engine: after 5 s a new session is fetched,
    // hence the second request, and the engine is started with it. The error stays visible during
    // the restart and goes when the line registers.
    void lostConnectionRestartsFiveSecondsLater()
    {
        BEGIN_LINE(line);
        REGISTER(line, 1);
        line.engine->emitDisconnected();
        QCOMPARE(line.state().status, PhoneStatus::Error);
        QCOMPARE(line.state().error, PhoneError::ConnectionLost);
        line.clock->advance(4999ms);
        QCOMPARE(line.posts(), 1);
        line.clock->advance(1ms);
        QTRY_COMPARE(line.engine->starts.size(), 2);
        QCOMPARE(line.posts(), 2);
        QCOMPARE(line.state().error, PhoneError::ConnectionLost);
        line.engine->emitRegistered();
        QCOMPARE(line.state().status, PhoneStatus::Ready);
    }

    // A refused registration may mean stale credentials, so they are renewed early: after 10 s,
    // long before the regular renewal at 90 s. They go into the running engine as an update, and
    // no restart is needed.
    void registrationFailureRetriesTheRenewal()
    {
        BEGIN_LINE(line);
        QVERIFY(line.answerSession(135, 1));
        REGISTER(line, 1);
        line.engine->emitRegistrationFailed();
        QCOMPARE(line.state().status, PhoneStatus::Error);
        QCOMPARE(line.state().error, PhoneError::RegistrationFailed);
        line.clock->advance(10s);
        QTRY_COMPARE(line.engine->updates.size(), 1);
        line.engine->emitRegistered();
        QCOMPARE(line.state().status, PhoneStatus::Ready);
    }

    // Each report starts the one-second settling time again. The last one comes at 500 ms, so
    // nothing happens up to 1499 ms and a single restart follows at 1500 ms, however many reports
    // came before.
    void networkChangeRestartsTheLineOnceSettled()
    {
        BEGIN_LINE(line);
        REGISTER(line, 1);
        line.network->feed({QStringLiteral("wifi")});
        line.network->feed({QStringLiteral("wifi"), QStringLiteral("vpn")});
        line.clock->advance(500ms);
        line.network->feed({QStringLiteral("ethernet")});
        line.clock->advance(999ms);
        QCOMPARE(line.posts(), 1);
        line.clock->advance(1ms);
        // Even a registered line is provisioned and registered again.
        QTRY_COMPARE(line.engine->starts.size(), 2);
        QCOMPARE(line.posts(), 2);
    }

    // Restarting the engine would cut the call, so the change is dropped. The settling second
    // passes entirely within the call, and afterwards neither a request nor a start may follow.
    void networkChangeDuringACallIsIgnored()
    {
        BEGIN_LINE(line);
        REGISTER(line, 1);
        line.engine->emitCallStarted(QStringLiteral("c1"), true, QStringLiteral("202"));
        QCOMPARE(line.state().status, PhoneStatus::Incoming);
        line.network->feed({QStringLiteral("wifi")});
        line.network->feed({QStringLiteral("ethernet")});
        line.clock->advance(1s);
        line.engine->emitCallEnded(QStringLiteral("c1"), CallEndReason::Canceled);
        QCOMPARE(line.state().status, PhoneStatus::Ready);
        // Not replayed after the call.
        line.clock->advance(10s);
        QCOMPARE(line.posts(), 1);
        QCOMPARE(line.engine->starts.size(), 1);
    }

    // The return to the foreground acts on the state of the registration. A registered line is
    // left alone, while an unregistered one restarts immediately: the clock is never advanced
    // here, so no retry timer can be what brings the second start.
    void foregroundReturnRestartsAnUnregisteredLine()
    {
        BEGIN_LINE(line);
        REGISTER(line, 1);
        line.phone->didChangeAppLifecycleState(Qt::ApplicationActive);
        QCOMPARE(line.posts(), 1);
        line.phone->didChangeAppLifecycleState(Qt::ApplicationHidden);
        // Leaving the foreground keeps the registration.
        QVERIFY(line.engine->running);
        line.engine->emitRegistrationFailed();
        line.phone->didChangeAppLifecycleState(Qt::ApplicationActive);
        QTRY_COMPARE(line.engine->starts.size(), 2);
        // While connecting, a second return starts no second request.
        line.phone->didChangeAppLifecycleState(Qt::ApplicationActive);
        QCOMPARE(line.posts(), 2);
    }

    // Two sign-ins count as the same PBX if everything that decides how and as whom it is reached
    // is equal. The first-use flag is the one field that may differ.
    void samePbx_data()
    {
        QTest::addColumn<bool>("same");
        QTest::addColumn<QString>("change");
        QTest::newRow("only the first-use flag") << true << "firstUse";
        QTest::newRow("nothing") << true << "";
        QTest::newRow("access token") << false << "token";
        QTest::newRow("address") << false << "address";
        QTest::newRow("pin") << false << "pin";
        QTest::newRow("authority") << false << "authority";
        QTest::newRow("public host") << false << "host";
        QTest::newRow("trust dropped") << false << "noTrust";
    }
    void samePbx()
    {
        QFETCH(bool, same);
        QFETCH(QString, change);
        AuthSignedIn a;
        a.session = StoredSession{QStringLiteral("https://pbx.example/api"), QStringLiteral("t1")};
        a.trust = PbxTrust{QString(64, u'a'), QStringLiteral("PEM"), true, std::nullopt};
        // Starts as a full copy, so each row differs from the original in exactly one field and a
        // wrong result points at that field.
        AuthSignedIn b = a;
        if (change == u"firstUse")
            b.trust->firstUse = false;
        else if (change == u"token")
            b.session.accessToken = QStringLiteral("t2");
        else if (change == u"address")
            b.session.apiUrl = QStringLiteral("https://other.example/api");
        else if (change == u"pin")
            b.trust->tlsPin = QString(64, u'b');
        else if (change == u"authority")
            b.trust->authority = QStringLiteral("OTHER");
        else if (change == u"host")
            b.trust->publicHost = QStringLiteral("pbx.example");
        else if (change == u"noTrust")
            b.trust.reset();
        QCOMPARE(reachesSamePbx(a, b), same);
        // A missing trust is the same as an empty one.
        AuthSignedIn c = a, d = a;
        c.trust.reset();
        d.trust = PbxTrust{QString(), std::nullopt, false, std::nullopt};
        QVERIFY(reachesSamePbx(c, d));
    }

    // The marker is written by hand and has to be gone after signing out, so that the next account
    // on this device doesn't inherit the note of an already synced token.
    void signingOutStopsTheLineAndForgetsThePushMarker()
    {
        BEGIN_LINE(line);
        REGISTER(line, 1);
        auto &storage = line.scope->read(secureKeyValueStorageProvider);
        testing::waitFor(storage.write(QStringLiteral("velloquin.push.synced_token"), QStringLiteral("t")));
        testing::waitFor(line.scope->read(authControllerProvider).logout());
        QCOMPARE(line.state().status, PhoneStatus::Idle);
        QVERIFY(!line.engine->running);
        // Polled because the removal may finish later than the logout itself. Each attempt reads
        // the storage afresh.
        QTRY_VERIFY(!testing::waitFor(storage.read(QStringLiteral("velloquin.push.synced_token"))).has_value());
    }

    void incomingCallDuringACallIsBusy()
    {
        BEGIN_LINE(line);
        REGISTER(line, 1);
        line.engine->emitCallStarted(QStringLiteral("c1"), true, QStringLiteral("202"));
        line.engine->emitCallStarted(QStringLiteral("c2"), true, QStringLiteral("203"));
        QCOMPARE(line.engine->terminated.size(), 1);
        // The flag is true when an incoming call is turned away and false when an established call
        // is hung up. Here the second caller is turned away and the first call stays on screen
        // untouched.
        QCOMPARE(line.engine->terminated.first(), std::make_pair(QStringLiteral("c2"), true));
        QCOMPARE(line.state().remoteNumber, QStringLiteral("202"));
        QCOMPARE(line.state().remoteName, QStringLiteral("202"));
    }

    // A caller's SIP display name loses the controls that would reorder it on the card and the notice.
    void incomingDisplayNameWithoutDirectionControls()
    {
        BEGIN_LINE(line);
        REGISTER(line, 1);
        // Emitted directly to set a display name separate from the number. U+202E reverses the
        // text after it, so the name would be shown as "Bank prosection". Both control characters
        // are removed and the letters keep the order in which they were sent.
        Q_EMIT line.engine->event(EngineCallStarted{QStringLiteral("c1"), true,
                                                    QStringLiteral("Bank \u202Enoitcesorp\u202C"), QStringLiteral("202")});
        QCOMPARE(line.state().status, PhoneStatus::Incoming);
        QCOMPARE(line.state().remoteName, QStringLiteral("Bank noitcesorp"));
    }

    // Calls on the line (the engine is driven by hand).

    void callToBusyPartyShowsBusyForEightSeconds()
    {
        BEGIN_LINE(line);
        REGISTER(line, 1);
        // The blanks around the number are trimmed before it is shown and dialled; the name is
        // taken as given.
        testing::waitFor(line.phone->call(QStringLiteral(" 202 "), QStringLiteral("Anna")));
        QCOMPARE(line.state().status, PhoneStatus::Calling);
        QCOMPARE(line.state().remoteName, QStringLiteral("Anna"));
        QCOMPARE(line.state().remoteNumber, QStringLiteral("202"));
        QCOMPARE(line.engine->dialled, QStringList{QStringLiteral("202")});
        line.engine->emitCallStarted(QStringLiteral("c1"), false, QStringLiteral("202"));
        // A blank number or a second call does nothing.
        testing::waitFor(line.phone->call(QStringLiteral("203")));
        testing::waitFor(line.phone->call(QStringLiteral("  ")));
        QCOMPARE(line.engine->dialled.size(), 1);
        // The line itself is fine, so it goes back to ready and carries the reason beside it. The
        // notice goes after 8 s: still there at 7999 ms, cleared a millisecond later.
        line.engine->emitCallEnded(QStringLiteral("c1"), CallEndReason::Busy);
        QCOMPARE(line.state().status, PhoneStatus::Ready);
        QCOMPARE(line.state().error, PhoneError::Busy);
        QVERIFY(!line.state().remoteNumber);
        line.clock->advance(7999ms);
        QCOMPARE(line.state().error, PhoneError::Busy);
        line.clock->advance(1ms);
        QVERIFY(!line.state().error);
    }

    void dialStrings_data()
    {
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("dialled");
        QTest::addColumn<bool>("rings");
        QTest::newRow("brackets and hyphens") << "+48 (22) 101-20" << "+482210120" << true;
        QTest::newRow("blanks") << "+48 600 100 200" << "+48600100200" << true;
        QTest::newRow("dots and square brackets") << "[22] 101.20" << "2210120" << true;
        QTest::newRow("an address") << "100@203.0.113.5" << "100@20301135" << false;
    }
    void dialStrings()
    {
        QFETCH(QString, shown);
        QFETCH(QString, dialled);
        QFETCH(bool, rings);
        BEGIN_LINE(line);
        REGISTER(line, 1);
        testing::waitFor(line.phone->call(shown, QStringLiteral("Anna")));
        QCOMPARE(line.engine->dialled, QStringList{dialled});
        if (rings) {
            QCOMPARE(line.state().status, PhoneStatus::Calling);
            QCOMPARE(line.state().remoteNumber, dialled);
        } else {
            // The attempt reaches the engine and its failure comes back later, hence the polling.
            // A failed call leaves the line registered and ready for the next one.
            QTRY_COMPARE(line.state().error, PhoneError::CallFailed);
            QCOMPARE(line.state().status, PhoneStatus::Ready);
        }
    }

    // The call is shown as calling at once, but the engine gets the number only when the line
    // registers. Dialling before that would have no registration to go out on.
    void callWhileConnectingWaitsForTheRegistration()
    {
        BEGIN_LINE(line);
        QTRY_COMPARE(line.engine->starts.size(), 1);
        QCOMPARE(line.state().status, PhoneStatus::Connecting);
        testing::waitFor(line.phone->call(QStringLiteral("202")));
        QCOMPARE(line.state().status, PhoneStatus::Calling);
        QVERIFY(line.engine->dialled.isEmpty());
        line.engine->emitRegistered();
        QCOMPARE(line.engine->dialled, QStringList{QStringLiteral("202")});
        QCOMPARE(line.state().status, PhoneStatus::Calling);
    }

    // The queue has a limit of 10 s, so a line that never registers doesn't keep the user waiting.
    // The number is then dropped and not dialled later.
    void queuedCallFailsAfterTenSeconds()
    {
        BEGIN_LINE(line);
        QTRY_COMPARE(line.engine->starts.size(), 1);
        testing::waitFor(line.phone->call(QStringLiteral("202")));
        line.clock->advance(9999ms);
        QCOMPARE(line.state().status, PhoneStatus::Calling);
        line.clock->advance(1ms);
        QCOMPARE(line.state().error, PhoneError::CallFailed);
        QVERIFY(line.engine->dialled.isEmpty());
    }

    // The call hid the connecting state, so after hanging up the line reports a lost connection
    // and takes the usual 5 s way to a restart. The number must not be dialled by the new start.
    void hangingUpAQueuedCallLeavesTheLineToReconnect()
    {
        BEGIN_LINE(line);
        QTRY_COMPARE(line.engine->starts.size(), 1);
        testing::waitFor(line.phone->call(QStringLiteral("202")));
        line.phone->hangUp();
        QCOMPARE(line.state().status, PhoneStatus::Error);
        QCOMPARE(line.state().error, PhoneError::ConnectionLost);
        line.clock->advance(5s);
        QTRY_COMPARE(line.engine->starts.size(), 2);
        QVERIFY(line.engine->dialled.isEmpty());
    }

    // The whole course of an answered call. Answering only asks the engine to accept; the call
    // counts as connected when the engine confirms it, and the start time is taken from the clock
    // at that moment. Likewise hanging up sends the request, and the line is ready once the engine
    // reports the end.
    void incomingCallIsAnsweredThroughTheGateway()
    {
        BEGIN_LINE(line);
        REGISTER(line, 1);
        line.engine->emitCallStarted(QStringLiteral("c1"), true, QStringLiteral("202"));
        QCOMPARE(line.state().status, PhoneStatus::Incoming);
        QVERIFY(line.phone->showsCallScreen());
        testing::waitFor(line.phone->answer());
        QCOMPARE(line.engine->answered, QStringList{QStringLiteral("c1")});
        QCOMPARE(line.state().status, PhoneStatus::Answering);
        Q_EMIT line.engine->event(EngineCallConfirmed{QStringLiteral("c1")});
        QCOMPARE(line.state().status, PhoneStatus::InCall);
        QCOMPARE(line.state().connectedAt, line.clock->now());
        line.phone->sendDtmf(QStringLiteral("12"));
        QCOMPARE(line.engine->dtmf, QStringList{QStringLiteral("c1:12")});
        line.phone->hangUp();
        QCOMPARE(line.engine->terminated.last(), std::make_pair(QStringLiteral("c1"), false));
        line.engine->emitCallEnded(QStringLiteral("c1"), CallEndReason::Normal);
        QCOMPARE(line.state().status, PhoneStatus::Ready);
        QVERIFY(!line.state().error);
    }

    // Another device took the call, so nothing went wrong for this user: the call screen closes
    // and no error is left behind.
    void incomingCallAnsweredElsewhereEndsWithoutError()
    {
        BEGIN_LINE(line);
        REGISTER(line, 1);
        line.engine->emitCallStarted(QStringLiteral("c1"), true, QStringLiteral("202"));
        line.engine->emitCallEnded(QStringLiteral("c1"), CallEndReason::AnsweredElsewhere);
        QCOMPARE(line.state().status, PhoneStatus::Ready);
        QVERIFY(!line.state().error);
        QVERIFY(!line.phone->showsCallScreen());
    }

    // The call status takes precedence over the loss of the connection while the call lasts. When
    // it ends the line must not return to ready, because it is no longer registered; the loss
    // becomes the status and the restart follows.
    void callEndingWhileUnregisteredIsAConnectionLoss()
    {
        BEGIN_LINE(line);
        REGISTER(line, 1);
        line.engine->emitCallStarted(QStringLiteral("c1"), true, QStringLiteral("202"));
        line.engine->emitDisconnected();
        // During a call only the error is shown.
        QCOMPARE(line.state().status, PhoneStatus::Incoming);
        QCOMPARE(line.state().error, PhoneError::ConnectionLost);
        line.engine->emitCallEnded(QStringLiteral("c1"), CallEndReason::Normal);
        QCOMPARE(line.state().status, PhoneStatus::Error);
        QCOMPARE(line.state().error, PhoneError::ConnectionLost);
        line.clock->advance(5s);
        QTRY_COMPARE(line.engine->starts.size(), 2);
    }

    // The speaker can be chosen before a call, but the choice ends with the call, in the state and
    // in the engine alike, so the next call doesn't start aloud unexpectedly.
    void speakerWorksWithoutACallAndIsSwitchedOffAfterOne()
    {
        BEGIN_LINE(line);
        REGISTER(line, 1);
        line.phone->toggleSpeaker();
        QVERIFY(line.state().isSpeakerOn);
        QVERIFY(line.engine->speaker);
        line.engine->emitCallStarted(QStringLiteral("c1"), true, QStringLiteral("202"));
        line.phone->reject();
        QCOMPARE(line.engine->terminated.last(), std::make_pair(QStringLiteral("c1"), true));
        // The engine reports busy because this side refused the call. Without the memory of the
        // local refusal it would be shown as the other party being busy.
        line.engine->emitCallEnded(QStringLiteral("c1"), CallEndReason::Busy);
        // Ended by this side: no error.
        QVERIFY(!line.state().error);
        QVERIFY(!line.state().isSpeakerOn);
        QVERIFY(!line.engine->speaker);
    }

    // On a phone the microphone answer waits for the user; the call must not outlive a hang-up or a
    // sign-out meanwhile.

    void hangingUpWhileTheMicrophoneIsAskedForPlacesNoCall_data()
    {
        QTest::addColumn<bool>("registered");
        QTest::newRow("registered") << true;
        QTest::newRow("connecting") << false;
    }
    // The call is suspended at the microphone question, and hanging up must end it there. The late
    // permission may not revive it, whether the line was registered or still connecting when the
    // call was made.
    void hangingUpWhileTheMicrophoneIsAskedForPlacesNoCall()
    {
        QFETCH(bool, registered);
        BEGIN_PHONE_LINE(line, callUi, pushWake);
        QTRY_COMPARE(line.engine->starts.size(), 1);
        if (registered)
            line.engine->emitRegistered();
        // The task is kept and not awaited, because it can't finish before the question is
        // answered or the call is dropped. It has already run as far as the question, as the
        // request count shows right away.
        auto placing = line.phone->call(QStringLiteral("202"));
        QCOMPARE(callUi->microphoneRequests, 1);
        QCOMPARE(line.state().status, PhoneStatus::Calling);
        line.phone->hangUp();
        QVERIFY(!line.state().hasCallStatus());
        // On a registered line hanging up leaves no error. On a connecting line one is allowed, as
        // that case ends like a hung-up queued call.
        QVERIFY(!line.state().error || !registered);
        // The user allows the microphone only now: nothing is dialled, nothing announced.
        QVERIFY(callUi->answerMicrophone(true));
        QVERIFY_THROWS_EXCEPTION(TaskCanceled, testing::waitFor(std::move(placing)));
        // Registering now would release a number that was still queued, so this is the moment at
        // which a leftover dial would show.
        line.engine->emitRegistered();
        QVERIFY(line.engine->dialled.isEmpty());
        QVERIFY(callUi->outgoing.isEmpty());
        QCOMPARE(line.state().status, PhoneStatus::Ready);
        // The microphone's time limit is gone with the call.
        line.clock->advance(30s);
        QCOMPARE(line.state().status, PhoneStatus::Ready);
        QVERIFY(!line.state().error);
    }

    // Signing out completes while the microphone question is still open. The answer that comes
    // afterwards must neither dial nor move the state away from idle or leave an error.
    void signingOutWhileTheMicrophoneIsAskedForPlacesNoCall()
    {
        BEGIN_PHONE_LINE(line, callUi, pushWake);
        REGISTER(line, 1);
        auto placing = line.phone->call(QStringLiteral("202"));
        QCOMPARE(line.state().status, PhoneStatus::Calling);
        testing::waitFor(line.scope->read(authControllerProvider).logout());
        QCOMPARE(line.state().status, PhoneStatus::Idle);
        QVERIFY(callUi->answerMicrophone(true));
        QVERIFY_THROWS_EXCEPTION(TaskCanceled, testing::waitFor(std::move(placing)));
        QVERIFY(line.engine->dialled.isEmpty());
        QCOMPARE(line.state().status, PhoneStatus::Idle);
        QVERIFY(!line.state().error);
    }

    // Unlike a plain connecting line, which ignores a return to the foreground, a line with a call
    // waiting on it is restarted. The dial belongs to the old start and is canceled, so
    // registering the new one places no call.
    void aLineRestartDropsTheDialWaitingForTheMicrophone()
    {
        BEGIN_PHONE_LINE(line, callUi, pushWake);
        QTRY_COMPARE(line.engine->starts.size(), 1);
        auto placing = line.phone->call(QStringLiteral("202"));
        // A return to the foreground while connecting-and-calling restarts the line.
        line.phone->didChangeAppLifecycleState(Qt::ApplicationActive);
        QTRY_COMPARE(line.engine->starts.size(), 2);
        QVERIFY(callUi->answerMicrophone(true));
        QVERIFY_THROWS_EXCEPTION(TaskCanceled, testing::waitFor(std::move(placing)));
        line.engine->emitRegistered();
        QVERIFY(line.engine->dialled.isEmpty());
    }

    void endingTheControllerEndsTheDialWaitingForTheMicrophone()
    {
        BEGIN_PHONE_LINE(line, callUi, pushWake);
        REGISTER(line, 1);
        auto placing = line.phone->call(QStringLiteral("202"));
        QCOMPARE(callUi->microphoneRequests, 1);
        // The scope ends while the user has not answered yet: the dial ends too, not when the answer comes.
        line.phone = nullptr;
        line.scope.reset();
        // Checked before the microphone is answered: the task has to finish because the controller
        // ended. Otherwise the coroutine would wait on an answer that may never come, and resume
        // into a destroyed controller when it did.
        QTRY_VERIFY(placing.isReady());
        QVERIFY_THROWS_EXCEPTION(TaskCanceled, testing::waitFor(std::move(placing)));
        QVERIFY(callUi->answerMicrophone(true));
        QVERIFY(line.engine->dialled.isEmpty());
    }

    // The five streams of the push side.

    void anotherNativeCallHoldsAndResumesTheCall()
    {
        // Push and the platform's call UI report connected and ended calls by id. A foreign call
        // connecting puts this call on hold, and the end of that same foreign call resumes it.
        BEGIN_PHONE_LINE(line, callUi, pushWake);
        REGISTER(line, 1);
        auto placing = line.phone->call(QStringLiteral("202"));
        QVERIFY(callUi->answerMicrophone(true));
        testing::waitFor(std::move(placing));
        QCOMPARE(callUi->outgoing.size(), 1);
        line.engine->emitCallStarted(QStringLiteral("c1"), false, QStringLiteral("202"));
        // The call's own call-UI id (in any case) is not another call.
        Q_EMIT pushWake->callConnections(callUi->outgoing.first().toUpper());
        QVERIFY(!line.state().isHeld);
        Q_EMIT pushWake->callConnections(QStringLiteral("NATIVE-1"));
        QVERIFY(line.state().isHeld);
        // The end of a call that didn't cause the hold must not resume anything. The matching end
        // below is written in another case on purpose, since ids are compared without regard to
        // case.
        Q_EMIT pushWake->callEndings(QStringLiteral("native-2"));
        QVERIFY(line.state().isHeld);
        Q_EMIT pushWake->callEndings(QStringLiteral("native-1"));
        QVERIFY(!line.state().isHeld);
    }

    void pushAnnouncementsAndTokenChangesAreHandled()
    {
        PHONE_LINE(line, callUi, pushWake);
        // Set between PHONE_LINE and begin(), because the controller collects the pending
        // announcements while it is being built.
        pushWake->pending = {WakeCall{QStringLiteral("w1"), QStringLiteral("Anna"), QStringLiteral("202")}};
        QVERIFY2(line.begin(), qPrintable(line.sim.errorString()));
        REGISTER(line, 1);
        // Pending announcements are taken once, when the controller is built.
        QVERIFY(pushWake->pending.isEmpty());
        // One announcement, its cancellation and a token change, sent in a row. None of them may
        // disturb the registered line, which is what the status check at the end covers.
        Q_EMIT pushWake->wakes(WakeCall{QStringLiteral("w2"), QStringLiteral("Ben"), QStringLiteral("203")});
        Q_EMIT pushWake->cancellations(WakeCancel{QStringLiteral("w2")});
        Q_EMIT pushWake->tokenChanges();
        QCOMPARE(line.state().status, PhoneStatus::Ready);
    }

    // Signing out has to stop the line even if the storage refuses to be changed. The storage
    // failure is still passed on to the caller of logout(), and the push side's own failure ends
    // up in the log.
    void aFailedPushForgetAtSignOutIsLogged()
    {
        Line line;
        auto storage = std::make_shared<testing::FakeSecureStorage>();
        line.configure = [&](Scope::Overrides &overrides) {
            overrides.addValue(secureKeyValueStorageProvider, std::static_pointer_cast<SecureKeyValueStorage>(storage));
        };
        QVERIFY2(line.begin(), qPrintable(line.sim.errorString()));
        REGISTER(line, 1);
        // Switched on after the registration so that signing in is not affected. The high count
        // covers the writes that follow in this test.
        storage->failWrites(1000);
        // Has to be installed before the logout. It also works as a check: Qt Test fails the test
        // if the expected warning never appears.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Forgetting the push registration failed: ")));
        QVERIFY_THROWS_EXCEPTION(SecureStorageException,
                                 testing::waitFor(line.scope->read(authControllerProvider).logout()));
        QCOMPARE(line.state().status, PhoneStatus::Idle);
    }
};

// Supplies main() with the application object and event loop that the network requests and the
// polling checks need. The moc file is included below because classes with Q_OBJECT are defined in
// this source file itself.
QTEST_MAIN(TestPhoneController)
#include "test_phone_controller.moc"
