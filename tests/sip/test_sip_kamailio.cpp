// The user agent against a real SIP server (Kamailio over WSS with digest authentication), with the
// server's authority as the only trusted root: registration, calls between two user agents, CANCEL
// with Reason when another device answered, busy, hold, MESSAGE and REFER, and a lost connection.

#include "core/clock.h"
#include "features/phone/sip/causes.h"
#include "features/phone/sip/refer.h"
#include "features/phone/sip/user_agent.h"
#include "scripted_peer.h"
#include "sip_server_fixture.h"

#include <QProcess>
#include <QSignalSpy>
#include <QSslCertificate>
#include <QTemporaryDir>
#include <QTest>

using namespace vq::sip;
using namespace vq::sip::test;

namespace {
// Host part of the addresses of record and call targets; the connection itself goes to the URL the
// server fixture gives.
const QString domain = QStringLiteral("velloquin.test");
}

// One server runs for the whole class, while each test registers its own agents. Qt Test runs the
// slots in the order they are declared, so a test that changes the server affects those below it.
// Signal spies are often attached just after the call that starts an exchange; that is early
// enough for signals caused by network traffic, which arrives only once the event loop runs.
class TestSipKamailio : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    vq::test::SipServerFixture m_sip;
    // Declared before m_agents, so it is destroyed after the agents that were made with it.
    vq::SystemClock m_clock;
    // Empty until initTestCase() has read the generated certificate; settingsFor() trusts exactly
    // what is in here.
    QList<QSslCertificate> m_authority;
    // Owns what agent() returns; those pointers end with cleanup().
    std::vector<std::unique_ptr<UserAgent>> m_agents;

    UserAgentSettings settingsFor(const QString &user, const QString &password) const
    {
        UserAgentSettings s;
        s.webSocketUrl = QUrl(m_sip.wssUrl());
        s.addressOfRecord = QStringLiteral("sip:%1@%2").arg(user, domain);
        s.authorizationUser = user;
        s.password = password;
        s.contactUri = s.addressOfRecord;
        s.displayName = QStringLiteral("User ") + user;
        s.userAgent = QStringLiteral("Velloquin Employee Mobile");
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        // Replaces the system's roots instead of adding to them, so a certificate from any other
        // authority fails the check.
        tls.setCaCertificates(m_authority);
        tls.setPeerVerifyMode(QSslSocket::VerifyPeer);
        s.sslConfiguration = tls;
        return s;
    }

    // A registered user agent.
    UserAgent *agent(const QString &user, const QString &password)
    {
        auto ua = std::make_unique<UserAgent>(m_clock);
        // Watches before start(), so no registration can be missed.
        QSignalSpy registered(ua.get(), &UserAgent::registered);
        ua->start(settingsFor(user, password));
        // wait() sees only signals emitted after it begins, so isEmpty() covers one that came
        // during start(). On a timeout the agent is destroyed here and the caller gets null.
        if (!registered.wait(10000) && registered.isEmpty())
            return nullptr;
        m_agents.push_back(std::move(ua));
        // Growing the vector moves the owning pointers, not the agents, so pointers handed out
        // earlier stay valid.
        return m_agents.back().get();
    }

    static Session *nextSession(QSignalSpy &spy)
    {
        // Looks at what is already recorded before waiting, since wait() would ignore a session
        // that has already arrived. Taking the entry out lets a second call return the next
        // session, and null means none came within five seconds.
        if (spy.isEmpty() && !spy.wait(5000))
            return nullptr;
        return spy.takeFirst().at(0).value<Session *>();
    }

    // 201 calls 202 and 202 answers.
    std::pair<Session *, Session *> establish(UserAgent *caller, UserAgent *callee, std::shared_ptr<FakeSdp> sdp)
    {
        // Both sessions share the one provider, so its log mixes what the caller and the callee
        // asked for. Any failure, whether no session or no establishment within five seconds,
        // gives a pair of nulls, which callers must check.
        QSignalSpy incoming(callee, &UserAgent::newSession);
        Session *out = caller->call(QStringLiteral("sip:202@") + domain, CallOptions{sdp});
        Session *in = nextSession(incoming);
        if (!out || !in)
            return {};
        // An incoming session has been given no provider yet, so it gets one before it answers.
        in->setSdpProvider(sdp);
        in->answer();
        if (!QTest::qWaitFor([&] { return out->isEstablished() && in->isEstablished(); }, 5000))
            return {};
        return {out, in};
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        const QString key = m_dir.filePath(QStringLiteral("ca.key"));
        const QString cert = m_dir.filePath(QStringLiteral("ca.pem"));
        QProcess openssl;
        // Puts the tool's error output into what readAll() returns, so the failure message below
        // can show it.
        openssl.setProcessChannelMode(QProcess::MergedChannels);
        // Makes a self-signed authority for this run, valid for two days. CA:TRUE and keyCertSign
        // allow it to sign other certificates, and -nodes leaves the key unencrypted so that
        // nothing stops to ask for a passphrase.
        openssl.start(QStringLiteral("openssl"),
                      {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("ec"),
                       QStringLiteral("-pkeyopt"), QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes"),
                       QStringLiteral("-keyout"), key, QStringLiteral("-out"), cert, QStringLiteral("-days"),
                       QStringLiteral("2"), QStringLiteral("-subj"), QStringLiteral("/CN=Velloquin SIP test authority"),
                       QStringLiteral("-addext"), QStringLiteral("basicConstraints=critical,CA:TRUE"),
                       QStringLiteral("-addext"), QStringLiteral("keyUsage=critical,keyCertSign,cRLSign")});
        // Also fails when openssl is not installed, as a process that never started cannot finish.
        QVERIFY(openssl.waitForFinished(20000));
        QVERIFY2(openssl.exitCode() == 0, openssl.readAll().constData());
        m_authority = QSslCertificate::fromPath(cert);
        // fromPath() gives an empty list for a file it cannot read; checking here keeps that from
        // surfacing later as a puzzling TLS failure.
        QCOMPARE(m_authority.size(), 1);
        // These two accounts are the ones the tests log in with, so a password changed here must
        // change there too.
        QVERIFY2(m_sip.start(cert, key, {{QStringLiteral("201"), QStringLiteral("secret")}, {QStringLiteral("202"), QStringLiteral("other")}}),
                 qPrintable(m_sip.errorString()));
    }

    // Runs after each test, failed ones included, so no agent left from one test can pick up a
    // call of the next.
    void cleanup() { m_agents.clear(); }

    void registersOverPinnedWssWithDigest()
    {
        UserAgent *ua = agent(QStringLiteral("201"), QStringLiteral("secret"));
        QVERIFY2(ua, qPrintable(m_sip.log()));
        QVERIFY(ua->isRegistered());
        const auto seen = m_sip.seenRequests(QStringLiteral("REGISTER"));
        QVERIFY(seen.size() >= 2); // challenged, then accepted
        for (const auto &r : seen) {
            QCOMPARE(r.transport, QStringLiteral("wss"));
            // settingsFor() sets no expiry, so 60 is what the user agent asks for on its own. The
            // loop covers the challenged attempt as well as the accepted one.
            QCOMPARE(r.expires, QStringLiteral("60"));
            QCOMPARE(r.userAgent, QStringLiteral("Velloquin Employee Mobile"));
        }
    }

    void wrongPasswordIsRefused()
    {
        // Built by hand, since agent() waits for a success and returns null without showing the
        // failure signal.
        auto ua = std::make_unique<UserAgent>(m_clock);
        QSignalSpy failed(ua.get(), &UserAgent::registrationFailed);
        ua->start(settingsFor(QStringLiteral("201"), QStringLiteral("wrong")));
        QTRY_COMPARE_WITH_TIMEOUT(failed.count(), 1, 10000);
        QVERIFY(!ua->isRegistered());
    }

    void anotherAuthorityIsNotTrusted()
    {
        auto ua = std::make_unique<UserAgent>(m_clock);
        QSignalSpy disconnected(ua.get(), &UserAgent::disconnected);
        QSignalSpy registered(ua.get(), &UserAgent::registered);
        // The credentials are the right ones, so the trusted roots are the only thing that differs
        // from a registration that succeeds.
        UserAgentSettings s = settingsFor(QStringLiteral("201"), QStringLiteral("secret"));
        s.sslConfiguration->setCaCertificates({}); // trusts nothing
        ua->start(s);
        QTRY_VERIFY_WITH_TIMEOUT(disconnected.count() >= 1, 10000);
        // Checked after the disconnect, to show that the connection ended before any registration
        // went through.
        QCOMPARE(registered.count(), 0);
    }

    void twoAgentsCallHoldTalkAndHangUp()
    {
        UserAgent *alice = agent(QStringLiteral("201"), QStringLiteral("secret"));
        UserAgent *bob = agent(QStringLiteral("202"), QStringLiteral("other"));
        QVERIFY(alice && bob);
        // Shared by both sides: the callee logs the remote offer and the caller the remote answer,
        // so one log shows the whole exchange.
        auto sdp = std::make_shared<FakeSdp>();
        QSignalSpy incoming(bob, &UserAgent::newSession);
        Session *out = alice->call(QStringLiteral("sip:202@") + domain, CallOptions{sdp});
        QVERIFY(out);
        QSignalSpy progress(out, &Session::progress);
        Session *in = nextSession(incoming);
        QVERIFY2(in, qPrintable(m_sip.log()));
        QCOMPARE(in->remoteUser(), QStringLiteral("201"));
        // The name comes from settingsFor(), which puts "User " before the account, and must
        // survive the trip through the server.
        QCOMPARE(in->remoteDisplayName(), QStringLiteral("User 201"));
        // The same Call-ID on both sides shows that the server passes the one dialog through
        // instead of building two separate calls.
        QCOMPARE(in->callId(), out->callId());
        QTRY_VERIFY(!progress.isEmpty());
        // The first progress must be the ringing, before the callee has been told to answer.
        QCOMPARE(progress.at(0).at(0).toInt(), 180);
        in->setSdpProvider(sdp);
        in->answer();
        QTRY_VERIFY(out->isEstablished() && in->isEstablished());
        QVERIFY(sdp->log.contains(QStringLiteral("remote-offer v=0 offer")));
        QVERIFY(sdp->log.contains(QStringLiteral("remote-answer v=0 answer")));

        // Hold goes through the proxy's route (transport=ws in Record-Route) over the one socket.
        QSignalSpy reinvites(in, &Session::reinviteReceived);
        // Empty until the callback runs, which keeps "no result yet" apart from a hold that was
        // refused.
        std::optional<bool> held;
        QVERIFY(out->hold([&](bool ok) { held = ok; }));
        QTRY_VERIFY(held.has_value());
        QVERIFY(*held);
        QVERIFY(out->isLocallyHeld());
        QCOMPARE(reinvites.count(), 1);
        // contains() compares whole entries, so the plain offer logged at the start of the call
        // cannot satisfy this.
        QVERIFY(sdp->log.contains(QStringLiteral("remote-offer v=0 offer sendonly")));

        QSignalSpy outEnded(out, &Session::ended);
        QSignalSpy inEnded(in, &Session::ended);
        out->terminate();
        QTRY_COMPARE(inEnded.count(), 1);
        // Not waited for: the side that hangs up must have ended by the time the other side has.
        QCOMPARE(outEnded.count(), 1);
        QCOMPARE(inEnded.at(0).at(0).value<EndInfo>().cause, causes::terminated);
        // Both sides report the same cause, and the originator tells who hung up: for the callee
        // it was the remote side.
        QCOMPARE(inEnded.at(0).at(0).value<EndInfo>().originator, Originator::Remote);
        QCOMPARE(outEnded.at(0).at(0).value<EndInfo>().cause, causes::terminated);
    }

    void messageAndReferReachTheOtherSide()
    {
        UserAgent *alice = agent(QStringLiteral("201"), QStringLiteral("secret"));
        UserAgent *bob = agent(QStringLiteral("202"), QStringLiteral("other"));
        QVERIFY(alice && bob);
        auto [out, in] = establish(alice, bob, std::make_shared<FakeSdp>());
        QVERIFY2(out && in, qPrintable(m_sip.log()));

        QSignalSpy received(in, &Session::messageReceived);
        std::optional<int> status;
        QVERIFY(out->sendMessage("{\"video\":\"seen\"}", QStringLiteral("text/plain"), {}, [&](int s) { status = s; }));
        QTRY_COMPARE(received.count(), 1);
        QCOMPARE(received.at(0).at(1).toByteArray(), QByteArray("{\"video\":\"seen\"}"));
        // Until the callback runs value_or() gives 0, which is no SIP status, so the check keeps
        // polling.
        QTRY_COMPARE(status.value_or(0), 200);

        std::shared_ptr<IncomingRefer> refer;
        connect(in, &Session::referReceived, this, [&](std::shared_ptr<IncomingRefer> r) {
            // Kept beyond the handler, because the outcome is sent through this object further
            // down.
            refer = r;
            r->accept();
        });
        // The fields are Call-ID, to tag and from tag in that order. Distinct values let the
        // checks below catch any swap on the way.
        ReferSubscription *sub = out->refer(QStringLiteral("sip:203@") + domain,
                                            Replaces{QStringLiteral("other-call"), QStringLiteral("t1"), QStringLiteral("f1")});
        QSignalSpy succeeded(sub, &ReferSubscription::requestSucceeded);
        QSignalSpy trying(sub, &ReferSubscription::trying);
        QSignalSpy accepted(sub, &ReferSubscription::accepted);
        QTRY_VERIFY(refer);
        QCOMPARE(refer->target(), QStringLiteral("sip:203@") + domain);
        QVERIFY(refer->replaces());
        QCOMPARE(refer->replaces()->callId, QStringLiteral("other-call"));
        QCOMPARE(refer->replaces()->toTag, QStringLiteral("t1"));
        QCOMPARE(refer->replaces()->fromTag, QStringLiteral("f1"));
        QTRY_COMPARE(succeeded.count(), 1);
        // Arrives without the test sending a notification, so accepting the transfer is enough to
        // cause it. The final 200 is sent only after this has been seen, which keeps the two
        // stages apart.
        QTRY_COMPARE(trying.count(), 1);
        refer->notify(200, {});
        QTRY_COMPARE(accepted.count(), 1);
        out->terminate();
    }

    void busyCalleeAnswers486()
    {
        UserAgent *alice = agent(QStringLiteral("201"), QStringLiteral("secret"));
        UserAgent *bob = agent(QStringLiteral("202"), QStringLiteral("other"));
        QVERIFY(alice && bob);
        QSignalSpy incoming(bob, &UserAgent::newSession);
        Session *out = alice->call(QStringLiteral("sip:202@") + domain, CallOptions{std::make_shared<FakeSdp>()});
        QSignalSpy ended(out, &Session::ended);
        Session *in = nextSession(incoming);
        QVERIFY(in);
        // Rejects the call while it rings, so the callee needs no media provider.
        in->terminate(486);
        QTRY_COMPARE(ended.count(), 1);
        const auto info = ended.at(0).at(0).value<EndInfo>();
        // The caller must turn the status into the busy cause and still keep the number 486
        // itself.
        QCOMPARE(info.cause, causes::busy);
        QCOMPARE(info.statusCode, 486);
    }

    void cancelTellsTheOtherDeviceThatTheCallWasAnsweredElsewhere()
    {
        UserAgent *alice = agent(QStringLiteral("201"), QStringLiteral("secret"));
        // Two agents register under the same account, so the server rings both for one call to
        // 202.
        UserAgent *bobDesk = agent(QStringLiteral("202"), QStringLiteral("other"));
        UserAgent *bobPhone = agent(QStringLiteral("202"), QStringLiteral("other"));
        QVERIFY(alice && bobDesk && bobPhone);
        auto sdp = std::make_shared<FakeSdp>();
        QSignalSpy deskIncoming(bobDesk, &UserAgent::newSession);
        QSignalSpy phoneIncoming(bobPhone, &UserAgent::newSession);
        Session *out = alice->call(QStringLiteral("sip:202@") + domain, CallOptions{sdp});
        Session *desk = nextSession(deskIncoming);
        Session *phone = nextSession(phoneIncoming);
        QVERIFY2(desk && phone, qPrintable(m_sip.log()));
        QSignalSpy phoneEnded(phone, &Session::ended);
        // Answer only once the ringing has come back through the server, so that it cancels a branch
        // that has answered provisionally rather than one it still waits to hear from.
        QTRY_COMPARE(out->state(), SessionState::Progress);
        desk->setSdpProvider(sdp);
        desk->answer();
        // Waits by hand instead of with a QTRY macro, which would leave the test at once on a
        // timeout, before the server's log could be printed.
        if (!QTest::qWaitFor([&] { return phoneEnded.count() == 1; }, 15000)) {
            fprintf(stderr, "%s\n", qPrintable(m_sip.log()));
            QFAIL("the other device's call did not end");
        }
        const auto info = phoneEnded.at(0).at(0).value<EndInfo>();
        QCOMPARE(info.cause, causes::canceled);
        // The caller has not hung up: the cancellation reaches the phone because the desk
        // answered, and the phone sees it as coming from the remote side.
        QCOMPARE(info.originator, Originator::Remote);
        // This is what separates "answered elsewhere" from a caller who gave up: the reason
        // carries the 200 of the device that took the call.
        QVERIFY2(info.reasonText.contains(QLatin1String("cause=200")), qPrintable(info.reasonText));
        QTRY_VERIFY(out->isEstablished());

        // A caller who gives up leaves a plain cancellation.
        out->terminate();
        // A new spy, so the first call's session cannot be mistaken for the second one.
        QSignalSpy incomingAgain(bobDesk, &UserAgent::newSession);
        Session *second = alice->call(QStringLiteral("sip:202@") + domain, CallOptions{sdp});
        Session *ringing = nextSession(incomingAgain);
        QVERIFY(ringing);
        QSignalSpy ringingEnded(ringing, &Session::ended);
        // A CANCEL may go out only after a provisional response, so the ringing has to reach the
        // caller before it gives up.
        QTRY_COMPARE(second->state(), SessionState::Progress);
        second->terminate();
        QTRY_COMPARE(ringingEnded.count(), 1);
        const auto plain = ringingEnded.at(0).at(0).value<EndInfo>();
        QCOMPARE(plain.cause, causes::canceled);
        // The cause is canceled in both cases, so the reason text is the only thing checked here
        // that tells them apart.
        QVERIFY(!plain.reasonText.contains(QLatin1String("cause=200")));
    }

    void stoppedAgentIsNoLongerReachable()
    {
        UserAgent *alice = agent(QStringLiteral("201"), QStringLiteral("secret"));
        UserAgent *bob = agent(QStringLiteral("202"), QStringLiteral("other"));
        QVERIFY(alice && bob);
        bob->stop();
        QVERIFY(!bob->isRunning());
        // Unregistering is a REGISTER with an expiry of 0. Calling before the server has seen it
        // could still find bob registered. The isEmpty() test guards last(), which must not be
        // called on an empty list.
        QTRY_VERIFY(!m_sip.seenRequests(QStringLiteral("REGISTER")).isEmpty()
                    && m_sip.seenRequests(QStringLiteral("REGISTER")).last().expires == QLatin1String("0"));
        Session *out = alice->call(QStringLiteral("sip:202@") + domain, CallOptions{std::make_shared<FakeSdp>()});
        QSignalSpy ended(out, &Session::ended);
        QTRY_COMPARE(ended.count(), 1);
        // With no registration left for 202 the call has nowhere to go, and the caller must learn
        // that as not found and not as a timeout.
        QCOMPARE(ended.at(0).at(0).value<EndInfo>().cause, causes::notFound);
    }

    // Last: it stops the server.
    void closedConnectionIsReported()
    {
        UserAgent *ua = agent(QStringLiteral("201"), QStringLiteral("secret"));
        QVERIFY(ua);
        QSignalSpy disconnected(ua, &UserAgent::disconnected);
        // Takes the server away while the agent is registered, so the loss comes from outside and
        // not from a stop() of its own.
        m_sip.stop();
        QTRY_VERIFY_WITH_TIMEOUT(disconnected.count() >= 1, 10000);
        // The registration must count as gone along with the connection, though no unregistering
        // was exchanged.
        QVERIFY(!ua->isRegistered());
        QVERIFY(!ua->isConnected());
    }
};

QTEST_GUILESS_MAIN(TestSipKamailio)
#include "test_sip_kamailio.moc"
