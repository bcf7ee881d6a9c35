// The PBX simulator answers as the client expects: pairing end to end, its authority matches the pin
// it hands out, switched failures apply the number of times asked, and TLS can be switched to a
// certificate from another authority.
#include "core/http_transport.h"
#include "pbx_sim_fixture.h"

#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QSslCertificate>
#include <QTest>
#include <QUrlQuery>

#include <memory>

using vq::test::PbxSimFixture;

namespace {

// A plain copy of what a reply held, so a test can go on reading it after the reply and its
// transport are gone. The status stays 0 when no HTTP answer came; the failure then tells a lost
// connection from a refused certificate.
struct Answer {
    int status = 0;
    vq::HttpReply::Failure failure = vq::HttpReply::Failure::none;
    QByteArray body;
    QByteArray location;
    // Gives an empty object when the body is not a JSON object. Paths that answer with an array,
    // such as the device list, therefore have their body parsed by the test itself.
    QJsonObject json() const { return QJsonDocument::fromJson(body).object(); }
};

} // namespace

// QTest calls init() before and cleanup() after each test function and each data row, so rules,
// sessions and recorded requests of one test are not seen by the next. A test that needs other
// start arguments replaces m_sim before sending its first request.
class TestPbxSim : public QObject {
    Q_OBJECT

    std::unique_ptr<PbxSimFixture> m_sim;
    // A request as the client makes it: the simulator's authority as the only root, no redirects.
    Answer send(const QByteArray &verb, const QString &path, const QJsonObject &body = {},
                const QString &token = {})
    {
        // The path is joined as text before QUrl parses it, so a caller may add a query, as in
        // "/api/v1/mobile/calls?page=1&pageSize=100".
        vq::HttpRequest request{verb, QUrl(m_sim->baseUrl().toString() + path),
                                {{"Content-Type", "application/json"}, {"Accept", "application/json"}}, {}};
        if (!token.isEmpty())
            request.headers.append({"Authorization", "Bearer " + token.toUtf8()});
        // Any verb but GET carries a body, and a caller that passes none sends an empty JSON
        // object. To send a request with no body at all, use sendBody().
        if (verb != "GET")
            request.body = QJsonDocument(body).toJson();
        return exchange(request);
    }
    // A request of the signed-in user with the body given, or with none.
    Answer sendBody(const QByteArray &verb, const QString &path, const std::optional<QByteArray> &body,
                    const QString &token)
    {
        vq::HttpRequest request{verb,
                                QUrl(m_sim->baseUrl().toString() + path),
                                {{"Accept", "application/json"}, {"Authorization", "Bearer " + token.toUtf8()}},
                                {}};
        // An absent optional means no body and no Content-Type, which differs from an empty or
        // "{}" body.
        if (body) {
            request.headers.append({QByteArray("Content-Type"), QByteArray("application/json")});
            request.body = *body;
        }
        return exchange(request);
    }
    Answer exchange(const vq::HttpRequest &request)
    {
        // Built anew for each request from the fixture's pinned configuration, so no transport
        // state carries over from an earlier request. It is declared before the reply so that it
        // is destroyed after it.
        vq::NetworkTransport transport(m_sim->pinnedSslConfiguration());
        std::unique_ptr<vq::HttpReply> reply(transport.send(request));
        // The spy is connected before isFinished() is asked. A reply that is already done would
        // not signal again, and waiting for it would cost the full 10 seconds.
        QSignalSpy finished(reply.get(), &vq::HttpReply::finished);
        if (!reply->isFinished())
            finished.wait(10000);
        // Everything is copied out here, because the reply is deleted on return. A missing
        // Location header becomes an empty array.
        return {reply->statusCode(), reply->failure(), reply->readAll(), reply->header("Location").value_or(QByteArray())};
    }

private Q_SLOTS:
    void init()
    {
        // When this check fails, QTest skips the test function, so the tests can rely on a started
        // simulator.
        m_sim = std::make_unique<PbxSimFixture>();
        QVERIFY2(m_sim->start(), qPrintable(m_sim->errorString()));
    }
    // Destroys whichever fixture is current, including one that a test put in place of the one
    // from init().
    void cleanup() { m_sim.reset(); }

