// The whole line against real servers: the phone controller fetches its phone session from the PBX
// simulator, the SIP engine registers with Kamailio over pinned WSS, and calls from other engines
// arrive. The controller's timers run on a fake clock.

#include "app/root/composition.h"
#include "core/secure_session_store.h"
#include "core/testing/wait_for.h"
#include "features/phone/phone_controller.h"
#include "features/phone/sip_ua_phone_engine.h"
#include "pbx_sim_fixture.h"
#include "sim_session.h"
#include "sip_server_fixture.h"

#include <QTest>

using namespace vq;
using namespace std::chrono_literals;

// Drives one phone line, user 201, through registration, a call and a lost connection against
// running servers. The tests share that line and run in the order written; each one first waits
// for Ready, so one that leaves the line in another state would hold up the next. The controller
// and its engine take their time from the fake clock, whereas network traffic and the timeouts of
// the QTRY macros run in real time. The other callers are bare engines on the system clock.
class TestPhoneLine : public QObject {
    Q_OBJECT

    test::PbxSimFixture m_sim{{QStringLiteral("--sip-password"), QStringLiteral("pw-201")}};
    // Declared ahead of the scope, like the clock, so the servers and the clock outlive the engine
    // that uses them.
    test::SipServerFixture m_sip;
    SystemClock m_systemClock;
    std::shared_ptr<FakeClock> m_clock;
    std::unique_ptr<Scope> m_scope;
    // Borrowed from m_scope, which owns the controller; not to be used once the scope is reset.
    PhoneController *m_phone = nullptr;

    // Shared by the line under test and the other clients, so both sides use the same SIP domain
    // and test audio and differ in their tone.
    SipUaPhoneEngineOptions engineOptions(double tone) const
    {
        SipUaPhoneEngineOptions options;
        options.sipDomain = m_sip.domain();
        options.media.audio = media::AudioEndpoints::Test;
        options.media.testToneHz = tone;
        options.media.loopbackOnlyForTests = true;
        return options;
    }

    // Another registered client, straight on an engine.
    std::unique_ptr<SipUaPhoneEngine> other(const QString &user, QList<PhoneEngineEvent> &events)
    {
        // The tone follows from the user number, 404 Hz for 202 and 406 Hz for 203, apart from the
        // 300 Hz of the line under test.
        auto engine = std::make_unique<SipUaPhoneEngine>(m_systemClock, engineOptions(user.toInt() * 2.0));
        // Connected before start, so that early events are recorded too. The lambda holds a
        // reference to the caller's list, which therefore has to outlive the returned engine.
        connect(engine.get(), &PhoneEngine::event, this, [&events](const PhoneEngineEvent &e) { events.append(e); });
        PhoneCredentials c{m_sip.wssUrl(), user, user, QStringLiteral("pw-") + user,
                           QDateTime::currentDateTimeUtc().addSecs(600), {}};
        // Waits for the start to finish, not for the registration; callers check isRegistered
        // themselves.
        testing::waitFor(engine->start(c, QString(), m_sim.pinnedSslConfiguration()));
        return engine;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY2(m_sim.start(), qPrintable(m_sim.errorString()));
        // Needs the simulator running, since it is handed over here. The password of 201 has to
        // equal the one given to the simulator with --sip-password, because the controller gets
        // its credentials from there.
        QVERIFY2(m_sip.start(m_sim, {{"201", "pw-201"}, {"202", "pw-202"}, {"203", "pw-203"}}),
                 qPrintable(m_sip.errorString()));
        // The address comes from the started SIP server, and the simulator must know it before the
        // controller asks for a phone session.
        QVERIFY(m_sim.setPhone({{"url", m_sip.wssUrl()}}));

        // Starts at the real time, so expiry times set by servers on their own clocks lie ahead of
        // it as expected.
        m_clock = std::make_shared<FakeClock>(QDateTime::currentDateTimeUtc());
        Scope::Overrides overrides;
        overrides.addValue(clockProvider, std::static_pointer_cast<Clock>(m_clock));
        auto *clock = m_clock.get();
        auto options = engineOptions(300);
        // The stack's own reconnection waits longer than the controller's restart, so that the
        // restart is what brings the line back here.
        options.reconnectDelay = 60s;
        // The factory keeps a plain pointer to the clock and its own copy of the options, so
        // options have to be complete by now and m_clock must live as long as the scope's engine.
        overrides.add(phoneEngineProvider, [clock, options](Scope &) {
            return std::static_pointer_cast<PhoneEngine>(std::make_shared<SipUaPhoneEngine>(*clock, options));
        });
        m_scope = std::make_unique<Scope>(withApplicationBindings(std::move(overrides)));
        // The session is stored before the controller is first read from the scope, so that the
        // controller finds a signed-in user when it comes up.
        test::storeSimSession(*m_scope, m_sim);
        m_phone = &m_scope->read(phoneControllerProvider);
    }

