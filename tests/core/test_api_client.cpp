// The REST client against a real HTTPS server on loopback, with an authority made at test time.

#include "core/api_client.h"
#include "core/http_transport.h"
#include "core/pbx_tls.h"
#include "core/reply_watch.h"
#include "failure_of.h"
#include "tls_server_fixture.h"

#include "core/testing/canned_transport.h"
#include "core/testing/wait_for.h"

#include <QCoroTask>
#include <QDeadlineTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTcpServer>
#include <QTest>

using namespace vq;

namespace {

// Exercises ApiClient from the request on the wire to the decoded value or the ApiException, along
// with its time-outs, size limits, streams and lifetimes. The fixture supplies the server, its
// authorities and a clock moved by hand; init() starts a server and clears the counters and the
// token that client() wires into the options. A test registers answers with on(), sends through
// pinned() or client(), waits with waitFor() or apiFailureOf(), and then reads the recorded
// requests. Callbacks such as onUnauthorized arrive through the event loop, so their counters are
// read after settle().
QJsonValue passThrough(const QJsonValue &value) { return value; }

using Headers = QList<QPair<QByteArray, QByteArray>>;

// Builds a complete JSON answer. The headers are taken by value, so adding the content type leaves
// the caller's list alone. Both flags stay off: the fourth field is used for an answer that
// stalls, the fifth for a body that the test feeds with push() and finish().
test::TestResponse json(int status, const QByteArray &body, QList<QPair<QByteArray, QByteArray>> headers = {})
{
    headers.append(qMakePair(QByteArray("Content-Type"), QByteArray("application/json")));
    return test::TestResponse{status, body, headers, false, false};
}

} // namespace

// QObject has to be the first base class, as moc requires. The fixture is a private base: its
// members, such as m_server, m_pki and m_clock, are used directly in the tests.
class TestApiClient : public QObject, private test::TlsServerFixture {
    Q_OBJECT

    int m_unauthorized = 0;
    // Raised by the onCertificateRejected callback set in client(), and zeroed before each test
    // together with m_unauthorized.
    int m_rejected = 0;
    // Without a value, requests carry no Authorization header. With one, it is sent as a Bearer
    // token.
    std::optional<QString> m_token;

    // An empty base means the fixture's server. A null transport leaves the choice to ApiClient,
    // which then checks certificates against the system's trust store. The callbacks capture this,
    // so the test object must outlive the requests of the client.
    ApiClient client(std::shared_ptr<HttpTransport> transport, QString base = {})
    {
        ApiClientOptions options;
        options.baseUrl = base.isEmpty() ? m_server->apiUrl() : base;
        options.transport = std::move(transport);
        // m_token is read when the client asks for it, not when the client is built, so a test may
        // set it before or after calling client().
        options.token = [this]() -> vq::Task<std::optional<QString>> { co_return std::optional<QString>(m_token); };
        options.onUnauthorized = [this] { ++m_unauthorized; };
        options.onCertificateRejected = [this] { ++m_rejected; };
        options.clock = m_clock;
        return ApiClient(std::move(options));
    }
    // Trusts the authority in m_pki. A server certificate from m_other is therefore refused.
    ApiClient pinned() { return client(pinnedHttpAdapter(QString::fromUtf8(m_pki.caPem))); }

    // Lets callbacks posted to the event loop run.
    void settle()
    {
        QCoreApplication::processEvents();
        // The second pass runs what the callbacks of the first pass may have posted themselves.
        QCoreApplication::processEvents();
    }

private Q_SLOTS:
    void initTestCase()
    {
        QString error;
        // When this check fails, QtTest runs none of the test functions, since they all need the
        // certificates.
        QVERIFY2(makeAuthorities(&error), qPrintable(error));
    }

    void init()
    {
        // A server for each test keeps registered answers and recorded requests apart, which lets
        // the tests rely on requests.first() and exact counts.
        startServer();
        m_unauthorized = m_rejected = 0;
        m_token.reset();
    }

    void cleanup()
    {
        // Callbacks still queued get their turn while the server exists, and do not spill into the
        // counters of the next test.
        settle();
        stopServer();
    }

    void sendsHeadersTokenAndBody()
    {
        // The server is told the full path. The client gets the part below its base URL, which
        // already ends in /api.
        m_server->on("POST", "/api/v1/mobile/pair", json(200, "{\"ok\":true}"));
        m_token = QStringLiteral("t0k3n");
        // The temporary client from pinned() lives until the end of this full expression, so it is
        // there for the whole wait.
        const auto answer =
            testing::waitFor(pinned().post<QJsonValue>(QStringLiteral("/v1/mobile/pair"), passThrough,
                                                       QJsonObject{{QStringLiteral("token"), QStringLiteral("abc")}}));
        QCOMPARE(answer.toObject().value(QStringLiteral("ok")).toBool(), true);
        QCOMPARE(m_server->requests.size(), 1);
        const auto &request = m_server->requests.first();
        QCOMPARE(request.headers.value("accept"), QByteArray("application/json"));
        QCOMPARE(request.headers.value("authorization"), QByteArray("Bearer t0k3n"));
        QCOMPARE(request.headers.value("content-type"), QByteArray("application/json"));
        QCOMPARE(QJsonDocument::fromJson(request.body).object().value(QStringLiteral("token")).toString(),
                 QStringLiteral("abc"));
    }

    void withoutTokenNoAuthorization()
    {
        m_server->on("GET", "/api/v1/runtime", json(200, "{\"webRtcUrl\":\"wss://x\"}"));
        testing::waitFor(pinned().get<QJsonValue>(QStringLiteral("/v1/runtime"), passThrough));
        QVERIFY(!m_server->requests.first().headers.contains("authorization"));
    }

