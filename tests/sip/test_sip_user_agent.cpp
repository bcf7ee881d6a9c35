// The user agent against a scripted peer: registration with digest authentication and refresh,
// calls in both directions with their routes, CANCEL with Reason, busy, re-INVITE and hold, in-dialog
// MESSAGE matched by the full dialog, REFER with Replaces and its NOTIFY, connection loss, and
// unusual input: empty lists taken, unreadable requests answered. Time is a FakeClock.

#include "core/clock.h"
#include "features/phone/sip/causes.h"
#include "features/phone/sip/refer.h"
#include "features/phone/sip/user_agent.h"
#include "scripted_peer.h"

#include <QCryptographicHash>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTest>

using namespace vq::sip;
using namespace vq::sip::test;
using namespace std::chrono_literals;

namespace {

// Returns lower-case hex text, not raw bytes, because digest authentication joins the hex forms of
// the inner hashes before hashing again.
QByteArray md5(const QByteArray &s) { return QCryptographicHash::hash(s, QCryptographicHash::Md5).toHex(); }

// The value of a parameter of a digest header: name="value" or name=value.
QString digestParam(const QString &header, const QString &name)
{
    // The name must follow a space or a comma, so asking for nonce does not stop at cnonce. Group
    // 2 holds a quoted value and group 3 a bare one: qop="auth" fills group 2, nc=00000001 fills
    // group 3.
    const QRegularExpression re(QStringLiteral("[ ,]%1=(\"([^\"]*)\"|([^, ]*))").arg(name));
    const auto m = re.match(header);
    // An empty quoted value falls through to group 3, which is empty too. A missing parameter and
    // an empty one therefore look the same to the caller.
    return m.captured(2).isEmpty() ? m.captured(3) : m.captured(2);
}

} // namespace

// The functions above the slots section are helpers and are not run as tests. They share the four
// members, which init() makes anew, so no test sees the state of another.
class TestSipUserAgent : public QObject {
    Q_OBJECT

    std::unique_ptr<vq::FakeClock> clock;
    // Plays the server side: it receives what the user agent sends and answers with messages that
    // the test writes.
    std::unique_ptr<ScriptedPeer> peer;
    // Holds a reference to the clock, so it has to be destroyed before the clock is.
    std::unique_ptr<UserAgent> ua;
    // Stands in for the media side and writes each step into its log, which tests compare to check
    // the order of offers and answers. It is shared with the sessions it is handed to.
    std::shared_ptr<FakeSdp> sdp;

    // Reads the address from the peer, so it can be called only after init() has made one. Fields
    // not set here keep their defaults, among them the reconnect delay.
    UserAgentSettings settings(bool registerOnStart) const
    {
        UserAgentSettings s;
        s.webSocketUrl = peer->url();
        s.addressOfRecord = QStringLiteral("sip:100@pbx.test");
        s.authorizationUser = QStringLiteral("100");
        s.password = QStringLiteral("secret");
        s.contactUri = QStringLiteral("sip:100@pbx.test");
        s.displayName = QStringLiteral("Anna");
        s.userAgent = QStringLiteral("Velloquin Employee Mobile");
        s.registerOnStart = registerOnStart;
        return s;
    }

    void startUnregistered()
    {
        // Leaves registration out, so that tests about calls do not have to answer a REGISTER
        // first.
        ua->start(settings(false));
        QVERIFY(peer->waitConnected());
        // The peer may see the connection before the user agent has noted it, so both ends are
        // waited for.
        QTRY_VERIFY(ua->isConnected());
    }

    // An outgoing call answered by the peer, with two Record-Route entries (the first one says
    // transport=ws as a proxy on a wss listener writes it).
    Session *establishOutgoing()
    {
        // Returns null when any step fails; callers check the result with QVERIFY before using it.
        Session *s = ua->call(QStringLiteral("sip:101@pbx.test"), CallOptions{sdp});
        if (!s)
            return nullptr;
        auto invite = peer->request(QStringLiteral("INVITE"));
        if (!invite)
            return nullptr;
        peer->send(peer->reply(*invite, 200,
                               {QStringLiteral("Record-Route: <sip:10.0.0.1;lr>, <sip:127.0.0.1:8443;transport=ws;lr>"),
                                QStringLiteral("Contact: <sip:101@peer.invalid;transport=ws>")},
                               "v=0 answer"));
        // The ACK alone is not enough: it goes out before the media side has taken the answer, and
        // the session counts as established only after that.
        if (!peer->request(QStringLiteral("ACK")) || !QTest::qWaitFor([s] { return s->isEstablished(); }, 5000))
            return nullptr;
        return s;
    }

    // What a test needs to go on talking in the dialog: the session, the INVITE as sent, and the
    // tag the user agent chose. The QPointer turns null when the session is deleted.
    struct Incoming {
        QPointer<Session> session;
        Message invite;
        QString localTag;
    };

    // Rings the user agent with an INVITE and returns once it has answered 180. When something is
    // missing, session stays null, so callers check that first.
    Incoming ring(const QString &callId = QStringLiteral("in-1"), const QString &fromTag = QStringLiteral("bob"))
    {
        Incoming in;
        // Made before the INVITE is sent, so the signal cannot be missed.
        QSignalSpy created(ua.get(), &UserAgent::newSession);
        // The empty To tag makes this the start of a new dialog. It uses CSeq 1, so later requests
        // from the peer in this dialog begin at 2.
        in.invite =
            peer->make(QStringLiteral("INVITE"), callId, fromTag, {}, 1,
                       {QStringLiteral("Record-Route: <sip:127.0.0.1:8443;transport=ws;lr>, <sip:10.0.0.1;lr>")},
                       "v=0 remote-offer");
        peer->send(in.invite);
        auto ringing = peer->response(180, QStringLiteral("INVITE"));
        if (!ringing || !QTest::qWaitFor([&] { return created.count() == 1; }, 5000))
            return in;
        // The user agent puts its own tag into the To of the 180. Later requests need it there to
        // be matched to this dialog.
        in.localTag = ringing->to()->tag();
        in.session = created.at(0).at(0).value<Session *>();
        return in;
    }

    // Takes a ringing call through 200 and ACK. It relies on the defaults of ring(), so the dialog
    // is "in-1" with the peer's tag "bob", which the tests then write out by hand.
    Incoming establishIncoming()
    {
        Incoming in = ring();
        if (!in.session)
            return in;
        // Has to come before answer(), which throws while the session has no SDP provider.
        in.session->setSdpProvider(sdp);
        in.session->answer();
        auto ok = peer->response(200, QStringLiteral("INVITE"));
        if (!ok)
            return Incoming{};
        // The ACK carries the number of the INVITE it confirms, 1, and now has both tags.
        Message ack = peer->make(QStringLiteral("ACK"), in.invite.callId(), QStringLiteral("bob"), in.localTag, 1);
        peer->send(ack);
        if (!QTest::qWaitFor([&] { return in.session && in.session->isEstablished(); }, 5000))
            return Incoming{};
        return in;
    }

private Q_SLOTS:
    // Qt Test calls this before each test function and before each data row. The clock comes
    // before the user agent, which is given a reference to it.
    void init()
    {
        clock = std::make_unique<vq::FakeClock>();
        peer = std::make_unique<ScriptedPeer>();
        ua = std::make_unique<UserAgent>(*clock);
        sdp = std::make_shared<FakeSdp>();
    }
    void cleanup()
    {
        // The user agent goes first, while the peer it is connected to and the clock it refers to
        // still exist.
        ua.reset();
        peer.reset();
        clock.reset();
    }