    void pairsWithTheTokenOfItsLinkAndServesTheSession()
    {
        const QUrl link(m_sim->pairingLink());
        QCOMPARE(link.scheme(), QStringLiteral("velloquin"));
        QCOMPARE(link.host(), QStringLiteral("pair"));
        const QByteArray p = QUrlQuery(link).queryItemValue(QStringLiteral("p")).toLatin1();
        // The payload is JSON in the URL-safe base64 alphabet without padding, so it can stand in
        // the query without percent-encoding.
        QVERIFY(!p.contains('='));
        const QJsonObject code = QJsonDocument::fromJson(
            QByteArray::fromBase64(p, QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals)).object();
        QCOMPARE(code.value("kind").toString(), QStringLiteral("velloquin-pairing"));
        QCOMPARE(code.value("v").toInt(), 2);
        QCOMPARE(code.value("apiUrl").toString(), m_sim->apiUrl());
        QCOMPARE(code.value("number").toString(), m_sim->number());
        QCOMPARE(code.value("tlsPin").toString(), m_sim->pin());
        const QString token = code.value("token").toString();
        QCOMPARE(token.size(), 43);

        const QJsonObject identity{{"deviceName", "Desk"}, {"platform", "windows"}, {"appVersion", "0.1.0"}};
        // The same body is sent a second time further down, unchanged, so the second refusal can
        // only come from the token having been used.
        QJsonObject pairBody = identity;
        pairBody.insert("token", token);
        const Answer paired = send("POST", "/api/v1/mobile/pair", pairBody);
        QCOMPARE(paired.status, 200);
        const QString accessToken = paired.json().value("accessToken").toString();
        QVERIFY(!accessToken.isEmpty());
        QCOMPARE(paired.json().value("device").toObject().value("platform").toString(), QStringLiteral("windows"));

        // The access token from pairing is tried on a real request. The device marked "current" is
        // the one whose token asks.
        const Answer session = send("GET", "/api/v1/mobile/session", {}, accessToken);
        QCOMPARE(session.status, 200);
        QCOMPARE(session.json().value("subscriber").toObject().value("primaryNumber").toString(), m_sim->number());
        QCOMPARE(session.json().value("device").toObject().value("current").toBool(), true);

        // The code is single-use, and a session needs its bearer token.
        QCOMPARE(send("POST", "/api/v1/mobile/pair", pairBody).json().value("code").toString(),
                 QStringLiteral("MOBILE_PAIRING_CODE_USED"));
        // With no token given, send() leaves out the Authorization header altogether.
        const Answer anonymous = send("GET", "/api/v1/mobile/session");
        QCOMPARE(anonymous.status, 401);
        QVERIFY(!anonymous.json().value("code").toString().isEmpty());

        // Signing out ends the token.
        QCOMPARE(send("POST", "/api/v1/mobile/logout", {}, accessToken).status, 200);
        // The same token was answered with 200 before the logout, so the 401 here is the effect of
        // signing out.
        QCOMPARE(send("GET", "/api/v1/mobile/session", {}, accessToken).status, 401);

        // The pairing request is recorded as it arrived.
        const QJsonArray recorded = m_sim->requests("/api/v1/mobile/pair");
        // Both pairing attempts are recorded, the refused one as well, in order of arrival. Header
        // names are looked up in lower case.
        QCOMPARE(recorded.size(), 2);
        const QJsonObject first = recorded.first().toObject();
        QCOMPARE(first.value("json").toObject().value("token").toString(), token);
        QCOMPARE(first.value("headers").toObject().value("content-type").toString(), QStringLiteral("application/json"));
    }

