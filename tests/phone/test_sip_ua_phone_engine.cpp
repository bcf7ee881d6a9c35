// The SIP phone engine between real peers: engines register with Kamailio over WSS (the PBX
// simulator's authority as the only trusted root) and call each other with WebRTC audio on loopback.
// Checks the engine events, audio both ways, DTMF as telephone-events, hold by re-INVITE, MESSAGE
// and REFER in the dialog, the end reasons (normal, busy, answered elsewhere) and the end causes map.

#include "core/clock.h"
#include "core/testing/wait_for.h"
#include "features/phone/media/media_session.h"
#include "features/phone/sip/causes.h"
#include "features/phone/sip/refer.h"
#include "features/phone/sip_ua_phone_engine.h"
#include "pbx_sim_fixture.h"
#include "sip_server_fixture.h"

#include <QSignalSpy>
#include <QTest>

#include <algorithm>

using namespace vq;
using namespace std::chrono_literals;

namespace vq {

// A failed comparison of end reasons names them (found by argument lookup).
static char *toString(const std::optional<CallEndReason> &reason)
{
    // The enumerator's integer value is the index, so the names must stand in the order in which
    // CallEndReason declares its values. A new reason needs a name at the same position, or the
    // lookup reads the wrong entry or runs past the array.
    static const char *const names[] = {"Normal",     "Canceled", "AnsweredElsewhere", "Busy", "Microphone", "Media",
                                        "Connection", "Failed",   "AudioDevice"};
    // QTest frees the returned string with delete[] after printing it, so it has to be the heap
    // copy that QTest::toString makes and not the literal itself.
    return QTest::toString(reason ? names[int(*reason)] : "none yet");
}

} // namespace vq

namespace {

// What goes over the network to the SIP server and back (TLS, digest, media) is awaited for up to the
// suite's cap: under the sanitizers on a loaded machine a registration has taken over ten seconds.
constexpr int eventCap = int(testing::waitForCap.count());

// One engine with what it reported.
struct Peer {
    // Owned by the peer, so an engine lives as long as its Peer and goes when cleanup() clears
    // m_peers.
    std::unique_ptr<SipUaPhoneEngine> engine;
    // In the order of arrival, filled by the connection that peer() makes. Nothing is removed, so
    // counts grow over all calls of one test.
    QList<PhoneEngineEvent> events;
    // The receiver's own call key with the body; the signal's middle argument is dropped.
    QList<std::pair<QString, QByteArray>> messages;

    // Copies the events that hold the variant alternative E and keeps their order, so last() on
    // the result is the newest one.
    template <typename E> QList<E> all() const
    {
        QList<E> out;
        for (const auto &e : events) {
            if (const auto *x = std::get_if<E>(&e))
                out.append(*x);
        }
        return out;
    }
    template <typename E> int count() const { return all<E>().size(); }
    // The newest call that started, whether or not it has ended since; empty before the first
    // call. Tests that need an older call must keep its key.
    QString lastCall() const
    {
        const auto started = all<EngineCallStarted>();
        return started.isEmpty() ? QString() : started.last().callId;
    }
    // Gives nothing while the call has no end event, which lets the waiting macros poll it until a
    // reason appears. With several end events for one key the first one counts.
    std::optional<CallEndReason> endOf(const QString &callId) const
    {
        for (const auto &e : all<EngineCallEnded>()) {
            if (e.callId == callId)
                return e.reason;
        }
        return std::nullopt;
    }
};

// Fetches the statistics and waits for them on every call. A call without media counts as 0
// packets, so a polling condition can start before the session exists and simply stays false.
quint64 packets(media::MediaSession *session, bool sent)
{
    if (!session)
        return 0;
    const auto stats = testing::waitFor(session->stats());
    return sent ? stats.packetsSent : stats.packetsReceived;
}

} // namespace

class TestSipUaPhoneEngine : public QObject {
    Q_OBJECT

    test::PbxSimFixture m_sim;
    // Started with m_sim in initTestCase() and declared after it, so it is also destroyed before
    // it.
    test::SipServerFixture m_sip;
    // The real clock: the waits in these tests take real time. Declared before m_peers, so it
    // outlives the engines built with it.
    SystemClock m_clock;
    // Holds pointers, not Peer values: the raw pointers that peer() returned stay good when the
    // vector grows for a second or third peer.
    std::vector<std::unique_ptr<Peer>> m_peers;
    // The tone frequency given to the latest peer. It goes up by 110 for each new one and is not
    // reset between tests: the first peer gets 550, the second 660.
    double m_tone = 440;

