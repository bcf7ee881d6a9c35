// Calls of the phone controller through Kamailio against real peers: the controller runs the SIP
// engine (WebRTC on loopback) on a line provisioned by the PBX simulator, and tools/vq-peer plays the
// colleagues 202 and 203. Placing, busy, a second caller, tones (heard apart in the sound), hold,
// blind and attended transfer, and adding a person with the merge.

#include "core/testing/wait_for.h"
#include "features/phone/media/media_session.h"
#include "features/phone/phone_controller.h"
#include "features/phone/phone_messages.h"
#include "features/phone/sip_ua_phone_engine.h"
#include "l10n/app_localizations.h"
#include "signed_in_app.h"
#include "vq_peer_process.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

using namespace vq;
using namespace std::chrono_literals;

using App = test::SignedInApp;

// The simulator and the SIP server live for the whole class, while each test gets its own peer
// process and app. Checks that count requests must therefore allow for what earlier tests left on
// the servers.
class TestCallsEndToEnd : public QObject {
    Q_OBJECT

    test::PbxSimFixture m_sim;
    test::SipServerFixture m_sip;
    std::unique_ptr<test::PeerProcess> m_peer;
    std::unique_ptr<App> m_app;

    // A connected call from the app to 202.
    bool connectTo202()
    {
        // Both ends must agree: the peer reports the call confirmed and the controller reaches
        // InCall. The two arrive separately, so either one alone would let a test go on too early.
        m_app->phone->placeCall(QStringLiteral("202"));
        return !m_peer->waitFor(QStringLiteral("confirmed 202")).isEmpty()
            && QTest::qWaitFor([&] { return m_app->state().status == PhoneStatus::InCall; }, 15000);
    }
    bool settled()
    {
        // Ready is also the state before a call, so this shows that a call is over only once the
        // call has moved the state on.
        return QTest::qWaitFor([&] { return m_app->state().status == PhoneStatus::Ready; }, 15000);
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY2(m_sim.start(), qPrintable(m_sim.errorString()));
        // The accounts are the app's own line and the two colleagues; the colleagues' passwords
        // must match those given to the peer in init().
        QVERIFY2(m_sip.start(m_sim, {{m_sim.sipUsername(), m_sim.sipPassword()}, {"202", "pw-202"}, {"203", "pw-203"}}),
                 qPrintable(m_sip.errorString()));
        // The address is taken from the started SIP server, and it must be in place before begin()
        // signs the app in and waits for the line.
        QVERIFY(m_sim.setPhone({{"url", m_sip.wssUrl()}}));
    }
    void init()
    {
        // A fresh process carries over neither a mode such as the one busyPeer() sets nor unread
        // output lines.
        m_peer = std::make_unique<test::PeerProcess>();
        QVERIFY(m_peer->start(m_sim, m_sip, {{"202", "pw-202"}, {"203", "pw-203"}}));
        m_app = std::make_unique<App>();
        QVERIFY(m_app->begin(m_sim, m_sip));
    }
    void cleanup()
    {
        // The app goes first, so its engine is taken down while the peer is still running.
        m_app.reset();
        m_peer.reset();
    }

    void callAnsweredByThePeer()
    {
        // The server's list also holds INVITEs of earlier tests. With 3 seen before, the new one
        // is at index 3, which is why the old count serves as the index below.
        const int invites = m_sip.seenRequests(QStringLiteral("INVITE")).size();
        // The spaces test the trimming: the state must show "202". The task is kept and awaited
        // only after the two checks, which shows that the state changes before call() returns.
        auto placing = m_app->phone->call(QStringLiteral(" 202 "));
        QCOMPARE(m_app->state().status, PhoneStatus::Calling);
        QCOMPARE(m_app->state().remoteNumber, QStringLiteral("202"));
        testing::waitFor(std::move(placing));
        QTRY_VERIFY_WITH_TIMEOUT(m_sip.seenRequests(QStringLiteral("INVITE")).size() > invites, 10000);
        const auto invite = m_sip.seenRequests(QStringLiteral("INVITE")).at(invites);
        QCOMPARE(invite.toUser, QStringLiteral("202"));
        QVERIFY(!m_peer->waitFor(QStringLiteral("confirmed 202")).isEmpty());
        QTRY_COMPARE_WITH_TIMEOUT(m_app->state().status, PhoneStatus::InCall, 15000);
        // An exact comparison works because the controller runs on the fake clock, which nothing
        // advances here.
        QCOMPARE(m_app->state().connectedAt, m_app->clock->now());

        // A second caller is turned away as busy; nothing changes here.
        m_peer->send(QStringLiteral("call 203 201"));
        // waitFor() is given the beginning of a line and returns the whole line, so the reason at
        // its end can be compared.
        QCOMPARE(m_peer->waitFor(QStringLiteral("ended 203")), QStringLiteral("ended 203 Busy"));
        QCOMPARE(m_app->state().status, PhoneStatus::InCall);
        QCOMPARE(m_app->state().remoteNumber, QStringLiteral("202"));

        m_app->phone->hangUp();
        QVERIFY(!m_peer->waitFor(QStringLiteral("ended 202")).isEmpty());
        QVERIFY(settled());
        QVERIFY(!m_app->state().error);
    }