    void refusesSignInsWithTheServersCodes_data()
    {
        // The first column names a preparation that the test carries out before the request:
        // "disable" switches off the employee's access, "expire" issues a code that has already
        // run out, and an empty text prepares nothing.
        QTest::addColumn<QString>("setUp");
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("code");
        QTest::newRow("wrong app password") << "" << "/api/v1/mobile/login" << 401 << "MOBILE_INVALID_CREDENTIALS";
        QTest::newRow("access switched off") << "disable" << "/api/v1/mobile/login" << 403 << "MOBILE_ACCESS_DISABLED";
        QTest::newRow("unknown pairing token") << "" << "/api/v1/mobile/pair" << 400 << "MOBILE_PAIRING_CODE_INVALID";
        QTest::newRow("expired pairing token") << "expire" << "/api/v1/mobile/pair" << 410 << "MOBILE_PAIRING_CODE_EXPIRED";
    }

    void refusesSignInsWithTheServersCodes()
    {
        QFETCH(QString, setUp);
        QFETCH(QString, path);
        QFETCH(int, status);
        QFETCH(QString, code);
        // One body serves both paths, as it holds the fields for a password sign-in and for
        // pairing. The token of 43 letters has the length of a real one, as the pairing test
        // checks, but was never issued.
        QJsonObject body{{"deviceName", "Desk"}, {"platform", "windows"}, {"appVersion", "0.1.0"},
                         {"number", m_sim->number()}, {"token", QString(43, QLatin1Char('A'))}};
        // The access row sends the right password, so its 403 cannot be mistaken for refused
        // credentials.
        body.insert("password", setUp == "disable" ? m_sim->appPassword() : QStringLiteral("wrong"));
        if (setUp == "disable")
            m_sim->putEmployee({{"number", m_sim->number()}, {"accessDisabled", true}});
        if (setUp == "expire") {
            // A lifetime of -1 puts the end of the code in the past, so the test need not wait for
            // it to run out. The token replaces the unknown one in the body.
            const QJsonObject pairing = m_sim->newPairingCode(m_sim->number(), true, -1);
            body.insert("token", pairing.value("token").toString());
        }
        const Answer refused = send("POST", path, body);
        QCOMPARE(refused.status, status);
        QCOMPARE(refused.json().value("code").toString(), code);
        QVERIFY(!refused.json().value("message").toString().isEmpty());
    }

    void keepsOneDeviceWhenItSignsInAgainWithItsPreviousToken()
    {
        QJsonObject login{{"number", m_sim->number()}, {"password", m_sim->appPassword()},
                          {"deviceName", "Desk"}, {"platform", "windows"}, {"appVersion", "0.1.0"}};
        const QString first = send("POST", "/api/v1/mobile/login", login).json().value("accessToken").toString();
        QVERIFY(!first.isEmpty());
        // Naming the previous token makes the second sign-in replace the first session: the old
        // token then gets 401, and the list holds one device instead of two.
        login.insert("previousAccessToken", first);
        const Answer again = send("POST", "/api/v1/mobile/login", login);
        QCOMPARE(again.status, 200);
        const QString second = again.json().value("accessToken").toString();
        QCOMPARE(send("GET", "/api/v1/mobile/session", {}, first).status, 401);
        // This answer is a bare array, for which Answer::json() would give an empty object.
        const QJsonArray devices = QJsonDocument::fromJson(send("GET", "/api/v1/mobile/devices", {}, second).body).array();
        QCOMPARE(devices.size(), 1);
        QCOMPARE(devices.first().toObject().value("pairedBy").toString(), QStringLiteral("password"));
    }