    // Each row spoils one of the two settings and leaves the other usable: a scheme that is not a
    // WebSocket one, no address at all, or an address of record without a user or without a
    // scheme.
    void startRejectsUnusableSettings_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("aor");
        QTest::newRow("https address") << "https://pbx.test/ws"
                                       << "sip:100@pbx.test";
        QTest::newRow("no address") << ""
                                    << "sip:100@pbx.test";
        QTest::newRow("aor without user") << "wss://pbx.test/ws"
                                          << "sip:pbx.test";
        QTest::newRow("aor not sip") << "wss://pbx.test/ws"
                                     << "100@pbx.test";
    }
    void startRejectsUnusableSettings()
    {
        QFETCH(QString, url);
        QFETCH(QString, aor);
        // Starts from settings that work and replaces just the address and the address of record,
        // so the exception can come from nothing else.
        UserAgentSettings s = settings(true);
        s.webSocketUrl = QUrl(url);
        s.addressOfRecord = aor;
        QVERIFY_THROWS_EXCEPTION(Error, ua->start(s));
        // A refused start must leave the user agent stopped, not half running.
        QVERIFY(!ua->isRunning());
    }

    // The server accepts WebSocket connections but offers no subprotocol. SIP over WebSocket needs
    // "sip" agreed in the handshake, so the attempt ends without connected ever being signalled.
    void serverWithoutTheSipSubprotocolIsLeft()
    {
        QWebSocketServer plain(QStringLiteral("plain"), QWebSocketServer::NonSecureMode);
        QVERIFY(plain.listen(QHostAddress::LocalHost));
        QSignalSpy accepted(&plain, &QWebSocketServer::newConnection);
        QSignalSpy disconnected(ua.get(), &UserAgent::disconnected);
        QSignalSpy connected(ua.get(), &UserAgent::connected);
        UserAgentSettings s = settings(true);
        // The port is picked by the system at listen(), so the address can be built only after
        // that.
        s.webSocketUrl = QUrl(QStringLiteral("ws://127.0.0.1:%1/").arg(plain.serverPort()));
        ua->start(s);
        QTRY_COMPARE(disconnected.count(), 1);
        QCOMPARE(connected.count(), 0);
        QVERIFY(!ua->isConnected());
    }

    // A server that takes the connection and never answers the handshake: after 10 s the attempt counts
    // as lost, and the next one follows the reconnect delay.
    void silentServerIsLeftAfterTheConnectTimeout()
    {
        // A plain TCP server completes the connection but never replies to the HTTP upgrade, which
        // keeps the client in its handshake.
        QTcpServer silent;
        QVERIFY(silent.listen(QHostAddress::LocalHost));
        QSignalSpy accepted(&silent, &QTcpServer::newConnection);
        QSignalSpy disconnected(ua.get(), &UserAgent::disconnected);
        UserAgentSettings s = settings(true);
        s.webSocketUrl = QUrl(QStringLiteral("ws://127.0.0.1:%1/").arg(silent.serverPort()));
        ua->start(s);
        // The connection runs over a real socket in real time, so it is waited for before the fake
        // clock moves.
        QTRY_COMPARE(accepted.count(), 1);
        // Nine seconds is still inside the limit of ten. The one second added below reaches it
        // exactly.
        clock->advance(9s);
        QCOMPARE(disconnected.count(), 0);
        QCOMPARE(ua->transportState(), TransportState::Connecting);
        clock->advance(1s);
        // Compared without waiting, since the timeout runs while the clock is being advanced.
        QCOMPARE(disconnected.count(), 1);
        QVERIFY(!ua->isConnected());
        // Uses the delay from the settings, so the test keeps working when the default changes. A
        // second accepted connection shows the new attempt.
        clock->advance(s.reconnectDelay);
        QTRY_COMPARE(accepted.count(), 2);
    }

    // Follows one registration through its life: refused with a challenge, repeated with
    // credentials, refreshed before it runs out and taken back.
    void registersWithDigestAndRefreshesBeforeExpiry()
    {
        QSignalSpy registered(ua.get(), &UserAgent::registered);
        QSignalSpy unregistered(ua.get(), &UserAgent::unregistered);
        ua->start(settings(true));
        auto first = peer->request(QStringLiteral("REGISTER"));
        QVERIFY(first);
        // The request goes to the domain without a user part; who is being registered stands in
        // To.
        QCOMPARE(first->requestUri(), QStringLiteral("sip:pbx.test"));
        QCOMPARE(first->header(u"Expires"), QStringLiteral("60"));
        QCOMPARE(first->header(u"User-Agent"), QStringLiteral("Velloquin Employee Mobile"));
        QVERIFY(first->header(u"Contact").contains(QLatin1String("transport=ws")));
        // No credentials can be sent yet, because the digest needs the realm and nonce from the
        // server.
        QVERIFY(!first->has(u"Authorization"));
        QCOMPARE(first->to()->uri.toString(), QStringLiteral("sip:100@pbx.test"));
        peer->send(peer->reply(
            *first, 401,
            {QStringLiteral(
                "WWW-Authenticate: Digest realm=\"pbx.test\", nonce=\"n1\", qop=\"auth\", algorithm=MD5")}));

        auto second = peer->request(QStringLiteral("REGISTER"));
        QVERIFY(second);
        // The repeat belongs to the same registration, so it keeps the Call-ID and raises CSeq by
        // one. The new branch makes it a transaction of its own; with the old one it would look
        // like a retransmission.
        QCOMPARE(second->callId(), first->callId());
        QCOMPARE(second->cseq()->number, first->cseq()->number + 1);
        QVERIFY(second->topVia()->branch() != first->topVia()->branch());
        const QString auth = second->header(u"Authorization");
        QCOMPARE(digestParam(auth, QStringLiteral("username")), QStringLiteral("100"));
        QCOMPARE(digestParam(auth, QStringLiteral("uri")), QStringLiteral("sip:pbx.test"));
        QCOMPARE(digestParam(auth, QStringLiteral("qop")), QStringLiteral("auth"));
        const QString nc = digestParam(auth, QStringLiteral("nc"));
        const QString cnonce = digestParam(auth, QStringLiteral("cnonce"));
        // The nonce count is written as eight hex digits, and the leading zeros are part of the
        // hashed text.
        QCOMPARE(nc.size(), 8);
        QVERIFY(!cnonce.isEmpty());
        // Works out the response independently from the nc and cnonce that were sent: the hash of
        // user, realm and password, then nonce, nc, cnonce and qop, then the hash of method and
        // URI, all joined by colons.
        const QByteArray expected = md5(md5("100:pbx.test:secret") + ":n1:" + nc.toLatin1() + ":" + cnonce.toLatin1()
                                        + ":auth:" + md5("REGISTER:sip:pbx.test"));
        QCOMPARE(digestParam(auth, QStringLiteral("response")), QString::fromLatin1(expected));

        // Sends the contact back with the lifetime the server grants, from which the time of the
        // refresh follows.
        peer->send(peer->reply(
            *second, 200, {QStringLiteral("Contact: ") + second->header(u"Contact") + QStringLiteral(";expires=60")}));
        QTRY_COMPARE(registered.count(), 1);
        QVERIFY(ua->isRegistered());

        // Refreshed ahead of the 60 s, not before 50 s.
        clock->advance(50s);
        // Nothing may be sent at 50 s. The step of 6 s below leads to 56 s, by which time the
        // refresh must have gone out, still ahead of the end at 60 s.
        QVERIFY(peer->noRequest(QStringLiteral("REGISTER")));
        clock->advance(6s);
        auto refresh = peer->request(QStringLiteral("REGISTER"));
        QVERIFY(refresh);
        QCOMPARE(refresh->header(u"Expires"), QStringLiteral("60"));
        // Credentials for the last challenge go along at once.
        QVERIFY(refresh->header(u"Authorization").contains(QLatin1String("nonce=\"n1\"")));
        peer->send(peer->reply(*refresh, 200));
        // Waits until the user agent has dealt with the 200. Without it the count below could be
        // checked before the answer arrived and would prove nothing.
        QVERIFY(peer->roundTrip());
        // A refresh of a standing registration does not signal registered again.
        QCOMPARE(registered.count(), 1);
        QVERIFY(ua->isRegistered());

        ua->unregister();
        auto bye = peer->request(QStringLiteral("REGISTER"));
        QVERIFY(bye);
        // An Expires of 0 takes the registration back.
        QCOMPARE(bye->header(u"Expires"), QStringLiteral("0"));
        peer->send(peer->reply(*bye, 200));
        QTRY_COMPARE(unregistered.count(), 1);
        QVERIFY(!ua->isRegistered());
    }

    // A secondStatus of 0 means that the first answer is final and no second request is expected.
    void refusedRegistrationIsReported_data()
    {
        QTest::addColumn<int>("firstStatus");
        QTest::addColumn<int>("secondStatus");
        QTest::addColumn<QString>("cause");
        QTest::newRow("forbidden") << 403 << 0 << causes::rejected;
        // The user agent answers the first challenge. A second one after that means the
        // credentials were wrong, which is reported as such and not as a plain refusal.
        QTest::newRow("wrong password: challenged again") << 401 << 401 << causes::authenticationError;
    }
    void refusedRegistrationIsReported()
    {
        QFETCH(int, firstStatus);
        QFETCH(int, secondStatus);
        QSignalSpy failed(ua.get(), &UserAgent::registrationFailed);
        ua->start(settings(true));
        const QString challenge = QStringLiteral("WWW-Authenticate: Digest realm=\"pbx.test\", nonce=\"n1\"");
        auto r = peer->request(QStringLiteral("REGISTER"));
        QVERIFY(r);
        // The challenge is sent with the 403 as well, where it must not lead to another try.
        peer->send(peer->reply(*r, firstStatus, {challenge}));
        if (secondStatus) {
            r = peer->request(QStringLiteral("REGISTER"));
            QVERIFY(r);
            peer->send(peer->reply(*r, secondStatus, {challenge}));
        }
        QTRY_COMPARE(failed.count(), 1);
        // The status reported is that of the last answer the server gave.
        QCOMPARE(failed.at(0).at(0).toInt(), secondStatus ? secondStatus : firstStatus);
        QTEST(failed.at(0).at(1).toString(), "cause");
        QVERIFY(!ua->isRegistered());
        // No further REGISTER may follow, or wrong credentials would be sent over and over.
        QVERIFY(peer->noRequest(QStringLiteral("REGISTER")));
    }

    // Walks through a whole outgoing call: challenge, ringing, answer, repeated answer and
    // hang-up. It checks which numbers, tags and routes each request carries on the way.
    void outgoingCallAuthenticatesFollowsRoutesAndHangsUp()
    {
        startUnregistered();
        QSignalSpy created(ua.get(), &UserAgent::newSession);
        // The second member of the options is data of the caller's own, which the session hands
        // back through data().
        Session *s = ua->call(QStringLiteral("sip:101@pbx.test"), CallOptions{sdp, {{QStringLiteral("k"), 1}}});
        QVERIFY(s);
        QCOMPARE(created.count(), 1); // before call() returned
        QCOMPARE(s->direction(), Direction::Outgoing);
        QCOMPARE(s->data().value(QStringLiteral("k")).toInt(), 1);
        QSignalSpy progress(s, &Session::progress);
        QSignalSpy confirmed(s, &Session::confirmed);
        QSignalSpy ended(s, &Session::ended);

        auto first = peer->request(QStringLiteral("INVITE"));
        QVERIFY(first);
        QCOMPARE(first->body(), QByteArray("v=0 offer"));
        QCOMPARE(first->header(u"Content-Type"), QStringLiteral("application/sdp"));
        QCOMPARE(first->from()->displayName, QStringLiteral("Anna"));
        QVERIFY(!first->from()->tag().isEmpty());
        QCOMPARE(first->to()->uri.toString(), QStringLiteral("sip:101@pbx.test"));
        QCOMPARE(first->header(u"User-Agent"), QStringLiteral("Velloquin Employee Mobile"));
        peer->send(
            peer->reply(*first, 407,
                        {QStringLiteral("Proxy-Authenticate: Digest realm=\"pbx.test\", nonce=\"n2\", qop=\"auth\"")}));
        // The ACK of a refusal belongs to the transaction of the INVITE, hence the same branch and
        // the number 1.
        auto ackOfChallenge = peer->request(QStringLiteral("ACK"));
        QVERIFY(ackOfChallenge);
        QCOMPARE(ackOfChallenge->topVia()->branch(), first->topVia()->branch());
        QCOMPARE(ackOfChallenge->header(u"CSeq"), QStringLiteral("1 ACK"));

        auto second = peer->request(QStringLiteral("INVITE"));
        QVERIFY(second);
        // The repeated INVITE is a new transaction with the next number, but the same call: the
        // Call-ID is unchanged and the session is not replaced.
        QCOMPARE(second->header(u"CSeq"), QStringLiteral("2 INVITE"));
        QCOMPARE(second->callId(), first->callId());
        QVERIFY(second->header(u"Proxy-Authorization").contains(QLatin1String("nonce=\"n2\"")));
        QCOMPARE(s->callId(), first->callId());

        // A 100 just says that the request has arrived and is not progress for the user. Of the
        // two answers sent, the 180 alone raises the signal.
        peer->send(peer->reply(*second, 100));
        peer->send(peer->reply(*second, 180));
        QTRY_COMPARE(progress.count(), 1);
        QCOMPARE(progress.at(0).at(0).toInt(), 180);
        QCOMPARE(s->state(), SessionState::Progress);

        // The Contact gives the address for later requests, and the Record-Route values are the
        // proxies they must pass through.
        peer->send(peer->reply(*second, 200,
                               {QStringLiteral("Record-Route: <sip:10.0.0.1;lr>, <sip:127.0.0.1:8443;transport=ws;lr>"),
                                QStringLiteral("Contact: <sip:101@peer.invalid;transport=ws>")},
                               "v=0 answer"));
        auto ack = peer->request(QStringLiteral("ACK"));
        QVERIFY(ack);
        // The proxies are loose routers (lr), so the request URI is the peer's own contact and the
        // proxies are listed in Route.
        QCOMPARE(ack->requestUri(), QStringLiteral("sip:101@peer.invalid;transport=ws"));
        QCOMPARE(
            ack->values(u"Route"),
            QStringList({QStringLiteral("<sip:127.0.0.1:8443;transport=ws;lr>"), QStringLiteral("<sip:10.0.0.1;lr>")}));
        // The ACK of a 200 takes the number of the INVITE that was answered, which is the second
        // one.
        QCOMPARE(ack->header(u"CSeq"), QStringLiteral("2 ACK"));
        QCOMPARE(ack->to()->tag(), ScriptedPeer::peerTag);
        QTRY_COMPARE(confirmed.count(), 1);
        QVERIFY(sdp->log.contains(QStringLiteral("remote-answer v=0 answer")));
        QCOMPARE(s->remoteTag(), ScriptedPeer::peerTag);
        // In Replaces the to-tag is that of the party receiving the header, so the peer's tag
        // stands there and ours in fromTag.
        QCOMPARE(s->replacesTarget().toTag, ScriptedPeer::peerTag);
        QCOMPARE(s->replacesTarget().fromTag, s->localTag());

        // A retransmitted 200 is acknowledged again.
        peer->send(
            peer->reply(*second, 200, {QStringLiteral("Contact: <sip:101@peer.invalid;transport=ws>")}, "v=0 answer"));
        QVERIFY(peer->request(QStringLiteral("ACK")));
        // The peer repeats its 200 when it has not seen the ACK. That must not confirm the call a
        // second time.
        QCOMPARE(confirmed.count(), 1);

        s->terminate();
        // Compared without waiting: terminate() signals the end itself and does not wait for the
        // peer to answer the BYE.
        QCOMPARE(ended.count(), 1);
        const auto info = ended.at(0).at(0).value<EndInfo>();
        QCOMPARE(info.cause, causes::terminated);
        QCOMPARE(info.originator, Originator::Local);
        QVERIFY(info.established);
        auto bye = peer->request(QStringLiteral("BYE"));
        QVERIFY(bye);
        QCOMPARE(bye->requestUri(), QStringLiteral("sip:101@peer.invalid;transport=ws"));
        // The BYE passes through the same two proxies as the ACK did.
        QCOMPARE(bye->values(u"Route").size(), 2);
        // The challenged INVITE had number 1 and its repeat 2. The ACK took no number of its own,
        // so the BYE gets 3.
        QCOMPARE(bye->header(u"CSeq"), QStringLiteral("3 BYE"));
        QVERIFY(sdp->log.contains(QStringLiteral("close")));
    }

    // Covers the time between the arrival of the 200 and the moment the media side is done with
    // it, when the call is answered but not yet established.
    void hangingUpWhileTheAnswerIsAppliedSendsBye()
    {
        startUnregistered();
        Gate gate;
        // Makes the media side wait at the gate while it applies the answer, which keeps that
        // short time open for as long as the test needs.
        sdp->answerGate = &gate;
        Session *s = ua->call(QStringLiteral("sip:101@pbx.test"), CallOptions{sdp});
        QSignalSpy ended(s, &Session::ended);
        auto invite = peer->request(QStringLiteral("INVITE"));
        QVERIFY(invite);
        peer->send(
            peer->reply(*invite, 200, {QStringLiteral("Contact: <sip:101@peer.invalid;transport=ws>")}, "v=0 answer"));
        // The ACK does not wait for the media side; otherwise the peer would go on repeating its
        // 200.
        QVERIFY(peer->request(QStringLiteral("ACK")));
        QVERIFY(!s->isEstablished());
        s->terminate();
        // The peer has accepted the call, so a BYE must end it. A CANCEL would be too late.
        QVERIFY(peer->request(QStringLiteral("BYE")));
        QVERIFY(peer->noRequest(QStringLiteral("CANCEL")));
        QCOMPARE(ended.count(), 1);
        Q_EMIT gate.opened(); // the media side finishes late: nothing follows
        QTRY_VERIFY(sdp->log.contains(QStringLiteral("gate passed")));
        // When the waiting step resumes, it must find the session ended: no second signal and no
        // second BYE.
        QCOMPARE(ended.count(), 1);
        QVERIFY(peer->noRequest(QStringLiteral("BYE")));
    }

    void cancelWaitsForAProvisionalAnswer()
    {
        startUnregistered();
        Session *s = ua->call(QStringLiteral("sip:101@pbx.test"), CallOptions{sdp});
        QSignalSpy ended(s, &Session::ended);
        auto invite = peer->request(QStringLiteral("INVITE"));
        QVERIFY(invite);
        s->terminate();
        // The user sees the call end at once, although nothing can be sent yet.
        QCOMPARE(ended.count(), 1);
        QCOMPARE(ended.at(0).at(0).value<EndInfo>().cause, causes::canceled);
        // SIP allows a CANCEL only after a provisional answer, so it is held back until the 180
        // comes.
        QVERIFY(peer->noRequest(QStringLiteral("CANCEL")));
        peer->send(peer->reply(*invite, 180));
        auto cancel = peer->request(QStringLiteral("CANCEL"));
        QVERIFY(cancel);
        // A CANCEL finds the INVITE by its branch, number and request URI, so these must be the
        // same as in the INVITE; just the method differs.
        QCOMPARE(cancel->topVia()->branch(), invite->topVia()->branch());
        QCOMPARE(cancel->header(u"CSeq"), QStringLiteral("1 CANCEL"));
        QCOMPARE(cancel->requestUri(), invite->requestUri());
        peer->send(peer->reply(*cancel, 200));
        // The CANCEL and the INVITE are answered separately. The 487 is the final answer to the
        // INVITE and needs an ACK, although the call ended long ago for the user.
        peer->send(peer->reply(*invite, 487));
        auto ack = peer->request(QStringLiteral("ACK"));
        QVERIFY(ack);
        QCOMPARE(ack->topVia()->branch(), invite->topVia()->branch());
        QCOMPARE(ended.count(), 1);
    }

    void cancelledCallIsFreedEvenWithoutAFinalAnswer()
    {
        startUnregistered();
        // A QPointer shows when the user agent deletes the session, where a plain pointer would be
        // left dangling.
        QPointer<Session> s = ua->call(QStringLiteral("sip:101@pbx.test"), CallOptions{sdp});
        auto invite = peer->request(QStringLiteral("INVITE"));
        QVERIFY(invite);
        peer->send(peer->reply(*invite, 180));
        // Makes sure the 180 has been taken in, so that the CANCEL can go out directly from
        // terminate().
        QTRY_COMPARE(s->state(), SessionState::Progress);
        s->terminate();
        QVERIFY(peer->request(QStringLiteral("CANCEL")));
        QVERIFY(peer->roundTrip());
        QVERIFY(s); // still waiting for the INVITE's final answer
        // The usual SIP limit for a transaction is 64 times 500 ms, which is 32 s. After that the
        // user agent stops waiting for the peer.
        clock->advance(32s);
        QTRY_VERIFY(!s);
    }

    // Status 0 stands for a peer that sends no answer. The last row with a status, 500, shows the
    // general cause for codes without one of their own.
    void failedCallsEndWithTheirCause_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("cause");
        QTest::newRow("busy") << 486 << causes::busy;
        QTest::newRow("declined") << 603 << causes::rejected;
        QTest::newRow("unknown number") << 404 << causes::notFound;
        QTest::newRow("media refused") << 488 << causes::incompatibleSdp;
        QTest::newRow("server error") << 500 << causes::sipFailureCode;
        QTest::newRow("no answer at all") << 0 << causes::requestTimeout;
    }
    void failedCallsEndWithTheirCause()
    {
        QFETCH(int, status);
        startUnregistered();
        Session *s = ua->call(QStringLiteral("sip:101@pbx.test"), CallOptions{sdp});
        QSignalSpy ended(s, &Session::ended);
        auto invite = peer->request(QStringLiteral("INVITE"));
        QVERIFY(invite);
        if (status) {
            peer->send(peer->reply(*invite, status));
            // Every refusal of an INVITE has to be acknowledged, or the peer would repeat it.
            QVERIFY(peer->request(QStringLiteral("ACK")));
        } else {
            // One second short of the limit of 32 s the call must still be waiting; the next
            // second ends it.
            clock->advance(31s);
            QCOMPARE(ended.count(), 0);
            clock->advance(1s);
        }
        QTRY_COMPARE(ended.count(), 1);
        const auto info = ended.at(0).at(0).value<EndInfo>();
        QTEST(info.cause, "cause");
        // When no answer comes, the user agent reports 408, the SIP code for a request timeout,
        // itself.
        QCOMPARE(info.statusCode, status ? status : 408);
        QVERIFY(!info.established);
    }

    // Follows an incoming call from ringing to the peer's BYE and checks when the 200 is repeated
    // and when that stops.
    void incomingCallIsAnsweredAndEndedByThePeer()
    {
        startUnregistered();
        Incoming in = ring();
        QVERIFY(in.session);
        Session *s = in.session;
        QCOMPARE(s->direction(), Direction::Incoming);
        QCOMPARE(s->state(), SessionState::Ringing);
        QCOMPARE(s->remoteDisplayName(), QStringLiteral("Bob"));
        QCOMPARE(s->remoteUser(), QStringLiteral("101"));
        QCOMPARE(s->callId(), QStringLiteral("in-1"));
        // The refusal must not harm the session: with a provider set, the same call is answered
        // below.
        QVERIFY_THROWS_EXCEPTION(Error, s->answer()); // no SDP provider yet
        s->setSdpProvider(sdp);
        QSignalSpy confirmed(s, &Session::confirmed);
        QSignalSpy ended(s, &Session::ended);
        s->answer();
        auto ok = peer->response(200, QStringLiteral("INVITE"));
        QVERIFY(ok);
        QCOMPARE(ok->body(), QByteArray("v=0 answer"));
        // The 200 must carry the same tag as the 180, or the peer would see a second dialog.
        QCOMPARE(ok->to()->tag(), in.localTag);
        // The answer hands back the list of proxies in the order received. The caller needs it to
        // build its route.
        QCOMPARE(ok->values(u"Record-Route"), in.invite.values(u"Record-Route"));
        QVERIFY(ok->has(u"Contact"));
        // The offer has to be applied before an answer to it can be made.
        QCOMPARE(sdp->log,
                 QStringList({QStringLiteral("remote-offer v=0 remote-offer"), QStringLiteral("answer hold=0")}));

        // Sent again until the ACK arrives.
        clock->advance(500ms);
        // The first repeat comes after 500 ms. The user agent must repeat the 200 itself, because
        // the proxies on the way do not.
        QVERIFY(peer->response(200, QStringLiteral("INVITE")));
        peer->send(peer->make(QStringLiteral("ACK"), QStringLiteral("in-1"), QStringLiteral("bob"), in.localTag, 1));
        QTRY_COMPARE(confirmed.count(), 1);
        // Ten seconds would be time for several more repeats, so silence shows that the ACK has
        // stopped them.
        clock->advance(10s);
        QVERIFY(peer->noResponse(200, QStringLiteral("INVITE")));

        peer->send(peer->make(QStringLiteral("BYE"), QStringLiteral("in-1"), QStringLiteral("bob"), in.localTag, 2));
        QVERIFY(peer->response(200, QStringLiteral("BYE")));
        QCOMPARE(ended.count(), 1);
        const auto info = ended.at(0).at(0).value<EndInfo>();
        QCOMPARE(info.cause, causes::terminated);
        QCOMPARE(info.originator, Originator::Remote);
    }

    // A peer that never confirms the 200 cannot be told from one that has gone. After 32 s the
    // call ends with noAck, and a BYE is sent in case the peer is still there.
    void unacknowledgedAnswerEndsTheCall()
    {
        startUnregistered();
        Incoming in = ring();
        QVERIFY(in.session);
        in.session->setSdpProvider(sdp);
        QSignalSpy ended(in.session.data(), &Session::ended);
        in.session->answer();
        QVERIFY(peer->response(200, QStringLiteral("INVITE")));
        clock->advance(32s);
        QTRY_COMPARE(ended.count(), 1);
        QCOMPARE(ended.at(0).at(0).value<EndInfo>().cause, causes::noAck);
        QVERIFY(peer->request(QStringLiteral("BYE")));
    }

    // The Reason header tells a call taken on another device from one the caller gave up. It is
    // optional, so both cases have a row.
    void cancelOfAnIncomingCallCarriesItsReason_data()
    {
        QTest::addColumn<QString>("reason");
        QTest::newRow("answered elsewhere") << "SIP;cause=200;text=\"Call completed elsewhere\"";
        QTest::newRow("no reason") << "";
    }
    void cancelOfAnIncomingCallCarriesItsReason()
    {
        QFETCH(QString, reason);
        startUnregistered();
        Incoming in = ring();
        QVERIFY(in.session);
        QSignalSpy ended(in.session.data(), &Session::ended);
        // Built by hand because a CANCEL must repeat the request URI, Via, From, To, Call-ID and
        // number of the INVITE. Its To has no tag, as the INVITE had none.
        Message cancel = Message::request(QStringLiteral("CANCEL"), in.invite.requestUri());
        cancel.add(QStringLiteral("Via"), in.invite.header(u"Via"));
        cancel.add(QStringLiteral("From"), in.invite.header(u"From"));
        cancel.add(QStringLiteral("To"), in.invite.header(u"To"));
        cancel.add(QStringLiteral("Call-ID"), in.invite.callId());
        cancel.add(QStringLiteral("CSeq"), QStringLiteral("1 CANCEL"));
        if (!reason.isEmpty())
            cancel.add(QStringLiteral("Reason"), reason);
        peer->send(cancel);
        // Two answers are due: 200 to the CANCEL itself and 487 to the INVITE it stops.
        QVERIFY(peer->response(200, QStringLiteral("CANCEL")));
        QVERIFY(peer->response(487, QStringLiteral("INVITE")));
        QTRY_COMPARE(ended.count(), 1);
        const auto info = ended.at(0).at(0).value<EndInfo>();
        QCOMPARE(info.cause, causes::canceled);
        QCOMPARE(info.originator, Originator::Remote);
        // The value is passed on as it was sent, without being taken apart, and is empty when
        // there was no header.
        QCOMPARE(info.reasonText, reason);
    }

    void ringingCallIsRejectedAsBusy()
    {
        startUnregistered();
        Incoming in = ring();
        QVERIFY(in.session);
        QSignalSpy ended(in.session.data(), &Session::ended);
        // On a ringing call the status given becomes the final answer to the INVITE, and the cause
        // follows from it.
        in.session->terminate(486);
        auto busy = peer->response(486, QStringLiteral("INVITE"));
        QVERIFY(busy);
        QCOMPARE(busy->to()->tag(), in.localTag);
        QCOMPARE(ended.count(), 1);
        QCOMPARE(ended.at(0).at(0).value<EndInfo>().cause, causes::busy);
        // The ACK of the rejection is absorbed.
        peer->send(peer->make(QStringLiteral("ACK"), QStringLiteral("in-1"), QStringLiteral("bob"), in.localTag, 1));
        // An ACK is never answered, not even with the 481 other requests get when they match no
        // dialog.
        QVERIFY(peer->noResponse(481, QStringLiteral("ACK")));
    }

    // The hook must run after the new offer is applied and before the answer is made. The log
    // keeps these three steps in the order in which they happen.
    void reinviteFromThePeerRunsTheOfferHookBeforeTheAnswer()
    {
        startUnregistered();
        Incoming in = establishIncoming();
        QVERIFY(in.session);
        Session *s = in.session;
        sdp->log.clear();
        int events = 0;
        // The application decides about a re-INVITE through the event object. This handler accepts
        // each one, and the counter shows that it was asked once.
        connect(s, &Session::reinviteReceived, this, [&](std::shared_ptr<IncomingReinvite> e) {
            ++events;
            QVERIFY(e->hasOffer());
            e->accept();
        });
        // Captured by reference below, so the same hook can be made to fail later in the test.
        bool throwing = false;
        s->setInDialogOfferHook([&]() -> vq::Task<void> {
            sdp->log << QStringLiteral("hook");
            if (throwing)
                throw std::runtime_error("hook failed");
            co_return;
        });
        peer->send(peer->make(QStringLiteral("INVITE"), QStringLiteral("in-1"), QStringLiteral("bob"), in.localTag, 2,
                              {}, "v=0 hold-offer"));
        auto ok = peer->response(200, QStringLiteral("INVITE"));
        QVERIFY(ok);
        QCOMPARE(ok->body(), QByteArray("v=0 answer"));
        QCOMPARE(events, 1);
        // Cleared after the call was set up, so the log holds just the steps of this re-INVITE.
        QCOMPARE(sdp->log,
                 QStringList({QStringLiteral("remote-offer v=0 hold-offer"), QStringLiteral("hook"),
                              QStringLiteral("answer hold=0")}));
        peer->send(peer->make(QStringLiteral("ACK"), QStringLiteral("in-1"), QStringLiteral("bob"), in.localTag, 2));

        // A failing hook does not stop the answer.
        throwing = true;
        // Lets the ACK be handled before the next re-INVITE goes out, so the two exchanges do not
        // overlap.
        QVERIFY(peer->roundTrip());
        peer->send(peer->make(QStringLiteral("INVITE"), QStringLiteral("in-1"), QStringLiteral("bob"), in.localTag, 3,
                              {}, "v=0 resume-offer"));
        QVERIFY(peer->response(200, QStringLiteral("INVITE")));
        // The exception stays inside the handling of the re-INVITE and does not end the call.
        QVERIFY(s->isEstablished());
    }

    // The two rows fail at different steps. An offer that cannot be applied gives 488. One that is
    // applied but gets no answer gives 500. In both cases "rejected" comes last, when the offer is
    // taken back.
    void unusableReinviteOfferIsSetAside_data()
    {
        QTest::addColumn<bool>("applies");
        QTest::addColumn<int>("status");
        QTest::addColumn<QStringList>("log");
        QTest::newRow("refused") << false << 488 << QStringList{"remote-offer v=0 video-offer", "rejected"};
        QTest::newRow("applied, no answer")
            << true << 500 << QStringList{"remote-offer v=0 video-offer", "answer hold=0", "rejected"};
    }
    // A re-INVITE whose offer cannot be answered is refused and the offer set aside, so the call goes
    // on as agreed and the next offer from either side works.
    void unusableReinviteOfferIsSetAside()
    {
        QFETCH(bool, applies);
        QFETCH(int, status);
        startUnregistered();
        Incoming in = establishIncoming();
        QVERIFY(in.session);
        sdp->log.clear();
        // Switches on exactly one of the two failures for the row.
        sdp->refuseRemoteOffers = !applies;
        sdp->failAnswers = applies;
        peer->send(peer->make(QStringLiteral("INVITE"), QStringLiteral("in-1"), QStringLiteral("bob"), in.localTag, 2,
                              {}, "v=0 video-offer"));
        QVERIFY(peer->response(status, QStringLiteral("INVITE")));
        QTEST(sdp->log, "log");
        // Refusing a change leaves the agreed call as it was.
        QVERIFY(in.session->isEstablished());

        // With the media side working again, a further offer must get a normal answer. It would
        // fail if the refused one were still pending.
        sdp->refuseRemoteOffers = sdp->failAnswers = false;
        peer->send(peer->make(QStringLiteral("INVITE"), QStringLiteral("in-1"), QStringLiteral("bob"), in.localTag, 3,
                              {}, "v=0 voice-offer"));
        auto ok = peer->response(200, QStringLiteral("INVITE"));
        QVERIFY(ok);
        QCOMPARE(ok->body(), QByteArray("v=0 answer"));
    }

    // A re-INVITE without a body turns the exchange around: the offer travels in our 200 and the
    // answer comes back in the ACK.
    void reinviteWithoutOfferGetsOursAndTheAnswerComesWithTheAck()
    {
        startUnregistered();
        Incoming in = establishIncoming();
        QVERIFY(in.session);
        sdp->log.clear();
        peer->send(peer->make(QStringLiteral("INVITE"), QStringLiteral("in-1"), QStringLiteral("bob"), in.localTag, 2));
        auto ok = peer->response(200, QStringLiteral("INVITE"));
        QVERIFY(ok);
        QCOMPARE(ok->body(), QByteArray("v=0 offer"));
        // This ACK has a body, which must reach the media side as an answer and not be dropped as
        // in a usual ACK.
        peer->send(peer->make(QStringLiteral("ACK"), QStringLiteral("in-1"), QStringLiteral("bob"), in.localTag, 2, {},
                              "v=0 late-answer"));
        QTRY_VERIFY(sdp->log.contains(QStringLiteral("remote-answer v=0 late-answer")));
        QVERIFY(in.session->isEstablished());
        // The exchange is over: a new one can start.
        QVERIFY(in.session->renegotiate({}));
    }

    // Puts a call on hold and then has two attempts to resume refused. A refusal must change
    // neither the hold nor the call.
    void holdAndAFailedReinviteKeepsTheCall()
    {
        startUnregistered();
        Session *s = establishOutgoing();
        QVERIFY(s);
        QSignalSpy ended(s, &Session::ended);
        QSignalSpy held(s, &Session::holdChanged);
        // The optional tells "not called yet" from "called with false", which a plain bool could
        // not.
        std::optional<bool> holdDone;
        QVERIFY(s->hold([&](bool ok) { holdDone = ok; }));
        QVERIFY(!s->renegotiate({})); // one exchange at a time
        auto reinvite = peer->request(QStringLiteral("INVITE"));
        QVERIFY(reinvite);
        // Hold is asked for with an offer that sends but does not receive.
        QCOMPARE(reinvite->body(), QByteArray("v=0 offer sendonly"));
        QCOMPARE(reinvite->to()->tag(), ScriptedPeer::peerTag);
        QCOMPARE(reinvite->values(u"Route").size(), 2);
        peer->send(peer->reply(*reinvite, 200, {QStringLiteral("Contact: <sip:101@peer.invalid;transport=ws>")},
                               "v=0 held-answer"));
        QVERIFY(peer->request(QStringLiteral("ACK")));
        QTRY_VERIFY(holdDone.has_value());
        QVERIFY(*holdDone);
        // The state changes once the peer has accepted, and the signal is raised one time for it.
        QVERIFY(s->isLocallyHeld());
        QCOMPARE(held.count(), 1);

        // 488 refuses the offer and 491 says that another one is under way. The second round also
        // shows that the first refusal left room for a new exchange.
        for (int status : {488, 491}) {
            std::optional<bool> done;
            QVERIFY(s->unhold([&](bool ok) { done = ok; }));
            auto resume = peer->request(QStringLiteral("INVITE"));
            QVERIFY(resume);
            peer->send(peer->reply(*resume, status));
            QVERIFY(peer->request(QStringLiteral("ACK")));
            QTRY_VERIFY(done.has_value());
            // The callback reports the failure, and the call stays established and held, which is
            // the last state both sides agreed on.
            QVERIFY(!*done);
            QVERIFY(s->isEstablished());
            QVERIFY(s->isLocallyHeld());
        }
        // The media side was told to take its unused offer back.
        QVERIFY(sdp->log.contains(QStringLiteral("rejected")));
        QCOMPARE(ended.count(), 0);
        QVERIFY(peer->noRequest(QStringLiteral("BYE")));
    }

    // A request belongs to a dialog only when the Call-ID and both tags match. The Call-ID alone
    // must not be enough to deliver a message into a call.
    void inDialogMessageNeedsTheWholeDialog()
    {
        startUnregistered();
        Incoming in = establishIncoming();
        QVERIFY(in.session);
        QSignalSpy received(in.session.data(), &Session::messageReceived);
        peer->send(peer->make(QStringLiteral("MESSAGE"), QStringLiteral("in-1"), QStringLiteral("bob"), in.localTag, 2,
                              {}, "hello"));
        QVERIFY(peer->response(200, QStringLiteral("MESSAGE")));
        QCOMPARE(received.count(), 1);
        QCOMPARE(received.at(0).at(0).toString(), QStringLiteral("text/plain"));
        QCOMPARE(received.at(0).at(1).toByteArray(), QByteArray("hello"));

        // Same Call-ID, another dialog (a different From tag, or not our To tag).
        peer->send(peer->make(QStringLiteral("MESSAGE"), QStringLiteral("in-1"), QStringLiteral("mallory"), in.localTag,
                              3, {}, "forged"));
        // Wrong in the peer's tag: the answer says that there is no such dialog. The next message
        // has the right peer tag and a wrong one for us.
        QVERIFY(peer->response(481, QStringLiteral("MESSAGE")));
        peer->send(peer->make(QStringLiteral("MESSAGE"), QStringLiteral("in-1"), QStringLiteral("bob"),
                              QStringLiteral("other"), 4, {}, "forged"));
        QVERIFY(peer->response(481, QStringLiteral("MESSAGE")));
        // Neither of the two messages may have reached the session.
        QCOMPARE(received.count(), 1);

        // And ours goes out in the dialog.
        std::optional<int> status;
        // The callback receives the status of the final answer to the MESSAGE.
        QVERIFY(in.session->sendMessage("hi", QStringLiteral("text/plain"), {}, [&](int s) { status = s; }));
        auto sent = peer->request(QStringLiteral("MESSAGE"));
        QVERIFY(sent);
        QCOMPARE(sent->callId(), QStringLiteral("in-1"));
        // From is the sender of this request and not the caller of the call: our tag stands there
        // although the peer placed the call.
        QCOMPARE(sent->from()->tag(), in.localTag);
        QCOMPARE(sent->to()->tag(), QStringLiteral("bob"));
        QCOMPARE(sent->requestUri(), QStringLiteral("sip:101@peer.invalid;transport=ws"));
        // The called side uses the Record-Route list in the order received, while the calling side
        // reverses it, as the test of the outgoing call shows.
        QCOMPARE(sent->values(u"Route"), in.invite.values(u"Record-Route"));
        QCOMPARE(sent->body(), QByteArray("hi"));
        peer->send(peer->reply(*sent, 200));
        QTRY_COMPARE(status.value_or(0), 200);
    }

    // Both rows end the subscription in the same way and differ in the status line within the
    // NOTIFY, which alone decides the outcome.
    void referWithReplacesReportsTheNotifiedOutcome_data()
    {
        QTest::addColumn<QString>("sipfrag");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("answered") << "SIP/2.0 200 OK" << true;
        QTest::newRow("busy") << "SIP/2.0 486 Busy Here" << false;
    }
    void referWithReplacesReportsTheNotifiedOutcome()
    {
        QFETCH(QString, sipfrag);
        QFETCH(bool, accepted);
        startUnregistered();
        Session *s = establishOutgoing();
        QVERIFY(s);
        ReferSubscription *sub = s->refer(QStringLiteral("sip:102@pbx.test"),
                                          Replaces{QStringLiteral("c2@h"), QStringLiteral("t2"), QStringLiteral("f2")});
        // The spies are made after refer() returns, which is early enough because each of these
        // signals needs an answer from the peer.
        QSignalSpy succeeded(sub, &ReferSubscription::requestSucceeded);
        QSignalSpy trying(sub, &ReferSubscription::trying);
        QSignalSpy ok(sub, &ReferSubscription::accepted);
        QSignalSpy failed(sub, &ReferSubscription::failed);
        auto refer = peer->request(QStringLiteral("REFER"));
        QVERIFY(refer);
        // The Replaces value sits inside a URI, so its separators are escaped: @ as %40, ; as %3B
        // and = as %3D. Bare, they would be read as parts of the Refer-To URI.
        QCOMPARE(refer->header(u"Refer-To"),
                 QStringLiteral("<sip:102@pbx.test?Replaces=c2%40h%3Bto-tag%3Dt2%3Bfrom-tag%3Df2>"));
        QVERIFY(refer->has(u"Contact"));
        QCOMPARE(refer->header(u"Referred-By"), QStringLiteral("<sip:100@pbx.test>"));
        peer->send(peer->reply(*refer, 202));
        QTRY_COMPARE(succeeded.count(), 1);
        // The id is the CSeq number of the REFER and ties each NOTIFY to the right one when there
        // are several.
        const QString event = QStringLiteral("Event: refer;id=%1").arg(refer->cseq()->number);
        // A request from the peer, so its tag goes into From and ours into To. Its numbers, 10 and
        // then 11, are counted apart from ours and must rise.
        Message notify = peer->make(QStringLiteral("NOTIFY"), s->callId(), ScriptedPeer::peerTag, s->localTag(), 10,
                                    {event, QStringLiteral("Subscription-State: active;expires=60")});
        // The body is a piece of a SIP message, here just the status line of the transferred call
        // so far.
        notify.setBody("SIP/2.0 100 Trying\r\n", QStringLiteral("message/sipfrag;version=2.0"));
        peer->send(notify);
        QVERIFY(peer->response(200, QStringLiteral("NOTIFY")));
        // A 100 is an interim report, so the subscription stays open. Accepting the REFER with 202
        // did not say anything about the outcome either.
        QCOMPARE(trying.count(), 1);
        Message final = peer->make(QStringLiteral("NOTIFY"), s->callId(), ScriptedPeer::peerTag, s->localTag(), 11,
                                   {event, QStringLiteral("Subscription-State: terminated;reason=noresource")});
        final.setBody(sipfrag.toUtf8() + "\r\n", QStringLiteral("message/sipfrag;version=2.0"));
        peer->send(final);
        QVERIFY(peer->response(200, QStringLiteral("NOTIFY")));
        // Exactly one of the two signals must come, accepted for a 2xx status line and failed for
        // the 486.
        QCOMPARE(ok.count(), accepted ? 1 : 0);
        QCOMPARE(failed.count(), accepted ? 0 : 1);
        // The outcome of the transfer does not end the call; that is left to the caller of
        // refer().
        QVERIFY(s->isEstablished());
    }

    void refusedReferFails()
    {
        startUnregistered();
        Session *s = establishOutgoing();
        QVERIFY(s);
        ReferSubscription *sub = s->refer(QStringLiteral("sip:102@pbx.test"));
        QSignalSpy failed(sub, &ReferSubscription::requestFailed);
        auto refer = peer->request(QStringLiteral("REFER"));
        QVERIFY(refer);
        // Without a Replaces argument the URI has no header part.
        QCOMPARE(refer->header(u"Refer-To"), QStringLiteral("<sip:102@pbx.test>"));
        peer->send(peer->reply(*refer, 603));
        QTRY_COMPARE(failed.count(), 1);
        QCOMPARE(failed.at(0).at(0).toInt(), 603);
        // The target must be a SIP URI. A tel: one is refused with an exception on the spot and
        // not through a signal.
        QVERIFY_THROWS_EXCEPTION(Error, s->refer(QStringLiteral("tel:102")));
    }

    void incomingReferIsAcceptedAndNotified()
    {
        startUnregistered();
        Incoming in = establishIncoming();
        QVERIFY(in.session);
        // Kept beyond the handler, since the outcome of the transfer is reported through the same
        // object later on.
        std::shared_ptr<IncomingRefer> got;
        connect(in.session.data(), &Session::referReceived, this, [&](std::shared_ptr<IncomingRefer> r) {
            got = r;
            r->accept();
        });
        peer->send(
            peer->make(QStringLiteral("REFER"), QStringLiteral("in-1"), QStringLiteral("bob"), in.localTag, 5,
                       {QStringLiteral("Refer-To: <sip:102@pbx.test?Replaces=c3%40h%3Bto-tag%3Da%3Bfrom-tag%3Db>")}));
        QVERIFY(peer->response(202, QStringLiteral("REFER")));
        QVERIFY(got);
        // The Replaces part is taken off the target and decoded: %40 turns back into @, and c3@h
        // is the Call-ID of the call to replace.
        QCOMPARE(got->target(), QStringLiteral("sip:102@pbx.test"));
        QVERIFY(got->replaces());
        QCOMPARE(got->replaces()->callId, QStringLiteral("c3@h"));
        QCOMPARE(got->replaces()->toTag, QStringLiteral("a"));
        QCOMPARE(got->replaces()->fromTag, QStringLiteral("b"));
        auto trying = peer->request(QStringLiteral("NOTIFY"));
        QVERIFY(trying);
        // The peer sent its REFER with number 5, which comes back as the id.
        QCOMPARE(trying->header(u"Event"), QStringLiteral("refer;id=5"));
        QVERIFY(trying->header(u"Subscription-State").startsWith(QLatin1String("active")));
        // Accepting a REFER sends a first report at once, before anything is known about the new
        // call.
        QCOMPARE(trying->body(), QByteArray("SIP/2.0 100 Trying\r\n"));
        QCOMPARE(trying->header(u"Content-Type"), QStringLiteral("message/sipfrag;version=2.0"));
        // A final status closes the subscription, so this NOTIFY says "terminated". The empty
        // reason gets the usual phrase, "OK".
        got->notify(200, {});
        auto done = peer->request(QStringLiteral("NOTIFY"));
        QVERIFY(done);
        QVERIFY(done->header(u"Subscription-State").startsWith(QLatin1String("terminated")));
        QCOMPARE(done->body(), QByteArray("SIP/2.0 200 OK\r\n"));

        // Nobody takes a REFER: declined.
        disconnect(in.session.data(), &Session::referReceived, this, nullptr);
        peer->send(peer->make(QStringLiteral("REFER"), QStringLiteral("in-1"), QStringLiteral("bob"), in.localTag, 6,
                              {QStringLiteral("Refer-To: <sip:103@pbx.test>")}));
        // With the handler gone there is nobody to accept or reject the request, so the user agent
        // declines it itself.
        QVERIFY(peer->response(603, QStringLiteral("REFER")));
    }

    // A call that names an existing dialog in Replaces is still a new session, and
    // replacedSession() leads from it to the old one. What to do with the two is up to the
    // application.
    void inviteWithReplacesNamesTheCallItReplaces()
    {
        startUnregistered();
        Incoming in = establishIncoming();
        QVERIFY(in.session);
        QSignalSpy created(ua.get(), &UserAgent::newSession);
        // The peer's side of our dialog: to-tag is our tag, from-tag the peer's.
        peer->send(peer->make(QStringLiteral("INVITE"), QStringLiteral("in-2"), QStringLiteral("carol"), {}, 1,
                              {QStringLiteral("Replaces: in-1;to-tag=%1;from-tag=bob").arg(in.localTag)},
                              "v=0 offer2"));
        QVERIFY(peer->response(180, QStringLiteral("INVITE")));
        QCOMPARE(created.count(), 1);
        auto *replacing = created.at(0).at(0).value<Session *>();
        // Matched by the Call-ID and both tags, the same three parts that name a dialog elsewhere.
        QCOMPARE(replacing->replacedSession(), in.session.data());

        peer->send(peer->make(QStringLiteral("INVITE"), QStringLiteral("in-3"), QStringLiteral("dave"), {}, 1,
                              {QStringLiteral("Replaces: unknown;to-tag=a;from-tag=b")}, "v=0 offer3"));
        // A Replaces that fits no dialog refuses the call altogether. It must not ring as an
        // ordinary one, hence the unchanged count.
        QVERIFY(peer->response(481, QStringLiteral("INVITE")));
        QCOMPARE(created.count(), 1);
    }

    void oddRequestsGetTheirAnswer_data()
    {
        // {tag} is our tag of an established dialog "in-1" with the peer's tag "bob".
        QTest::addColumn<QString>("method");
        QTest::addColumn<QString>("callId");
        QTest::addColumn<QString>("toTag");
        QTest::addColumn<QStringList>("headers");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("status");
        // Require lists extensions the sender insists on. One that is not supported has to be
        // refused with 420 and cannot be ignored.
        QTest::newRow("unsupported extension") << "INVITE"
                                               << "n1"
                                               << "" << QStringList{"Require: 100rel"} << QByteArray("v=0") << 420;
        QTest::newRow("offer that is not SDP")
            << "INVITE"
            << "n2"
            << "" << QStringList{"Content-Type: text/html"} << QByteArray("<p>") << 415;
        QTest::newRow("bad Replaces") << "INVITE"
                                      << "n3"
                                      << "" << QStringList{"Replaces: x"} << QByteArray("v=0") << 400;
        // The Call-ID is that of the running call, but the tag is not ours, so the dialog does not
        // match.
        QTest::newRow("unknown dialog") << "INFO"
                                        << "in-1"
                                        << "nope" << QStringList{} << QByteArray() << 481;
        QTest::newRow("NOTIFY of another package") << "NOTIFY"
                                                   << "in-1"
                                                   << "{tag}" << QStringList{"Event: dialog"} << QByteArray() << 489;
        // The package is known, but no REFER with number 99 was sent, so there is no subscription
        // the report could belong to.
        QTest::newRow("NOTIFY without subscription")
            << "NOTIFY"
            << "in-1"
            << "{tag}" << QStringList{"Event: refer;id=99"} << QByteArray("SIP/2.0 200 OK") << 481;
        QTest::newRow("REFER without Refer-To") << "REFER"
                                                << "in-1"
                                                << "{tag}" << QStringList{} << QByteArray() << 400;
        QTest::newRow("REFER to a telephone URI")
            << "REFER"
            << "in-1"
            << "{tag}" << QStringList{"Refer-To: <tel:+48123>"} << QByteArray() << 400;
        // 405 is for a method the user agent knows but does not take here. A name it does not know
        // at all gets 501, as in the FROB row.
        QTest::newRow("method not allowed in the dialog") << "UPDATE"
                                                          << "in-1"
                                                          << "{tag}" << QStringList{} << QByteArray() << 405;
        // MESSAGE is taken inside a dialog and refused outside of one.
        QTest::newRow("out-of-dialog MESSAGE") << "MESSAGE"
                                               << "n4"
                                               << "" << QStringList{} << QByteArray("hi") << 405;
        QTest::newRow("unknown method") << "FROB"
                                        << "n5"
                                        << "" << QStringList{} << QByteArray() << 501;
        QTest::newRow("BYE outside a dialog") << "BYE"
                                              << "n6"
                                              << "" << QStringList{} << QByteArray() << 481;
    }
    void oddRequestsGetTheirAnswer()
    {
        QFETCH(QString, method);
        QFETCH(QString, callId);
        QFETCH(QString, toTag);
        QFETCH(QStringList, headers);
        QFETCH(QByteArray, body);
        QFETCH(int, status);
        startUnregistered();
        Incoming in = establishIncoming();
        QVERIFY(in.session);
        // The tag of the dialog is known only once the call is set up, so the rows hold a
        // placeholder that is replaced here. Number 7 is above those the peer has used in the
        // dialog.
        Message m = peer->make(method, callId, QStringLiteral("bob"),
                               toTag == QLatin1String("{tag}") ? in.localTag : toTag, 7, headers, body);
        // A content type given in the row is also applied with set(). The first 13 characters are
        // "Content-Type:", which leaves the value after trimming.
        for (const QString &h : headers)
            if (h.startsWith(QLatin1String("Content-Type")))
                m.set(QStringLiteral("Content-Type"), h.mid(13).trimmed());
        peer->send(m);
        QVERIFY(peer->response(status, method));
        // Whatever the odd request was, the running call must come through it unchanged.
        QVERIFY(in.session && in.session->isEstablished());
    }

    // Messages that match nothing must not disturb the established call. The response and the ACK
    // are dropped, since neither is ever answered.
    void strayResponsesAndAcksAreIgnored()
    {
        startUnregistered();
        Session *s = establishOutgoing();
        QVERIFY(s);
        // A response to nothing we sent, an ACK of nothing, a 2xx for another transaction.
        Message stray = peer->make(QStringLiteral("OPTIONS"), QStringLiteral("x"), QStringLiteral("1"), {}, 1);
        peer->send(peer->reply(stray, 200));
        peer->send(peer->make(QStringLiteral("ACK"), QStringLiteral("x"), QStringLiteral("1"), QStringLiteral("2"), 1));
        peer->send(peer->make(QStringLiteral("CANCEL"), QStringLiteral("x"), QStringLiteral("1"), {}, 1));
        // A CANCEL is a request and needs an answer, here that there is nothing to cancel. It was
        // sent last, so the two before it have been received by then.
        QVERIFY(peer->response(481, QStringLiteral("CANCEL")));
        QVERIFY(s->isEstablished());
        QVERIFY(peer->noRequest(QStringLiteral("BYE")));
    }

    // Covers a drop in the middle of a refresh, a call tried while offline, and the new connection
    // with its new registration.
    void lostConnectionIsReportedAndRestored()
    {
        QSignalSpy disconnected(ua.get(), &UserAgent::disconnected);
        QSignalSpy registered(ua.get(), &UserAgent::registered);
        ua->start(settings(true));
        auto r = peer->request(QStringLiteral("REGISTER"));
        QVERIFY(r);
        peer->send(peer->reply(*r, 200));
        QTRY_COMPARE(registered.count(), 1);

        // The connection goes while a refresh waits for its answer: that is no refusal.
        QSignalSpy failed(ua.get(), &UserAgent::registrationFailed);
        // The refresh is due by 56 s, as in the registration test. It is left unanswered on
        // purpose.
        clock->advance(56s);
        QVERIFY(peer->request(QStringLiteral("REGISTER")));
        peer->drop();
        QTRY_COMPARE(disconnected.count(), 1);
        QCOMPARE(failed.count(), 0);
        QVERIFY(!ua->isRegistered());
        QVERIFY(!ua->isConnected());
        // A call placed without a connection fails at once.
        Session *s = ua->call(QStringLiteral("sip:101@pbx.test"), CallOptions{sdp});
        // The spy can be attached after call() returns because the failure is signalled later,
        // from the event loop. The caller always gets a session to listen to.
        QSignalSpy ended(s, &Session::ended);
        QTRY_COMPARE(ended.count(), 1);
        QCOMPARE(ended.at(0).at(0).value<EndInfo>().cause, causes::connectionError);

        // Time stands still until the clock is moved, so no new connection can have been made yet.
        // Two seconds cover the default reconnect delay.
        QCOMPARE(peer->connections(), 1);
        clock->advance(2s);
        QTRY_COMPARE(peer->connections(), 2);
        // The user agent registers again by itself after reconnecting, and registered is signalled
        // a second time.
        auto again = peer->request(QStringLiteral("REGISTER"));
        QVERIFY(again);
        peer->send(peer->reply(*again, 200));
        QTRY_COMPARE(registered.count(), 2);
    }

    // Gives the header lines exactly as they go on the wire, one of them with a trailing space and
    // one with the compact name.
    void emptyListsAreAccepted_data()
    {
        QTest::addColumn<QString>("header");
        QTest::newRow("Supported") << "Supported:";
        QTest::newRow("Allow") << "Allow: ";
        QTest::newRow("compact Supported") << "k:";
    }
    void emptyListsAreAccepted()
    {
        QFETCH(QString, header);
        startUnregistered();
        QSignalSpy created(ua.get(), &UserAgent::newSession);
        // Written out as bytes so that the empty header reaches the user agent just as the row has
        // it. The length of 3 fits the body "v=0".
        const QByteArray wire = "INVITE sip:100@ua.invalid SIP/2.0\r\nVia: SIP/2.0/WSS p.invalid;branch=z9hG4bKe\r\n"
                                "From: <sip:101@pbx.test>;tag=bob\r\nTo: <sip:100@pbx.test>\r\nCall-ID: e1\r\n"
                                "CSeq: 1 INVITE\r\nContact: <sip:101@peer.invalid;transport=ws>\r\n"
            + header.toUtf8()
            + "\r\nContent-Type: application/sdp\r\n"
              "Content-Length: 3\r\n\r\nv=0";
        peer->sendRaw(wire);
        // Ringing shows that the request was read as a normal call and not refused with 400.
        QVERIFY(peer->response(180, QStringLiteral("INVITE")));
        QTRY_COMPARE(created.count(), 1);
    }

    void unreadableRequestsAreAnswered_data()
    {
        // A raw request; the status it is answered with (0: none) to the method of its CSeq.
        QTest::addColumn<QByteArray>("wire");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("cseqMethod");
        // Shared by the rows so that the test can look for the same branch, tag and Call-ID in
        // each answer.
        const QByteArray head = "Via: SIP/2.0/WSS p.invalid;branch=z9hG4bKu\r\nFrom: <sip:101@pbx.test>;tag=1\r\n"
                                "To: <sip:100@pbx.test>\r\nCall-ID: u1\r\n";
        // The length announces 99 bytes and five follow. Each WebSocket message holds one whole
        // SIP message, so there is no more to wait for.
        QTest::newRow("body shorter than its length")
            << "OPTIONS sip:100@ua.invalid SIP/2.0\r\n" + head + "CSeq: 1 OPTIONS\r\nContent-Length: 99\r\n\r\nshort"
            << 400 << QStringLiteral("OPTIONS");
        // The request line says INVITE, but the answer copies the CSeq line and so names OPTIONS.
        // The test has to look for it under that method.
        QTest::newRow("CSeq of another method")
            << "INVITE sip:100@ua.invalid SIP/2.0\r\n" + head + "CSeq: 1 OPTIONS\r\n\r\n"
            << 400 << QStringLiteral("OPTIONS");
        QTest::newRow("bad Max-Forwards")
            << "INVITE sip:100@ua.invalid SIP/2.0\r\n" + head + "CSeq: 1 INVITE\r\nMax-Forwards: many\r\n\r\n"
            << 400 << QStringLiteral("INVITE");
        QTest::newRow("empty element in a list")
            << "INVITE sip:100@ua.invalid SIP/2.0\r\n" + head + "CSeq: 1 INVITE\r\nSupported: ,timer\r\n\r\n"
            << 400 << QStringLiteral("INVITE");
        // 210 Subjects and the five headers before them go over the limit. Those needed for the
        // answer come first.
        QTest::newRow("too many headers") << "INVITE sip:100@ua.invalid SIP/2.0\r\n" + head + "CSeq: 1 INVITE\r\n"
                + QByteArray("Subject: s\r\n").repeated(210)
                + "\r\n" << 513 << QStringLiteral("INVITE");
        // The body makes it too large, but its header section is whole, so the sender can be told
        // with 513.
        QTest::newRow("too large") << "INVITE sip:100@ua.invalid SIP/2.0\r\n" + head
                + "CSeq: 1 INVITE\r\nContent-Length: 70000\r\n\r\n" + QByteArray(70000, 'x')
                                   << 513 << QStringLiteral("INVITE");
        QTest::newRow("Latin-1 display name in From")
            << QByteArray("MESSAGE sip:100@ua.invalid SIP/2.0\r\nVia: SIP/2.0/WSS p.invalid;branch=z9hG4bKu\r\n"
                          "From: \"Andr\xe9 L\xf6we\" <sip:101@pbx.test>;tag=1\r\nTo: <sip:100@pbx.test>\r\n"
                          "Call-ID: u1\r\nCSeq: 1 MESSAGE\r\nContent-Type: text/plain\r\nContent-Length: 2\r\n\r\nhi")
            << 400 << QStringLiteral("MESSAGE");
        // The ACK in the request line is enough to stay silent, even with another method in CSeq.
        QTest::newRow("ACK") << "ACK sip:100@ua.invalid SIP/2.0\r\n" + head + "CSeq: 1 INVITE\r\n\r\n"
                             << 0 << QStringLiteral("INVITE");
        // Max-Forwards makes the request unreadable, and without a Call-ID no answer could be
        // matched to it.
        QTest::newRow("no Call-ID") << QByteArray(
            "OPTIONS sip:100@ua.invalid SIP/2.0\r\nVia: SIP/2.0/WSS p.invalid;branch=z9hG4bKu\r\n"
            "From: <sip:101@pbx.test>;tag=1\r\nTo: <sip:100@pbx.test>\r\nCSeq: 1 OPTIONS\r\n"
            "Max-Forwards: x\r\n\r\n")
                                    << 0 << QStringLiteral("OPTIONS");
        QTest::newRow("garbage") << QByteArray("garbage\r\n\r\n") << 0 << QStringLiteral("OPTIONS");
        // The size alone does not earn a 513: there is no request line or header here to build an
        // answer from.
        QTest::newRow("all of it too large") << QByteArray(70000, 'x') << 0 << QStringLiteral("OPTIONS");
    }
    void unreadableRequestsAreAnswered()
    {
        QFETCH(QByteArray, wire);
        QFETCH(int, status);
        QFETCH(QString, cseqMethod);
        startUnregistered();
        peer->sendRaw(wire);
        if (status == 0) {
            // Both statuses used for unreadable requests are ruled out, so a wrong answer of
            // either kind would be noticed.
            QVERIFY(peer->noResponse(400, cseqMethod));
            QVERIFY(peer->noResponse(513, cseqMethod));
        } else {
            const auto answer = peer->response(status, cseqMethod);
            QVERIFY(answer);
            // These three values let the sender match the answer to its request, and they must
            // come back as sent.
            QCOMPARE(answer->callId(), QStringLiteral("u1"));
            QCOMPARE(answer->topVia()->branch(), QStringLiteral("z9hG4bKu"));
            QCOMPARE(answer->from()->tag(), QStringLiteral("1"));
            // The request had no tag in To. Responses other than 100 need one, so the user agent
            // adds its own.
            QVERIFY(!answer->to()->tag().isEmpty());
        }
        // The user agent goes on as before.
        peer->send(peer->make(QStringLiteral("OPTIONS"), QStringLiteral("m2"), QStringLiteral("1"), {}, 1));
        // A normal request must still be answered on the same connection, and a BYE for an unknown
        // dialog must still get its 481.
        QVERIFY(peer->response(200, QStringLiteral("OPTIONS")));
        peer->send(
            peer->make(QStringLiteral("BYE"), QStringLiteral("nope"), QStringLiteral("1"), QStringLiteral("2"), 1));
        QVERIFY(peer->response(481, QStringLiteral("BYE")));
    }
};

// Signals, sockets and QTRY waits need an event loop, which a QCoreApplication gives without a
// display. The moc include below serves the Q_OBJECT class defined in this source file.
QTEST_GUILESS_MAIN(TestSipUserAgent)
#include "test_sip_user_agent.moc"