    // Builds an engine, records what it reports and starts it for one account. The account has not
    // necessarily registered when this returns, so callers wait for isRegistered() before they
    // dial. The pointer is valid until cleanup() runs.
    Peer *peer(const QString &user, media::AudioEndpoints audio = media::AudioEndpoints::Test)
    {
        SipUaPhoneEngineOptions options;
        options.sipDomain = m_sip.domain();
        options.media.audio = audio;
        options.media.testToneHz = (m_tone += 110);
        options.media.loopbackOnlyForTests = true;
        // The Peer gets its final heap address before the connections are made, because the
        // lambdas capture that address. Moving the unique_ptr into m_peers later moves only the
        // pointer.
        auto p = std::make_unique<Peer>();
        p->engine = std::make_unique<SipUaPhoneEngine>(m_clock, options);
        auto *raw = p.get();
        // Connected before start(), so that even the first registration event is recorded.
        connect(p->engine.get(), &PhoneEngine::event, this,
                [raw](const PhoneEngineEvent &e) { raw->events.append(e); });
        connect(p->engine.get(), &SipUaPhoneEngine::messageReceived, this,
                [raw](const QString &callId, const QString &, const QByteArray &body) {
                    raw->messages.append({callId, body});
                });
        PhoneCredentials credentials;
        credentials.url = m_sip.wssUrl();
        credentials.addressOfRecord = user;
        credentials.username = user;
        // Follows the pattern of the numbered accounts in initTestCase(), as in "pw-201" for 201.
        // It does not fit desk.anna, whose password is "pw-anna", so that account cannot go
        // through this helper.
        credentials.password = QStringLiteral("pw-") + user;
        credentials.expiresAt = QDateTime::currentDateTimeUtc().addSecs(600);
        // Waits for the result of start() only; the outcome of the registration comes later as an
        // event. The TLS settings come from the simulator, whose authority signs what the engine
        // has to accept.
        testing::waitFor(p->engine->start(credentials, QStringLiteral("User ") + user, m_sim.pinnedSslConfiguration()));
        m_peers.push_back(std::move(p));
        return raw;
    }

    // For a call that did not end as expected: the SIP server's last 40 lines of requests, answers and
    // call ends (the engines' call keys are not the SIP Call-IDs, so the lines cannot be picked by call).
    void sayWhatTheServerSaw()
    {
        // Keeps only the log lines that carry the "VQ-" marker, in their order.
        QStringList lines;
        for (const QString &line : m_sip.log().split(QLatin1Char('\n'))) {
            if (line.contains(QLatin1String("VQ-")))
                lines << line;
        }
        // With 100 marked lines the output starts at index 60; with 12 the difference is negative
        // and max() starts it at 0. noquote() prints the line breaks as they are, where qInfo()
        // would otherwise escape them inside quotes.
        qInfo().noquote() << "what the SIP server saw last:\n"
                + lines.mid(std::max(0, int(lines.size()) - 40)).join(QLatin1Char('\n'));
    }

    // Places a call from a to b and waits until b rings; returns the call keys on both sides.
    std::pair<QString, QString> ring(Peer *a, Peer *b, const QString &number)
    {
        // Counted before dialling, because b may have had calls already: with one earlier call the
        // wait below ends at the second start event and not at once.
        const int before = b->count<EngineCallStarted>();
        // A refused dial gives a pair of empty keys, as does a callee that does not ring in time.
        // Callers can tell a failed set-up by an empty key.
        if (!testing::waitFor(a->engine->dial(number)))
            return {};
        if (!QTest::qWaitFor([&] { return b->count<EngineCallStarted>() > before; }, eventCap))
            return {};
        // Both keys are the newest on their side. That holds for a second call from the same
        // caller too, as long as no other call starts meanwhile.
        return {a->lastCall(), b->lastCall()};
    }

private Q_SLOTS:
    // Runs once before the tests, and a failure here makes QTest skip them all. The simulator has
    // to be up first, since the SIP server is started with it.
    void initTestCase()
    {
        QVERIFY2(m_sim.start(), qPrintable(m_sim.errorString()));
        QVERIFY2(
            m_sip.start(m_sim, {{"201", "pw-201"}, {"202", "pw-202"}, {"203", "pw-203"}, {"desk.anna", "pw-anna"}}),
            qPrintable(m_sip.errorString()));
    }
    // QTest runs this after each test function and data row, failed ones too, so no peer's engine
    // reaches the next test. The two servers stay up for the whole run, which is why most tests
    // compare request counts with a number taken beforehand.
    void cleanup() { m_peers.clear(); }