    // Where the PBX's tables say a request has no body, the simulator refuses one (an empty JSON object
    // too) and serves the request without it.
    void refusesABodyWhereThePathTakesNone()
    {
        const QString token = m_sim->issueSession(m_sim->number());
        const QString chat = QStringLiteral("/api/v1/mobile/chat");
        const QJsonArray people = sendBody("GET", chat + "/people", {}, token).json().value("items").toArray();
        // Two people are needed: the first is in the group from its creation, while the second is
        // added and removed by the member requests below.
        QVERIFY(people.size() >= 2);
        const QString first = people.at(0).toObject().value("id").toString();
        const QString second = people.at(1).toObject().value("id").toString();
        const QJsonObject group{{"kind", "group"}, {"title", "Body check"}, {"memberActorIds", QJsonArray{first}}};
        const QString conversation = send("POST", chat + "/conversations", group, token).json().value("id").toString();
        QVERIFY(!conversation.isEmpty());
        const QString at = chat + "/conversations/" + conversation;
        const QString message = send("POST", at + "/messages", {{"clientMessageId", "b1"}, {"text", "x"}}, token)
                                    .json()
                                    .value("id")
                                    .toString();
        QVERIFY(!message.isEmpty());
        QString node;
        // The restore path needs the id of an existing file node, so it is looked up by name in
        // the simulator's own state through the control interface.
        for (const auto &n : m_sim->control("GET", "/_sim/files/state").json().toObject().value("nodes").toArray()) {
            if (n.toObject().value("name") == QStringLiteral("notes.txt"))
                node = n.toObject().value("id").toString();
        }
        QVERIFY(!node.isEmpty());

        // The order matters, as each served request changes the conversation. The reaction is set
        // before it is removed, the second member joins before being taken out, and leaving comes
        // last so that the other requests are made while the user still belongs to the group.
        const QList<std::pair<QByteArray, QString>> bodyless{
            {"POST", "/api/v1/mobile/files/nodes/" + node + "/restore"},
            {"PUT", at + "/messages/" + message + "/reactions/done"},
            {"DELETE", at + "/messages/" + message + "/reactions/done"},
            {"PUT", at + "/members/" + second},
            {"DELETE", at + "/members/" + second},
            {"POST", at + "/leave"},
        };
        for (const auto &[verb, path] : bodyless) {
            // The request with a body goes first. The same request then succeeds without one,
            // which shows that the body alone caused the refusal and that the ids in the path are
            // good.
            const Answer refused = sendBody(verb, path, QByteArray("{}"), token);
            // Names the verb and path in a failure message, since the loop has no data row names
            // to tell the requests apart.
            const QString asked = QString::fromLatin1(verb) + u' ' + path;
            QVERIFY2(refused.status == 400, qPrintable(asked));
            QCOMPARE(refused.json().value("code").toString(), QStringLiteral("COLLABORATION_INVALID"));
            const Answer served = sendBody(verb, path, std::nullopt, token);
            QVERIFY2(served.status == 200, qPrintable(asked + u' ' + QString::fromUtf8(served.body)));
        }
    }

    void issuesPairingCodesNamingAnotherPin()
    {
        // Has the form of a real pin, 64 hexadecimal digits, but names no authority of this
        // simulator. A client test can use such a code to provoke a pin mismatch.
        const QString otherPin(64, QLatin1Char('a'));
        const QJsonObject pairing = m_sim->newPairingCode(m_sim->number(), true, 600, otherPin);
        // Here "code" is the JSON text itself, whereas the link carries it base64 encoded.
        const QJsonObject code = QJsonDocument::fromJson(pairing.value("code").toString().toUtf8()).object();
        QCOMPARE(code.value("tlsPin").toString(), otherPin);
        QCOMPARE(code.value("token").toString(), pairing.value("token").toString());
        QVERIFY(pairing.value("link").toString().startsWith(QLatin1String("velloquin://pair?p=")));
    }

    void servesTheAuthorityItsPinNames()
    {
        const Answer file = send("GET", "/velloquin-ca.crt");
        QCOMPARE(file.status, 200);
        const auto certs = QSslCertificate::fromData(file.body, QSsl::Pem);
        QCOMPARE(certs.size(), 1);
        QVERIFY(certs.first() == m_sim->caCertificate());
        // The pin is the SHA-256 of the certificate's DER bytes in lower-case hex: 32 bytes give
        // 64 digits. Hashing the PEM text as downloaded would give another value.
        const QString pin = QString::fromLatin1(
            QCryptographicHash::hash(certs.first().toDer(), QCryptographicHash::Sha256).toHex());
        QCOMPARE(pin, m_sim->pin());
        // The pin is also written to the state directory. It is trimmed so that a line end in the
        // file does not matter.
        QFile pinFile(m_sim->stateDir() + "/pin");
        QVERIFY(pinFile.open(QIODevice::ReadOnly));
        QCOMPARE(QString::fromLatin1(pinFile.readAll()).trimmed(), pin);
    }

