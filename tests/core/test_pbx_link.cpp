// Pins, private and gateway hosts, link resolution, calls over a link and the SIP socket's TLS.
// Authorities are made at test time; fetchers here are scripted, the network ones are tested in
// test_pbx_link_tls.

#include "core/pbx_authority_fetcher.h"
#include "core/pbx_link.h"
#include "core/pbx_tls.h"
#include "failure_of.h"
#include "tls_server_fixture.h"

#include "core/testing/wait_for.h"

#include <QCoroTask>
#include <QCryptographicHash>
#include <QTest>

using namespace vq;

namespace {

// Stands in for the fetch from the PBX itself. It notes the address it was asked for and finishes
// at once with result, which stays in place for later calls; until a test sets it, a fetch reports
// unreachable.
class ScriptedFetcher final : public PbxAuthorityFetcher {
public:
    vq::Task<PbxAuthorityResult> fetch(QString apiUrl) override
    {
        fetched.append(apiUrl);
        co_return PbxAuthorityResult(result);
    }
    PbxAuthorityResult result = PbxAuthorityResult::unreachable();
    QStringList fetched;
};

// The same script for the fetch through the gateway, which is given a bare host and not a URL. Its
// starting answer is missing, and throws makes it fail with an exception that is not one of the
// link's own types.
class ScriptedGatewayFetcher final : public PbxGatewayAuthorityFetcher {
public:
    vq::Task<PbxAuthorityResult> fetch(QString host) override
    {
        // Noted before the throw, so a failing fetch is counted as well.
        fetched.append(host);
        if (throws)
            throw std::runtime_error("socket closed");
        co_return PbxAuthorityResult(result);
    }
    PbxAuthorityResult result = PbxAuthorityResult::missing();
    bool throws = false;
    QStringList fetched;
};

// The first label has twelve characters, ten letters and the digits 2 and 3, which is the shape
// the gateway rows in hosts_data() vary one property at a time.
const QString gatewayHost = QStringLiteral("abcdefghij23.gw.example.net");

} // namespace

// Lets the optional failure be a column type for addColumn() and QFETCH in the data tables below.
Q_DECLARE_METATYPE(std::optional<PbxLinkFailure>)

class TestPbxLink : public QObject, private test::TlsServerFixture {
    Q_OBJECT

    QString m_pin;

    // Builds a trust whose pin and authority belong together, marked as first use. Without
    // publicHost it is bound to no public host; with one it counts for that host. The pin is
    // dereferenced unchecked, so pki must already hold a valid certificate.
    PbxTrust trustFor(const test::TestAuthority &pki, std::optional<QString> publicHost = std::nullopt) const
    {
        return PbxTrust{*certificatePin(QString::fromUtf8(pki.caPem)), QString::fromUtf8(pki.caPem), true, publicHost};
    }

private Q_SLOTS:
    // Runs once before the other tests and their data functions. The authorities have to exist
    // before m_pin can be derived, and a failure here keeps the remaining tests from running on
    // empty certificates.
    void initTestCase()
    {
        QString error;
        QVERIFY2(makeAuthorities(&error), qPrintable(error));
        m_pin = *certificatePin(QString::fromUtf8(m_pki.caPem));
    }

    void pinIsSha256OfTheDer()
    {
        // The expected value comes from Qt's own digest of the certificate, independent of
        // certificatePin(). SHA-256 gives 32 bytes, which makes 64 hexadecimal digits, in lower
        // case.
        const QString expected = QString::fromLatin1(m_pki.ca.digest(QCryptographicHash::Sha256).toHex());
        QCOMPARE(m_pin, expected);
        QCOMPARE(m_pin.size(), 64);
        QCOMPARE(m_pin, m_pin.toLower());
        // Text around the block and other line breaks change nothing.
        const QString framed = QStringLiteral("Velloquin authority\r\n") + QString::fromUtf8(m_pki.caPem).replace(QLatin1Char('\n'), QStringLiteral("\r\n")) + QStringLiteral("\n# end\n");
        QCOMPARE(certificatePin(framed), m_pin);
    }