    void queryAndEncodedPath()
    {
        // pathSegment() turns "a/b?c d" into a%2Fb%3Fc%20d. Left as they are, the slash would
        // split the segment and the question mark would start the query. The server finds its
        // answer by the encoded path without the query, while the recorded target includes
        // ?limit=5.
        m_server->on("GET", "/api/v1/mobile/devices/a%2Fb%3Fc%20d/revoke", json(200, "[]"));
        QUrlQuery query;
        query.addQueryItem(QStringLiteral("limit"), QStringLiteral("5"));
        const QString path =
            QStringLiteral("/v1/mobile/devices/") + pathSegment(QStringLiteral("a/b?c d")) + QStringLiteral("/revoke");
        const auto answer = testing::waitFor(pinned().get<QJsonValue>(path, passThrough, query));
        QVERIFY(answer.isArray());
        QCOMPARE(m_server->requests.first().target, QByteArray("/api/v1/mobile/devices/a%2Fb%3Fc%20d/revoke?limit=5"));
    }

    void methods_data()
    {
        QTest::addColumn<QByteArray>("method");
        QTest::newRow("put") << QByteArray("PUT");
        QTest::newRow("patch") << QByteArray("PATCH");
        QTest::newRow("delete") << QByteArray("DELETE");
    }

    void methods()
    {
        QFETCH(QByteArray, method);
        m_server->on(method, "/api/v1/mobile/availability", json(200, "\"done\""));
        auto api = pinned();
        const QString path = QStringLiteral("/v1/mobile/availability");
        QJsonValue answer;
        // Each HTTP method has its own member function, so the row's name has to be mapped by
        // hand. The last branch is DELETE, called del() because delete is a C++ keyword.
        if (method == "PUT")
            answer = testing::waitFor(api.put<QJsonValue>(path, passThrough, QJsonObject()));
        else if (method == "PATCH")
            answer = testing::waitFor(api.patch<QJsonValue>(
                path, passThrough, {{QStringLiteral("availability"), QStringLiteral("available")}}));
        else
            answer = testing::waitFor(api.del<QJsonValue>(path, passThrough));
        QCOMPARE(answer.toString(), QStringLiteral("done"));
        QCOMPARE(m_server->requests.first().method, method);
    }

    // A request whose path takes no body sends none: no content type and a length of 0. An empty JSON
    // object is a body.
    void requestsWithoutBody_data()
    {
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<bool>("emptyObject");
        QTest::newRow("post") << QByteArray("POST") << false;
        QTest::newRow("put") << QByteArray("PUT") << false;
        QTest::newRow("post with an empty object") << QByteArray("POST") << true;
        QTest::newRow("put with an empty object") << QByteArray("PUT") << true;
    }
    void requestsWithoutBody()
    {
        QFETCH(QByteArray, method);
        QFETCH(bool, emptyObject);
        m_server->on(method, "/api/v1/mobile/things/1/restore", json(200, "{}"));
        auto api = pinned();
        const QString path = QStringLiteral("/v1/mobile/things/1/restore");
        // Leaving out the argument and passing an empty QJsonObject are different calls, and the
        // four branches cover both for each method.
        if (method == "POST" && emptyObject)
            testing::waitFor(api.post<QJsonValue>(path, passThrough, QJsonObject()));
        else if (method == "POST")
            testing::waitFor(api.post<QJsonValue>(path, passThrough));
        else if (emptyObject)
            testing::waitFor(api.put<QJsonValue>(path, passThrough, QJsonObject()));
        else
            testing::waitFor(api.put<QJsonValue>(path, passThrough));
        const auto &sent = m_server->requests.first();
        QCOMPARE(sent.method, method);
        QCOMPARE(sent.body, emptyObject ? QByteArray("{}") : QByteArray());
        // The two bytes of "{}" give a length of 2. Without a body the header is still sent, as 0,
        // and does not go missing.
        QCOMPARE(sent.headers.value("content-length"), emptyObject ? QByteArray("2") : QByteArray("0"));
        QCOMPARE(sent.headers.contains("content-type"), emptyObject);
    }