    void appliesASwitchedFailureTheNumberOfTimesAsked_data()
    {
        QTest::addColumn<QJsonObject>("rule");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        // The bodies are compared byte for byte, so the order of the keys and the space after each
        // colon and comma count. A rule with "body" is answered with that text as it stands,
        // instead of JSON made from code and message.
        QTest::newRow("json error")
            << QJsonObject{{"status", 403}, {"code", "MOBILE_ACCESS_DISABLED"}, {"message", "Switched off."}}
            << 403 << QByteArray(R"({"code": "MOBILE_ACCESS_DISABLED", "message": "Switched off."})");
        QTest::newRow("html page") << QJsonObject{{"status", 502}, {"body", "<html>Bad gateway</html>"}} << 502
                                   << QByteArray("<html>Bad gateway</html>");
        QTest::newRow("twice") << QJsonObject{{"status", 500}, {"code", "X"}, {"message", "y"}, {"times", 2}}
                               << 500 << QByteArray(R"({"code": "X", "message": "y"})");
    }

    void appliesASwitchedFailureTheNumberOfTimesAsked()
    {
        QFETCH(QJsonObject, rule);
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        // The rows leave out the method and path, so each rule is completed here to match the
        // request sent below.
        rule.insert("method", "GET");
        rule.insert("path", "/api/v1/runtime");
        QVERIFY(m_sim->fail(rule));
        // A rule without "times" applies once, hence the default of 1. For the row "twice", the
        // requests with i = 0 and i = 1 get 500, and the third, after the loop, gets 200.
        const int times = rule.value("times").toInt(1);
        for (int i = 0; i < times; ++i) {
            const Answer failed = send("GET", "/api/v1/runtime");
            QCOMPARE(failed.status, status);
            QCOMPARE(failed.body, body);
        }
        const Answer normal = send("GET", "/api/v1/runtime");
        QCOMPARE(normal.status, 200);
        QVERIFY(normal.json().value("webRtcUrl").isString());
    }

    void dropsTheConnectionOrDelaysWhenAsked()
    {
        // A drop closes the connection without an HTTP answer, so the client reports status 0 with
        // noAnswer rather than an error status.
        QVERIFY(m_sim->fail({{"method", "POST"}, {"path", "/api/v1/mobile/login"}, {"drop", true}}));
        const Answer dropped = send("POST", "/api/v1/mobile/login", {});
        QCOMPARE(dropped.status, 0);
        QCOMPARE(dropped.failure, vq::HttpReply::Failure::noAnswer);
        // The dropped request is still recorded, and a count of one also shows that the client did
        // not send it again by itself.
        QCOMPARE(m_sim->requests("/api/v1/mobile/login").size(), 1);
        // The rule applied once.
        QCOMPARE(send("POST", "/api/v1/mobile/login", {}).status, 400);

        // The rule is in place before the clock starts, so the time taken to set it is not
        // measured. The check allows 10 ms less than the 300 asked for, as timers and clocks may
        // round differently.
        QVERIFY(m_sim->delay("GET", "/api/v1/runtime", 300));
        QElapsedTimer elapsed;
        elapsed.start();
        QCOMPARE(send("GET", "/api/v1/runtime").status, 200);
        QVERIFY(elapsed.elapsed() >= 290);
    }

    void answersARedirectWithoutFollowingIt()
    {
        // Names under .invalid never resolve, so a client that followed the redirect would end
        // with a failed lookup instead of the 302 and its Location.
        QVERIFY(m_sim->redirect("GET", "/api/v1/mobile/devices", "https://example.invalid/elsewhere"));
        const Answer moved = send("GET", "/api/v1/mobile/devices");
        QCOMPARE(moved.status, 302);
        QCOMPARE(moved.location, QByteArray("https://example.invalid/elsewhere"));
    }

