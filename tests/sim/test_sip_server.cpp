// The Kamailio harness: it starts on free ports with a certificate from the PBX simulator's
// authority, registers users with digest authentication (sipp over UDP, and a client over a secure
// WebSocket with subprotocol "sip"), and routes a whole dialog between two WebSocket clients.
#include "pbx_sim_fixture.h"
#include "sip_server_fixture.h"
#include "testsupport.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QUdpSocket>
#include <QUuid>
#include <QWebSocket>
#include <QWebSocketHandshakeOptions>

#include <memory>

using vq::test::PbxSimFixture;
using vq::test::SipServerFixture;

namespace {

// Returns lowercase hex text, not raw bytes, because digest authentication joins its inner hashes
// as hex text before hashing them again. authorization() relies on that.
QByteArray md5(const QByteArray &text) { return QCryptographicHash::hash(text, QCryptographicHash::Md5).toHex(); }

// The value of the first header line with this name, in any letter case, or an empty string if
// there is none: "cseq" on a message with "CSeq: 3 BYE" gives "3 BYE". trimmed() also drops a
// carriage return left at the line's end. Of a repeated header it returns just the first line,
// which is why ackAndBye() walks the Record-Route lines itself.
QString header(const QString &message, const QString &name)
{
    const QRegularExpression re(QStringLiteral("^%1:\\s*(.*)$").arg(QRegularExpression::escape(name)),
                                QRegularExpression::MultilineOption | QRegularExpression::CaseInsensitiveOption);
    return re.match(message).captured(1).trimmed();
}

// Reads one parameter of a challenge, quoted or not: from Digest realm="r", nonce="abc" the name
// "nonce" gives abc. The value ends at the next quote or comma. The name goes into the pattern
// unescaped, so it has to be plain text; a missing parameter gives an empty string.
QString param(const QString &challenge, const QString &name)
{
    const QRegularExpression re(QStringLiteral("%1=\"?([^\",]*)\"?").arg(name));
    return re.match(challenge).captured(1);
}

// The same description serves as the caller's offer and as the callee's answer. WsClient opens no
// audio port, so the tests cover signalling and not media.
const char *const kSdp = "v=0\r\no=- 1 1 IN IP4 127.0.0.1\r\ns=-\r\nc=IN IP4 127.0.0.1\r\nt=0 0\r\n"
                         "m=audio 9 RTP/AVP 0\r\n";

// A SIP user agent reduced to what the harness test needs: raw messages over one secure WebSocket.
class WsClient {
public:
    WsClient(QString user, QString password, QString realm)
        : m_user(std::move(user))
        , m_password(std::move(password))
        , m_realm(std::move(realm))
    {
        // Messages are collected as they arrive, also while nobody waits for one; next() picks
        // from this list. The lambda keeps this, so a client must stay at one address, and its
        // QWebSocket member already forbids copying it.
        QObject::connect(&m_socket, &QWebSocket::textMessageReceived,
                         [this](const QString &message) { m_received.append(message); });
    }

    // Returns true only if the server also chose the subprotocol "sip"; a plain WebSocket
    // connection is not enough. The TLS settings must be in place before the socket opens, since
    // the handshake uses them.
    bool open(const QString &url, const QSslConfiguration &tls)
    {
        m_socket.setSslConfiguration(tls);
        QWebSocketHandshakeOptions options;
        options.setSubprotocols({QStringLiteral("sip")});
        QSignalSpy connected(&m_socket, &QWebSocket::connected);
        m_socket.open(QNetworkRequest(QUrl(url)), options);
        return connected.wait(10000) && m_socket.subprotocol() == QLatin1String("sip");
    }

    // The host ends in .invalid, a reserved name that does not resolve, so requests to this
    // contact have to come back over the WebSocket the client opened.
    QString contact() const { return QStringLiteral("<sip:%1@%2.invalid;transport=ws>").arg(m_user, m_host); }

    void send(const QString &message) { m_socket.sendTextMessage(message); }

    // The next received message whose first line matches, waiting for the network if needed.
    QString next(const QString &firstLinePattern)
    {
        const QRegularExpression re(firstLinePattern);
        QElapsedTimer elapsed;
        elapsed.start();
        // Each round looks through everything received so far before it waits, so a message that
        // came early, or during the wait for another, is still found. What does not match stays
        // for a later call; a match is taken out, so it is returned once.
        while (elapsed.elapsed() < 10000) {
            for (qsizetype i = 0; i < m_received.size(); ++i) {
                // Just the first line is tested, and a match may lie anywhere in it, so callers
                // begin their patterns with ^.
                if (re.match(m_received[i].section(QStringLiteral("\r\n"), 0, 0)).hasMatch())
                    return m_received.takeAt(i);
            }
            // The spy merely ends the wait early; the handler set in the constructor stores the
            // message. Without a message the loop looks again after 200 ms.
            QSignalSpy spy(&m_socket, &QWebSocket::textMessageReceived);
            spy.wait(200);
        }
        // An empty string stands for about 10 seconds without a match. Callers check for it.
        return {};
    }