    void errorAnswers_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("message");
        QTest::newRow("server error")
            << 403
            << QByteArray(
                   "{\"code\":\"MOBILE_ACCESS_DISABLED\",\"message\":\"Mobile access is off.\",\"details\":{\"x\":1}}")
            << "MOBILE_ACCESS_DISABLED"
            << "Mobile access is off.";
        // An error body counts as readable when code is a string and message is a string that is
        // not empty. Otherwise the client puts its own code and a fixed message in their place but
        // keeps the HTTP status, as this row and the ones below show.
        QTest::newRow("empty message") << 403 << QByteArray("{\"code\":\"MOBILE_ACCESS_DISABLED\",\"message\":\"\"}")
                                       << ApiException::responseInvalid
                                       << "The Velloquin API returned an invalid response.";
        QTest::newRow("code not a string")
            << 400 << QByteArray("{\"code\":7,\"message\":\"m\"}") << ApiException::responseInvalid
            << "The Velloquin API returned an invalid response.";
        QTest::newRow("html 502") << 502 << QByteArray("<html><body>Bad gateway</body></html>")
                                  << ApiException::responseInvalid << "The Velloquin API returned an invalid response.";
        QTest::newRow("empty 404") << 404 << QByteArray() << ApiException::responseInvalid
                                   << "The Velloquin API returned an invalid response.";
    }

    void errorAnswers()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, code);
        QFETCH(QString, message);
        m_server->on("GET", "/api/v1/mobile/session", json(status, body));
        const auto e = test::apiFailureOf(pinned().get<QJsonValue>(QStringLiteral("/v1/mobile/session"), passThrough));
        QCOMPARE(e.statusCode(), status);
        QCOMPARE(e.code(), code);
        QCOMPARE(e.message(), message);
        // The row with the empty message also sends this code, but expects responseInvalid, so
        // details are compared for the first row alone.
        if (code == QLatin1String("MOBILE_ACCESS_DISABLED"))
            QCOMPARE(e.details(), std::optional(QJsonValue(QJsonObject{{QStringLiteral("x"), 1}})));
        settle();
        // None of the statuses in the table is 401, so no sign-out may be reported, even after the
        // queued callbacks have run.
        QCOMPARE(m_unauthorized, 0);
    }

    // A refusal carries the answer's Retry-After as sent, with and without a readable error body.
    void refusalKeepsRetryAfter_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<Headers>("headers");
        QTest::addColumn<std::optional<QByteArray>>("retryAfter");
        const QByteArray refused("{\"code\":\"RATE_LIMITED\",\"message\":\"Slow down.\"}");
        QTest::newRow("429 with seconds")
            << 429 << refused << Headers{{"Retry-After", "7"}} << std::optional<QByteArray>("7");
        // The header name is in lower case here and mixed case above: names are matched without
        // regard to case. The body is HTML, so the error code is the client's own, yet the header
        // still reaches the exception as unparsed text.
        QTest::newRow("503 html with a date")
            << 503 << QByteArray("<html/>") << Headers{{"retry-after", "Wed, 21 Oct 2026 07:28:00 GMT"}}
            << std::optional<QByteArray>("Wed, 21 Oct 2026 07:28:00 GMT");
        // A missing header gives an empty optional, which differs from a header with an empty
        // value.
        QTest::newRow("none") << 503 << refused << Headers{} << std::optional<QByteArray>();
    }
    void refusalKeepsRetryAfter()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        // The alias is needed here. QFETCH is a macro, and the comma inside QPair<QByteArray,
        // QByteArray> would split its arguments.
        QFETCH(Headers, headers);
        QFETCH(std::optional<QByteArray>, retryAfter);
        m_server->on("POST", "/api/v1/mobile/chat/conversations/c/messages", json(status, body, headers));
        const auto e = test::apiFailureOf(pinned().post<QJsonValue>(
            QStringLiteral("/v1/mobile/chat/conversations/c/messages"), passThrough, QJsonObject{{"text", "hi"}}));
        QCOMPARE(e.statusCode(), status);
        QCOMPARE(e.retryAfter(), retryAfter);
    }

    // Retry-After read as a wait from now: seconds, the three date forms, a date gone by, and what is
    // not a value at all.
    void retryAfterAsAWait_data()
    {
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<std::optional<qint64>>("waitMs");
        QTest::newRow("seconds") << QByteArray("120") << std::optional<qint64>(120'000);
        QTest::newRow("zero") << QByteArray("0") << std::optional<qint64>(0);
        QTest::newRow("blanks around") << QByteArray(" 5 ") << std::optional<qint64>(5'000);
        // A number too large for 64 bits is capped at 999,999,999 seconds, which is
        // 999,999,999,000 ms, and so neither overflows nor is refused.
        QTest::newRow("huge") << QByteArray("99999999999999999999") << std::optional<qint64>(999'999'999'000);
        // Measured from 09:00:00 on the same day, the "now" of the test below: 09:01:30 is 90
        // seconds later, so 90,000 ms.
        QTest::newRow("date") << QByteArray("Mon, 05 Jan 2026 09:01:30 GMT") << std::optional<qint64>(90'000);
        // The two-digit year 26 has to be read as 2026. Ten seconds past nine then give 10,000 ms.
        QTest::newRow("old date form") << QByteArray("Monday, 05-Jan-26 09:00:10 GMT") << std::optional<qint64>(10'000);
        QTest::newRow("asctime form") << QByteArray("Mon Jan  5 09:02:00 2026") << std::optional<qint64>(120'000);
        // A moment already past means no wait, 0 ms. That is a value, unlike the rows below, where
        // the text cannot be used and there is no wait to report.
        QTest::newRow("date gone by") << QByteArray("Sun, 04 Jan 2026 09:00:00 GMT") << std::optional<qint64>(0);
        QTest::newRow("negative") << QByteArray("-5") << std::optional<qint64>();
        QTest::newRow("fraction") << QByteArray("1.5") << std::optional<qint64>();
        QTest::newRow("words") << QByteArray("soon") << std::optional<qint64>();
        QTest::newRow("empty") << QByteArray() << std::optional<qint64>();
    }
    void retryAfterAsAWait()
    {
        QFETCH(QByteArray, value);
        QFETCH(std::optional<qint64>, waitMs);
        // The moment is passed in and fixed in UTC, so the results depend neither on the machine's
        // clock nor on its time zone.
        const QDateTime now(QDate(2026, 1, 5), QTime(9, 0), Qt::UTC);
        const std::optional<std::chrono::milliseconds> wait = retryAfterDelay(value, now);
        // This comparison leaves the test when just one side has a value, so *waitMs below is read
        // only when it is set.
        QCOMPARE(wait.has_value(), waitMs.has_value());
        if (wait)
            QCOMPARE(qint64(wait->count()), *waitMs);
    }

    void redirectIsNotFollowed()
    {
        m_server->on("GET", "/api/v1/runtime",
                     test::TestResponse{302, QByteArray(), {{"Location", "/api/v1/elsewhere"}}, false, false});
        // The target of the redirect has a good answer. A client that followed it would succeed
        // and leave a second request on the server, and both would fail this test.
        m_server->on("GET", "/api/v1/elsewhere", json(200, "{}"));
        const auto e = test::apiFailureOf(pinned().get<QJsonValue>(QStringLiteral("/v1/runtime"), passThrough));
        QCOMPARE(e.statusCode(), 302);
        QCOMPARE(e.code(), ApiException::responseInvalid);
        QCOMPARE(m_server->requests.size(), 1);
    }

    void unauthorizedIsReportedOnce()
    {
        m_server->on("GET", "/api/v1/mobile/session",
                     json(401, "{\"code\":\"MOBILE_SESSION_INVALID\",\"message\":\"Signed out.\"}"));
        const auto e = test::apiFailureOf(pinned().get<QJsonValue>(QStringLiteral("/v1/mobile/session"), passThrough));
        QCOMPARE(e.statusCode(), 401);
        QCOMPARE(e.code(), QStringLiteral("MOBILE_SESSION_INVALID"));
        // Started after the request failed, never inside it.
        QCOMPARE(m_unauthorized, 0);
        // The callback is queued when the request fails. These passes of the event loop run it,
        // and the count of exactly 1 shows that one 401 leads to one report.
        settle();
        QCOMPARE(m_unauthorized, 1);
        QCOMPARE(m_rejected, 0);
    }

    void unparsableAcceptedAnswerKeepsItsStatus()
    {
        m_server->on("GET", "/api/v1/runtime", json(200, "{not json"));
        const auto e = test::apiFailureOf(pinned().get<QJsonValue>(QStringLiteral("/v1/runtime"), passThrough));
        // The status stays 200 although the body is not JSON. Callers can thus tell a bad answer
        // from no answer at all, where the status is 0.
        QCOMPARE(e.statusCode(), 200);
        QCOMPARE(e.code(), ApiException::responseInvalid);
    }

    void rejectedDecodeKeepsStatusWithoutReport()
    {
        m_server->on("GET", "/api/v1/runtime", json(200, "[1,2]"));
        // The body is valid JSON of the wrong shape. The decoder says so by throwing
        // JsonFormatError, which the client turns into an ApiException with the status of the
        // answer. The written return type is what lets "return {}" compile as an empty QString.
        auto decode = [](const QJsonValue &v) -> QString {
            if (!v.isObject())
                throw JsonFormatError(QStringLiteral("Expected a JSON object."));
            return {};
        };
        const auto e = test::apiFailureOf(pinned().get<QString>(QStringLiteral("/v1/runtime"), decode));
        QCOMPARE(e.statusCode(), 200);
        QCOMPARE(e.code(), ApiException::responseInvalid);
    }

    void decodedAside_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        // Empty: the value decoded.
        QTest::addColumn<QString>("code");
        QTest::newRow("decoded") << 200 << QByteArray("{\"items\":[1,2,3]}") << QString();
        QTest::newRow("not json") << 200 << QByteArray("{not json") << ApiException::responseInvalid;
        QTest::newRow("refused by decode") << 200 << QByteArray("[1,2]") << ApiException::responseInvalid;
        QTest::newRow("server error") << 403 << QByteArray("{\"code\":\"MOBILE_ACCESS_DISABLED\",\"message\":\"Off.\"}")
                                      << "MOBILE_ACCESS_DISABLED";
    }

    // As get(), with the decoding on another thread than the caller's.
    void decodedAside()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, code);
        m_server->on("GET", "/api/v1/runtime", json(status, body));
        // Shared between the test and the decoder, which holds its own copy of the pointer, so the
        // slot stays valid on whichever thread the decoder runs. It starts as null to show whether
        // the decoder ran at all.
        auto decodedOn = std::make_shared<QThread *>(nullptr);
        auto decode = [decodedOn](const QJsonValue &v) -> qsizetype {
            *decodedOn = QThread::currentThread();
            if (!v.isObject())
                throw JsonFormatError(QStringLiteral("Expected a JSON object."));
            return v.toObject().value(QStringLiteral("items")).toArray().size();
        };
        if (code.isEmpty()) {
            QCOMPARE(testing::waitFor(pinned().getDecodedAside<qsizetype>(QStringLiteral("/v1/runtime"), decode)), 3);
            // First that the decoder ran, then that it ran on another thread than this one.
            // Without the first half, a slot still null would pass as "another thread".
            QVERIFY(*decodedOn && *decodedOn != QThread::currentThread());
            return;
        }
        // An exception thrown by the decoder on the other thread has to reach the waiting caller
        // as the same ApiException that get() would give. The rows with broken JSON and with a
        // server error fail before the value is decoded.
        const auto e = test::apiFailureOf(pinned().getDecodedAside<qsizetype>(QStringLiteral("/v1/runtime"), decode));
        QCOMPARE(e.statusCode(), status);
        QCOMPARE(e.code(), code);
    }

    void refusedPortIsUnavailable()
    {
        QTcpServer probe;
        // Port 0 lets the system pick a free port. Once the listener is closed, nothing answers
        // there, so connecting is refused at once and no time-out is needed.
        QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
        const quint16 port = probe.serverPort();
        probe.close();
        const auto e = test::apiFailureOf(client(nullptr, QStringLiteral("https://127.0.0.1:%1/api").arg(port))
                                              .get<QJsonValue>(QStringLiteral("/v1/runtime"), passThrough));
        // Status 0 stands for "no HTTP answer was received", here and in the tests below.
        QCOMPARE(e.statusCode(), 0);
        QCOMPARE(e.code(), ApiException::unavailable);
        QCOMPARE(e.message(), QStringLiteral("The Velloquin API is unavailable."));
    }

    void certificateOfAnotherAuthority()
    {
        m_server->on("GET", "/api/v1/runtime", json(200, "{}"));
        // The server now presents a certificate from the second authority, while the pinned client
        // trusts the first one.
        m_server->useAuthority(m_other);
        const auto e = test::apiFailureOf(pinned().get<QJsonValue>(QStringLiteral("/v1/runtime"), passThrough));
        QCOMPARE(e.statusCode(), 0);
        QCOMPARE(e.code(), ApiException::certificateRejected);
        QVERIFY(e.isCertificateRejected());
        // The certificate is checked during the handshake, before the request is written, so
        // neither path nor token has reached the server.
        QVERIFY(m_server->requests.isEmpty());
        // The report comes through the event loop, as with a 401.
        settle();
        QCOMPARE(m_rejected, 1);
    }

    void handshakeBrokenOffIsUnavailable()
    {
        // A peer that answers the TLS greeting with plain text and hangs up: the handshake fails, but
        // nothing said our check refused a certificate, so the user is not told that the PBX's identity
        // could not be verified (and the link tries again as after any lost connection).
        QTcpServer plain;
        QVERIFY(plain.listen(QHostAddress::LocalHost, 0));
        connect(&plain, &QTcpServer::newConnection, &plain, [&plain] {
            // One newConnection signal may stand for several waiting connections, so the loop
            // takes them until none is left.
            while (QTcpSocket *peer = plain.nextPendingConnection()) {
                connect(peer, &QTcpSocket::readyRead, peer, [peer] {
                    peer->readAll();
                    peer->write("HTTP/1.1 400 Bad Request\r\nConnection: close\r\n\r\n");
                    peer->disconnectFromHost();
                });
            }
        });
        // The pinned adapter is used so that the certificate check is in force. It gets no
        // certificate to judge, and the failure must therefore be unavailable and not
        // certificateRejected.
        auto api = client(pinnedHttpAdapter(QString::fromUtf8(m_pki.caPem)),
                          QStringLiteral("https://127.0.0.1:%1/api").arg(plain.serverPort()));
        const auto e = test::apiFailureOf(api.get<QJsonValue>(QStringLiteral("/v1/runtime"), passThrough));
        QCOMPARE(e.statusCode(), 0);
        QCOMPARE(e.code(), ApiException::unavailable);
        QVERIFY(!e.isCertificateRejected());
        settle();
        QCOMPARE(m_rejected, 0);
    }

    void systemTrustStoreRejectsThePbxAuthority()
    {
        m_server->on("GET", "/api/v1/runtime", json(200, "{}"));
        // The authority was made for this test run and is not in the system's trust store, so the
        // default transport must refuse the server that pinned() accepts.
        const auto e = test::apiFailureOf(client(nullptr).get<QJsonValue>(QStringLiteral("/v1/runtime"), passThrough));
        QCOMPARE(e.code(), ApiException::certificateRejected);
    }

    void receiveTimeout()
    {
        // The fourth field makes the server take the request and leave the answer unfinished, so
        // that nothing but the time-out can end the wait.
        m_server->on("GET", "/api/v1/runtime", test::TestResponse{200, {}, {}, true, false});
        auto api = pinned();
        std::optional<ApiException> failure;
        // The closure outlives the coroutine it starts: captures live in the closure.
        auto taskBody = [&]() -> vq::Task<> {
            try {
                co_await api.get<QJsonValue>(QStringLiteral("/v1/runtime"), passThrough);
            } catch (const ApiException &e) {
                failure = e;
            }
        };
        auto task = taskBody();
        // The clock may move only once the request has reached the server. Before that, the
        // shorter connect time-out of 10 s could be the one running.
        QTRY_COMPARE(m_server->requests.size(), 1);
        // 19 s are not enough, and one more second completes the receive time-out of 20 s. The
        // failure travels through the event loop, hence the QTRY check after the second step.
        m_clock->advance(milliseconds(19000));
        QVERIFY(!failure);
        m_clock->advance(milliseconds(1000));
        QTRY_VERIFY(failure);
        QCOMPARE(failure->code(), ApiException::unavailable);
        QCOMPARE(failure->statusCode(), 0);
    }

    void connectTimeout()
    {
        // Accepts connections but never completes a TLS handshake.
        test::TestHttpsServer mute(m_pki, false);
        auto api = client(pinnedHttpAdapter(QString::fromUtf8(m_pki.caPem)),
                          QStringLiteral("https://127.0.0.1:%1/api").arg(mute.port()));
        std::optional<ApiException> failure;
        // The closure outlives the coroutine it starts: captures live in the closure.
        auto taskBody = [&]() -> vq::Task<> {
            try {
                co_await api.get<QJsonValue>(QStringLiteral("/v1/runtime"), passThrough);
            } catch (const ApiException &e) {
                failure = e;
            }
        };
        auto task = taskBody();
        // The connect time-out is running.
        QTRY_COMPARE(m_clock->pending(), 1);
        // 9,900 ms plus 100 ms make the connect time-out of 10 s, half of the receive time-out
        // tested above.
        m_clock->advance(milliseconds(9900));
        QVERIFY(!failure);
        m_clock->advance(milliseconds(100));
        QTRY_VERIFY(failure);
        QCOMPARE(failure->code(), ApiException::unavailable);
    }

    void bytes()
    {
        // The length of 6 is given because the data contains a zero byte. Built from the literal
        // alone, the array would end before it, after 4 bytes.
        m_server->on("GET", "/api/v1/files/thumb",
                     test::TestResponse{200, QByteArray("\x89PNG\0\1", 6), {}, false, false});
        m_server->on("GET", "/api/v1/files/empty", test::TestResponse{200, {}, {}, false, false});
        m_server->on("PUT", "/api/v1/files/chunk", test::TestResponse{204, {}, {}, false, false});
        auto api = pinned();
        QCOMPARE(testing::waitFor(api.getBytes(QStringLiteral("/v1/files/thumb"))), QByteArray("\x89PNG\0\1", 6));
        // An empty body is a good answer here: the result is an empty array, not a failure.
        QCOMPARE(testing::waitFor(api.getBytes(QStringLiteral("/v1/files/empty"))), QByteArray());
        qint64 sent = 0;
        // The callback keeps the last progress value, which has to end at the full 300,000 bytes.
        // It writes to a local variable by reference, which is fine because waitFor() returns only
        // after the upload is over.
        testing::waitFor(api.putBytes(QStringLiteral("/v1/files/chunk"), QByteArray(300000, 'x'),
                                      QStringLiteral("image/png"), {}, [&](qint64 s, qint64) { sent = s; }));
        const auto &put = m_server->requests.last();
        QCOMPARE(put.headers.value("content-length"), QByteArray("300000"));
        QCOMPARE(put.headers.value("content-type"), QByteArray("image/png"));
        QCOMPARE(put.body, QByteArray(300000, 'x'));
        QCOMPARE(sent, 300000);

        m_server->on("GET", "/api/v1/files/gone", json(404, "{\"code\":\"FILES_NOT_FOUND\",\"message\":\"Gone.\"}"));
        // A failed download does not hand out its body as bytes. The body is read as a JSON error,
        // as for the other requests.
        QCOMPARE(test::apiFailureOf(api.getBytes(QStringLiteral("/v1/files/gone"))).code(),
                 QStringLiteral("FILES_NOT_FOUND"));
    }

    void canceledUpload()
    {
        auto token = CancelToken::create();
        // The token is canceled before the request starts and the server has no answer registered
        // for the path, so the failure must come from the token.
        token->cancel();
        const auto e = test::apiFailureOf(pinned().putBytes(QStringLiteral("/v1/files/chunk"), "x",
                                                            QStringLiteral("application/octet-stream"), token));
        QVERIFY(e.isCanceled());
        QCOMPARE(e.statusCode(), 0);
    }

    void conditionalGet()
    {
        m_server->on("GET", "/api/v1/mobile/presence", json(200, "{\"a\":1}", {{"ETag", "\"v1\""}}));
        auto api = pinned();
        // Without a known tag there is nothing to compare with, so no If-None-Match is sent. The
        // returned tag keeps its quotes, because it has to go back to the server exactly as
        // received.
        auto changed = testing::waitFor(
            api.getIfChanged<QJsonValue>(QStringLiteral("/v1/mobile/presence"), std::nullopt, passThrough));
        QVERIFY(changed);
        QCOMPARE(changed->etag, QStringLiteral("\"v1\""));
        QVERIFY(!m_server->requests.last().headers.contains("if-none-match"));

        // Registering the same method and path again replaces the earlier answer. A 304 comes back
        // as an empty optional and not as an error, which tells the caller to keep the value it
        // has.
        m_server->on("GET", "/api/v1/mobile/presence", test::TestResponse{304, {}, {}, false, false});
        changed = testing::waitFor(
            api.getIfChanged<QJsonValue>(QStringLiteral("/v1/mobile/presence"), QStringLiteral("\"v1\""), passThrough));
        QVERIFY(!changed);
        QCOMPARE(m_server->requests.last().headers.value("if-none-match"), QByteArray("\"v1\""));

        m_server->on("GET", "/api/v1/mobile/presence", json(200, "{\"a\":2}"));
        changed = testing::waitFor(
            api.getIfChanged<QJsonValue>(QStringLiteral("/v1/mobile/presence"), QStringLiteral("\"v1\""), passThrough));
        QVERIFY(changed);
        // The new answer has no ETag, so the result has none either. Handing back the old "v1"
        // would pair an outdated tag with the new value.
        QCOMPARE(changed->etag, std::nullopt);
        QCOMPARE(changed->value.toObject().value(QStringLiteral("a")).toInt(), 2);
    }

    void streamArrivesInChunksWithoutReceiveTimeout()
    {
        m_server->on("GET", "/api/v1/chat/events", test::TestResponse{200, {}, {{"ETag", "e1"}}, false, true});
        auto api = pinned();
        // openStream() is done as soon as status and headers are there. No byte of the body has
        // been sent yet, since the server waits for push().
        auto stream =
            testing::waitFor(api.openStream(QStringLiteral("/v1/chat/events"), {}, {{"accept", "text/event-stream"}}));
        QCOMPARE(stream.statusCode(), 200);
        QCOMPARE(stream.etag(), QStringLiteral("e1"));
        QCOMPARE(m_server->requests.first().headers.value("accept"), QByteArray("text/event-stream"));
        // Quiet for a minute: a stream has no receive time-out.
        m_clock->advance(milliseconds(60000));
        m_server->push("data: one\n\n");
        QCOMPARE(testing::waitFor(stream.next()), std::optional(QByteArray("data: one\n\n")));
        m_server->push("data: two\n\n");
        m_server->finish();
        // readAll() collects what next() has not handed out yet, up to the end set by finish().
        // After that, next() answers with an empty optional instead of waiting.
        QCOMPARE(testing::waitFor(stream.readAll()), QByteArray("data: two\n\n"));
        QCOMPARE(testing::waitFor(stream.next()), std::nullopt);
    }

    // A reader that does not read: the reply holds about twice its limit at most, the server's sending
    // waits; read piece by piece, every byte arrives in order.
    void streamTakenOnlyAsItIsRead()
    {
        constexpr qint64 limit = 64 * 1024;
        // Below the limit a reply takes what its socket holds: up to the limit again, and the TLS layer
        // may decrypt a record or two past it.
        constexpr qint64 most = 2 * limit + 64 * 1024;
        m_server->on("GET", "/api/v1/chat/events", test::TestResponse{200, {}, {}, false, true});
        // Declared before the reply, so it is destroyed after it. The test talks to the transport
        // directly, because the hold limit is set on the reply itself.
        const std::shared_ptr<HttpTransport> transport = pinnedHttpAdapter(QString::fromUtf8(m_pki.caPem));
        const std::unique_ptr<HttpReply, detail::ReplyDeleter> reply(
            transport->send(HttpRequest{"GET", QUrl(m_server->apiUrl() + "/v1/chat/events"), {}, std::nullopt}));
        QTRY_VERIFY(reply->hasHead());
        // The limit is set before the first push, so no part of the body can arrive without it.
        reply->setHoldLimit(limit);
        // Far more than the system's buffers on both ends of the connection take.
        QByteArray sent;
        // 512 pieces of 64 KiB make 32 MiB. The letters change from piece to piece, so a lost or
        // swapped piece shows when the bytes are compared at the end.
        for (int i = 0; i < 512; ++i) {
            const QByteArray piece(64 * 1024, char('a' + i % 26));
            sent += piece;
            m_server->push(piece);
        }
        QTRY_VERIFY(reply->bytesAvailable() >= limit);
        // The connection is given a while to deliver whatever it would: nothing more is taken.
        for (QDeadlineTimer settled(500); !settled.hasExpired();) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            QVERIFY2(reply->bytesAvailable() <= most, qPrintable(QString::number(reply->bytesAvailable())));
        }
        // More than 8 of the 32 MiB are still with the server, so the reader's pause really holds
        // back the sender and the data is not piling up elsewhere on the way.
        QVERIFY(m_server->unsent() > 8 * 1024 * 1024);
        m_server->finish();
        QByteArray received;
        // The reply can be finished with bytes still unread, and it can be empty for a moment
        // before the end. The loop stops when it is both finished and empty.
        while (!reply->isFinished() || reply->bytesAvailable() > 0) {
            QTRY_VERIFY(reply->bytesAvailable() > 0 || reply->isFinished());
            QVERIFY2(reply->bytesAvailable() <= most, qPrintable(QString::number(reply->bytesAvailable())));
            // Reading 32 KiB at a time makes room below the limit, which lets the reply take more
            // from its socket. The bound is checked again in each round, so it also holds while
            // data flows.
            received += reply->read(limit / 2);
        }
        QCOMPARE(reply->failure(), HttpReply::Failure::none);
        QCOMPARE(received.size(), sent.size());
        QVERIFY(received == sent);
    }

    void streamCanceled()
    {
        m_server->on("GET", "/api/v1/chat/events", test::TestResponse{200, {}, {}, false, true});
        auto token = CancelToken::create();
        // The client is a temporary and is gone after this line, while the stream goes on and
        // still obeys its token.
        auto stream = testing::waitFor(pinned().openStream(QStringLiteral("/v1/chat/events"), token));
        token->cancel();
        // Nothing was pushed, so next() has no chunk to give, and the canceled token decides how
        // it ends.
        const auto e = test::apiFailureOf(stream.next());
        QVERIFY(e.isCanceled());
    }

    void streamErrorAnswers_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("code");
        QTest::newRow("json error") << QByteArray("{\"code\":\"CHAT_NOT_FOUND\",\"message\":\"No.\"}")
                                    << "CHAT_NOT_FOUND";
        QTest::newRow("empty") << QByteArray() << ApiException::responseInvalid;
    }

    void streamErrorAnswers()
    {
        QFETCH(QByteArray, body);
        QFETCH(QString, code);
        m_server->on("GET", "/api/v1/chat/events", json(404, body));
        // The refusal comes from openStream() itself, so the caller does not get a stream whose
        // first chunk is an error text. The error body is read as for an ordinary request.
        const auto e = test::apiFailureOf(pinned().openStream(QStringLiteral("/v1/chat/events")));
        QCOMPARE(e.statusCode(), 404);
        QCOMPARE(e.code(), code);
    }

    // Each kind of answer is kept up to its limit: past it, whether announced by its length or found
    // while it arrives without one, the request fails as too large with the answer's status.
    void answersOverTheirLimit_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("bytes");
        QTest::addColumn<bool>("announced");
        QTest::addColumn<qint64>("limit");
        QTest::newRow("JSON arriving") << 200 << false << false << ApiClient::maxJsonAnswerBytes;
        QTest::newRow("JSON announced") << 200 << false << true << ApiClient::maxJsonAnswerBytes;
        QTest::newRow("bytes announced") << 200 << true << true << ApiClient::maxBytesAnswerBytes;
        QTest::newRow("error arriving") << 500 << false << false << ApiClient::maxErrorAnswerBytes;
        // The status decides before the kind of request does: a 503 to getBytes() falls under the
        // limit for errors, not under the one for bytes.
        QTest::newRow("error of bytes announced") << 503 << true << true << ApiClient::maxErrorAnswerBytes;
    }
    void answersOverTheirLimit()
    {
        QFETCH(int, status);
        QFETCH(bool, bytes);
        QFETCH(bool, announced);
        QFETCH(qint64, limit);
        Headers headers;
        // One byte past the limit is the smallest length that has to be refused. The announcement
        // alone must be enough, since no body follows.
        if (announced)
            headers.append({"Content-Length", QByteArray::number(limit + 1)});
        // Announced: the head alone (the body never comes). Arriving: chunks past the limit.
        m_server->on("GET", "/api/v1/big", test::TestResponse{status, {}, headers, false, !announced});
        auto api = pinned();
        // Both start empty because a row uses one of the two result types. The request runs from
        // the moment it is assigned, before anything is pushed.
        Task<QJsonValue> json;
        Task<QByteArray> raw;
        if (bytes)
            raw = api.getBytes(QStringLiteral("/v1/big"));
        else
            json = api.get<QJsonValue>(QStringLiteral("/v1/big"), passThrough);
        if (!announced) {
            // The request has to be on the server first, so that the pushed chunks have a
            // connection to go to.
            QTRY_COMPARE(m_server->requests.size(), 1);
            // Each chunk is 1 MiB: one bracket and 1,048,575 blanks. The loop also runs when sent
            // equals the limit, so the total ends above it. A limit of 1 MiB, for example, would
            // take two chunks.
            const QByteArray chunk = "[" + QByteArray(1024 * 1024 - 1, ' ');
            for (qint64 sent = 0; sent <= limit; sent += chunk.size())
                m_server->push(chunk);
        }
        const ApiException e = bytes ? test::apiFailureOf(std::move(raw)) : test::apiFailureOf(std::move(json));
        QCOMPARE(e.code(), ApiException::responseTooLarge);
        QCOMPARE(e.statusCode(), status);
        // The message names the limit that was exceeded, which also proves that the right one of
        // the three was applied.
        QVERIFY(e.message().contains(QString::number(limit)));
        QCOMPARE(m_unauthorized + m_rejected, 0);
    }

    // An answer of exactly the limit is taken; scalars at the top level still parse.
    void answerAtTheLimit()
    {
        // The two brackets and the blanks between them add up to exactly maxJsonAnswerBytes.
        // Blanks are allowed inside an array, so the result is an empty one.
        m_server->on("GET", "/api/v1/list", json(200, "[" + QByteArray(ApiClient::maxJsonAnswerBytes - 2, ' ') + "]"));
        m_server->on("GET", "/api/v1/scalar", json(200, " 42 "));
        auto api = pinned();
        QCOMPARE(testing::waitFor(api.get<QJsonValue>(QStringLiteral("/v1/list"), passThrough)),
                 QJsonValue(QJsonArray()));
        QCOMPARE(testing::waitFor(api.get<QJsonValue>(QStringLiteral("/v1/scalar"), passThrough)), QJsonValue(42));
    }

    void requestInFlightWhenItsScopeEnds()
    {
        m_server->on("GET", "/api/v1/runtime", test::TestResponse{200, {}, {}, false, true});
        // The scope's own clock, a system clock.
        auto scope = std::make_unique<Scope>();
        ApiClientOptions options;
        options.baseUrl = m_server->apiUrl();
        options.transport = pinnedHttpAdapter(QString::fromUtf8(m_pki.caPem));
        // The options get a share of the clock, so the clock can live on after the scope is gone,
        // for as long as a request holds it.
        options.clock = scope->share(clockProvider);
        auto client = std::make_unique<ApiClient>(std::move(options));
        std::optional<QByteArray> body;
        // The closure outlives the coroutine it starts: captures live in the closure.
        auto taskBody = [&]() -> QCoro::Task<> { body = co_await client->getBytes(QStringLiteral("/v1/runtime")); };
        auto task = taskBody();
        // Both are ended only after the request has arrived, so it is truly under way at that
        // point.
        QTRY_COMPARE(m_server->requests.size(), 1);
        // The client and the scope that made its clock end while the request waits for the body.
        client.reset();
        scope.reset();
        // Work posted while the client and the scope were being destroyed runs now, before the
        // rest of the body arrives.
        QCoreApplication::processEvents();
        // Each piece re-arms the receive time-out on that clock, and the end disarms it.
        m_server->push("{\"a\":");
        m_server->push("1}");
        m_server->finish();
        // The request finishes without its client, so it has to hold what it needs by itself.
        // Anything it merely borrowed from the client or the scope would be gone by now.
        QTRY_VERIFY(body);
        QCOMPARE(*body, QByteArray("{\"a\":1}"));
    }

    void orderedBodyKeepsItsKeyOrder()
    {
        auto canned = std::make_shared<testing::CannedTransport>();
        canned->on("PUT", QStringLiteral("/api/v1/record"), testing::CannedAnswer::json(200, QJsonObject{}));
        auto api = client(canned, QStringLiteral("https://pbx.test/api"));
        // QJsonObject sorts its keys, which would put alpha first here and a before z in the inner
        // object. OrderedJsonObject keeps the order of the insert() calls, and the keys are chosen
        // so that sorting would be noticed.
        OrderedJsonObject inner;
        inner.insert(QStringLiteral("z"), 1).insert(QStringLiteral("a"), QJsonValue::Null);
        OrderedJsonObject body;
        body.insert(QStringLiteral("zeta"), true)
            .insert(QStringLiteral("alpha"), QStringLiteral("qu\"ote"))
            .insert(QStringLiteral("mid"), inner)
            .insert(QStringLiteral("list"), QJsonArray{2, QStringLiteral("x")})
            .insert(QStringLiteral("b"), 1.5);
        testing::waitFor(api.put<QJsonValue>(QStringLiteral("/v1/record"), passThrough, body));
        const auto sent = canned->sent("PUT", QStringLiteral("/api/v1/record"));
        QCOMPARE(sent.size(), 1);
        // The whole text is compared, since parsing it back into a QJsonObject would lose the
        // order under test. It also fixes the escaped quote, the null and the absence of blanks.
        QCOMPARE(
            *sent.first().body,
            QByteArray(
                "{\"zeta\":true,\"alpha\":\"qu\\\"ote\",\"mid\":{\"z\":1,\"a\":null},\"list\":[2,\"x\"],\"b\":1.5}"));
        QVERIFY(sent.first().headers.contains({"content-type", "application/json"}));
    }

    void cannedTransport()
    {
        auto canned = std::make_shared<testing::CannedTransport>();
        canned->on("POST", QStringLiteral("/api/v1/mobile/pair"),
                   testing::CannedAnswer::json(200, QJsonObject{{QStringLiteral("ok"), true}}));
        // An answer given with once() is used up first, even though on() was called before it. The
        // first pair() therefore fails and the second gets {"ok":true}.
        canned->once("POST", QStringLiteral("/api/v1/mobile/pair"), testing::CannedAnswer::noAnswer());
        canned->on("GET", QStringLiteral("/api/v1/runtime"), testing::CannedAnswer::never());
        m_token = QStringLiteral("t0k3n");
        auto api = client(canned, QStringLiteral("https://pbx.test/api"));
        // Each call starts a new request, so the lambda can be used once for the failure and once
        // for the success.
        const auto pair = [&] {
            return api.post<QJsonValue>(QStringLiteral("/v1/mobile/pair"), passThrough,
                                        QJsonObject{{QStringLiteral("token"), QStringLiteral("abc")}});
        };

        QCOMPARE(test::apiFailureOf(pair()).code(), ApiException::unavailable);
        QCOMPARE(canned->requests.size(), 1);
        QCOMPARE(testing::waitFor(pair()).toObject().value(QStringLiteral("ok")).toBool(), true);
        const auto sent = canned->sent("POST", QStringLiteral("/api/v1/mobile/pair"));
        // The request that got no answer is recorded too, which makes two.
        QCOMPARE(sent.size(), 2);
        QCOMPARE(sent.last().url.toString(), QStringLiteral("https://pbx.test/api/v1/mobile/pair"));
        QCOMPARE(*sent.last().body, QByteArray("{\"token\":\"abc\"}"));
        QVERIFY(sent.last().headers.contains({"authorization", "Bearer t0k3n"}));

        // No answer is registered for this path. The canned transport then replies with a 404 and
        // the code NOT_FOUND, and the test does not hang.
        const auto e = test::apiFailureOf(api.get<QJsonValue>(QStringLiteral("/v1/mobile/devices"), passThrough));
        QCOMPARE(e.statusCode(), 404);
        QCOMPARE(e.code(), QStringLiteral("NOT_FOUND"));

        // Time-outs run on the clock as over the network.
        std::optional<ApiException> failure;
        auto taskBody = [&]() -> QCoro::Task<> {
            try {
                co_await api.get<QJsonValue>(QStringLiteral("/v1/runtime"), passThrough);
            } catch (const ApiException &e) {
                failure = e;
            }
        };
        auto task = taskBody();
        QTRY_COMPARE(canned->sent("GET", QStringLiteral("/api/v1/runtime")).size(), 1);
        // 9,999 ms are one short of the 10 s limit, and the next millisecond reaches it. The
        // canned transport has no real delays, so the edge can be tested this closely.
        m_clock->advance(milliseconds(9999));
        QVERIFY(!failure);
        m_clock->advance(milliseconds(1));
        QTRY_VERIFY(failure);
        QCOMPARE(failure->code(), ApiException::unavailable);
    }

    void clientOutlivedByItsRequest()
    {
        m_server->on("GET", "/api/v1/runtime", json(200, "{\"webRtcUrl\":\"wss://x\"}"));
        // The closure outlives the coroutine it starts: captures live in the closure.
        auto taskBody = [this]() -> vq::Task<QJsonValue> {
            auto api = std::make_unique<ApiClient>(pinned());
            auto request = api->get<QJsonValue>(QStringLiteral("/v1/runtime"), passThrough);
            // The client is destroyed between starting the request and waiting for it. The request
            // must not reach back into the client, or the await below would use freed memory.
            api.reset();
            co_return co_await std::move(request);
        };
        auto task = taskBody();
        // The task is moved into waitFor(), which runs the event loop until the value is there.
        QCOMPARE(testing::waitFor(std::move(task)).toObject().value(QStringLiteral("webRtcUrl")).toString(),
                 QStringLiteral("wss://x"));
    }
};

// Creates a QCoreApplication without any GUI. Its event loop drives the sockets and the queued
// callbacks these tests wait for.
QTEST_GUILESS_MAIN(TestApiClient)
#include "test_api_client.moc"
