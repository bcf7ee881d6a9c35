// The collaboration link decided against the simulated PBX's authority file (over TLS and over its
// plain-HTTP listener), with trust in the Secret Service and the retry timer on the fake clock.

#include "features/chat/data/collaboration_link.h"

#include "../core/failure_of.h"
#include "core/keychain_storage.h"
#include "core/pbx_authority_fetcher.h"
#include "core/pbx_tls.h"
#include "core/secure_session_store.h"
#include "core/testing/wait_for.h"
#include "features/chat/data/chat_api.h"
#include "pbx_sim_fixture.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

using namespace vq;

namespace {

// The real fetcher, counted.
class CountingFetcher final : public PbxAuthorityFetcher {
public:
    explicit CountingFetcher(std::shared_ptr<Clock> clock)
        : m_real(std::move(clock))
    {
    }
    Task<PbxAuthorityResult> fetch(QString apiUrl) override
    {
        // Counted before the request is made, so a fetch that fails counts too; the test of the
        // unreachable PBX relies on that.
        ++fetches;
        co_return co_await m_real.fetch(apiUrl);
    }
    int fetches = 0;

private:
    HttpPbxAuthorityFetcher m_real;
};

// An authority of the test's own, with another pin than the simulator's.
const QString otherPin = QString(64, u'a');

} // namespace

// Each test stores a session and possibly a trust record, builds a link controller over them and
// waits for the link to become ready, unavailable or stay pending. The stores and the simulator
// are real, the fetcher is real but counted, and retries happen when a test advances the fake
// clock. Later events are fed in by hand: a refused request, a rebuild, a change of foreground or
// application state. signIn() has to come before controller(), because the link is decided from
// what is stored at that time.
class CollaborationLinkTest : public QObject {
    Q_OBJECT

    std::unique_ptr<test::PbxSimFixture> m_sim;
    std::shared_ptr<SystemClock> m_networkClock = std::make_shared<SystemClock>();
    std::shared_ptr<FakeClock> m_clockShare = std::make_shared<FakeClock>();
    // Bound to the clock that m_clockShare owns, which therefore has to be declared first.
    FakeClock &m_clock = *m_clockShare;
    KeychainStorage m_storage;
    std::unique_ptr<SecureSessionStore> m_sessions;
    std::unique_ptr<CountingFetcher> m_fetcher;
    Observable<bool> m_foreground{true};
    int m_unauthorized = 0;

    std::unique_ptr<CollaborationLinkController> controller()
    {
        CollaborationLinkController::Dependencies deps;
        // The controller gets bare pointers to the session store and the fetcher, and init()
        // replaces both, so a controller must not outlive its test function.
        deps.sessions = m_sessions.get();
        deps.authorities = m_fetcher.get();
        // A client with no pin or token of its own. Its base URL is the simulator's, by which a
        // test can tell that the link passed this client on.
        deps.sessionClient = [this] {
            ApiClientOptions options;
            options.baseUrl = m_sim->apiUrl();
            return std::optional<ApiClient>(ApiClient(options));
        };
        deps.foreground = &m_foreground;
        deps.clock = m_clockShare;
        deps.onUnauthorized = [this] { ++m_unauthorized; };
        return std::make_unique<CollaborationLinkController>(std::move(deps));
    }
    void signIn(const QString &apiUrl, std::optional<PbxTrust> trust)
    {
        vq::testing::waitFor(m_sessions->write({apiUrl, QStringLiteral("token")}));
        // Without a trust argument none is stored, and as init() cleared the store the link then
        // starts with no pin at all.
        if (trust)
            vq::testing::waitFor(m_sessions->writeTrust(*trust));
    }
    // The pin is the simulator's own in each case. Without the authority the record holds the pin
    // alone, and the link has to fetch the certificate that belongs to it.
    PbxTrust simTrust(bool withAuthority, bool firstUse = false)
    {
        return {m_sim->pin(),
                withAuthority ? std::optional<QString>(QString::fromLatin1(m_sim->caPem())) : std::nullopt, firstUse,
                std::nullopt};
    }

private Q_SLOTS:
    void initTestCase()
    {
        m_sim = std::make_unique<test::PbxSimFixture>();
        QVERIFY2(m_sim->start(), qPrintable(m_sim->errorString()));
    }
    void init()
    {
        m_sessions = std::make_unique<SecureSessionStore>(m_storage);
        // m_storage lives as long as the class, so the session and trust of the previous test
        // would otherwise still be found.
        vq::testing::waitFor(m_sessions->clear());
        // A new fetcher starts its count at zero. The fake clock is not renewed, so the checks of
        // pending() also depend on earlier controllers having taken their timers with them.
        m_fetcher = std::make_unique<CountingFetcher>(m_networkClock);
        m_foreground.set(true);
        m_unauthorized = 0;
    }
    void cleanupTestCase() { m_sim.reset(); }