    void busyPeer()
    {
        m_peer->send(QStringLiteral("mode 202 busy"));
        m_app->phone->placeCall(QStringLiteral("202"));
        QVERIFY(settled());
        QCOMPARE(m_app->state().error, PhoneError::Busy);
        const AppLocalizationsEn en;
        QCOMPARE(phoneErrorMessage(en, PhoneError::Busy, PlatformCapabilities{AppOs::windows}),
                 QStringLiteral("The number is busy."));
        // The error lasts 8 seconds on the fake clock: it is still there at 7999 ms and gone one
        // millisecond later, at 8000.
        m_app->clock->advance(7999ms);
        QCOMPARE(m_app->state().error, PhoneError::Busy);
        m_app->clock->advance(1ms);
        QVERIFY(!m_app->state().error);
    }

    void tonesAndHold()
    {
        QVERIFY(connectTo202());
        for (const auto *tone : {"1", "2", "#"})
            m_app->phone->sendDtmf(QString::fromLatin1(tone));
        QVERIFY(!m_peer->waitFor(QStringLiteral("tone 202 1")).isEmpty());
        QVERIFY(!m_peer->waitFor(QStringLiteral("tone 202 2")).isEmpty());
        QVERIFY(!m_peer->waitFor(QStringLiteral("tone 202 #")).isEmpty());
        const int invites = m_sip.seenRequests(QStringLiteral("INVITE")).size();
        m_app->phone->toggleHold();
        QVERIFY(m_app->state().isHeld);
        // Holding sends one further INVITE within the call. The state says held at once, but the
        // engine's own answer is waited for, as it follows the exchange with the peer.
        QTRY_COMPARE_WITH_TIMEOUT(m_sip.seenRequests(QStringLiteral("INVITE")).size(), invites + 1, 10000);
        QTRY_VERIFY_WITH_TIMEOUT(m_app->engine->isLocallyHeld(m_app->calls().first()), 10000);
        m_app->phone->hangUp();
        QVERIFY(settled());
    }

    void repeatedKeysAreHeardApart_data()
    {
        QTest::addColumn<QString>("keys");
        QTest::newRow("same key twice") << "11";
        QTest::newRow("same key four times") << "1111";
        // Covers a doubled key and one that returns after others: 2, 0, 0, 2.
        QTest::newRow("keys that come back") << "2002";
    }
    void repeatedKeysAreHeardApart()
    {
        // The colleague hears the tones in the sound it decodes, as a browser's listener does, not in
        // the events: every press must be heard on its own.
        QFETCH(QString, keys);
        QVERIFY(connectTo202());
        m_app->phone->sendDtmf(keys);
        // Successive waits have to yield successive lines: for "2002" they expect 2, 0, 0 and 2,
        // so the order is checked as well as the number of presses.
        for (QChar key : keys)
            QCOMPARE(m_peer->waitFor(QStringLiteral("heard 202 ")), QStringLiteral("heard 202 ") + key);
        // A press merged into another or split in two would show before a last, different one.
        m_app->phone->sendDtmf(QStringLiteral("#"));
        QCOMPARE(m_peer->waitFor(QStringLiteral("heard 202 ")), QStringLiteral("heard 202 #"));
        m_app->phone->hangUp();
        QVERIFY(settled());
    }

    void blindTransfer()
    {
        QVERIFY(connectTo202());
        m_app->phone->transferNow(QStringLiteral("203"));
        // Checked without waiting: the status changes before transferNow() returns.
        QCOMPARE(m_app->state().transferStatus, TransferStatus::Completing);
        const QString refer = m_peer->waitFor(QStringLiteral("refer 202 "));
        QVERIFY2(refer.startsWith(QStringLiteral("refer 202 sip:203@")), qPrintable(refer));
        // After the target, an attended transfer's line carries the id of the call to replace; a
        // blind one must have nothing there, hence no space.
        QVERIFY(!refer.mid(refer.indexOf(u"sip:")).contains(u' '));
        QVERIFY(!m_peer->waitFor(QStringLiteral("confirmed 203")).isEmpty());
        QVERIFY(settled());
        QVERIFY(!m_app->state().error);
        QVERIFY(!m_app->state().transferError);
        // Waited for separately, since the state can be Ready before the engine has dropped its
        // last call.
        QTRY_VERIFY_WITH_TIMEOUT(m_app->calls().isEmpty(), 10000);
    }