    void registersOverPinnedWss()
    {
        QTRY_COMPARE_WITH_TIMEOUT(m_phone->state().status, PhoneStatus::Ready, 15000);
        QVERIFY(!m_phone->state().error);
        const auto registers = m_sip.seenRequests(QStringLiteral("REGISTER"));
        QVERIFY(!registers.isEmpty());
        // The last request is the one examined: a SIP client may first send a REGISTER without
        // credentials and repeat it after the server's challenge.
        QCOMPARE(registers.last().fromUser, QStringLiteral("201"));
        QCOMPARE(registers.last().transport, QStringLiteral("wss"));
        QCOMPARE(registers.last().expires, QStringLiteral("60"));
        QCOMPARE(registers.last().userAgent, QStringLiteral("Velloquin Employee Mobile"));
    }

    void secondIncomingCallIsBusy()
    {
        QTRY_COMPARE_WITH_TIMEOUT(m_phone->state().status, PhoneStatus::Ready, 15000);
        // Declared before the engines, and so destroyed after them, because the engines' event
        // handlers append to these lists.
        QList<PhoneEngineEvent> bEvents, cEvents;
        auto b = other(QStringLiteral("202"), bEvents);
        auto c = other(QStringLiteral("203"), cEvents);
        QTRY_VERIFY_WITH_TIMEOUT(b->isRegistered() && c->isRegistered(), 10000);

        QVERIFY(testing::waitFor(b->dial(QStringLiteral("201"))));
        QTRY_COMPARE_WITH_TIMEOUT(m_phone->state().status, PhoneStatus::Incoming, 15000);
        QCOMPARE(m_phone->state().remoteNumber, QStringLiteral("202"));
        testing::waitFor(m_phone->answer());
        QTRY_COMPARE_WITH_TIMEOUT(m_phone->state().status, PhoneStatus::InCall, 15000);

        // A second call while this one is up is refused with 486 and nothing changes on screen.
        QVERIFY(testing::waitFor(c->dial(QStringLiteral("201"))));
        // The emptiness check has to come first, since last() must not be called on an empty list.
        QTRY_VERIFY_WITH_TIMEOUT(!cEvents.isEmpty() && std::holds_alternative<EngineCallEnded>(cEvents.last()), 15000);
        QCOMPARE(std::get<EngineCallEnded>(cEvents.last()).reason, CallEndReason::Busy);
        QCOMPARE(m_phone->state().status, PhoneStatus::InCall);
        QCOMPARE(m_phone->state().remoteNumber, QStringLiteral("202"));

        // The other side hangs up: the line is ready again, without error.
        for (const auto &e : bEvents) {
            // The call id is known from the event that b's own dial produced, so the hang-up looks
            // it up among the recorded events.
            if (const auto *started = std::get_if<EngineCallStarted>(&e))
                b->terminate(started->callId);
        }
        QTRY_COMPARE_WITH_TIMEOUT(m_phone->state().status, PhoneStatus::Ready, 10000);
        QVERIFY(!m_phone->state().error);
    }

    void lostConnectionRestartsFiveSecondsLater()
    {
        QTRY_COMPARE_WITH_TIMEOUT(m_phone->state().status, PhoneStatus::Ready, 15000);
        // Earlier tests have already registered and fetched sessions, so both counts are taken as
        // baselines and compared relatively.
        const int registers = m_sip.seenRequests(QStringLiteral("REGISTER")).size();
        const auto sessionRequests = [&] {
            return m_sim.requests(QStringLiteral("/api/v1/mobile/phone-session"), QStringLiteral("POST")).size();
        };
        const int posts = sessionRequests();
        QVERIFY2(m_sip.restart(), qPrintable(m_sip.errorString()));
        QTRY_COMPARE_WITH_TIMEOUT(m_phone->state().error, PhoneError::ConnectionLost, 10000);
        QCOMPARE(m_phone->state().status, PhoneStatus::Error);
        m_clock->advance(4999ms);
        // The restart is still ahead, due at the fifth second.
        QCOMPARE(m_clock->nextDue(), 1ms);
        QCOMPARE(m_phone->state().status, PhoneStatus::Error);
        QCOMPARE(sessionRequests(), posts);
        m_clock->advance(1ms);
        // The restart fetches a new phone session instead of reusing the old credentials: exactly
        // one more POST, sent once the full 5000 ms have passed.
        QTRY_COMPARE_WITH_TIMEOUT(sessionRequests(), posts + 1, 10000);
        QTRY_COMPARE_WITH_TIMEOUT(m_phone->state().status, PhoneStatus::Ready, 15000);
        QVERIFY(m_sip.seenRequests(QStringLiteral("REGISTER")).size() > registers);
    }

    void cleanupTestCase()
    {
        // Takes down the controller and its engine while the servers and the fake clock still
        // exist; m_phone dangles from here on.
        m_scope.reset();
    }
};

QTEST_GUILESS_MAIN(TestPhoneLine)
#include "test_phone_line.moc"