    void switchesToACertificateOfAnotherAuthority()
    {
        // The client goes on trusting only the simulator's own authority, so the handshake fails
        // before any HTTP is exchanged. That is why the status is 0 and the failure is
        // certificateRejected, not noAnswer.
        QVERIFY(m_sim->useOtherAuthority(true));
        const Answer rejected = send("GET", "/api/v1/runtime");
        QCOMPARE(rejected.status, 0);
        QCOMPARE(rejected.failure, vq::HttpReply::Failure::certificateRejected);
        // Switching back must restore service with the same pinned configuration, without a
        // restart of the simulator.
        QVERIFY(m_sim->useOtherAuthority(false));
        QCOMPARE(send("GET", "/api/v1/runtime").status, 200);

        // A reset goes back to the own authority too.
        QVERIFY(m_sim->useOtherAuthority(true));
        QVERIFY(m_sim->reset());
        QCOMPARE(send("GET", "/api/v1/runtime").status, 200);
    }

    void servesOnTheIpv6Loopback()
    {
        // The assignment destroys the simulator from init() before the new one is started.
        m_sim = std::make_unique<PbxSimFixture>(QStringList{QStringLiteral("--host"), QStringLiteral("::1")});
        QVERIFY2(m_sim->start(), qPrintable(m_sim->errorString()));
        // An IPv6 address must stand in brackets in a URL, or its colons could not be told from
        // the one before the port.
        QCOMPARE(m_sim->apiUrl(), QStringLiteral("https://[::1]:%1/api").arg(m_sim->port()));
        QCOMPARE(send("GET", "/api/v1/runtime").status, 200);
        QCOMPARE(m_sim->requests("/api/v1/runtime").size(), 1);
    }

    void servesThePhoneSessionItIsTold()
    {
        const QString token = m_sim->issueSession(m_sim->number());
        // Only the address, the ICE servers and the lifetime are set here. The SIP user name and
        // password in the answer are compared with the fixture's own.
        QVERIFY(m_sim->setPhone({{"url", "wss://127.0.0.1:1234/"},
                                 {"iceServers", QJsonArray{QJsonObject{{"urls", QJsonArray{"turn:a", "turn:b"}},
                                                                       {"username", "u"}, {"credential", "c"}}}},
                                 {"ttlSeconds", 90}}));
        const Answer phone = send("POST", "/api/v1/mobile/phone-session", {}, token);
        QCOMPARE(phone.status, 200);
        const QJsonObject credentials = phone.json();
        QCOMPARE(credentials.value("url").toString(), QStringLiteral("wss://127.0.0.1:1234/"));
        QCOMPARE(credentials.value("username").toString(), m_sim->sipUsername());
        QCOMPARE(credentials.value("password").toString(), m_sim->sipPassword());
        QCOMPARE(credentials.value("addressOfRecord").toString(), m_sim->number());
        QCOMPARE(credentials.value("iceServers").toArray().size(), 1);
        const QDateTime expires = QDateTime::fromString(credentials.value("expiresAt").toString(), Qt::ISODateWithMs);
        // An unreadable date is caught here, before the difference is computed from it.
        QVERIFY(expires.isValid());
        // Allows 5 seconds either way for the time between answer and check: with 88 seconds left
        // the difference is 2 and passes, with 80 it is 10 and fails.
        QVERIFY(qAbs(QDateTime::currentDateTimeUtc().secsTo(expires) - 90) <= 5);

        const Answer merged = send("POST", "/api/v1/mobile/calls/merge",
                                   {{"heldCallId", "a@h"}, {"addedCallId", "b@h"}}, token);
        QCOMPARE(merged.status, 200);
        // The code is matched as text, so leading zeros are allowed and count towards the six
        // digits.
        QVERIFY(QRegularExpression("^[0-9]{6}$").match(merged.json().value("adHocCode").toString()).hasMatch());
    }

