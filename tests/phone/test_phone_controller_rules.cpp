// The phone controller's rules for provisioning and renewal on canned PBX answers instead of the
// simulator: the same rules as test_phone_controller, in milliseconds each. The simulator tests stay
// as the end-to-end checks.

#include "app/root/composition.h"
#include "core/pbx_tls.h"
#include "core/secure_session_store.h"
#include "core/testing/canned_transport.h"
#include "core/testing/fake_secure_storage.h"
#include "fake_phone_engine.h"
#include "features/phone/network_watch.h"
#include "features/phone/phone_controller.h"

#include <QJsonArray>
#include <QTest>

using namespace vq;
using namespace std::chrono_literals;
using testing::CannedAnswer;

namespace {

const QString sessionPath = QStringLiteral("/api/v1/mobile/phone-session");
// Only its pin matters to the link; the canned transport performs no TLS.
const QString authority = QStringLiteral("-----BEGIN CERTIFICATE-----\nQUJD\n-----END CERTIFICATE-----\n");

class QuietSource final : public ConnectivitySource {
public:
    void start() override { }
};

// A signed-in client whose PBX answers from a script.
struct CannedLine {
    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
    std::shared_ptr<test::FakePhoneEngine> engine = std::make_shared<test::FakePhoneEngine>();
    std::shared_ptr<testing::CannedTransport> pbx = std::make_shared<testing::CannedTransport>();
    std::shared_ptr<testing::FakeSecureStorage> storage = std::make_shared<testing::FakeSecureStorage>();
    std::unique_ptr<Scope> scope;
    PhoneController *phone = nullptr;

    CannedLine()
    {
        pbx->on("GET", QStringLiteral("/api/v1/mobile/session"),
                CannedAnswer::json(
                    200,
                    QJsonObject{
                        {"subscriber", QJsonObject{{"id", "s1"}, {"label", "Anna Nowak"}, {"primaryNumber", "201"}}}}));
        answerSession(600);
        storage->values.insert(SecureSessionStore::apiUrlKey, QStringLiteral("https://10.0.0.5/api"));
        storage->values.insert(SecureSessionStore::accessTokenKey, QStringLiteral("token"));
        storage->values.insert(SecureSessionStore::tlsPinKey, *certificatePin(authority));
        storage->values.insert(SecureSessionStore::tlsAuthorityKey, authority);
        storage->values.insert(SecureSessionStore::tlsFirstUseKey, QStringLiteral("false"));

        Scope::Overrides overrides;
        overrides.addValue(clockProvider, std::static_pointer_cast<Clock>(clock));
        overrides.addValue(phoneEngineProvider, std::static_pointer_cast<PhoneEngine>(engine));
        overrides.addValue(secureKeyValueStorageProvider, std::static_pointer_cast<SecureKeyValueStorage>(storage));
        overrides.addValue(
            httpClientAdapterProvider,
            std::make_shared<std::shared_ptr<HttpTransport>>(std::static_pointer_cast<HttpTransport>(pbx)));
        overrides.add(networkWatchProvider,
                      [](Scope &) { return std::make_shared<NetworkWatch>(std::make_unique<QuietSource>()); });
        scope = std::make_unique<Scope>(withApplicationBindings(std::move(overrides)));
        phone = &scope->read(phoneControllerProvider);
    }

    // The phone session's answer from now on, with an expiry relative to the fake clock.
    void answerSession(qint64 secondsLeft, const QString &url = QStringLiteral("wss://10.0.0.5:7443/"))
    {
        pbx->on("POST", sessionPath, sessionAnswer(clock->now().addSecs(secondsLeft), url));
    }
    CannedAnswer sessionAnswer(const QDateTime &expiry, const QString &url = QStringLiteral("wss://10.0.0.5:7443/"))
    {
        return CannedAnswer::json(200,
                                  QJsonObject{{"url", url},
                                              {"addressOfRecord", "201"},
                                              {"username", "sip-201"},
                                              {"password", "sip-secret"},
                                              {"expiresAt", expiry.toString(Qt::ISODate)},
                                              {"iceServers", QJsonArray()}});
    }
    int posts() const { return int(pbx->sent("POST", sessionPath).size()); }
    const PhoneState &state() const { return phone->state(); }
};

} // namespace

// Waits for the engine's n-th start and reports the line as registered.
#define REGISTER(line, n)                                                                                              \
    QTRY_COMPARE(line.engine->starts.size(), n);                                                                       \
    line.engine->emitRegistered();                                                                                     \
    QCOMPARE(line.state().status, PhoneStatus::Ready)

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
        QCOMPARE(line.state().status, PhoneStatus::Ready);
        QVERIFY(!line.state().error);
    }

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
        line.answerSession(secondsLeft);
        REGISTER(line, 1);
        QCOMPARE(line.posts(), 1);
        line.clock->advance(milliseconds(renewAfterMs - 1));
        QCOMPARE(line.posts(), 1);
        line.clock->advance(1ms);
        QTRY_COMPARE(line.posts(), 2);
        // The renewed credentials go to the running stack.
        QTRY_COMPARE(line.engine->updates.size(), 1);
        QCOMPARE(line.engine->starts.size(), 1);
        QCOMPARE(line.state().status, PhoneStatus::Ready);
    }

    void sameExpiryAgainExpiresTheLine()
    {
        CannedLine line;
        const auto expiry = line.clock->now().addSecs(90);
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
