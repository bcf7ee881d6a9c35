// Fetching a PBX's authority file and using the pinned trust over real TLS on loopback: the REST
// client and the SIP WebSocket trust only the pinned authority.

#include "core/api_client.h"
#include "core/pbx_authority_fetcher.h"
#include "core/pbx_link.h"
#include "core/pbx_tls.h"
#include "core/testing/wait_for.h"
#include "failure_of.h"
#include "tls_server_fixture.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QSslServer>
#include <QTcpServer>
#include <QTest>
#include <QWebSocket>
#include <QWebSocketServer>

using namespace vq;

namespace {

// Handed to ApiClient::get as the converter, so the tests judge the connection and the raw JSON,
// not the parsing into some type.
QJsonValue passThrough(const QJsonValue &value) { return value; }

// The content type stays the same for every body and status, so the rows of fetchMissing differ
// just in what they pass in. A 302 made here carries no Location header.
test::TestResponse file(const QByteArray &body, int status = 200)
{
    return test::TestResponse{status, body, {{"Content-Type", "application/x-x509-ca-cert"}}, false, false};
}

// Port 0 lets the system pick a free port. The listener closes when probe goes out of scope, so a
// connection to the returned number is refused.
quint16 closedPort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

} // namespace

// The inherited fixture holds the server, the clock, the scratch directory and two authorities:
// m_pki plays the PBX's own, m_other a foreign one. The tests differ mainly in which of the two
// signs the server's certificate and which one is served as the file or pinned.
class TestPbxLinkTls : public QObject, private test::TlsServerFixture {
    Q_OBJECT

    PbxAuthorityResult fetch(const QString &apiUrl)
    {
        // A new fetcher for each call keeps tests independent. It stays alive until waitFor has
        // the result, which the running coroutine needs.
        HttpPbxAuthorityFetcher fetcher(*m_clock);
        return testing::waitFor(fetcher.fetch(apiUrl));
    }

private Q_SLOTS:
    void initTestCase()
    {
        QString error;
        QVERIFY2(makeAuthorities(&error), qPrintable(error));
    }

    // A new server for each test drops the routes, the recorded requests and any change made by
    // useAuthority. The request counts compared below rely on that.
    void init() { startServer(); }
    // This also runs after pinnedLinkEndToEnd, which has already reset m_server, so stopServer
    // must cope with an empty pointer.
    void cleanup() { stopServer(); }

    void fetchFindsTheFile()
    {
        m_server->on("GET", "/velloquin-ca.crt", file(m_pki.caPem));
        const auto result = fetch(m_server->apiUrl());
        QCOMPARE(result.kind, PbxAuthorityResult::Kind::found);
        QCOMPARE(result.pem, QString::fromUtf8(m_pki.caPem));
        QCOMPARE(m_server->requests.size(), 1);
    }

    void fetchAcceptsAnyServerCertificate()
    {
        // The file is judged by its pin: the server's own certificate does not matter here.
        m_server->useAuthority(m_other);
        m_server->on("GET", "/velloquin-ca.crt", file(m_pki.caPem));
        const auto result = fetch(m_server->apiUrl());
        QCOMPARE(result.kind, PbxAuthorityResult::Kind::found);
        QCOMPARE(certificatePin(result.pem), certificatePin(QString::fromUtf8(m_pki.caPem)));
    }

    void fetchOfAtMostTheLimit()
    {
        QByteArray body = m_pki.caPem;
        // The padding line stands outside the certificate block, so one certificate remains. With
        // a file of 1000 bytes it is 15383 '#' and a newline: 15384 + 1000 = 16384, exactly the
        // limit.
        body.prepend(QByteArray(16384 - body.size() - 1, '#') + '\n');
        QCOMPARE(body.size(), 16384);
        m_server->on("GET", "/velloquin-ca.crt", file(body));
        QCOMPARE(fetch(m_server->apiUrl()).kind, PbxAuthorityResult::Kind::found);
    }