    void registersWithTheFixedUserAgentAndExpiry()
    {
        auto *a = peer(QStringLiteral("201"));
        QTRY_COMPARE_WITH_TIMEOUT(a->count<EngineRegistered>(), 1, eventCap);
        QVERIFY(a->engine->isRegistered());
        // The credentials from peer() list no ICE servers, and that is what makes this true;
        // companyNetworkFollowsTheIceServers() covers the other case.
        QVERIFY(a->engine->companyNetwork());
        const auto registers = m_sip.seenRequests(QStringLiteral("REGISTER"));
        // Checked first, because last() on an empty list is not allowed.
        QVERIFY(!registers.isEmpty());
        QCOMPARE(registers.last().transport, QStringLiteral("wss"));
        QCOMPARE(registers.last().expires, QStringLiteral("60"));
        QCOMPARE(registers.last().userAgent, QStringLiteral("Velloquin Employee Mobile"));
        a->engine->stop();
        // Read without waiting: stop() has to clear the registered state by the time it returns.
        QVERIFY(!a->engine->isRegistered());
    }

    // Registers a user part with letters and a dot. The engine is built here and not by peer(), as
    // the password does not follow that helper's pattern.
    void userPartsOtherThanNumbersRegister()
    {
        SipUaPhoneEngineOptions options;
        options.sipDomain = m_sip.domain();
        SipUaPhoneEngine engine(m_clock, options);
        PhoneCredentials credentials{
            m_sip.wssUrl(), "desk.anna", "desk.anna", "pw-anna", QDateTime::currentDateTimeUtc().addSecs(60), {}};
        testing::waitFor(engine.start(credentials, QString(), m_sim.pinnedSslConfiguration()));
        QTRY_VERIFY_WITH_TIMEOUT(engine.isRegistered(), eventCap);
        // Looks at what the server received, so a user part changed on its way out would show up
        // here.
        QCOMPARE(m_sip.seenRequests(QStringLiteral("REGISTER")).last().fromUser, QStringLiteral("desk.anna"));
    }

    // The account exists and only the password is wrong, so the failure comes from the digest
    // check and not from an unknown user.
    void wrongPasswordFailsTheRegistration()
    {
        SipUaPhoneEngineOptions options;
        options.sipDomain = m_sip.domain();
        SipUaPhoneEngine engine(m_clock, options);
        QList<PhoneEngineEvent> events;
        connect(&engine, &PhoneEngine::event, this, [&](const PhoneEngineEvent &e) { events.append(e); });
        PhoneCredentials credentials{
            m_sip.wssUrl(), "201", "201", "wrong", QDateTime::currentDateTimeUtc().addSecs(60), {}};
        testing::waitFor(engine.start(credentials, QString(), m_sim.pinnedSslConfiguration()));
        // The emptiness test has to come first, since last() needs an element. The failure must be
        // the newest event, so other events may come before it.
        QTRY_VERIFY_WITH_TIMEOUT(!events.isEmpty() && std::holds_alternative<EngineRegistrationFailed>(events.last()),
                                 eventCap);
        QVERIFY(!engine.isRegistered());
    }

