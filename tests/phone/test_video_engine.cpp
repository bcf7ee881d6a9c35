// Video between two SIP phone engines through Kamailio (WSS, WebRTC on loopback, test-pattern
// cameras): a request re-offers with video, the other side answers it inactive and sees it offered,
// accepting renegotiates and pictures flow both ways; camera off, back to voice, the other side's
// refusal (488) and the in-dialog video signal.

#include "core/clock.h"
#include "core/testing/wait_for.h"
#include "features/phone/media/engine/sdp_edit.h"
#include "features/phone/media/media_session.h"
#include "features/phone/sip/session.h"
#include "features/phone/sip_ua_phone_engine.h"
#include "features/phone/video/sip_video_sessions.h"
#include "pbx_sim_fixture.h"
#include "sip_server_fixture.h"
#include "video_checks.h"

#include <QTest>

using namespace vq;
using namespace std::chrono_literals;

namespace {

// Real peers on a loaded machine: generous.
constexpr int kWaitMs = 30000;

// One engine with the call and video events it reported.
struct Peer {
    QString user;
    std::unique_ptr<SipUaPhoneEngine> engine;
    QStringList confirmed;
    QList<VideoEngineEvent> video;

    SipVideoSessions &sessions() const { return *static_cast<SipVideoSessions *>(engine->videoEngine()); }
    QString call() const { return confirmed.value(0); }
    media::MediaSession *media() const { return engine->media(call()); }
    template <typename E> int count() const
    {
        return int(
            std::count_if(video.begin(), video.end(), [](const auto &e) { return std::holds_alternative<E>(e); }));
    }
    // What the picture watch reported last; none before its first report.
    std::optional<bool> lastPicture() const
    {
        for (auto it = video.crbegin(); it != video.crend(); ++it) {
            if (const auto *p = std::get_if<VideoRemotePicture>(&*it))
                return p->picture;
        }
        return std::nullopt;
    }
    QList<VideoSignal> signalsReceived() const
    {
        QList<VideoSignal> out;
        for (const auto &e : video) {
            if (const auto *s = std::get_if<VideoSignalReceived>(&e))
                out.append(s->signal);
        }
        return out;
    }
};

// Whether the other side's pictures keep arriving (more than a few frames within the wait), or stopped.
bool picturesArrive(media::MediaSession *media)
{
    return test::countGrows([&] { return media->framesDecoded(); }, 10, kWaitMs);
}

bool picturesStop(media::MediaSession *media)
{
    return test::countStops([&] { return media->framesDecoded(); }, kWaitMs);
}

// Audio alone: the video stream's figures go when its line ends.
bool audioFlows(media::MediaSession *media)
{
    return test::countGrows([&] { return testing::waitFor(media->stats()).audioPacketsReceived; }, 25, kWaitMs);
}

VideoStartResult startResult(Task<VideoStartResult> task) { return testing::waitFor(std::move(task)); }

} // namespace

class TestVideoEngine : public QObject {
    Q_OBJECT

    test::PbxSimFixture m_sim;
    test::SipServerFixture m_sip;
    SystemClock m_clock;
    std::vector<std::unique_ptr<Peer>> m_peers;

    Peer *peer(const QString &user, media::CameraSource camera = media::CameraSource::Test)
    {
        SipUaPhoneEngineOptions options;
        options.sipDomain = m_sip.domain();
        options.media.audio = media::AudioEndpoints::Test;
        options.media.loopbackOnlyForTests = true;
        options.media.camera = camera;
        auto p = std::make_unique<Peer>();
        p->user = user;
        p->engine = std::make_unique<SipUaPhoneEngine>(m_clock, options);
        auto *raw = p.get();
        connect(p->engine.get(), &PhoneEngine::event, this, [raw](const PhoneEngineEvent &e) {
            if (const auto *c = std::get_if<EngineCallConfirmed>(&e))
                raw->confirmed.append(c->callId);
        });
        connect(p->engine->videoEngine(), &VideoCallEngine::videoEvent, this,
                [raw](const VideoEngineEvent &e) { raw->video.append(e); });
        PhoneCredentials credentials;
        credentials.url = m_sip.wssUrl();
        credentials.addressOfRecord = user;
        credentials.username = user;
        credentials.password = QStringLiteral("pw-") + user;
        credentials.expiresAt = QDateTime::currentDateTimeUtc().addSecs(600);
        testing::waitFor(p->engine->start(credentials, QStringLiteral("User ") + user, m_sim.pinnedSslConfiguration()));
        m_peers.push_back(std::move(p));
        return raw;
    }