    void matchingStoredAuthorityIsReadyWithoutARequest()
    {
        signIn(m_sim->apiUrl(), simTrust(true, true));
        auto link = controller();
        QTRY_VERIFY(link->client());
        QCOMPARE(m_fetcher->fetches, 0);
        // The mark comes from the stored record: an authority once trusted at first use is still
        // reported so at a later start.
        QVERIFY(std::get<LinkReady>(link->value()).firstUse);
        QCOMPARE(link->client()->baseUrl(), secureApiUrl(m_sim->apiUrl()));
    }

    void missingAuthorityWithTheSamePinIsStored()
    {
        signIn(m_sim->apiUrl(), simTrust(false));
        auto link = controller();
        QTRY_VERIFY(link->client());
        QCOMPARE(m_fetcher->fetches, 1);
        // The fetched authority is added to the trust record, so that the next start can do
        // without a request.
        QCOMPARE(vq::testing::waitFor(m_sessions->readTrust())->authority, QString::fromLatin1(m_sim->caPem()));
        QVERIFY(!std::get<LinkReady>(link->value()).firstUse);
    }

    void anotherAuthorityIsACertificateChange()
    {
        signIn(m_sim->apiUrl(), PbxTrust{otherPin, std::nullopt, false, std::nullopt});
        auto link = controller();
        QTRY_VERIFY(isLinkUnavailable(link->value()));
        QCOMPARE(std::get<LinkUnavailable>(link->value()).failure, PbxLinkFailure::certificateChanged);
        // Looked at again after the retry delay: the certificate may change back.
        QCOMPARE(m_clock.pending(), 1);
        // Advancing by this much is enough to bring on the next attempt.
        QCOMPARE(m_clock.nextDue(), CollaborationLinkController::retryDelay);
    }

    // The PBX shows another authority's certificate for a while: chat's requests are refused and the
    // link is unavailable, tried again after each retry delay while the wrong certificate stays, and
    // ready for good once the pinned one is back, with no restart.
    void recoversWhenThePinnedCertificateIsBack()
    {
        signIn(m_sim->apiUrl(), simTrust(true));
        // Replaces the placeholder token of signIn() with a session the simulator issued, since
        // the status request at the end has to succeed.
        vq::testing::waitFor(m_sessions->write({m_sim->apiUrl(), m_sim->issueSession(m_sim->number())}));
        auto link = controller();
        QTRY_VERIFY(link->client());
        QVERIFY(m_sim->useOtherAuthority(true));
        // Sends a request that fails on the certificate and hands the failure to the link. The new
        // state is read without waiting, because reportRefused() changes it within the call.
        const auto refusedOnce = [&] {
            const ApiException e = test::apiFailureOf(ChatApi(*link->client()).status());
            QVERIFY(e.isCertificateRejected());
            link->reportRefused(e);
            QCOMPARE(std::get<LinkUnavailable>(link->value()).failure, PbxLinkFailure::certificateChanged);
        };
        refusedOnce();
        m_clock.advance(CollaborationLinkController::retryDelay);
        // The link is ready again although the wrong certificate is still being shown; the next
        // request is what finds it out, hence the second refusal.
        QTRY_VERIFY(link->client());
        refusedOnce();

        QVERIFY(m_sim->useOtherAuthority(false));
        m_clock.advance(CollaborationLinkController::retryDelay);
        QTRY_VERIFY(link->client());
        // A ready link alone would not prove the recovery, as it was ready above while requests
        // were still refused. This request has to get through.
        testing::waitFor(ChatApi(*link->client()).status());
        QVERIFY(std::holds_alternative<LinkReady>(link->value()));
        QCOMPARE(m_clock.pending(), 0);
    }