    // One call carried through all its in-dialog features. The steps build on each other: the
    // hang-up has to stay last, and hold is undone before the MESSAGE is sent.
    void callWithAudioDtmfHoldMessageAndReferThenHangUp()
    {
        auto *a = peer(QStringLiteral("201"));
        auto *b = peer(QStringLiteral("202"));
        // Both sides must be registered before the dial, because the server can route to 202 only
        // once it knows a contact for it.
        QTRY_VERIFY_WITH_TIMEOUT(a->engine->isRegistered() && b->engine->isRegistered(), eventCap);

        const auto [ka, kb] = ring(a, b, QStringLiteral("202"));
        QVERIFY(!ka.isEmpty() && !kb.isEmpty());
        const auto outgoing = a->all<EngineCallStarted>().last();
        const auto incoming = b->all<EngineCallStarted>().last();
        QVERIFY(!outgoing.incoming);
        QVERIFY(incoming.incoming);
        QCOMPARE(incoming.number, QStringLiteral("201"));
        QCOMPARE(incoming.name, QStringLiteral("User 201"));

        b->engine->answer(kb);
        QTRY_COMPARE_WITH_TIMEOUT(a->count<EngineCallConfirmed>(), 1, eventCap);
        QTRY_COMPARE_WITH_TIMEOUT(b->count<EngineCallConfirmed>(), 1, eventCap);
        // Without this check two empty values would compare as equal in the next line. The keys ka
        // and kb belong to one engine each, while the SIP Call-ID is shared by both ends of the
        // dialog.
        QVERIFY(a->engine->sipCallId(ka).has_value());
        QCOMPARE(a->engine->sipCallId(ka), b->engine->sipCallId(kb));

        // Audio both ways.
        QTRY_VERIFY_WITH_TIMEOUT(packets(a->engine->media(ka), false) > 20 && packets(b->engine->media(kb), false) > 20,
                                 eventCap);
        // More than zero is enough here, as the wait above has already seen over 20 packets arrive
        // at each end.
        QVERIFY(packets(a->engine->media(ka), true) > 0);
        QVERIFY(packets(b->engine->media(kb), true) > 0);

        // DTMF arrives as telephone-events, a repeated key as two presses.
        QSignalSpy tones(b->engine->media(kb), &media::MediaSession::dtmfReceived);
        // Both spies exist before the keys are sent. The test waits for the third end and not the
        // third start: once every press has ended, all starts are in and can be compared without
        // waiting.
        QSignalSpy ends(b->engine->media(kb), &media::MediaSession::dtmfEnded);
        a->engine->sendDtmf(ka, QStringLiteral("55#"));
        QTRY_COMPARE_WITH_TIMEOUT(ends.count(), 3, eventCap);
        QCOMPARE(tones.count(), 3);
        QCOMPARE(tones.at(0).at(0).toString(), QStringLiteral("5"));
        QCOMPARE(tones.at(1).at(0).toString(), QStringLiteral("5"));
        QCOMPARE(tones.at(2).at(0).toString(), QStringLiteral("#"));

        // Hold is a re-INVITE that puts the stream on hold.
        const int invites = m_sip.seenRequests(QStringLiteral("INVITE")).size();
        // Set by the callback when the hold is complete; the return value of hold() alone says
        // only that it was begun.
        bool held = false;
        QVERIFY(a->engine->hold(ka, [&] { held = true; }));
        QTRY_VERIFY_WITH_TIMEOUT(held, eventCap);
        QVERIFY(a->engine->isLocallyHeld(ka));
        QVERIFY(b->engine->media(kb)->isRemoteHeld());
        // Exactly one INVITE more than before: neither a hold without signalling nor a repeated
        // re-INVITE would pass.
        QCOMPARE(m_sip.seenRequests(QStringLiteral("INVITE")).size(), invites + 1);
        QVERIFY(a->engine->unhold(ka));
        // Each side is awaited by itself, because the two flags need not change at the same
        // moment.
        QTRY_VERIFY_WITH_TIMEOUT(!b->engine->media(kb)->isRemoteHeld(), eventCap);
        QTRY_VERIFY_WITH_TIMEOUT(!a->engine->isLocallyHeld(ka), eventCap);

        // MESSAGE in the dialog.
        int messageStatus = 0;
        // The callback receives the SIP status of the answer, so 200 below shows that the other
        // side took the message and not just that it was sent.
        QVERIFY(a->engine->sendMessage(ka, "hello", QStringLiteral("text/plain"), [&](int s) { messageStatus = s; }));
        QTRY_COMPARE_WITH_TIMEOUT(b->messages.size(), 1, eventCap);
        // The message is filed under kb, the receiver's own key, and not under the sender's ka.
        QCOMPARE(b->messages.first(), std::make_pair(kb, QByteArray("hello")));
        QTRY_COMPARE_WITH_TIMEOUT(messageStatus, 200, eventCap);

        // REFER reaches the other side; exactly one outcome is reported.
        QSignalSpy refers(b->engine->session(kb), &sip::Session::referReceived);
        // Either outcome passes: the sum turns 1 whichever callback runs, and the test does not
        // depend on which one it is.
        int accepted = 0, failed = 0;
        a->engine->transfer(
            ka, [&] { ++accepted; }, [&] { ++failed; }, QStringLiteral("203"));
        QTRY_COMPARE_WITH_TIMEOUT(refers.count(), 1, eventCap);
        QTRY_COMPARE_WITH_TIMEOUT(accepted + failed, 1, eventCap);
        // An absolute count, unlike the INVITE counts: it relies on no earlier test having sent a
        // REFER. QTest runs the functions in their declared order, so a transfer test placed above
        // this one would break it.
        QCOMPARE(m_sip.seenRequests(QStringLiteral("REFER")).size(), 1);

        // Hang-up ends both sides normally.
        a->engine->terminate(ka);
        // The far side is awaited first; by then the side that hung up must have its own end
        // recorded, so that is compared directly.
        QTRY_COMPARE_WITH_TIMEOUT(b->endOf(kb), std::optional(CallEndReason::Normal), eventCap);
        QCOMPARE(a->endOf(ka), std::optional(CallEndReason::Normal));
        QVERIFY(a->engine->callIds().isEmpty());
        QVERIFY(b->engine->callIds().isEmpty());
    }