    // Texts that must give no pin at all. A file has to hold exactly one readable certificate
    // block, so even the same block twice is refused instead of the first one being taken.
    void filesWithoutAPin_data()
    {
        QTest::addColumn<QString>("text");
        const QString pem = QString::fromUtf8(m_pki.caPem);
        QTest::newRow("two certificate blocks") << pem + QString::fromUtf8(m_other.caPem);
        QTest::newRow("same block twice") << pem + pem;
        QString broken = pem;
        // The first match of the search text is the end of the BEGIN line. It is 6 characters
        // long, so an offset of 10 puts the asterisk four characters into the base64 data and
        // leaves both markers intact.
        broken.insert(broken.indexOf(QLatin1String("-----\n")) + 10, QLatin1Char('*'));
        QTest::newRow("not base64") << broken;
        QTest::newRow("no block") << QStringLiteral("<html>not here</html>");
        QTest::newRow("lower-case markers") << pem.toLower();
        QTest::newRow("empty block") << QStringLiteral("-----BEGIN CERTIFICATE-----\n-----END CERTIFICATE-----\n");
        // Keeps the BEGIN line and the data but cuts the text right where the END marker starts.
        QTest::newRow("begin without end") << pem.left(pem.indexOf(QLatin1String("-----END")));
    }

    void filesWithoutAPin()
    {
        QFETCH(QString, text);
        QCOMPARE(certificatePin(text), std::nullopt);
    }

    // The two flags are separate questions about the same host, and no row has both set. A public
    // name that is not a gateway has neither.
    void hosts_data()
    {
        QTest::addColumn<QString>("host");
        QTest::addColumn<bool>("isPrivate");
        QTest::addColumn<bool>("isGateway");
        QTest::newRow("gateway") << gatewayHost << false << true;
        QTest::newRow("gateway upper case") << gatewayHost.toUpper() << false << true;
        // The label has the right shape, but a gateway host needs more labels after it than a
        // single top-level one.
        QTest::newRow("two labels") << QStringLiteral("abcdefghij23.net") << false << false;
        QTest::newRow("eleven characters") << QStringLiteral("abcdefghij2.gw.example.net") << false << false;
        QTest::newRow("thirteen characters") << QStringLiteral("abcdefghij234.gw.example.net") << false << false;
        // This and the next three rows keep the length at twelve and change the last digit, so the
        // character alone is what rules them out.
        QTest::newRow("digit 0") << QStringLiteral("abcdefghij20.gw.example.net") << false << false;
        QTest::newRow("digit 1") << QStringLiteral("abcdefghij21.gw.example.net") << false << false;
        QTest::newRow("digit 8") << QStringLiteral("abcdefghij28.gw.example.net") << false << false;
        QTest::newRow("digit 9") << QStringLiteral("abcdefghij29.gw.example.net") << false << false;
        // The first label would fit a gateway, but a private suffix makes the host private and not
        // a gateway.
        QTest::newRow("under .lan") << QStringLiteral("abcdefghij23.office.lan") << true << false;
        QTest::newRow("under .home.arpa") << QStringLiteral("abcdefghij23.x.home.arpa") << true << false;
        QTest::newRow("under .internal") << QStringLiteral("pbx.corp.internal") << true << false;
        // The suffix counts only after a dot: myinternal ends in the same letters but is an
        // ordinary public name.
        QTest::newRow("suffix without dot") << QStringLiteral("pbx.myinternal") << false << false;
        QTest::newRow("single label") << QStringLiteral("abcdefghij23") << true << false;
        QTest::newRow("private address") << QStringLiteral("192.168.1.2") << true << false;
        QTest::newRow("public name") << QStringLiteral("pbx.example.com") << false << false;
    }

    void hosts()
    {
        QFETCH(QString, host);
        QFETCH(bool, isPrivate);
        QFETCH(bool, isGateway);
        QCOMPARE(isPrivateTlsHost(host), isPrivate);
        QCOMPARE(isGatewayMobileHost(host), isGateway);
    }