    // Builds a whole request as text. The caller passes "to" complete with its angle brackets and,
    // within a dialog, the other side's tag. Each entry of "extra" is one header line without its
    // line end.
    QString request(const QString &method, const QString &uri, const QString &callId, int cseq, const QString &fromTag,
                    const QString &to, const QStringList &extra = {}, const QString &body = {},
                    const QString &branch = {}) const
    {
        QString m = QStringLiteral("%1 %2 SIP/2.0\r\n").arg(method, uri);
        // The branch identifies the transaction. A fresh one is made unless the caller passes one,
        // because a second request with the same branch could be taken for a repeat of the first.
        // CANCEL is the exception: it has to carry the branch of the INVITE it ends.
        m += QStringLiteral("Via: SIP/2.0/WSS %1.invalid;branch=z9hG4bK%2\r\n")
                 .arg(m_host, branch.isEmpty() ? QUuid::createUuid().toString(QUuid::Id128) : branch);
        m += QStringLiteral("Max-Forwards: 70\r\n");
        m += QStringLiteral("From: <sip:%1@%2>;tag=%3\r\n").arg(m_user, m_realm, fromTag);
        m += QStringLiteral("To: %1\r\n").arg(to);
        m += QStringLiteral("Call-ID: %1\r\nCSeq: %2 %3\r\n").arg(callId).arg(cseq).arg(method);
        m += QStringLiteral("Contact: %1\r\n").arg(contact());
        for (const auto &line : extra)
            m += line + QStringLiteral("\r\n");
        if (!body.isEmpty())
            m += QStringLiteral("Content-Type: application/sdp\r\n");
        // The length counts UTF-8 bytes, the form in which the socket sends text: a body holding
        // one "ä" has length 2, though the QString has one character. The body is appended after
        // arg(), so a percent sign in it is not taken for a placeholder. Without a body the length
        // is 0 and the blank line ends the message.
        m += QStringLiteral("Content-Length: %1\r\n\r\n").arg(body.toUtf8().size()) + body;
        return m;
    }

    // Answers one challenge for one request. The method and the URI are part of the hash, so they
    // must be the same text as in the request's first line. The header name tells the two cases
    // apart: Authorization answers a registrar's 401, Proxy-Authorization a proxy's 407.
    QString authorization(const QString &challenge, const QString &method, const QString &uri,
                          const QString &headerName) const
    {
        const QByteArray nonce = param(challenge, QStringLiteral("nonce")).toUtf8();
        // The client nonce and the count 00000001 can be fixed because each challenge is answered
        // with a single request here. A second request on the same nonce would need the next
        // count.
        const QByteArray cnonce = "0a4f113b";
        // For user 201 this hashes "201:<realm>:secret-201". The realm is the one given to the
        // constructor, not the one in the challenge, so a client made with a different realm is
        // refused even with the right password.
        const QByteArray ha1 = md5((m_user + ':' + m_realm + ':' + m_password).toUtf8());
        const QByteArray ha2 = md5((method + ':' + uri).toUtf8());
        // The nonce, count, client nonce and "auth" joined here must match the fields of the
        // header built below, since the server computes its own hash from those.
        const QByteArray response = md5(ha1 + ':' + nonce + ":00000001:" + cnonce + ":auth:" + ha2);
        return QStringLiteral("%1: Digest username=\"%2\", realm=\"%3\", nonce=\"%4\", uri=\"%5\", response=\"%6\", "
                              "algorithm=MD5, qop=auth, nc=00000001, cnonce=\"%7\"")
            .arg(headerName, m_user, m_realm, QString::fromUtf8(nonce), uri, QString::fromUtf8(response),
                 QString::fromUtf8(cnonce));
    }

    // REGISTER, answer the challenge, and return the final answer.
    QString registerWithDigest()
    {
        // The request goes to the domain alone; the user being registered stands in the To header.
        const QString uri = QStringLiteral("sip:%1").arg(m_realm);
        const QString to = QStringLiteral("<sip:%1@%2>").arg(m_user, m_realm);
        const QString callId = QUuid::createUuid().toString(QUuid::Id128);
        // The first attempt carries no credentials, because the nonce needed to compute them comes
        // with the 401.
        send(request(QStringLiteral("REGISTER"), uri, callId, 1, QStringLiteral("r1"), to,
                     {QStringLiteral("Expires: 60"), QStringLiteral("User-Agent: harness test")}));
        const QString challenge = next(QStringLiteral("^SIP/2.0 401"));
        if (challenge.isEmpty())
            return {};
        // The same Call-ID and From tag with a higher CSeq, 2 after 1, mark this as the next
        // request of the same registration.
        send(request(QStringLiteral("REGISTER"), uri, callId, 2, QStringLiteral("r1"), to,
                     {QStringLiteral("Expires: 60"), QStringLiteral("User-Agent: harness test"),
                      authorization(header(challenge, QStringLiteral("WWW-Authenticate")), QStringLiteral("REGISTER"),
                                    uri, QStringLiteral("Authorization"))}));
        // Matches final answers of any class and passes over 1xx ones. A refusal, such as a second
        // 401 for a wrong password, is returned too, so callers have to look at the status.
        return next(QStringLiteral("^SIP/2.0 [2-6]"));
    }