    void attendedTransfer()
    {
        QVERIFY(connectTo202());
        // Taken while there is only one call; once the consultation starts, this id tells the two
        // legs apart.
        const QString mainCall = m_app->calls().first();
        m_app->phone->beginConsultation(QStringLiteral("203"), QStringLiteral("Ewa Nowak"));
        QTRY_COMPARE_WITH_TIMEOUT(m_app->state().transferStatus, TransferStatus::Consulting, 15000);
        QVERIFY(m_app->state().isHeld);
        QVERIFY(m_app->engine->isLocallyHeld(mainCall));
        QStringList calls = m_app->calls();
        calls.removeAll(mainCall);
        QCOMPARE(calls.size(), 1);
        const QString leg = calls.first();

        // Mute in a consultation mutes both legs.
        m_app->phone->toggleMute();
        QVERIFY(m_app->engine->media(mainCall)->isMuted());
        QVERIFY(m_app->engine->media(leg)->isMuted());
        m_app->phone->toggleMute();
        QVERIFY(!m_app->engine->media(leg)->isMuted());

        // Read before completing, because the leg ends with the transfer and its id could then no
        // longer be asked for. The peers know the call by this SIP id, not by the engine's key.
        const QString consultation = *m_app->engine->sipCallId(leg);
        m_app->phone->completeConsultation();
        const QString refer = m_peer->waitFor(QStringLiteral("refer 202 "));
        // The colleague is told to replace exactly the consultation call, and 203 must then report
        // that same id as replaced.
        QVERIFY2(refer.endsWith(u' ' + consultation), qPrintable(refer));
        QVERIFY(!m_peer->waitFor(QStringLiteral("replaced 203 ") + consultation).isEmpty());
        QVERIFY(settled());
        QVERIFY(!m_app->state().error && !m_app->state().transferError);
        QTRY_VERIFY_WITH_TIMEOUT(m_app->calls().isEmpty(), 10000);
    }

    void addPerson_data()
    {
        QTest::addColumn<bool>("merged");
        QTest::newRow("merged") << true;
        QTest::newRow("merge refused") << false;
    }
    void addPerson()
    {
        QFETCH(bool, merged);
        const QString mergePath = QStringLiteral("/api/v1/mobile/calls/merge");
        // The simulator is shared between the rows and tests, so old requests are cleared to make
        // the count of exactly one POST below meaningful.
        QVERIFY(m_sim.clearRequests());
        // Set up before the call, because the merge request follows 203's answer without a further
        // step from the test.
        if (!merged)
            QVERIFY(m_sim.failWithCode(QStringLiteral("POST"), mergePath, 500, QStringLiteral("MOBILE_MERGE_FAILED"),
                                       QStringLiteral("no")));
        QVERIFY(connectTo202());
        const QString mainCall = m_app->calls().first();
        m_app->phone->addPerson(QStringLiteral("203"), QStringLiteral("Ewa Nowak"), QStringLiteral("Conference"));
        QVERIFY(!m_peer->waitFor(QStringLiteral("confirmed 203")).isEmpty());
        // Idle is expected in both rows: a refused merge ends the adding just as a successful one
        // does.
        QTRY_COMPARE_WITH_TIMEOUT(m_app->state().transferStatus, TransferStatus::Idle, 15000);
        const auto posts = m_sim.requests(mergePath, QStringLiteral("POST"));
        QCOMPARE(posts.size(), 1);
        const auto body = QJsonDocument::fromJson(posts.first().toObject().value("body").toString().toUtf8()).object();
        // The request names the calls by their SIP ids, and the two must differ, or the call would
        // be merged with itself.
        QCOMPARE(body.value("heldCallId").toString(), *m_app->engine->sipCallId(mainCall));
        QVERIFY(!body.value("addedCallId").toString().isEmpty());
        QVERIFY(body.value("addedCallId") != body.value("heldCallId"));
        // Either way the added leg is ended here and the call goes on.
        QVERIFY(!m_peer->waitFor(QStringLiteral("ended 203")).isEmpty());
        QCOMPARE(m_app->state().status, PhoneStatus::InCall);
        if (merged) {
            QVERIFY(!m_app->state().transferError);
            QCOMPARE(m_app->state().remoteName, QStringLiteral("Conference"));
            // The conference number is "*88" followed by six more characters, 9 in all, and it
            // replaces 202 as the remote number.
            QVERIFY(m_app->state().remoteNumber->startsWith(QStringLiteral("*88")));
            QCOMPARE(m_app->state().remoteNumber->size(), 9);
            QCOMPARE(m_app->state().conference->number, *m_app->state().remoteNumber);
        } else {
            // After a refusal the talk with 202 goes on under its old number, and the failure
            // shows only as a transfer error.
            QCOMPARE(m_app->state().transferError, TransferError::ConferenceFailed);
            QCOMPARE(m_app->state().remoteNumber, QStringLiteral("202"));
        }
        m_app->phone->hangUp();
        QVERIFY(settled());
    }
};

QTEST_MAIN(TestCallsEndToEnd)
#include "test_calls_end_to_end.moc"