    // A connected voice call from a to b; a step that does not come says which it was.
    bool connectCall(Peer *a, Peer *b)
    {
        if (!QTest::qWaitFor([&] { return a->engine->isRegistered() && b->engine->isRegistered(); }, kWaitMs)) {
            qWarning("not registered: caller %d, callee %d", a->engine->isRegistered(), b->engine->isRegistered());
            return false;
        }
        if (!testing::waitFor(a->engine->dial(b->user))) {
            qWarning("the dial failed");
            return false;
        }
        if (!QTest::qWaitFor([&] { return !b->engine->callIds().isEmpty(); }, kWaitMs)) {
            qWarning("the call did not reach the callee");
            return false;
        }
        b->engine->answer(b->engine->callIds().first());
        if (!QTest::qWaitFor([&] { return !a->confirmed.isEmpty() && !b->confirmed.isEmpty(); }, kWaitMs)) {
            qWarning("not confirmed: caller %d, callee %d", int(a->confirmed.size()), int(b->confirmed.size()));
            return false;
        }
        return true;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY2(m_sim.start(), qPrintable(m_sim.errorString()));
        // Each case calls between numbers of its own: the lines of an earlier case (its call, its
        // registrations) may still be known to the server while the next one begins.
        QVERIFY2(m_sip.start(m_sim,
                             {{"201", "pw-201"},
                              {"202", "pw-202"},
                              {"203", "pw-203"},
                              {"204", "pw-204"},
                              {"205", "pw-205"},
                              {"206", "pw-206"},
                              {"207", "pw-207"},
                              {"208", "pw-208"}}),
                 qPrintable(m_sip.errorString()));
    }
    void cleanup() { m_peers.clear(); }