    QString user() const { return m_user; }

    // An answer to a received request: its Via, Record-Route, From, Call-ID and CSeq, To with a tag.
    QString response(const QString &request, const QString &statusLine, const QString &body = {}) const
    {
        QString m = QStringLiteral("SIP/2.0 %1\r\n").arg(statusLine);
        // The copied headers keep their order and repetitions: several Via lines lead the answer
        // back hop by hop, and the Record-Route lines give the caller its route set.
        for (const auto &line : request.split(QStringLiteral("\r\n"))) {
            const QString name = line.section(QLatin1Char(':'), 0, 0).trimmed().toLower();
            if (name == QLatin1String("via") || name == QLatin1String("record-route") || name == QLatin1String("from")
                || name == QLatin1String("call-id") || name == QLatin1String("cseq"))
                m += line + QStringLiteral("\r\n");
            // The callee adds its tag when the request has none, as in a first INVITE. The tag is
            // fixed, so a 180 and a later 200 belong to the same dialog. A BYE within the dialog
            // already has a tag and keeps it.
            if (name == QLatin1String("to"))
                m += line + (line.contains(QLatin1String(";tag=")) ? QString() : QStringLiteral(";tag=b1"))
                    + QStringLiteral("\r\n");
        }
        // The caller sends its ACK and BYE to this address: ackAndBye() reads it from the 200.
        m += QStringLiteral("Contact: %1\r\n").arg(contact());
        if (!body.isEmpty())
            m += QStringLiteral("Content-Type: application/sdp\r\n");
        return m + QStringLiteral("Content-Length: %1\r\n\r\n").arg(body.toUtf8().size()) + body;
    }

    // Sends an INVITE to the user, answering the proxy's challenge; returns the branch of the
    // INVITE that went through and its CSeq number.
    QPair<QString, int> invite(const QString &targetUser, const QString &callId)
    {
        const QString target = QStringLiteral("sip:%1@%2").arg(targetUser, m_realm);
        const QString to = QStringLiteral("<%1>").arg(target);
        // Sent without credentials to obtain the proxy's challenge. Both attempts carry the offer,
        // as the callee gets to see just the one that passes.
        send(request(QStringLiteral("INVITE"), target, callId, 1, QStringLiteral("a1"), to, {},
                     QString::fromLatin1(kSdp)));
        const QString challenge = next(QStringLiteral("^SIP/2.0 407"));
        // Without a challenge the result is an empty branch and CSeq 0, which callers can test
        // for.
        if (challenge.isEmpty())
            return {};
        // Made here rather than inside request() because the caller needs it: a CANCEL has to
        // repeat it.
        const QString branch = QUuid::createUuid().toString(QUuid::Id128);
        send(request(QStringLiteral("INVITE"), target, callId, 2, QStringLiteral("a1"), to,
                     {authorization(header(challenge, QStringLiteral("Proxy-Authenticate")), QStringLiteral("INVITE"),
                                    target, QStringLiteral("Proxy-Authorization"))},
                     QString::fromLatin1(kSdp), branch));
        // Returns as soon as the second INVITE is sent. Waiting for ringing, answer or refusal is
        // left to the caller.
        return {branch, 2};
    }