    // a talks to b, holds that call, talks to c, and then sends b to c with a REFER that names the
    // a-c dialog. The test checks that b receives the data needed to take over exactly that
    // dialog.
    void attendedTransferNamesTheConsultedDialog()
    {
        auto *a = peer(QStringLiteral("201"));
        auto *b = peer(QStringLiteral("202"));
        auto *c = peer(QStringLiteral("203"));
        QTRY_VERIFY_WITH_TIMEOUT(a->engine->isRegistered() && b->engine->isRegistered() && c->engine->isRegistered(),
                                 eventCap);
        const auto [main, atB] = ring(a, b, QStringLiteral("202"));
        b->engine->answer(atB);
        QTRY_COMPARE_WITH_TIMEOUT(a->count<EngineCallConfirmed>(), 1, eventCap);
        bool held = false;
        QVERIFY(a->engine->hold(main, [&] { held = true; }));
        QTRY_VERIFY_WITH_TIMEOUT(held, eventCap);
        // ring() returns a's newest call, so this is the call to c, while main keeps the key of
        // the held one.
        const auto [consulted, atC] = ring(a, c, QStringLiteral("203"));
        c->engine->answer(atC);
        // Two, because the count includes the confirmation of the first call.
        QTRY_COMPARE_WITH_TIMEOUT(a->count<EngineCallConfirmed>(), 2, eventCap);

        // Keeps the request alive after the signal handler has returned, so its target and dialog
        // can be read below.
        std::shared_ptr<sip::IncomingRefer> refer;
        connect(b->engine->session(atB), &sip::Session::referReceived, this,
                [&](std::shared_ptr<sip::IncomingRefer> r) { refer = r; });
        // Both callbacks raise the same counter, so the wait at the end asks only for one reported
        // outcome, good or bad.
        int outcomes = 0;
        a->engine->transfer(
            main, [&] { ++outcomes; }, [&] { ++outcomes; }, QStringLiteral("203"), consulted);
        QTRY_VERIFY_WITH_TIMEOUT(refer != nullptr, eventCap);
        // Only the scheme and user part are compared; the host after the @ is left open.
        QVERIFY(refer->target().startsWith(QStringLiteral("sip:203@")));
        QVERIFY(refer->replaces().has_value());
        QCOMPARE(refer->replaces()->callId, *a->engine->sipCallId(consulted));
        // The tags are given as c sees them, because c is the one that has to find the dialog: the
        // to-tag is c's own tag and the from-tag is a's. Swapped tags would not match at c.
        QCOMPARE(refer->replaces()->toTag, c->engine->session(atC)->localTag());
        QCOMPARE(refer->replaces()->fromTag, a->engine->session(consulted)->localTag());
        QTRY_COMPARE_WITH_TIMEOUT(outcomes, 1, eventCap);

        // A call that does not exist cannot be replaced: failed at once.
        bool failedAtOnce = false;
        a->engine->transfer(
            main, [] {}, [&] { failedAtOnce = true; }, QStringLiteral("203"), QStringLiteral("nope"));
        // Checked without waiting, so the failure callback has to run inside transfer() itself.
        QVERIFY(failedAtOnce);
    }

