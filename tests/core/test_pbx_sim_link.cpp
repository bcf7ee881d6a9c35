// The REST client and the PBX link against the PBX simulator over its own TLS: error answers,
// redirects, sign-out on 401, the learned pin and a PBX that changes its authority.

#include "core/api_client.h"
#include "core/pbx_authority_fetcher.h"
#include "core/pbx_link.h"
#include "core/testing/wait_for.h"
#include "failure_of.h"
#include "pbx_sim_fixture.h"

#include <QTest>

using namespace vq;

namespace {

// Keeps the answer as raw JSON, so a failure seen here comes from the client or the link and not
// from a parser.
QJsonValue passThrough(const QJsonValue &value) { return value; }

} // namespace

// One simulator serves the whole run and is reset before each test, together with the counters.
// Tests arrange its next answers first and then call it through a client that pins its authority.
class TestPbxSimLink : public QObject {
    Q_OBJECT

    std::unique_ptr<test::PbxSimFixture> m_sim;
    SystemClock m_clock;
    // Both counters are raised by client callbacks, which may run later than the exception reaches
    // the test. Hence the QTRY checks on them.
    int m_unauthorized = 0;
    int m_rejected = 0;

    // Without a token the client asks as nobody, which is enough for /v1/runtime. The callbacks
    // refer to this object, so the client must not outlive it.
    ApiClient pinnedClient(std::optional<QString> token = std::nullopt)
    {
        ApiClientOptions options;
        options.baseUrl = m_sim->apiUrl();
        options.transport = HttpTransport(m_sim->pinnedSslConfiguration());
        // The token is captured by value, since the function runs when a request is made, long
        // after this method has returned.
        options.token = [token]() -> vq::Task<std::optional<QString>> { co_return std::optional<QString>(token); };
        options.onUnauthorized = [this] { ++m_unauthorized; };
        options.onCertificateRejected = [this] { ++m_rejected; };
        options.clock = &m_clock;
        return ApiClient(options);
    }

private Q_SLOTS:
    void initTestCase()
    {
        m_sim = std::make_unique<test::PbxSimFixture>();
        QVERIFY2(m_sim->start(), qPrintable(m_sim->errorString()));
    }

    void init()
    {
        // Clears failures, redirects and sessions arranged by the test before. If it fails, the
        // test function is not run.
        QVERIFY(m_sim->reset());
        m_unauthorized = m_rejected = 0;
    }

    void cleanupTestCase() { m_sim.reset(); }

    void serverErrorCode()
    {
        QVERIFY(m_sim->failWithCode(QStringLiteral("GET"), QStringLiteral("/api/v1/runtime"), 403,
                                    QStringLiteral("MOBILE_ACCESS_DISABLED"), QStringLiteral("Mobile access is switched off.")));
        // The temporary client lives until the end of the full expression, so it is still there
        // while apiFailureOf waits for the task.
        const auto e = test::apiFailureOf(pinnedClient().get<QJsonValue>(QStringLiteral("/v1/runtime"), passThrough));
        QCOMPARE(e.statusCode(), 403);
        QCOMPARE(e.code(), QStringLiteral("MOBILE_ACCESS_DISABLED"));
        QCOMPARE(e.message(), QStringLiteral("Mobile access is switched off."));
    }

    // A proxy's error page is no JSON. The status must survive as 502, while the code says that
    // the body could not be used.
    void htmlBadGateway()
    {
        QVERIFY(m_sim->failWithBody(QStringLiteral("GET"), QStringLiteral("/api/v1/runtime"), 502,
                                    QStringLiteral("<html><body><h1>502 Bad Gateway</h1></body></html>")));
        const auto e = test::apiFailureOf(pinnedClient().get<QJsonValue>(QStringLiteral("/v1/runtime"), passThrough));
        QCOMPARE(e.statusCode(), 502);
        QCOMPARE(e.code(), ApiException::responseInvalid);
    }

    void redirectNotFollowed()
    {
        QVERIFY(m_sim->redirect(QStringLiteral("GET"), QStringLiteral("/api/v1/runtime"), QStringLiteral("/api/v1/mobile/devices")));
        // Empties the record after the redirect is arranged, so the count below covers the
        // client's own requests.
        QVERIFY(m_sim->clearRequests());
        const auto e = test::apiFailureOf(pinnedClient().get<QJsonValue>(QStringLiteral("/v1/runtime"), passThrough));
        QCOMPARE(e.statusCode(), 302);
        QCOMPARE(e.code(), ApiException::responseInvalid);
        // The status alone would not show that the target was left alone; the simulator's record
        // does.
        QCOMPARE(m_sim->requests(QStringLiteral("/api/v1/mobile/devices")).size(), 0);
    }