    // ACK and BYE of an answered call, sent along the route set of the 200 answer.
    void ackAndBye(const QString &answered, const QString &callId, int inviteCseq)
    {
        // The route set is every Record-Route entry in reverse, whether the answer lists them as
        // separate headers or joined by commas in one (sipp echoes both forms).
        QStringList routes;
        for (const auto &line : answered.split(QStringLiteral("\r\n"))) {
            if (!line.startsWith(QLatin1String("Record-Route:"), Qt::CaseInsensitive))
                continue;
            // section() from the first colon on keeps the colons inside the addresses. Prepending
            // each entry reverses the order across lines and within them: a line "A, B" followed
            // by a line "C" gives the routes C, B, A.
            for (const auto &entry : line.section(QLatin1Char(':'), 1).split(QLatin1Char(',')))
                routes.prepend(QStringLiteral("Route: ") + entry.trimmed());
        }
        const QString remoteTarget =
            header(answered, QStringLiteral("Contact")).remove(QLatin1Char('<')).remove(QLatin1Char('>'));
        // Taken from the answer because it holds the callee's tag, without which the callee could
        // not assign the requests to the call.
        const QString dialogTo = header(answered, QStringLiteral("To"));
        // The ACK repeats the number of the INVITE and the BYE takes the next: after an INVITE
        // with CSeq 2, the ACK has 2 and the BYE 3. Both get a new branch, since the ACK of a 200
        // is a transaction of its own.
        send(request(QStringLiteral("ACK"), remoteTarget, callId, inviteCseq, QStringLiteral("a1"), dialogTo, routes));
        send(request(QStringLiteral("BYE"), remoteTarget, callId, inviteCseq + 1, QStringLiteral("a1"), dialogTo,
                     routes));
    }

private:
    QWebSocket m_socket;
    // Messages received and not yet taken by next(), oldest first.
    QStringList m_received;
    QString m_user, m_password, m_realm;
    // A random host name for each client, so that the Via and Contact headers of two clients in
    // one test differ.
    QString m_host = QUuid::createUuid().toString(QUuid::Id128).left(12);
};

} // namespace

// Each test, and each data row, gets a simulator and a Kamailio of its own from init(), so no
// registration carries over from one to the next.
class TestSipServer : public QObject {
    Q_OBJECT

    std::unique_ptr<PbxSimFixture> m_sim;
    // Declared after the simulator it is started with, and therefore destroyed before it.
    std::unique_ptr<SipServerFixture> m_sip;

    // Connects over the pinned secure WebSocket and registers with digest authentication.
    bool openAndRegister(WsClient &client)
    {
        // Registration is tried only once the socket is open. Any final answer other than 200, or
        // none at all, gives false.
        return client.open(m_sip->wssUrl(), m_sim->pinnedSslConfiguration())
            && client.registerWithDigest().startsWith(QLatin1String("SIP/2.0 200"));
    }

private Q_SLOTS:
    void init()
    {
        // The simulator must be running first: the SIP server is started from it and gets its
        // certificate from that authority.
        m_sim = std::make_unique<PbxSimFixture>();
        QVERIFY2(m_sim->start(), qPrintable(m_sim->errorString()));
        m_sip = std::make_unique<SipServerFixture>();
        QElapsedTimer started;
        started.start();
        // The users of the tests: 201 calls, 202 is the WebSocket callee and 203 is played by
        // sipp.
        QVERIFY2(m_sip->start(*m_sim, {{"201", "secret-201"}, {"202", "secret-202"}, {"203", "secret-203"}}),
                 qPrintable(m_sip->errorString()));
        qInfo("Kamailio ready after %lld ms", started.elapsed());
    }

    void cleanup()
    {
        // The log has to be printed before the fixture that holds it is destroyed below.
        if (QTest::currentTestFailed())
            qInfo("%s", qPrintable(m_sip->log()));
        m_sip.reset();
        m_sim.reset();
    }

    void registersOverUdpWithDigest_data()
    {
        QTest::addColumn<QString>("password");
        QTest::addColumn<int>("exitCode");
        QTest::newRow("right password") << QStringLiteral("secret-201") << 0;
        // This password does exist, but belongs to user 202: the server has to check it against
        // the user who registers. sipp exits with 1 when a call of its scenario failed.
        QTest::newRow("wrong password") << QStringLiteral("secret-202") << 1;
    }

    void registersOverUdpWithDigest()
    {
        QFETCH(QString, password);
        QFETCH(int, exitCode);
        const QString scenario = SipServerFixture::sippScenario(QStringLiteral("register-digest.xml"));
        // The receive timeout of 3000 ms makes sipp give up on an answer that its scenario does
        // not get, so a refused registration ends the run instead of holding it up.
        const auto result =
            m_sip->runSipp(scenario,
                           {QStringLiteral("-s"), QStringLiteral("201"), QStringLiteral("-au"), QStringLiteral("201"),
                            QStringLiteral("-ap"), password, QStringLiteral("-recv_timeout"), QStringLiteral("3000")});
        QVERIFY2(result.exitCode == exitCode, qPrintable(result.output));
    }

    void registersOverSecureWebSocketTrustingTheSimulatorsAuthority()
    {
        WsClient client(QStringLiteral("201"), QStringLiteral("secret-201"), m_sip->realm());
        QVERIFY(client.open(m_sip->wssUrl(), m_sim->pinnedSslConfiguration()));
        const QString answer = client.registerWithDigest();
        QVERIFY2(answer.startsWith(QLatin1String("SIP/2.0 200")), qPrintable(answer));
        // The server must grant the 60 seconds that were asked for, not a lifetime of its own.
        QVERIFY2(header(answer, QStringLiteral("Contact")).contains(QLatin1String("expires=60")), qPrintable(answer));

        // What the client sent is visible to the test.
        const auto registers = m_sip->seenRequests(QStringLiteral("REGISTER"));
        // Two, because the attempt without credentials counts as well. registerWithDigest() puts
        // the same Expires and User-Agent into both, so one set of checks fits each.
        QCOMPARE(registers.size(), 2);
        for (const auto &seen : registers) {
            QCOMPARE(seen.transport, QStringLiteral("wss"));
            QCOMPARE(seen.fromUser, QStringLiteral("201"));
            QCOMPARE(seen.expires, QStringLiteral("60"));
            QCOMPARE(seen.userAgent, QStringLiteral("harness test"));
        }
    }