    // With the system's sound devices and none that opens (the tests' world has no sound server and an
    // empty ALSA configuration), dialling ends at once, before any INVITE, naming the sound devices.
    void noSoundDeviceEndsTheDialBeforeAnyInvite()
    {
        auto *a = peer(QStringLiteral("201"), media::AudioEndpoints::System);
        QTRY_VERIFY_WITH_TIMEOUT(a->engine->isRegistered(), eventCap);
        // Taken after the registration and before the dial, as a baseline for the last check: the
        // number of INVITEs must not move.
        const auto invites = m_sip.seenRequests(QStringLiteral("INVITE")).size();
        // The dial itself is still accepted. The missing device shows up afterwards, as an end
        // event for a call that has already been given a key.
        QVERIFY(testing::waitFor(a->engine->dial(QStringLiteral("202"))));
        QTRY_VERIFY_WITH_TIMEOUT(!a->lastCall().isEmpty() && a->endOf(a->lastCall()), eventCap);
        QCOMPARE(a->endOf(a->lastCall()), std::optional(CallEndReason::AudioDevice));
        QCOMPARE(m_sip.seenRequests(QStringLiteral("INVITE")).size(), invites);
    }

    void busyRejectionEndsTheCallerAsBusy()
    {
        auto *a = peer(QStringLiteral("201"));
        auto *b = peer(QStringLiteral("202"));
        QTRY_VERIFY_WITH_TIMEOUT(a->engine->isRegistered() && b->engine->isRegistered(), eventCap);
        const auto [ka, kb] = ring(a, b, QStringLiteral("202"));
        QVERIFY(!kb.isEmpty());
        // The second argument asks for a busy refusal, and that is what the caller must see as
        // Busy.
        b->engine->terminate(kb, true);
        QTRY_COMPARE_WITH_TIMEOUT(a->endOf(ka), std::optional(CallEndReason::Busy), eventCap);
        // Only that b's call has ended is checked; the reason on the refusing side is left open.
        QVERIFY(b->endOf(kb).has_value());
    }

    // Two engines register as the same user, so the server rings both. When one answers, the other
    // must learn that the call was taken and not that the caller gave up.
    void answeredOnAnotherDeviceEndsAsAnsweredElsewhere()
    {
        auto *a = peer(QStringLiteral("201"));
        auto *b1 = peer(QStringLiteral("202"));
        auto *b2 = peer(QStringLiteral("202"));
        QTRY_VERIFY_WITH_TIMEOUT(a->engine->isRegistered() && b1->engine->isRegistered() && b2->engine->isRegistered(),
                                 eventCap);
        // Dials directly, because ring() watches a single callee and here both must ring before
        // one answers.
        QVERIFY(testing::waitFor(a->engine->dial(QStringLiteral("202"))));
        QTRY_VERIFY_WITH_TIMEOUT(b1->count<EngineCallStarted>() == 1 && b2->count<EngineCallStarted>() == 1, eventCap);
        b1->engine->answer(b1->lastCall());
        QTRY_COMPARE_WITH_TIMEOUT(b2->endOf(b2->lastCall()), std::optional(CallEndReason::AnsweredElsewhere), eventCap);
        QTRY_COMPARE_WITH_TIMEOUT(b1->count<EngineCallConfirmed>(), 1, eventCap);
        // The call between a and b1 must have survived the end at b2, so it is hung up normally
        // and has to end as Normal.
        a->engine->terminate(a->lastCall());
        QTRY_COMPARE_WITH_TIMEOUT(b1->endOf(b1->lastCall()), std::optional(CallEndReason::Normal), eventCap);
    }

    void cancelledBeforeAnswerEndsAsCanceled()
    {
        auto *a = peer(QStringLiteral("201"));
        auto *b = peer(QStringLiteral("202"));
        QTRY_VERIFY_WITH_TIMEOUT(a->engine->isRegistered() && b->engine->isRegistered(), eventCap);
        const auto [ka, kb] = ring(a, b, QStringLiteral("202"));
        QVERIFY(!kb.isEmpty());
        a->engine->terminate(ka);
        // A plain copy, because a lambda cannot capture a structured binding such as kb before
        // C++20.
        const QString called = kb;
        // When the time runs out the server's log is printed first; the comparison below then
        // fails the test with the reason found.
        if (!QTest::qWaitFor([&] { return b->endOf(called).has_value(); }, eventCap))
            sayWhatTheServerSaw();
        QCOMPARE(b->endOf(kb), std::optional(CallEndReason::Canceled));
    }