    void plainHttpLearnsTheAuthority()
    {
        // The simulator opens its plain listener and answers with the port. A missing or malformed
        // answer gives 0, which the next check catches.
        const int port =
            m_sim->control("POST", QStringLiteral("/_sim/authority-http")).json().toObject().value("port").toInt();
        QVERIFY(port > 0);
        const QString apiUrl = QStringLiteral("http://127.0.0.1:%1/api").arg(port);
        signIn(apiUrl, std::nullopt);
        auto link = controller();
        QTRY_VERIFY(link->client());
        QVERIFY(std::get<LinkReady>(link->value()).firstUse);
        QCOMPARE(link->client()->baseUrl(), QStringLiteral("https://127.0.0.1/api"));
        const auto learned = vq::testing::waitFor(m_sessions->readTrust());
        QVERIFY(learned && learned->firstUse);
        QCOMPARE(learned->tlsPin, m_sim->pin());
    }

    void publicHttpsWithoutTrustTakesTheSessionClient()
    {
        signIn(QStringLiteral("https://pbx.example.com/api"), std::nullopt);
        auto link = controller();
        QTRY_VERIFY(link->client());
        QCOMPARE(m_fetcher->fetches, 0);
        QVERIFY(!std::get<LinkReady>(link->value()).firstUse);
        // The simulator's address rather than pbx.example.com shows that the link took the client
        // from sessionClient and did not build one from the stored URL.
        QCOMPARE(link->client()->baseUrl(), m_sim->apiUrl());
    }