    void refusesTheSecureWebSocketWithoutTheAuthority()
    {
        QWebSocket socket;
        auto tls = QSslConfiguration::defaultConfiguration();
        // With no root certificates at all, the server's certificate cannot be verified, whatever
        // is installed on the machine.
        tls.setCaCertificates({});
        socket.setSslConfiguration(tls);
        QSignalSpy errors(&socket, &QWebSocket::sslErrors);
        QSignalSpy disconnected(&socket, &QWebSocket::disconnected);
        socket.open(QUrl(m_sip->wssUrl()));
        QVERIFY(disconnected.wait(10000));
        // Tells a refused certificate from other causes: a closed port would also end the attempt,
        // but without TLS errors.
        QVERIFY(!errors.isEmpty());
    }

    void routesADialogBetweenTwoWebSocketClients()
    {
        WsClient alice(QStringLiteral("201"), QStringLiteral("secret-201"), m_sip->realm());
        WsClient bob(QStringLiteral("202"), QStringLiteral("secret-202"), m_sip->realm());
        QVERIFY(openAndRegister(alice));
        QVERIFY(openAndRegister(bob));

        // The new call is challenged, then reaches Bob with a Record-Route.
        const QString callId = QUuid::createUuid().toString(QUuid::Id128);
        const auto [branch, cseq] = alice.invite(QStringLiteral("202"), callId);
        QVERIFY(!branch.isEmpty());
        const QString invite = bob.next(QStringLiteral("^INVITE "));
        QVERIFY2(!invite.isEmpty(), qPrintable(m_sip->log()));
        // Without this header the caller would have no route through the server, and its ACK and
        // BYE would go straight to a contact that does not resolve.
        QVERIFY(!header(invite, QStringLiteral("Record-Route")).isEmpty());

        // Bob answers with 200 at once, without ringing. The description in it completes the offer
        // and answer.
        bob.send(bob.response(invite, QStringLiteral("200 OK"), QString::fromLatin1(kSdp)));
        const QString answered = alice.next(QStringLiteral("^SIP/2.0 200"));
        QVERIFY2(!answered.isEmpty(), qPrintable(m_sip->log()));

        // In-dialog requests follow the route set (reversed Record-Route) to Bob's contact.
        alice.ackAndBye(answered, callId, cseq);
        QVERIFY2(!bob.next(QStringLiteral("^ACK ")).isEmpty(), qPrintable(m_sip->log()));
        const QString bye = bob.next(QStringLiteral("^BYE "));
        QVERIFY2(!bye.isEmpty(), qPrintable(m_sip->log()));
        bob.send(bob.response(bye, QStringLiteral("200 OK")));
        // next() took the 200 to the INVITE out of the list earlier, so this one is the answer to
        // the BYE.
        QVERIFY(!alice.next(QStringLiteral("^SIP/2.0 200 .*")).isEmpty());
    }

    void passesTheCancelReasonToTheCallee()
    {
        WsClient alice(QStringLiteral("201"), QStringLiteral("secret-201"), m_sip->realm());
        WsClient bob(QStringLiteral("202"), QStringLiteral("secret-202"), m_sip->realm());
        QVERIFY(openAndRegister(alice));
        QVERIFY(openAndRegister(bob));

        const QString callId = QUuid::createUuid().toString(QUuid::Id128);
        const auto [branch, cseq] = alice.invite(QStringLiteral("202"), callId);
        const QString invite = bob.next(QStringLiteral("^INVITE "));
        QVERIFY(!invite.isEmpty());
        // A CANCEL may be sent only after a provisional answer to the INVITE, so Alice waits for
        // the ringing first.
        bob.send(bob.response(invite, QStringLiteral("180 Ringing")));
        QVERIFY(!alice.next(QStringLiteral("^SIP/2.0 180")).isEmpty());

        const QString target = QStringLiteral("sip:202@%1").arg(m_sip->realm());
        // The URI, Call-ID, CSeq number, From tag and branch are those of the INVITE that passed
        // the challenge, and the To has no tag yet. With a different branch the server could not
        // match the CANCEL to that INVITE.
        alice.send(alice.request(
            QStringLiteral("CANCEL"), target, callId, cseq, QStringLiteral("a1"), QStringLiteral("<%1>").arg(target),
            {QStringLiteral("Reason: SIP;cause=200;text=\"Call completed elsewhere\"")}, {}, branch));
        const QString cancel = bob.next(QStringLiteral("^CANCEL "));
        QVERIFY2(!cancel.isEmpty(), qPrintable(m_sip->log()));
        // A proxy sends a CANCEL of its own to the next hop, so the reason reaches Bob only if the
        // server copies it over.
        QVERIFY2(header(cancel, QStringLiteral("Reason")).contains(QLatin1String("cause=200")), qPrintable(cancel));
    }