    void fetchMissing_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("status");
        QByteArray broken = m_pki.caPem;
        // The first match is the end of the BEGIN line. The six characters of "-----\n" lead to
        // the base64 text, so +12 puts '!' after its sixth character: both marker lines stay
        // intact and just the content is invalid.
        broken.insert(broken.indexOf("-----\n") + 12, '!');
        QByteArray tooLong = m_pki.caPem;
        // One byte more than in fetchOfAtMostTheLimit: for 1000 bytes, 15384 '#' plus a newline
        // plus 1000 gives 16385.
        tooLong.prepend(QByteArray(16384 - tooLong.size(), '#') + '\n');
        // Each block is valid alone; together they leave open which one should be pinned.
        QTest::newRow("two certificate blocks") << m_pki.caPem + m_other.caPem << 200;
        QTest::newRow("bad base64") << broken << 200;
        QTest::newRow("longer than 16384 bytes") << tooLong << 200;
        QTest::newRow("not a certificate") << QByteArray("<html>portal</html>") << 200;
        // The body is a good certificate, so the status alone has to make this fail.
        QTest::newRow("404") << m_pki.caPem << 404;
        QTest::newRow("redirect") << QByteArray() << 302;
    }

    // In each row the server does answer, which is why the result is missing; unreachable is kept
    // for the case where no usable answer comes.
    void fetchMissing()
    {
        QFETCH(QByteArray, body);
        QFETCH(int, status);
        m_server->on("GET", "/velloquin-ca.crt", file(body, status));
        QCOMPARE(fetch(m_server->apiUrl()).kind, PbxAuthorityResult::Kind::missing);
    }

    void fetchUnreachable()
    {
        QCOMPARE(fetch(QStringLiteral("https://127.0.0.1:%1/api").arg(closedPort())).kind, PbxAuthorityResult::Kind::unreachable);
    }

    // Time on m_clock moves by advance, so the limit is tested without real waiting: nothing after
    // 4900 ms, given up at 4900 + 100 = 5000 ms.
    void fetchGivesUpAfterFiveQuietSeconds()
    {
        m_server->on("GET", "/velloquin-ca.crt", test::TestResponse{200, {}, {}, true, false});
        HttpPbxAuthorityFetcher fetcher(*m_clock);
        std::optional<PbxAuthorityResult> result;
        // The closure outlives the coroutine it starts: captures live in the closure.
        auto taskBody = [&]() -> vq::Task<> { result = co_await fetcher.fetch(m_server->apiUrl()); };
        // Declared last and so destroyed first: the coroutine refers to the closure, the result
        // and the fetcher above.
        auto task = taskBody();
        // The request must have arrived before the clock moves. Time advanced earlier might not
        // count towards the fetcher's limit, and the two steps would no longer add up to it.
        QTRY_COMPARE(m_server->requests.size(), 1);
        m_clock->advance(milliseconds(4900));
        QVERIFY(!result);
        m_clock->advance(milliseconds(100));
        // Runs the event loop, so the coroutine may finish a little after advance returns.
        QTRY_VERIFY(result);
        QCOMPARE(result->kind, PbxAuthorityResult::Kind::unreachable);
    }

    void gatewayFileIsVerified_data()
    {
        QTest::addColumn<bool>("trustTheServer");
        QTest::newRow("server trusted") << true;
        QTest::newRow("system trust store") << false;
    }

    void gatewayFileIsVerified()
    {
        // The gateway's support host must present a certificate the trust store accepts; the test
        // stands in for that store with the test authority.
        QFETCH(bool, trustTheServer);
        // The file holds the other authority than the one that signed the server's certificate, so
        // a file that is found cannot have vouched for its own host.
        m_server->on("GET", "/velloquin-ca.crt", file(m_other.caPem));
        // Left empty, this makes the fetcher use the system's trust store, which does not know the
        // test authority.
        std::optional<QSslConfiguration> ssl;
        if (trustTheServer)
            ssl = pinnedSecurityContext(QString::fromUtf8(m_pki.caPem));
        const quint16 port = m_server->port();
        QStringList asked;
        // Stands in for the mapping from gateway host to support URL: it leads to the loopback
        // server and records the host, which must arrive unchanged and be asked for once, even
        // when the handshake fails.
        HttpPbxGatewayAuthorityFetcher fetcher(*m_clock, ssl, [&](const QString &host) {
            asked.append(host);
            return QUrl(QStringLiteral("https://127.0.0.1:%1/velloquin-ca.crt").arg(port));
        });
        const auto result = testing::waitFor(fetcher.fetch(QStringLiteral("abcdefghij23.gw.example.net")));
        QCOMPARE(asked, QStringList{QStringLiteral("abcdefghij23.gw.example.net")});
        // A refused certificate ends the handshake before any HTTP answer, hence unreachable and
        // not missing.
        QCOMPARE(result.kind, trustTheServer ? PbxAuthorityResult::Kind::found : PbxAuthorityResult::Kind::unreachable);
        if (trustTheServer)
            QCOMPARE(result.pem, QString::fromUtf8(m_other.caPem));
    }

    // The steps build on each other: the link learned first is used again after the server changes
    // its authority and after it is gone. Each step must end in a different PbxLinkFailure, so
    // keep the order.
    void pinnedLinkEndToEnd()
    {
        m_server->on("GET", "/velloquin-ca.crt", file(m_pki.caPem));
        m_server->on("GET", "/api/v1/runtime", test::TestResponse{200, "{\"webRtcUrl\":\"wss://127.0.0.1/ws\"}", {}, false, false});
        PbxLinkResolver resolver(std::make_shared<HttpPbxAuthorityFetcher>(*m_clock), false);

        // First use: learned from the PBX itself.
        const PbxLink link = testing::waitFor(resolver.resolve(m_server->apiUrl(), std::nullopt));
        QVERIFY(link.isPinned());
        QCOMPARE(link.url, m_server->apiUrl());
        // The pin is the SHA-256 digest of the certificate's DER form, written as 64 lower-case
        // hex digits.
        QCOMPARE(link.trust->tlsPin, QString::fromLatin1(m_pki.ca.digest(QCryptographicHash::Sha256).toHex()));
        QCOMPARE(link.trust->publicHost, std::nullopt);

        ApiClientOptions options;
        options.baseUrl = link.url;
        options.transport = link.adapter();
        options.clock = m_clock.get();
        ApiClient client(options);
        // A function and not a task, because each overPbxLink call needs to start a request of its
        // own. It refers to client, which has to outlive those calls.
        std::function<vq::Task<QJsonValue>()> runtime = [&] {
            return client.get<QJsonValue>(QStringLiteral("/v1/runtime"), passThrough);
        };
        const auto answer = testing::waitFor(overPbxLink(link, runtime));
        QCOMPARE(answer.toObject().value(QStringLiteral("webRtcUrl")).toString(), QStringLiteral("wss://127.0.0.1/ws"));

        // The PBX now presents a certificate of another authority: rejected.
        m_server->useAuthority(m_other);
        // Same client and same link as in the call that just succeeded; the server's certificate
        // is the one thing that changed.
        QCOMPARE(test::linkFailureOf([&] { testing::waitFor(overPbxLink(link, runtime)); }), PbxLinkFailure::certificateRejected);

        // Pairing against it with the old pin: the authority it serves now has another pin.
        m_server->on("GET", "/velloquin-ca.crt", file(m_other.caPem));
        // A pairing code brings just the pin, without the PEM text, so the resolver has to fetch
        // the file and compare its pin with this one.
        const PbxTrust codePin{link.trust->tlsPin, std::nullopt, false, std::nullopt};
        QCOMPARE(test::linkFailureOf([&] { testing::waitFor(resolver.resolve(m_server->apiUrl(), codePin)); }),
                 PbxLinkFailure::certificateChanged);

        // Gone altogether: https unreachable.
        const QString url = m_server->apiUrl();
        m_server.reset();
        ApiClientOptions goneOptions = options;
        goneOptions.baseUrl = url;
        ApiClient gone(goneOptions);
        std::function<vq::Task<QJsonValue>()> goneRuntime = [&] {
            return gone.get<QJsonValue>(QStringLiteral("/v1/runtime"), passThrough);
        };
        QCOMPARE(test::linkFailureOf([&] { testing::waitFor(overPbxLink(PbxLink{url, link.trust}, goneRuntime)); }),
                 PbxLinkFailure::httpsUnreachable);
    }

    void pinnedLinkIgnoresSystemRoots()
    {
        // The server's authority becomes a root of the system's trust store in a mount namespace of
        // a child process; there the system store accepts the server and a link pinned to another
        // authority still rejects it.
        if (QProcess::execute(QStringLiteral("unshare"), {QStringLiteral("-m"), QStringLiteral("-r"), QStringLiteral("true")}) != 0)
            QSKIP("mount namespaces are not available here");
        const QString roots = m_dir.filePath(QStringLiteral("roots"));
        QVERIFY(QDir().mkpath(roots));
        QFile root(roots + QStringLiteral("/other.pem"));
        QVERIFY(root.open(QIODevice::WriteOnly));
        root.write(m_other.caPem);
        root.close();
        // OpenSSL finds authorities in a directory by links named after a hash of the subject.
        // Without this step the child would not find other.pem.
        QCOMPARE(QProcess::execute(QStringLiteral("openssl"), {QStringLiteral("rehash"), roots}), 0);
        QFile pinned(m_dir.filePath(QStringLiteral("pinned.pem")));
        QVERIFY(pinned.open(QIODevice::WriteOnly));
        pinned.write(m_pki.caPem);
        pinned.close();

        m_server->useAuthority(m_other);
        m_server->on("GET", "/api/v1/runtime", test::TestResponse{200, "{}", {}, false, false});
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // These two variables carry the server's address and the pinned file to
        // systemRootsInChild, which skips itself when the first is not set.
        env.insert(QStringLiteral("VQ_CHILD_API_URL"), m_server->apiUrl());
        env.insert(QStringLiteral("VQ_CHILD_PINNED_PEM"), pinned.fileName());
        child.setProcessEnvironment(env);
        child.setProcessChannelMode(QProcess::MergedChannels);
        // The arguments after the script become $0, the prepared roots, and $1, this test program.
        // The bind mount hides the real store inside the namespace alone, and exec makes the exit
        // code that of the test run.
        child.start(QStringLiteral("unshare"),
                    {QStringLiteral("-m"), QStringLiteral("-r"), QStringLiteral("sh"), QStringLiteral("-c"),
                     QStringLiteral("mount --bind \"$0\" /etc/ssl/certs && exec \"$1\" systemRootsInChild"), roots,
                     QCoreApplication::applicationFilePath()});
        // The server lives in this process and needs the event loop to answer the child. A
        // blocking waitForFinished would starve it.
        QTRY_VERIFY_WITH_TIMEOUT(child.state() == QProcess::NotRunning, 60000);
        QVERIFY2(child.exitCode() == 0, child.readAll().constData());
        // One request means that the call over the system store got through and the pinned one was
        // stopped before it sent anything. It also catches a child that skipped its test: it would
        // exit with 0 but leave no request.
        QCOMPARE(m_server->requests.size(), 1);
    }

    void systemRootsInChild()
    {
        if (!qEnvironmentVariableIsSet("VQ_CHILD_API_URL"))
            QSKIP("runs as the child of pinnedLinkIgnoresSystemRoots");
        QFile pinned(qEnvironmentVariable("VQ_CHILD_PINNED_PEM"));
        QVERIFY(pinned.open(QIODevice::ReadOnly));
        // No transport is set, so this first call goes by the system's trust store. Its success
        // proves that the mounted root is in effect; without it the rejection below would show
        // little.
        ApiClientOptions options;
        options.baseUrl = qEnvironmentVariable("VQ_CHILD_API_URL");
        options.clock = m_clock.get();
        const auto answer = testing::waitFor(ApiClient(options).get<QJsonValue>(QStringLiteral("/v1/runtime"), passThrough));
        QVERIFY(answer.isObject());

        options.transport = pinnedHttpAdapter(QString::fromUtf8(pinned.readAll()));
        try {
            testing::waitFor(ApiClient(options).get<QJsonValue>(QStringLiteral("/v1/runtime"), passThrough));
            QFAIL("a pinned link accepted a root of the system's trust store");
        } catch (const ApiException &e) {
            QCOMPARE(e.code(), ApiException::certificateRejected);
        }
    }

    void sipSocketTrustsOnlyThePinnedAuthority_data()
    {
        QTest::addColumn<bool>("serverOfThePbx");
        QTest::newRow("the PBX's authority") << true;
        QTest::newRow("another authority") << false;
    }

    void sipSocketTrustsOnlyThePinnedAuthority()
    {
        QFETCH(bool, serverOfThePbx);
        // The server's certificate varies while the client's trust stays on m_pki, so the second
        // row is a valid certificate from the wrong authority.
        const auto &served = serverOfThePbx ? m_pki : m_other;
        QWebSocketServer server(QStringLiteral("sip"), QWebSocketServer::SecureMode);
        QSslConfiguration serverSsl = QSslConfiguration::defaultConfiguration();
        serverSsl.setLocalCertificate(served.server);
        serverSsl.setPrivateKey(served.serverKey);
        serverSsl.setPeerVerifyMode(QSslSocket::VerifyNone);
        server.setSslConfiguration(serverSsl);
        QVERIFY(server.listen(QHostAddress::LocalHost, 0));

        const QUrl url(QStringLiteral("wss://127.0.0.1:%1/ws").arg(server.serverPort()));
        const PbxTrust trust{*certificatePin(QString::fromUtf8(m_pki.caPem)), QString::fromUtf8(m_pki.caPem), true, std::nullopt};
        const auto ssl = sipSocketClient(url, trust, false);
        QVERIFY(ssl);

        QWebSocket socket;
        socket.setSslConfiguration(*ssl);
        // The spies are attached before open so that no signal is missed.
        QSignalSpy connected(&socket, &QWebSocket::connected);
        QSignalSpy sslErrors(&socket, &QWebSocket::sslErrors);
        QSignalSpy failed(&socket, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error));
        socket.open(url);
        // Either outcome ends the wait, so the rejected row does not run into the timeout.
        QTRY_VERIFY(!connected.isEmpty() || !failed.isEmpty());
        QCOMPARE(connected.size(), serverOfThePbx ? 1 : 0);
        // Ties the failure to the certificate: sslErrors must fire for the foreign authority and
        // stay silent for the pinned one.
        QCOMPARE(sslErrors.isEmpty(), serverOfThePbx);
        socket.abort();
    }
};

QTEST_GUILESS_MAIN(TestPbxLinkTls)
#include "test_pbx_link_tls.moc"