    // Moving from http to https drops the port, because 8080 served plain HTTP and says nothing
    // about where TLS listens. An address that is already https keeps its port.
    void secureUrls_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("secure");
        QTest::newRow("http with port") << "http://10.0.0.5:8080/api" << "https://10.0.0.5/api";
        QTest::newRow("http") << "http://10.0.0.5/api" << "https://10.0.0.5/api";
        QTest::newRow("https with port") << "https://pbx.local:8443/api" << "https://pbx.local:8443/api";
        QTest::newRow("https") << "https://pbx.example.com/api" << "https://pbx.example.com/api";
    }

    void secureUrls()
    {
        QFETCH(QString, url);
        QFETCH(QString, secure);
        QCOMPARE(secureApiUrl(url), secure);
    }

    // The authority of a gateway host is read from a sibling host, made by putting support- in
    // front of the first label; the remaining labels stay as they are.
    void gatewayAuthorityAddress()
    {
        QCOMPARE(gatewaySupportAuthorityUri(gatewayHost).toString(),
                 QStringLiteral("https://support-abcdefghij23.gw.example.net/velloquin-ca.crt"));
    }

    // The order is part of the expectation: the address as given comes first, then the default
    // ports. For https on 8443 that makes three candidates. On the default port the first and the
    // last would be the same, so two remain.
    void authorityCandidates_data()
    {
        QTest::addColumn<QString>("apiUrl");
        QTest::addColumn<QStringList>("candidates");
        QTest::newRow("https on another port") << "https://pbx.local:8443/api"
                                               << QStringList{"https://pbx.local:8443/velloquin-ca.crt", "http://pbx.local/velloquin-ca.crt",
                                                              "https://pbx.local/velloquin-ca.crt"};
        QTest::newRow("https on the default port") << "https://pbx.local/api"
                                                   << QStringList{"https://pbx.local/velloquin-ca.crt", "http://pbx.local/velloquin-ca.crt"};
        QTest::newRow("http") << "http://10.0.0.5/api"
                              << QStringList{"http://10.0.0.5/velloquin-ca.crt", "https://10.0.0.5/velloquin-ca.crt"};
    }

    void authorityCandidates()
    {
        QFETCH(QString, apiUrl);
        QFETCH(QStringList, candidates);
        QStringList got;
        // Compared as a list of strings, so a changed order fails as well as a missing or doubled
        // candidate.
        for (const QUrl &url : pbxAuthorityCandidates(apiUrl))
            got.append(url.toString());
        QCOMPARE(got, candidates);
    }

    // Whether a link is pinned depends on its scheme and its trust together: https with an
    // authority is pinned, http with the same trust is plain, and a pin without the authority's
    // certificate is not enough. An adapter is expected for the pinned link alone.
    void linkProperties()
    {
        const PbxTrust trust = trustFor(m_pki);
        PbxLink pinned{QStringLiteral("https://10.0.0.5/api"), trust};
        QVERIFY(pinned.isPinned());
        QVERIFY(!pinned.isGatewayPinned());
        QVERIFY(!pinned.isPlain());
        QVERIFY(pinned.adapter());
        QCOMPARE(pinned.adapter()->sslConfiguration().caCertificates(), QList<QSslCertificate>{m_pki.ca});

        // Pinned through the gateway means that the trust is bound to a public host of the gateway
        // form, here the same host as in the URL.
        PbxLink gateway{QStringLiteral("https://") + gatewayHost + QStringLiteral("/api"), trustFor(m_pki, gatewayHost)};
        QVERIFY(gateway.isGatewayPinned());

        PbxLink plain{QStringLiteral("http://10.0.0.5/api"), trust};
        QVERIFY(plain.isPlain());
        QVERIFY(!plain.isPinned());
        QVERIFY(!plain.adapter());

        // Such a trust is what a pairing code gives: the fingerprint is known, but there is no
        // certificate yet to verify a connection with.
        PbxLink pinOnly{QStringLiteral("https://10.0.0.5/api"), PbxTrust{m_pin, std::nullopt, false, std::nullopt}};
        QVERIFY(!pinOnly.isPinned());
        QVERIFY(!pinOnly.adapter());
    }

    // Both halves matter. The list must hold this one authority and none of the system's, and the
    // peer must really be verified, or the list would have no effect.
    void pinnedContextTrustsOnlyTheAuthority()
    {
        const QSslConfiguration ssl = pinnedSecurityContext(QString::fromUtf8(m_pki.caPem));
        QCOMPARE(ssl.caCertificates(), QList<QSslCertificate>{m_pki.ca});
        QCOMPARE(ssl.peerVerifyMode(), QSslSocket::VerifyPeer);
    }

    // known() answers from the stored trust alone. An empty result means that the caller has to go
    // through resolve(), while a link without a trust means the system's trust store. The
    // resolvers differ in their second argument, which allows plain http.
    void known()
    {
        ScriptedFetcher fetcher;
        // The fetcher lives on the stack, so the deleter does nothing. It is declared before both
        // resolvers and therefore outlives them.
        auto noFetcher = std::shared_ptr<PbxAuthorityFetcher>(&fetcher, [](auto *) {});
        PbxLinkResolver strict(noFetcher, false);
        PbxLinkResolver plain(noFetcher, true);
        const PbxTrust privateTrust = trustFor(m_pki);
        const PbxTrust boundTrust = trustFor(m_pki, QStringLiteral("pbx.example.com"));
        const PbxTrust otherHostTrust = trustFor(m_pki, QStringLiteral("other.example.com"));
        // Keeps the authority but gives it a pin of the right length that does not belong to it.
        PbxTrust wrongPin = privateTrust;
        wrongPin.tlsPin = QString(64, QLatin1Char('0'));

        // Plain allowed: as it is.
        QCOMPARE(plain.known(QStringLiteral("http://10.0.0.5/api"), privateTrust),
                 (PbxLink{QStringLiteral("http://10.0.0.5/api"), privateTrust}));
        // Public http never.
        QCOMPARE(strict.known(QStringLiteral("http://pbx.example.com/api"), std::nullopt), std::nullopt);
        // Public https without a bound trust: the system's trust store.
        QCOMPARE(strict.known(QStringLiteral("https://pbx.example.com/api"), otherHostTrust),
                 (PbxLink{QStringLiteral("https://pbx.example.com/api"), std::nullopt}));
        // Public https with a bound trust whose authority matches: pinned.
        QCOMPARE(strict.known(QStringLiteral("https://pbx.example.com/api"), boundTrust),
                 (PbxLink{QStringLiteral("https://pbx.example.com/api"), boundTrust}));
        // Private http with a matching authority moves to https on 443.
        QCOMPARE(strict.known(QStringLiteral("http://10.0.0.5:8080/api"), privateTrust),
                 (PbxLink{QStringLiteral("https://10.0.0.5/api"), privateTrust}));
        // Private without a trust, or with an authority of another pin: resolve anew.
        QCOMPARE(strict.known(QStringLiteral("https://10.0.0.5/api"), std::nullopt), std::nullopt);
        // The authority is there, but its pin is not the stored one, so the pair must not be used.
        QCOMPARE(strict.known(QStringLiteral("https://10.0.0.5/api"), wrongPin), std::nullopt);
        // Covers all the calls above: none of them may have gone to the network, whichever way it
        // was decided.
        QVERIFY(fetcher.fetched.isEmpty());
    }

    // The steps share one resolver and one fetcher, and each builds on the result last set, so
    // their order matters. From the first step until the missing answer, the fetcher serves the
    // authority of m_pki.
    void resolve()
    {
        auto fetcher = std::make_shared<ScriptedFetcher>();
        PbxLinkResolver resolver(fetcher, false);
        const QString pem = QString::fromUtf8(m_pki.caPem);

        fetcher->result = PbxAuthorityResult::found(pem);
        // First use on a private host: pinned, bound to no public host.
        auto link = testing::waitFor(resolver.resolve(QStringLiteral("http://10.0.0.5:8080/api"), std::nullopt));
        // The link has moved to https on the default port, and firstUse is true because no earlier
        // pin vouched for the fetched authority.
        QCOMPARE(link, (PbxLink{QStringLiteral("https://10.0.0.5/api"), PbxTrust{m_pin, pem, true, std::nullopt}}));
        // The fetcher receives the address as the user gave it, with its scheme and port, and not
        // the https one the link ends up with.
        QCOMPARE(fetcher->fetched, QStringList{QStringLiteral("http://10.0.0.5:8080/api")});

        // A pairing code's pin that matches: confirmed, not first use.
        const PbxTrust codePin{m_pin, std::nullopt, false, std::nullopt};
        link = testing::waitFor(resolver.resolve(QStringLiteral("https://10.0.0.5/api"), codePin));
        // The pin came from elsewhere and the fetched certificate matches it, so the trust keeps
        // firstUse false and gains the authority it lacked.
        QCOMPARE(link.trust->firstUse, false);
        QCOMPARE(link.trust->authority, pem);

        // A public host with a code pin skips the gateway and fetches from the host; the trust is bound.
        link = testing::waitFor(resolver.resolve(QStringLiteral("https://pbx.example.com/api"), codePin));
        // Binding records the host the authority was accepted for; known() pins a public https
        // address only when this host matches.
        QCOMPARE(link.trust->publicHost, QStringLiteral("pbx.example.com"));
        QVERIFY(link.isPinned());

        // Another pin: certificateChanged.
        const PbxTrust otherPin{*certificatePin(QString::fromUtf8(m_other.caPem)), std::nullopt, false, std::nullopt};
        QCOMPARE(test::linkFailureOf([&] { testing::waitFor(resolver.resolve(QStringLiteral("https://10.0.0.5/api"), otherPin)); }),
                 PbxLinkFailure::certificateChanged);

        // The two fetch failures must stay apart: a PBX that answers without a certificate is a
        // different problem from one that cannot be reached.
        fetcher->result = PbxAuthorityResult::missing();
        QCOMPARE(test::linkFailureOf([&] { testing::waitFor(resolver.resolve(QStringLiteral("https://10.0.0.5/api"), std::nullopt)); }),
                 PbxLinkFailure::noCertificate);
        fetcher->result = PbxAuthorityResult::unreachable();
        QCOMPARE(test::linkFailureOf([&] { testing::waitFor(resolver.resolve(QStringLiteral("https://10.0.0.5/api"), std::nullopt)); }),
                 PbxLinkFailure::unreachable);

        // A stored matching trust needs no fetch.
        fetcher->fetched.clear();
        link = testing::waitFor(resolver.resolve(QStringLiteral("https://10.0.0.5/api"), trustFor(m_pki)));
        QVERIFY(link.isPinned());
        QVERIFY(fetcher->fetched.isEmpty());
    }

    // Follows a public host for which nothing is stored. The fetcher for the PBX must stay unused
    // throughout the resolve steps; only a gateway host may lead to a question to the gateway.
    void resolvePublicHostWithoutTrust()
    {
        auto fetcher = std::make_shared<ScriptedFetcher>();
        auto gateway = std::make_shared<ScriptedGatewayFetcher>();
        PbxLinkResolver resolver(fetcher, false, gateway);
        const QString pem = QString::fromUtf8(m_pki.caPem);

        // Not a gateway host: the system's trust store, nothing fetched.
        auto link = testing::waitFor(resolver.resolve(QStringLiteral("https://pbx.example.com/api"), std::nullopt));
        QCOMPARE(link, (PbxLink{QStringLiteral("https://pbx.example.com/api"), std::nullopt}));
        QVERIFY(gateway->fetched.isEmpty());

        // A gateway host whose gateway has the authority: pinned through the gateway.
        gateway->result = PbxAuthorityResult::found(pem);
        const QString url = QStringLiteral("https://") + gatewayHost + QStringLiteral("/api");
        link = testing::waitFor(resolver.resolve(url, std::nullopt));
        // Trusted on first use and bound to the gateway host, which is what makes
        // isGatewayPinned() true for this link.
        QCOMPARE(link, (PbxLink{url, PbxTrust{m_pin, pem, true, gatewayHost}}));
        QVERIFY(link.isGatewayPinned());
        QVERIFY(fetcher->fetched.isEmpty());

        // Missing at the gateway: unpinned.
        gateway->result = PbxAuthorityResult::missing();
        // From here learnGatewayLink() is called directly. An empty result says that the gateway
        // has no authority for this host, which is not an error.
        QCOMPARE(testing::waitFor(resolver.learnGatewayLink(url)), std::nullopt);
        // Unreachable or failing: unreachable.
        gateway->result = PbxAuthorityResult::unreachable();
        QCOMPARE(test::linkFailureOf([&] { testing::waitFor(resolver.learnGatewayLink(url)); }), PbxLinkFailure::unreachable);
        // The scripted exception is a plain std::runtime_error, yet the caller must see the same
        // link failure as for an unreachable gateway.
        gateway->throws = true;
        QCOMPARE(test::linkFailureOf([&] { testing::waitFor(resolver.learnGatewayLink(url)); }), PbxLinkFailure::unreachable);

        // Without a gateway fetcher the step is off.
        PbxLinkResolver noGateway(fetcher, false);
        QCOMPARE(testing::waitFor(noGateway.learnGatewayLink(url)), std::nullopt);
    }

    // Lists which API errors a pinned link turns into link failures. Errors with status 0 about
    // reachability or the certificate are translated; a cancellation and a real answer such as 403
    // pass through, and an unpinned link translates nothing here.
    void overPbxLink_data()
    {
        QTest::addColumn<bool>("pinned");
        QTest::addColumn<bool>("gateway");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("code");
        QTest::addColumn<std::optional<PbxLinkFailure>>("failure");
        const auto none = std::optional<PbxLinkFailure>();
        QTest::newRow("unpinned unavailable") << false << false << 0 << ApiException::unavailable << none;
        QTest::newRow("pinned unavailable") << true << false << 0 << ApiException::unavailable
                                            << std::optional(PbxLinkFailure::httpsUnreachable);
        QTest::newRow("pinned certificate") << true << false << 0 << ApiException::certificateRejected
                                            << std::optional(PbxLinkFailure::certificateRejected);
        // The same error as in the row before, but the trust is bound to a gateway host, which
        // selects a failure of its own.
        QTest::newRow("gateway certificate") << true << true << 0 << ApiException::certificateRejected
                                             << std::optional(PbxLinkFailure::gatewayCertificateRejected);
        QTest::newRow("pinned canceled") << true << false << 0 << ApiException::canceled << none;
        QTest::newRow("pinned answer") << true << false << 403 << QStringLiteral("MOBILE_ACCESS_DISABLED") << none;
    }

    void overPbxLink()
    {
        QFETCH(bool, pinned);
        QFETCH(bool, gateway);
        QFETCH(int, status);
        QFETCH(QString, code);
        QFETCH(std::optional<PbxLinkFailure>, failure);
        const QString host = gateway ? gatewayHost : QStringLiteral("10.0.0.5");
        // For a gateway row the trust is bound to the very host in the URL; for the other pinned
        // rows it is bound to none.
        PbxLink link{QStringLiteral("https://") + host + QStringLiteral("/api"),
                     pinned ? std::optional(trustFor(m_pki, gateway ? std::optional(host) : std::nullopt)) : std::nullopt};
        // The co_return after the throw is never reached, but it makes the lambda a coroutine, so
        // the exception travels through the task and not out of the call itself. The lambda is
        // held in a variable because its captures must outlive the task.
        std::function<vq::Task<int>()> call = [&]() -> vq::Task<int> {
            throw ApiException(status, code, QStringLiteral("m"));
            co_return 0;
        };
        try {
            testing::waitFor(vq::overPbxLink(link, call));
            QFAIL("no failure");
        } catch (const PbxLinkException &e) {
            // When the row expects no failure, the optional here differs from the empty one, so an
            // unwanted translation fails the test.
            QCOMPARE(std::optional(e.failure()), failure);
        } catch (const ApiException &e) {
            // An untranslated error must arrive with its code and status unchanged. If the row
            // wanted a link failure, this first comparison fails.
            QCOMPARE(failure, std::nullopt);
            QCOMPARE(e.code(), code);
            QCOMPARE(e.statusCode(), status);
        }
        // A call that succeeds hands its value through, for pinned and unpinned links alike.
        std::function<vq::Task<int>()> ok = []() -> vq::Task<int> { co_return 7; };
        QCOMPARE(testing::waitFor(vq::overPbxLink(link, ok)), 7);
    }

    // Three outcomes are told apart: no configuration of its own, a pinned one, or a failure.
    // Unencrypted ws needs plainAllowed, and with it even a stored authority is not used. A
    // private wss host needs the authority itself, unless plain is allowed.
    void sipSocket_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<int>("trustKind"); // 0 none, 1 private with authority, 2 pin only, 3 bound to the host
        QTest::addColumn<bool>("plainAllowed");
        QTest::addColumn<int>("expected"); // 0 none, 1 pinned, 2 failure
        QTest::addColumn<std::optional<PbxLinkFailure>>("failure");
        const auto none = std::optional<PbxLinkFailure>();
        QTest::newRow("public wss, no trust") << "wss://sip.example.com/ws" << 0 << false << 0 << none;
        QTest::newRow("public wss, bound trust") << "wss://sip.example.com/ws" << 3 << false << 1 << none;
        QTest::newRow("private wss, authority") << "wss://10.0.0.5:8089/ws" << 1 << false << 1 << none;
        QTest::newRow("private wss, pin only") << "wss://10.0.0.5:8089/ws" << 2 << false << 2
                                               << std::optional(PbxLinkFailure::noCertificate);
        QTest::newRow("private wss, nothing") << "wss://10.0.0.5:8089/ws" << 0 << false << 2
                                              << std::optional(PbxLinkFailure::noCertificate);
        QTest::newRow("private wss, nothing, plain allowed") << "wss://10.0.0.5:8089/ws" << 0 << true << 0 << none;
        QTest::newRow("ws") << "ws://10.0.0.5:8088/ws" << 1 << false << 2 << std::optional(PbxLinkFailure::insecureAddress);
        QTest::newRow("ws, plain allowed") << "ws://10.0.0.5:8088/ws" << 1 << true << 0 << none;
        // Allowing plain does not open the door to other schemes: https is refused as an insecure
        // address although a matching trust is given.
        QTest::newRow("other scheme") << "https://10.0.0.5/ws" << 1 << true << 2 << std::optional(PbxLinkFailure::insecureAddress);
    }

    void sipSocket()
    {
        QFETCH(QString, url);
        QFETCH(int, trustKind);
        QFETCH(bool, plainAllowed);
        QFETCH(int, expected);
        QFETCH(std::optional<PbxLinkFailure>, failure);
        // Stays empty for trustKind 0. Kind 3 binds the trust to the host of the public rows,
        // without which they would not be pinned.
        std::optional<PbxTrust> trust;
        if (trustKind == 1)
            trust = trustFor(m_pki);
        else if (trustKind == 2)
            trust = PbxTrust{m_pin, std::nullopt, false, std::nullopt};
        else if (trustKind == 3)
            trust = trustFor(m_pki, QStringLiteral("sip.example.com"));
        std::optional<QSslConfiguration> ssl;
        // The configuration is assigned inside the lambda, so after a failure ssl is still empty
        // and the failure is what gets compared.
        const auto got = test::linkFailureOf([&] { ssl = sipSocketClient(QUrl(url), trust, plainAllowed); });
        QCOMPARE(got, failure);
        if (expected == 0)
            QVERIFY(!ssl);
        // QVERIFY leaves the function when ssl is empty, so the access after it is never made on
        // an empty optional. For a failure neither branch applies.
        if (expected == 1) {
            QVERIFY(ssl);
            QCOMPARE(ssl->caCertificates(), QList<QSslCertificate>{m_pki.ca});
        }
    }

    // Fixes the printed forms: the link failure by its name, the API error by status, code and
    // message, with status 0 where no HTTP answer came.
    void texts()
    {
        QCOMPARE(PbxLinkException(PbxLinkFailure::gatewayCertificateRejected).toString(),
                 QStringLiteral("PbxLinkException(gatewayCertificateRejected)"));
        QCOMPARE(ApiException::unavailableError().toString(),
                 QStringLiteral("ApiException(0, API_UNAVAILABLE): The Velloquin API is unavailable."));
    }
};

// Starts a QCoreApplication without a GUI, which provides the event loop that waiting on tasks
// needs. The moc file is included after it because the Q_OBJECT class is defined in this source
// file and not in a header.
QTEST_GUILESS_MAIN(TestPbxLink)
#include "test_pbx_link.moc"