    void connectsASecureWebSocketCallerToSippOverUdp()
    {
        // sipp registers as 203 from a port of its own and then answers there.
        QUdpSocket portPicker;
        // Port 0 lets the system choose a free port. It is closed again before sipp starts,
        // because sipp binds the same number twice: to register, and then to take the call at the
        // address it registered.
        QVERIFY(portPicker.bind(QHostAddress::LocalHost, 0));
        const QString port = QString::number(portPicker.localPort());
        portPicker.close();
        const QStringList as203{QStringLiteral("-s"), QStringLiteral("203"), QStringLiteral("-p"), port};
        const auto registered = m_sip->runSipp(SipServerFixture::sippScenario(QStringLiteral("register-digest.xml")),
                                               as203
                                                   + QStringList{QStringLiteral("-au"), QStringLiteral("203"),
                                                                 QStringLiteral("-ap"), QStringLiteral("secret-203")});
        QVERIFY2(registered.exitCode == 0, qPrintable(registered.output));
        QTemporaryDir traces;
        const QString messages = traces.filePath(QStringLiteral("messages.log"));
        // Reads the trace at the moment of the call, so a failure message shows what sipp has
        // logged up to then, or a placeholder if there is no file.
        const auto traced = [&messages] {
            QFile file(messages);
            return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QStringLiteral("(no trace)");
        };
        // Started without waiting for its end, unlike the registration above: it has to run while
        // Alice calls it from this thread.
        auto callee = m_sip->startSipp(
            SipServerFixture::sippScenario(QStringLiteral("answer-call.xml")),
            as203 + QStringList{QStringLiteral("-trace_msg"), QStringLiteral("-message_file"), messages});
        QVERIFY(callee->waitForStarted(5000));
        // A started process has not bound its port yet: an INVITE sent before that is lost.
        QTRY_VERIFY_WITH_TIMEOUT(
            !QUdpSocket().bind(QHostAddress::LocalHost, port.toUShort(), QAbstractSocket::DontShareAddress), 10000);

        WsClient alice(QStringLiteral("201"), QStringLiteral("secret-201"), m_sip->realm());
        QVERIFY(openAndRegister(alice));
        const QString callId = QUuid::createUuid().toString(QUuid::Id128);
        const auto [branch, cseq] = alice.invite(QStringLiteral("203"), callId);
        // sipp sends 180 and 200 at once, and the server's UDP workers may relay them in either order:
        // a 180 after the 200 is dropped, so the ringing answer is not required.
        QString answered = alice.next(QStringLiteral("^SIP/2.0 (180|200)"));
        QVERIFY2(!answered.isEmpty(), qPrintable(QString::fromUtf8(callee->readAll()) + traced() + m_sip->log()));
        // If the ringing came first, the 200 is still to come; if the 200 came first, it is
        // already in hand.
        if (answered.startsWith(QLatin1String("SIP/2.0 180")))
            answered = alice.next(QStringLiteral("^SIP/2.0 200"));
        QVERIFY2(!answered.isEmpty(), qPrintable(m_sip->log()));
        alice.ackAndBye(answered, callId, cseq);
        // sipp may repeat its 200 to the INVITE until the ACK reaches it: wait for the one to the BYE.
        QString byeAnswered;
        // Each 200 is told apart by its CSeq: "2 INVITE" is passed over and "3 BYE" ends the loop.
        // An empty string, after a wait without any 200, ends it too, so the loop cannot run on
        // without answers.
        do {
            byeAnswered = alice.next(QStringLiteral("^SIP/2.0 200"));
        } while (!byeAnswered.isEmpty() && !header(byeAnswered, QStringLiteral("CSeq")).contains(QLatin1String("BYE")));
        QVERIFY2(!byeAnswered.isEmpty(), qPrintable(answered + m_sip->log()));
        // The exit code means something only after the process has ended, so that is awaited
        // first.
        QTRY_VERIFY2_WITH_TIMEOUT(callee->state() == QProcess::NotRunning,
                                  qPrintable(answered + QString::fromUtf8(callee->readAll())), 10000);
        QVERIFY2(callee->exitCode() == 0, callee->readAll().constData());
    }