    void videoJoinsTheCallAndLeavesIt()
    {
        auto *a = peer(QStringLiteral("201"));
        auto *b = peer(QStringLiteral("202"));
        QVERIFY(connectCall(a, b));
        QCOMPARE(a->sessions().currentCallId(), a->call());
        QVERIFY(!a->sessions().streams(a->call()));

        // The request: b sees the offer, its answer carries the video line inactive.
        QCOMPARE(startResult(a->sessions().requestVideo(a->call())), VideoStartResult::Started);
        QCOMPARE(b->count<VideoOffered>(), 1);
        QCOMPARE(b->sessions().role(b->call()), SipVideoSessions::Role::PeerPending);
        QCOMPARE(a->sessions().role(a->call()), SipVideoSessions::Role::Requester);
        const auto answered = media::sdp::videoLine(a->media()->remoteDescription());
        QVERIFY(answered);
        QCOMPARE(answered->direction, media::MediaDirection::Inactive);
        QVERIFY(a->sessions().streams(a->call())->local);

        // The signal travels in the dialog.
        b->sessions().sendSignal(b->call(), VideoSignal{VideoSignalEvent::Seen, {}, {}});
        QTRY_COMPARE_WITH_TIMEOUT(a->signalsReceived().size(), 1, kWaitMs);
        QCOMPARE(a->signalsReceived().first().event, VideoSignalEvent::Seen);

        // Accepting renegotiates: pictures both ways, and the watch reports them.
        QCOMPARE(startResult(b->sessions().acceptVideo(b->call())), VideoStartResult::Started);
        QVERIFY(picturesArrive(a->media()));
        QVERIFY(picturesArrive(b->media()));
        QVERIFY(a->sessions().streams(a->call())->remote);
        QTRY_VERIFY_WITH_TIMEOUT(a->lastPicture() == std::optional(true), kWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(test::showsPattern(a->media()->remoteFrame()), kWaitMs);

        // Camera off on b: no picture of it reaches a.
        b->sessions().setCameraOn(b->call(), false);
        QVERIFY(picturesStop(a->media()));
        b->sessions().setCameraOn(b->call(), true);
        QVERIFY(picturesArrive(a->media()));

        // Back to voice from the requester: b's video is withdrawn, audio goes on both ways.
        testing::waitFor(a->sessions().endVideo(a->call()));
        QTRY_COMPARE_WITH_TIMEOUT(b->count<VideoWithdrawn>(), 1, kWaitMs);
        QCOMPARE(b->sessions().role(b->call()), SipVideoSessions::Role::None);
        QVERIFY(!a->media()->hasCamera());
        QVERIFY(!b->media()->hasCamera());
        QVERIFY(picturesStop(a->media()));
        QVERIFY(audioFlows(a->media()));
        QVERIFY(audioFlows(b->media()));
    }

    void refusedRenegotiationKeepsTheVoiceCall()
    {
        auto *a = peer(QStringLiteral("203"));
        auto *b = peer(QStringLiteral("204"));
        QVERIFY(connectCall(a, b));
        // b refuses every re-INVITE.
        connect(b->engine->session(b->call()), &sip::Session::reinviteReceived, this,
                [](std::shared_ptr<sip::IncomingReinvite> reinvite) { reinvite->reject(488); });
        QElapsedTimer timer;
        timer.start();
        QCOMPARE(startResult(a->sessions().requestVideo(a->call())), VideoStartResult::Failed);
        // A refusal completes at once, not after the time limit.
        QVERIFY(timer.elapsed() < 5000);
        QVERIFY(!a->media()->hasCamera());
        QCOMPARE(a->sessions().role(a->call()), SipVideoSessions::Role::None);
        QVERIFY(!a->engine->callIds().isEmpty());
        QVERIFY(audioFlows(a->media()));
        QVERIFY(audioFlows(b->media()));
        QCOMPARE(b->count<VideoOffered>(), 0);
    }

    void noCameraStartsNothing()
    {
        auto *a = peer(QStringLiteral("205"), media::CameraSource::None);
        auto *b = peer(QStringLiteral("206"));
        QVERIFY(connectCall(a, b));
        QCOMPARE(startResult(a->sessions().requestVideo(a->call())), VideoStartResult::NoCamera);
        QCOMPARE(a->sessions().role(a->call()), SipVideoSessions::Role::None);
        QCOMPARE(startResult(a->sessions().acceptVideo(a->call())), VideoStartResult::Failed);
        QCOMPARE(startResult(a->sessions().requestVideo(QStringLiteral("unknown"))), VideoStartResult::Failed);
    }

    void messagesOutsideTheVideoSignalAreIgnored()
    {
        auto *a = peer(QStringLiteral("207"));
        auto *b = peer(QStringLiteral("208"));
        QVERIFY(connectCall(a, b));
        QVERIFY(b->engine->sendMessage(b->call(), "see you on velloquinVideo", QStringLiteral("text/plain")));
        b->sessions().sendSignal(b->call(), VideoSignal::camera(false));
        QTRY_COMPARE_WITH_TIMEOUT(a->signalsReceived().size(), 1, kWaitMs);
        QCOMPARE(a->signalsReceived().first(), VideoSignal::camera(false));
    }
};

QTEST_GUILESS_MAIN(TestVideoEngine)
#include "test_video_engine.moc"