    // A PBX of the test's own that answers every request without the authority file.
    void plainHttpWithoutAnAuthorityIsRefused()
    {
        QTcpServer server;
        // With no port given the system picks a free one, which serverPort() reports below.
        QVERIFY(server.listen(QHostAddress::LocalHost));
        QObject::connect(&server, &QTcpServer::newConnection, &server, [&server] {
            while (QTcpSocket *socket = server.nextPendingConnection()) {
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket] {
                    socket->readAll();
                    // The zero length and the closed connection tell the client that the answer is
                    // complete, so it does not wait for a body.
                    socket->write("HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
                    socket->disconnectFromHost();
                });
            }
        });
        signIn(QStringLiteral("http://127.0.0.1:%1/api").arg(server.serverPort()), std::nullopt);
        auto link = controller();
        QTRY_VERIFY(isLinkUnavailable(link->value()));
        QCOMPARE(std::get<LinkUnavailable>(link->value()).failure, PbxLinkFailure::noCertificate);
        // A PBX that answers without an authority file is a final result, unlike one that cannot
        // be reached: no retry is scheduled.
        QCOMPARE(m_clock.pending(), 0);
        QVERIFY(!vq::testing::waitFor(m_sessions->readTrust()));
    }

    void unreachableRetriesInTheForegroundOnly()
    {
        QTcpServer closed;
        // Listening for a moment yields a port that is free; once it is closed, connections to it
        // are refused.
        QVERIFY(closed.listen(QHostAddress::LocalHost));
        const quint16 port = closed.serverPort();
        closed.close();
        signIn(QStringLiteral("http://127.0.0.1:%1/api").arg(port), std::nullopt);
        auto link = controller();
        QTRY_COMPARE(m_clock.pending(), 1);
        // Failing to reach the PBX says nothing about its certificate, so the link stays pending
        // instead of turning unavailable.
        QVERIFY(std::holds_alternative<LinkPending>(link->value()));
        const int first = m_fetcher->fetches;
        m_clock.advance(CollaborationLinkController::retryDelay);
        QTRY_COMPARE(m_fetcher->fetches, first + 1);
        // The second attempt has to have failed and set its timer before the application leaves
        // the foreground; otherwise the advance below would have nothing to fire and the test
        // would prove nothing.
        QTRY_COMPARE(m_clock.pending(), 1);
        m_foreground.set(false);
        m_clock.advance(CollaborationLinkController::retryDelay);
        QCoreApplication::processEvents();
        QCOMPARE(m_fetcher->fetches, first + 1);
        // The return itself brings the retry that was held back; the clock is not moved again.
        m_foreground.set(true);
        QTRY_COMPARE(m_fetcher->fetches, first + 2);
    }

    // A 401 on the pinned client signs out; one on a client of an earlier build does not.
    void refusedSessionOnlyFromTheCurrentClient()
    {
        signIn(m_sim->apiUrl(), simTrust(true));
        auto link = controller();
        QTRY_VERIFY(link->client());
        // A copy, which goes on belonging to this build after rebuild() has given the link another
        // client.
        const ApiClient earlier = *link->client();
        const QString path = QStringLiteral("/api/v1/mobile/collaboration");
        QVERIFY(m_sim->failWithCode(QStringLiteral("GET"), path, 401, QStringLiteral("UNAUTHORIZED"),
                                    QStringLiteral("No.")));
        test::apiFailureOf(ChatApi(earlier).status());
        // Waited for, since the sign-out may be reported after the request's own failure has
        // arrived.
        QTRY_COMPARE(m_unauthorized, 1);

        link->rebuild();
        QTRY_VERIFY(link->client());
        QVERIFY(m_sim->failWithCode(QStringLiteral("GET"), path, 401, QStringLiteral("UNAUTHORIZED"),
                                    QStringLiteral("No.")));
        test::apiFailureOf(ChatApi(earlier).status());
        QVERIFY(m_sim->failWithCode(QStringLiteral("GET"), path, 401, QStringLiteral("UNAUTHORIZED"),
                                    QStringLiteral("No.")));
        test::apiFailureOf(ChatApi(*link->client()).status());
        // One 401 from the earlier client and one from the current client take the count from 1 to
        // 2. Had the earlier one counted as well it would reach 3, and the last check, after
        // pending events have run, catches one that arrives late.
        QTRY_COMPARE(m_unauthorized, 2);
        QCoreApplication::processEvents();
        QCOMPARE(m_unauthorized, 2);
    }

    void refusalsWhileReady()
    {
        signIn(m_sim->apiUrl(), simTrust(true));
        auto link = controller();
        // Reported before the link is decided, so there is no ready client it could concern: the
        // link stays pending and still becomes ready.
        link->reportRefused(ApiException::certificateRejectedError());
        QVERIFY(std::holds_alternative<LinkPending>(link->value()));
        QTRY_VERIFY(link->client());
        // The PBX itself refuses the transport here, which gives noCertificate; a certificate
        // rejected by the client gives certificateChanged.
        link->reportRefused(
            ApiException(403, QStringLiteral("COLLABORATION_INSECURE_TRANSPORT"), QStringLiteral("No.")));
        QCOMPARE(std::get<LinkUnavailable>(link->value()).failure, PbxLinkFailure::noCertificate);
        // Left on the next return from inactive.
        link->applicationStateChanged(Qt::ApplicationInactive);
        // It takes inactive followed by active to have the link decided again; no retry delay has
        // to pass.
        link->applicationStateChanged(Qt::ApplicationActive);
        QTRY_VERIFY(link->client());
        link->reportRefused(ApiException::certificateRejectedError());
        QCOMPARE(std::get<LinkUnavailable>(link->value()).failure, PbxLinkFailure::certificateChanged);
    }
};

QTEST_GUILESS_MAIN(CollaborationLinkTest)
#include "test_collaboration_link.moc"