    void restartsOnTheSamePorts()
    {
        QWebSocket socket;
        socket.setSslConfiguration(m_sim->pinnedSslConfiguration());
        QWebSocketHandshakeOptions options;
        options.setSubprotocols({QStringLiteral("sip")});
        QSignalSpy connected(&socket, &QWebSocket::connected);
        QSignalSpy disconnected(&socket, &QWebSocket::disconnected);
        socket.open(QNetworkRequest(QUrl(m_sip->wssUrl())), options);
        QVERIFY(connected.wait(10000));

        // Saved before the restart: clients know this address and must be able to come back to it.
        const QString url = m_sip->wssUrl();
        QVERIFY2(m_sip->restart(), qPrintable(m_sip->errorString()));
        // The old connection may already have dropped while restart() ran. Waiting for another
        // signal would then time out, so the count is looked at first.
        QVERIFY(disconnected.count() == 1 || disconnected.wait(10000));
        QCOMPARE(m_sip->wssUrl(), url);

        // A fresh client on the old address shows that the restarted server accepts connections
        // and still knows its users.
        WsClient client(QStringLiteral("201"), QStringLiteral("secret-201"), m_sip->realm());
        QVERIFY(client.open(url, m_sim->pinnedSslConfiguration()));
        QVERIFY(client.registerWithDigest().startsWith(QLatin1String("SIP/2.0 200")));
    }

    void simulatorRunsASipServerForItsTestEmployee()
    {
        PbxSimFixture sim({QStringLiteral("--sip-server")});
        QVERIFY2(sim.start(), qPrintable(sim.errorString()));
        const QString url = sim.ready().value(QStringLiteral("sipUrl")).toString();
        QVERIFY(url.startsWith(QLatin1String("wss://127.0.0.1:")));
        // The user and password come from this simulator, but the realm from the server that
        // init() started: the test relies on both servers using the same one.
        WsClient client(sim.sipUsername(), sim.sipPassword(), m_sip->realm());
        QVERIFY(client.open(url, sim.pinnedSslConfiguration()));
        const QString answer = client.registerWithDigest();
        QVERIFY2(answer.startsWith(QLatin1String("SIP/2.0 200")), qPrintable(answer));
    }

    // The simulator's SIP server writes each call of the test employee into the call list once it
    // ended, from the employee's side: what the history, a colleague's calls and the missed calls read.
    void simulatorRecordsTheCallsItsSipServerCarries_data()
    {
        QTest::addColumn<bool>("employeeCalls");
        QTest::addColumn<QString>("calleeAnswer"); // the callee's final answer; empty: the caller cancels
        QTest::addColumn<QString>("direction");
        QTest::addColumn<QString>("disposition");
        QTest::newRow("answered, then hung up")
            << true << QStringLiteral("200 OK") << QStringLiteral("outbound") << QStringLiteral("answered");
        QTest::newRow("colleague busy") << true << QStringLiteral("486 Busy Here") << QStringLiteral("outbound")
                                        << QStringLiteral("busy");
        // The employee is the callee here, and the caller cancels after the ringing.
        QTest::newRow("missed: the colleague gave up")
            << false << QString() << QStringLiteral("inbound") << QStringLiteral("no_answer");
        // A call the employee refuses is expected under the same disposition as one that was not
        // taken, while a busy colleague has a value of its own.
        QTest::newRow("declined by the employee")
            << false << QStringLiteral("603 Decline") << QStringLiteral("inbound") << QStringLiteral("no_answer");
    }