    void refusedReinviteKeepsTheCall()
    {
        auto *a = peer(QStringLiteral("201"));
        auto *b = peer(QStringLiteral("202"));
        QTRY_VERIFY_WITH_TIMEOUT(a->engine->isRegistered() && b->engine->isRegistered(), eventCap);
        const auto [ka, kb] = ring(a, b, QStringLiteral("202"));
        b->engine->answer(kb);
        QTRY_COMPARE_WITH_TIMEOUT(a->count<EngineCallConfirmed>(), 1, eventCap);
        // The other side refuses a renegotiation (as it refuses a video offer it cannot take).
        connect(b->engine->session(kb), &sip::Session::reinviteReceived, this,
                [](std::shared_ptr<sip::IncomingReinvite> reinvite) { reinvite->reject(488); });
        // Empty until the callback runs, so "no answer yet" and "refused" stay apart; a plain
        // false would look like a refusal at once.
        std::optional<bool> ok;
        QVERIFY(a->engine->renegotiate(ka, {}, [&](bool result) { ok = result; }));
        QTRY_VERIFY_WITH_TIMEOUT(ok.has_value(), eventCap);
        QVERIFY(!*ok);
        // Dialog and voice call go on.
        QVERIFY(!a->endOf(ka) && !b->endOf(kb));
        // The counter only adds up, so a snapshot is needed to prove that audio still flows: from
        // 150, for example, the wait ends at 161 packets.
        const auto received = packets(a->engine->media(ka), false);
        QTRY_VERIFY_WITH_TIMEOUT(packets(a->engine->media(ka), false) > received + 10, eventCap);
        // The refused renegotiation must not block the next one. Only that the hold is begun is
        // checked; the call ends right after it.
        QVERIFY(a->engine->hold(ka));
        a->engine->terminate(ka);
        QTRY_COMPARE_WITH_TIMEOUT(b->endOf(kb), std::optional(CallEndReason::Normal), eventCap);
    }

    // An engine counts as inside the company network while its credentials list no ICE server,
    // which includes the time before start(). One entry, TURN or STUN, turns that off.
    void companyNetworkFollowsTheIceServers()
    {
        SipUaPhoneEngineOptions options;
        options.sipDomain = m_sip.domain();
        SipUaPhoneEngine engine(m_clock, options);
        QVERIFY(engine.companyNetwork());
        PhoneCredentials credentials{m_sip.wssUrl(),
                                     "201",
                                     "201",
                                     "pw-201",
                                     QDateTime::currentDateTimeUtc().addSecs(60),
                                     {IceServer{QStringLiteral("turn:127.0.0.1:3478"), "u", "c"}}};
        testing::waitFor(engine.start(credentials, QString(), m_sim.pinnedSslConfiguration()));
        QVERIFY(!engine.companyNetwork());
        credentials.iceServers.clear();
        // Replaces the credentials of an engine that has been started; the answer must change
        // without another start().
        engine.updateCredentials(credentials);
        QVERIFY(engine.companyNetwork());
        credentials.iceServers.append(IceServer{QStringLiteral("stun:127.0.0.1:3478"), "", ""});
        engine.updateCredentials(credentials);
        QVERIFY(!engine.companyNetwork());
    }

    void silentCallStartsMuted()
    {
        auto *a = peer(QStringLiteral("201"));
        auto *b = peer(QStringLiteral("202"));
        QTRY_VERIFY_WITH_TIMEOUT(a->engine->isRegistered() && b->engine->isRegistered(), eventCap);
        // The second argument asks for a silent call. The checks that follow do not wait, so the
        // microphone has to be muted as soon as the dial resolves, before the other side rings.
        QVERIFY(testing::waitFor(a->engine->dial(QStringLiteral("202"), true)));
        const QString ka = a->lastCall();
        QVERIFY(a->engine->media(ka)->isMuted());
        // The mark sits one level down, in a map stored under "data". A missing key yields an
        // empty value, which reads as false, so a lost mark fails the check instead of crashing.
        QVERIFY(a->engine->session(ka)
                    ->data()
                    .value(QStringLiteral("data"))
                    .toMap()
                    .value(QStringLiteral("velloquinSilent"))
                    .toBool());
        QTRY_COMPARE_WITH_TIMEOUT(b->count<EngineCallStarted>(), 1, eventCap);
        a->engine->terminate(ka);
        // Any end reason will do here; the wait lets b finish before the engines are destroyed.
        QTRY_VERIFY_WITH_TIMEOUT(b->endOf(b->lastCall()).has_value(), eventCap);
    }

