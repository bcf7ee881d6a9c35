// The phone controller's rules for provisioning and renewal on canned PBX answers instead of the
// simulator: the same rules as test_phone_controller, in milliseconds each. The simulator tests stay
// as the end-to-end checks.

#include "canned_line.h"

#include <QJsonArray>
#include <QTest>

using namespace vq;
using namespace std::chrono_literals;
using testing::CannedAnswer;

using test::CannedLine;
using test::sessionPath;

// Waits for the engine's n-th start and reports the line as registered.
#define REGISTER(line, n)                                                                                              \
    QTRY_COMPARE(line.engine->starts.size(), n);                                                                       \
    line.engine->emitRegistered();                                                                                     \
    QCOMPARE(line.state().status, PhoneStatus::Ready)

// Runs the phone controller against canned PBX answers, a fake engine and a hand-moved clock, so
// time passes only when a test advances it. Each test builds its own CannedLine and provisioning
// then runs without a further call: the session request is answered, the engine starts, and the
// test plays the engine's part by emitting the registration. What runs through the event loop is
// awaited with QTRY_COMPARE, while results of emitRegistered and of expiry are compared at once.
// Timer tests stop one step before the deadline, check that nothing has happened, then take the
// last step.
class TestPhoneControllerRules : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void provisioningStartsTheEngine()
    {
        CannedLine line;
        QTRY_COMPARE(line.engine->starts.size(), 1);
        const auto &start = line.engine->starts.first();
        QCOMPARE(start.credentials.username, QStringLiteral("sip-201"));
        QCOMPARE(start.credentials.password, QStringLiteral("sip-secret"));
        QCOMPARE(start.displayName, QStringLiteral("Anna Nowak"));
        QVERIFY(start.tls.has_value());
        // One phone session request, with the session's token.
        QCOMPARE(line.posts(), 1);
        QVERIFY(line.pbx->sent("POST", sessionPath).first().headers.contains({"authorization", "Bearer token"}));
        line.engine->emitRegistered();
        // Compared without waiting, so the controller has to turn Ready inside the engine's
        // signal, not on a later pass of the event loop.
        QCOMPARE(line.state().status, PhoneStatus::Ready);
        QVERIFY(!line.state().error);
    }

    // The rows fit one rule: renew 60 s before expiry or after two thirds of the lifetime,
    // whichever is later, rounded up to a whole millisecond. 600 s gives 540 s against 400 s, so
    // 540000. 90 s gives 30 s against 60 s, so 60000. 2 s leaves just the two thirds, 1333.3 ms,
    // so 1334.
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
        CannedLine line;
        // Set after the line exists but before REGISTER first runs the event loop, so the very
        // first session request already gets this lifetime.
        line.answerSession(secondsLeft);
        REGISTER(line, 1);
        QCOMPARE(line.posts(), 1);
        line.clock->advance(milliseconds(renewAfterMs - 1));
        QCOMPARE(line.posts(), 1);
        line.clock->advance(1ms);
        QTRY_COMPARE(line.posts(), 2);
        // The renewed credentials go to the running stack.
        QTRY_COMPARE(line.engine->updates.size(), 1);
        // Still one start: a renewal must not restart the engine, which would drop the
        // registration.
        QCOMPARE(line.engine->starts.size(), 1);
        QCOMPARE(line.state().status, PhoneStatus::Ready);
    }

    // A renewal that brings no later expiry is accepted once and not repeated. With 90 s of life
    // the renewal falls at 60 s; its answer names the same expiry, so no third request has gone
    // out at 89 s, and at 90 s the line ends with SessionExpired and a stopped engine.
    void sameExpiryAgainExpiresTheLine()
    {
        CannedLine line;
        const auto expiry = line.clock->now().addSecs(90);
        // The expiry is a fixed moment taken before the first request, and on() serves it to the
        // renewal as well; a lifetime counted from each request would move it forward.
        line.pbx->on("POST", sessionPath, line.sessionAnswer(expiry));
        REGISTER(line, 1);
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

    // Failures that may pass by themselves, no answer or a 503, are tried again after 5 s. A
    // refusal, a ws address or a session already over is final.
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
        CannedLine line;
        // Each failure is served with once(), so a retry meets the line's normal answer and can
        // succeed. Names outside the three special cases are HTTP status codes, turned into a
        // number in the last branch. The expired case ends exactly at the current time, which
        // shows that zero time left already counts as expired.
        if (failure == u"drop")
            line.pbx->once("POST", sessionPath, CannedAnswer::noAnswer());
        else if (failure == u"ws")
            line.pbx->once("POST", sessionPath,
                           line.sessionAnswer(line.clock->now().addSecs(600), "ws://10.0.0.5:7443/"));
        else if (failure == u"expired")
            line.pbx->once("POST", sessionPath, line.sessionAnswer(line.clock->now()));
        else
            line.pbx->once("POST", sessionPath, CannedAnswer::error(failure.toInt(), QStringLiteral("MOBILE_TEST")));
        QTRY_COMPARE(line.state().status, PhoneStatus::Error);
        QCOMPARE(line.state().error, error);
        QVERIFY(line.engine->starts.isEmpty());
        // Sent once, whatever came back.
        QCOMPARE(line.posts(), 1);
        line.clock->advance(4999ms);
        QCOMPARE(line.posts(), 1);
        line.clock->advance(1ms);
        // Without a retry, the clock runs on to 65 s after the failure to show that the request
        // was dropped and not just delayed beyond 5 s.
        if (!retried) {
            line.clock->advance(60s);
            QCOMPARE(line.posts(), 1);
            QVERIFY(line.engine->starts.isEmpty());
            return;
        }
        QTRY_COMPARE(line.posts(), 2);
        // The retry keeps the failure on screen until the line registers.
        QTRY_COMPARE(line.engine->starts.size(), 1);
        QCOMPARE(line.state().status, PhoneStatus::Error);
        QCOMPARE(line.state().error, error);
        line.engine->emitRegistered();
        QCOMPARE(line.state().status, PhoneStatus::Ready);
        QVERIFY(!line.state().error);
    }
};

QTEST_GUILESS_MAIN(TestPhoneControllerRules)
#include "test_phone_controller_rules.moc"