    void simulatorRecordsTheCallsItsSipServerCarries()
    {
        QFETCH(bool, employeeCalls);
        QFETCH(QString, calleeAnswer);
        QFETCH(QString, direction);
        QFETCH(QString, disposition);

        PbxSimFixture sim({QStringLiteral("--sip-server")});
        QVERIFY2(sim.start(), qPrintable(sim.errorString()));
        const QString url = sim.ready().value(QStringLiteral("sipUrl")).toString();
        // The colleague's password is published in the ready data of this start, in the entry with
        // number 202.
        QString colleaguePassword;
        for (const auto &peer : sim.ready().value(QStringLiteral("peers")).toArray()) {
            if (peer.toObject().value(QStringLiteral("number")).toString() == QLatin1String("202"))
                colleaguePassword = peer.toObject().value(QStringLiteral("password")).toString();
        }
        QVERIFY(!colleaguePassword.isEmpty());
        WsClient employee(sim.sipUsername(), sim.sipPassword(), m_sip->realm());
        WsClient colleague(QStringLiteral("202"), colleaguePassword, m_sip->realm());
        for (WsClient *client : {&employee, &colleague}) {
            QVERIFY(client->open(url, sim.pinnedSslConfiguration()));
            QVERIFY(client->registerWithDigest().startsWith(QLatin1String("SIP/2.0 200")));
        }
        // The row decides who calls. Everything below speaks of caller and callee, so one body
        // serves both directions.
        WsClient &caller = employeeCalls ? employee : colleague;
        WsClient &callee = employeeCalls ? colleague : employee;
        const QString token = sim.issueSession(sim.number());
        const auto calls = [&sim, &token](const QString &query) {
            return sim
                .request("GET", QStringLiteral("/api/v1/mobile/calls") + query, {},
                         {{"Authorization", "Bearer " + token.toUtf8()}})
                .json()
                .toObject();
        };
        // The list may hold calls from the start, so the test counts from this total instead of
        // from 0.
        const qint64 samples = calls({}).value(QStringLiteral("total")).toInteger();
        // One second of slack, for a start time recorded without its fraction: a call at
        // 12:00:05.3 written as 12:00:05 still lies in the window.
        const QDateTime before = QDateTime::currentDateTimeUtc().addSecs(-1);

        const QString callId = QUuid::createUuid().toString(QUuid::Id128);
        const auto [branch, cseq] = caller.invite(callee.user(), callId);
        QVERIFY(!branch.isEmpty());
        const QString invite = callee.next(QStringLiteral("^INVITE "));
        QVERIFY(!invite.isEmpty());
        // Three ways to end the call: the caller cancels while it rings, the callee answers and
        // the caller hangs up, or the callee refuses.
        if (calleeAnswer.isEmpty()) {
            callee.send(callee.response(invite, QStringLiteral("180 Ringing")));
            QVERIFY(!caller.next(QStringLiteral("^SIP/2.0 180")).isEmpty());
            const QString target = QStringLiteral("sip:%1@%2").arg(callee.user(), m_sip->realm());
            caller.send(caller.request(QStringLiteral("CANCEL"), target, callId, cseq, QStringLiteral("a1"),
                                       QStringLiteral("<%1>").arg(target), {}, {}, branch));
            QVERIFY(!callee.next(QStringLiteral("^CANCEL ")).isEmpty());
        } else if (calleeAnswer.startsWith(QLatin1String("200"))) {
            callee.send(callee.response(invite, calleeAnswer, QString::fromLatin1(kSdp)));
            const QString answered = caller.next(QStringLiteral("^SIP/2.0 200"));
            QVERIFY(!answered.isEmpty());
            caller.ackAndBye(answered, callId, cseq);
            const QString bye = callee.next(QStringLiteral("^BYE "));
            QVERIFY(!bye.isEmpty());
            callee.send(callee.response(bye, QStringLiteral("200 OK")));
        } else {
            // The first three characters are the status code: "486 Busy Here" makes the caller
            // wait for a line beginning with SIP/2.0 486.
            callee.send(callee.response(invite, calleeAnswer));
            QVERIFY(!caller.next(QStringLiteral("^SIP/2.0 ") + calleeAnswer.left(3)).isEmpty());
        }

        // The call list is read again until the call shows (the server logs it as it happens).
        QJsonObject answer;
        // The assignment inside the condition keeps the last page read, which the checks below
        // use. Exactly one more is expected, so a call recorded twice fails as well.
        QTRY_VERIFY_WITH_TIMEOUT((answer = calls({})).value(QStringLiteral("total")).toInteger() == samples + 1, 10000);
        const QJsonObject newest = answer.value(QStringLiteral("items")).toArray().first().toObject();
        QCOMPARE(newest.value(QStringLiteral("direction")).toString(), direction);
        QCOMPARE(newest.value(QStringLiteral("disposition")).toString(), disposition);
        // 202 in both directions: the entry names the other party as the employee sees it, whoever
        // placed the call.
        QCOMPARE(newest.value(QStringLiteral("counterparty")).toString(), QStringLiteral("202"));
        const QDateTime started =
            QDateTime::fromString(newest.value(QStringLiteral("startedAt")).toString(), Qt::ISODateWithMs);
        QVERIFY2(started >= before && started <= QDateTime::currentDateTimeUtc(),
                 qPrintable(newest.value(QStringLiteral("startedAt")).toString()));
        QVERIFY(newest.value(QStringLiteral("billableSeconds")).toInteger() >= 0);
        // An answered call may also last 0 seconds, as it is hung up at once, so a fixed value can
        // be asked only of calls that were not answered.
        if (disposition != QLatin1String("answered"))
            QCOMPARE(newest.value(QStringLiteral("billableSeconds")).toInteger(), 0);
        // A colleague's calls (the conversation's calls) find it by the number.
        const QJsonArray theirs = calls(QStringLiteral("?counterpart=202")).value(QStringLiteral("items")).toArray();
        QVERIFY(!theirs.isEmpty());
        // Compared by id, so that an older call with the same colleague does not pass for the new
        // one.
        QCOMPARE(theirs.first().toObject().value(QStringLiteral("id")), newest.value(QStringLiteral("id")));
    }
};

// No window is needed, but the sockets and child processes need the event loop that
// QCoreApplication provides.
QTEST_GUILESS_MAIN(TestSipServer)
#include "test_sip_server.moc"