    void numbersOutsideTheDialableSetAreNotDialled_data()
    {
        QTest::addColumn<QString>("number");
        // The first three rows hold a character with a meaning in a SIP URI: @ ends the user part,
        // a semicolon starts a parameter and a question mark starts headers. Passed on as a
        // number, such text would alter the request and not just the user dialled.
        QTest::newRow("at sign") << "202@evil.example";
        QTest::newRow("parameter") << "202;transport=tcp";
        QTest::newRow("header") << "202?Subject=x";
        QTest::newRow("empty") << "";
    }
    void numbersOutsideTheDialableSetAreNotDialled()
    {
        QFETCH(QString, number);
        auto *a = peer(QStringLiteral("201"));
        QTRY_VERIFY_WITH_TIMEOUT(a->engine->isRegistered(), eventCap);
        QVERIFY(!testing::waitFor(a->engine->dial(number)));
        // The refusal must come before a call is created, so there is no start event either.
        QCOMPARE(a->count<EngineCallStarted>(), 0);
    }

    void endCauses_data()
    {
        QTest::addColumn<QString>("cause");
        QTest::addColumn<bool>("established");
        QTest::addColumn<QString>("reasonText");
        QTest::addColumn<CallEndReason>("reason");
        QTest::newRow("bye") << sip::causes::terminated << true << "" << CallEndReason::Normal;
        // A cancelled call counts as answered elsewhere if its Reason header says so, either by
        // SIP cause 200 or by the text.
        QTest::newRow("cancel, cause 200")
            << sip::causes::canceled << false << "SIP;cause=200;text=\"Call completed elsewhere\""
            << CallEndReason::AnsweredElsewhere;
        // Matches by the text alone, as the cause is 486. It also has blanks around the separators
        // and capitals that differ from the row above.
        QTest::newRow("cancel, spaced text")
            << sip::causes::canceled << false << "SIP ; cause=486 ; text=\"Completed Elsewhere\""
            << CallEndReason::AnsweredElsewhere;
        // Guards against a prefix match: 2000 begins with 200 but is another number.
        QTest::newRow("cancel, cause 2000")
            << sip::causes::canceled << false << "SIP;cause=2000" << CallEndReason::Canceled;
        // The cause number counts only under the SIP protocol; the same 200 under Q.850 means
        // something else.
        QTest::newRow("cancel, Q.850") << sip::causes::canceled << false << "Q.850;cause=200"
                                       << CallEndReason::Canceled;
        QTest::newRow("cancel, no reason") << sip::causes::canceled << false << "" << CallEndReason::Canceled;
        // The same cause gives two results: before the answer a rejection reads as Canceled, after
        // it as Failed, as the next row shows.
        QTest::newRow("rejected") << sip::causes::rejected << false << "" << CallEndReason::Canceled;
        QTest::newRow("rejected after answer") << sip::causes::rejected << true << "" << CallEndReason::Failed;
        QTest::newRow("busy") << sip::causes::busy << false << "" << CallEndReason::Busy;
        QTest::newRow("media") << sip::causes::webRtcError << true << "" << CallEndReason::Media;
        QTest::newRow("connection") << sip::causes::connectionError << true << "" << CallEndReason::Connection;
        QTest::newRow("time-out") << sip::causes::requestTimeout << false << "" << CallEndReason::Connection;
        QTest::newRow("not found") << sip::causes::notFound << false << "" << CallEndReason::Failed;
    }
    void endCauses()
    {
        QFETCH(QString, cause);
        QFETCH(bool, established);
        QFETCH(QString, reasonText);
        sip::EndInfo info;
        info.cause = cause;
        info.established = established;
        info.reasonText = reasonText;
        // endReason() is static and needs no engine, so the rows check the mapping alone. QTEST
        // compares the result with the row's "reason" column.
        QTEST(SipUaPhoneEngine::endReason(info), "reason");
    }
};

// Runs with an event loop but without a GUI, so no display is needed.
QTEST_GUILESS_MAIN(TestSipUaPhoneEngine)
#include "test_sip_ua_phone_engine.moc"