    void startsWithTheDataOfALocalRunWhenAsked()
    {
        // The option has to be given at start, so the simulator from init() is replaced here too.
        m_sim = std::make_unique<PbxSimFixture>(QStringList{QStringLiteral("--run-seed")});
        QVERIFY2(m_sim->start(), qPrintable(m_sim->errorString()));
        const QString token = m_sim->issueSession(m_sim->number());

        // 60 calls, newest first, all within the last three days, some of them missed.
        const Answer calls = send("GET", "/api/v1/mobile/calls?page=1&pageSize=100", {}, token);
        QCOMPARE(calls.status, 200);
        QCOMPARE(calls.json().value("total").toInt(), 60);
        const QJsonArray items = calls.json().value("items").toArray();
        // The page size of 100 is above the total, so one page must hold all 60 calls.
        QCOMPARE(items.size(), 60);
        const QDateTime now = QDateTime::currentDateTimeUtc();
        const auto startedAt = [](const QJsonValue &call) {
            return QDateTime::fromString(call.toObject().value("startedAt").toString(), Qt::ISODateWithMs);
        };
        // The last item is the oldest. Its age must be above 172800 and at most 259200 seconds,
        // which also shows that the calls reach back into the third day.
        QVERIFY(startedAt(items.last()).secsTo(now) <= 3 * 24 * 3600);
        QVERIFY(startedAt(items.last()).secsTo(now) > 2 * 24 * 3600);
        QVERIFY(startedAt(items.first()) > startedAt(items.last()));
        int missed = 0;
        // Each comparison adds 0 or 1, so this counts the calls whose disposition is anything but
        // "answered". The check below needs at least one of each kind.
        for (const QJsonValue &call : items)
            missed += call.toObject().value("disposition").toString() != QStringLiteral("answered");
        QVERIFY(missed > 0 && missed < 60);

        // Two mailboxes, both with unheard messages.
        const QJsonArray mailboxes =
            send("GET", "/api/v1/mobile/voicemail", {}, token).json().value("mailboxes").toArray();
        QCOMPARE(mailboxes.size(), 2);
        for (const QJsonValue &box : mailboxes) {
            QVERIFY(box.toObject().value("unread").toInt() > 0);
            QVERIFY(!box.toObject().value("unavailable").toBool());
        }

        // Two queues, each with callers waiting.
        const QJsonObject work = send("GET", "/api/v1/mobile/queues", {}, token).json();
        const QJsonArray queues = work.value("queues").toArray();
        QCOMPARE(queues.size(), 2);
        for (const QJsonValue &queue : queues) {
            const QString id = queue.toObject().value("id").toString();
            // The number in the queue and the separate list of waiting callers must agree: a queue
            // that reports callers needs at least one entry in the list bearing its id.
            QVERIFY(queue.toObject().value("waiting").toInt() > 0);
            bool waits = false;
            for (const QJsonValue &caller : work.value("waiting").toArray())
                waits = waits || caller.toObject().value("queueId").toString() == id;
            QVERIFY2(waits, qPrintable(id));
        }

        // Rooms with and without a PIN.
        const QJsonArray rooms =
            QJsonDocument::fromJson(send("GET", "/api/v1/mobile/conference-rooms", {}, token).body).array();
        bool withPin = false;
        bool withoutPin = false;
        // Both flags start false and can only turn true, so an empty list of rooms fails the check
        // as well.
        for (const QJsonValue &room : rooms) {
            withPin = withPin || room.toObject().value("pinRequired").toBool();
            withoutPin = withoutPin || !room.toObject().value("pinRequired").toBool();
        }
        QVERIFY(withPin && withoutPin);
    }
};

// Runs the tests under a QCoreApplication, without a GUI. The moc output is included after it
// because the Q_OBJECT class is declared in this source file and not in a header.
QTEST_GUILESS_MAIN(TestPbxSim)
#include "test_pbx_sim.moc"