    void answersArrive()
    {
        const auto runtime = testing::waitFor(pinnedClient().get<QJsonValue>(QStringLiteral("/v1/runtime"), passThrough));
        QVERIFY(runtime.toObject().value(QStringLiteral("webRtcUrl")).isString());
        const QString token = m_sim->issueSession(m_sim->number());
        const auto session = testing::waitFor(pinnedClient(token).get<QJsonValue>(QStringLiteral("/v1/mobile/session"), passThrough));
        // The number in the answer belongs to the session behind the token, so this shows that the
        // token was sent and accepted.
        QCOMPARE(session.toObject().value(QStringLiteral("subscriber")).toObject().value(QStringLiteral("primaryNumber")).toString(),
                 m_sim->number());
    }

    void unauthorizedReportedOnce()
    {
        const QString token = m_sim->issueSession(m_sim->number());
        // The token was genuine and is now withdrawn, which makes the simulator answer 401 instead
        // of the session.
        QVERIFY(m_sim->revokeSession(token));
        const auto e = test::apiFailureOf(pinnedClient(token).get<QJsonValue>(QStringLiteral("/v1/mobile/session"), passThrough));
        QCOMPARE(e.statusCode(), 401);
        QTRY_COMPARE(m_unauthorized, 1);
        // The check above passes at the first report. Another 20 ms of event loop give a second
        // one the chance to show up.
        QTest::qWait(20);
        QCOMPARE(m_unauthorized, 1);
    }

    void refusedPortIsUnavailable()
    {
        // Starting and stopping a second simulator yields a well-formed address where nothing
        // listens any more, without touching the shared one.
        test::PbxSimFixture stopped;
        QVERIFY2(stopped.start(), qPrintable(stopped.errorString()));
        const QString url = stopped.apiUrl();
        stopped.stop();
        ApiClientOptions options;
        options.baseUrl = url;
        options.clock = &m_clock;
        const auto e = test::apiFailureOf(ApiClient(options).get<QJsonValue>(QStringLiteral("/v1/runtime"), passThrough));
        // Status 0 stands for no HTTP answer at all. The connection is refused before TLS begins,
        // so no pinned transport is needed here.
        QCOMPARE(e.statusCode(), 0);
        QCOMPARE(e.code(), ApiException::unavailable);
    }

    void learnedPinAndChangedAuthority()
    {
        PbxLinkResolver resolver(std::make_shared<HttpPbxAuthorityFetcher>(m_clock), false);
        const PbxLink link = testing::waitFor(resolver.resolve(m_sim->apiUrl(), std::nullopt));
        QVERIFY(link.isPinned());
        QCOMPARE(link.trust->tlsPin, m_sim->pin());
        // No pairing code vouched for this pin; it was taken from the PBX itself, and the link has
        // to remember that.
        QCOMPARE(link.trust->firstUse, true);

        // A pairing code naming another pin.
        const PbxTrust otherPin{QString(64, QLatin1Char('0')), std::nullopt, false, std::nullopt};
        try {
            testing::waitFor(resolver.resolve(m_sim->apiUrl(), otherPin));
            QFAIL("resolved");
        } catch (const PbxLinkException &e) {
            QCOMPARE(e.failure(), PbxLinkFailure::certificateChanged);
        }

        ApiClientOptions options;
        options.baseUrl = link.url;
        options.transport = link.adapter();
        options.onCertificateRejected = [this] { ++m_rejected; };
        options.clock = &m_clock;
        ApiClient client(options);
        std::function<vq::Task<QJsonValue>()> runtime = [&] { return client.get<QJsonValue>(QStringLiteral("/v1/runtime"), passThrough); };
        // A successful call first: the rejection below then comes from the changed authority and
        // not from a link that never worked.
        testing::waitFor(overPbxLink(link, runtime));

        // A connection opened from now on meets a certificate of another authority.
        QVERIFY(m_sim->useOtherAuthority(true));
        // A new client, because the one above may still hold an open connection, and no
        // certificate is checked again on that.
        ApiClient fresh(options);
        std::function<vq::Task<QJsonValue>()> again = [&] { return fresh.get<QJsonValue>(QStringLiteral("/v1/runtime"), passThrough); };
        try {
            testing::waitFor(overPbxLink(link, again));
            QFAIL("accepted a certificate of another authority");
        } catch (const PbxLinkException &e) {
            QCOMPARE(e.failure(), PbxLinkFailure::certificateRejected);
        }
        // The rejection must reach the callback as well as the exception, and exactly once.
        QTRY_COMPARE(m_rejected, 1);
        // The simulator is shared by the whole run, so it gets its own authority back.
        QVERIFY(m_sim->useOtherAuthority(false));
    }
};

QTEST_GUILESS_MAIN(TestPbxSimLink)
#include "test_pbx_sim_link.moc"
