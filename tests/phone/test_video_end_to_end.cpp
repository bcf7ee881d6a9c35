// Video in a running call between the app and a colleague through Kamailio: the app runs the
// application's phone and video controllers over the SIP engine with a test-pattern camera, and
// tools/vq-peer plays colleague 202 with its own. Asking, the other side's "seen" and acceptance,
// pictures both ways, camera off, back to voice with the audio going on, the other side asking, and a
// refused re-INVITE that keeps the voice call.

#include "core/testing/wait_for.h"
#include "features/dialer/video_view_rules.h"
#include "features/phone/media/engine/sdp_edit.h"
#include "features/phone/media/media_session.h"
#include "features/phone/video/video_call_controller.h"
#include "l10n/app_localizations.h"
#include "signed_in_app.h"
#include "video_checks.h"
#include "vq_peer_process.h"

#include <QElapsedTimer>
#include <QTest>

using namespace vq;
using namespace std::chrono_literals;

namespace {

// Real peers on a loaded machine: generous.
constexpr int kWaitMs = 30000;

} // namespace

class TestVideoEndToEnd : public QObject {
    Q_OBJECT

    test::PbxSimFixture m_sim;
    test::SipServerFixture m_sip;
    std::unique_ptr<test::PeerProcess> m_peer;
    std::unique_ptr<test::SignedInApp> m_app;
    VideoCallController *m_video = nullptr;
    // The video signals the app received.
    QList<VideoSignal> m_signals;

    const VideoCallState &video() const { return m_video->state(); }
    media::MediaSession *media() const
    {
        const QStringList calls = m_app->calls();
        return calls.isEmpty() ? nullptr : m_app->engine->media(calls.first());
    }

    bool connectTo202()
    {
        m_app->phone->placeCall(QStringLiteral("202"));
        return !m_peer->waitFor(QStringLiteral("confirmed 202"), kWaitMs).isEmpty()
            && QTest::qWaitFor([&] { return m_app->state().status == PhoneStatus::InCall && video().callId; }, kWaitMs);
    }

    // The peer's counts: video frames it decoded, audio packets it received, video packets it sent.
    struct PeerCounts {
        quint64 decoded = 0;
        quint64 audioReceived = 0;
        quint64 videoSent = 0;
    };
    PeerCounts peerCounts()
    {
        m_peer->send(QStringLiteral("stats 202"));
        const QStringList words = m_peer->waitFor(QStringLiteral("stats 202 "), kWaitMs).split(u' ');
        if (words.size() != 5)
            return {};
        return {words[2].toULongLong(), words[3].toULongLong(), words[4].toULongLong()};
    }
    bool peerPicturesArrive()
    {
        return test::countGrows([&] { return peerCounts().decoded; }, 10, kWaitMs);
    }
    // The app's pictures stop reaching the peer.
    bool peerPicturesStop()
    {
        return test::picturesStop([&] { return testing::waitFor(media()->stats()).videoPacketsSent; },
                                  [&] { return peerCounts().decoded; }, kWaitMs);
    }
    bool peerAudioFlows()
    {
        return test::countGrows([&] { return peerCounts().audioReceived; }, 25, kWaitMs);
    }

    quint64 framesDecoded() const { return media() ? media()->framesDecoded() : 0; }
    bool picturesArrive()
    {
        return test::countGrows([&] { return framesDecoded(); }, 10, kWaitMs);
    }
    // The peer's pictures stop reaching the app.
    bool picturesStop()
    {
        return test::picturesStop([&] { return peerCounts().videoSent; }, [&] { return framesDecoded(); }, kWaitMs);
    }
    bool audioFlows()
    {
        // Audio alone: the video stream's figures go when its line ends.
        return test::countGrows([&] { return testing::waitFor(media()->stats()).audioPacketsReceived; }, 25, kWaitMs);
    }

    QString noteText() const
    {
        const AppLocalizationsEn en;
        const auto note = videoNote(en, video(), QStringLiteral("Colleague 202"), true);
        return note ? note->text : QString();
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY2(m_sim.start(), qPrintable(m_sim.errorString()));
        QVERIFY2(m_sip.start(m_sim, {{m_sim.sipUsername(), m_sim.sipPassword()}, {"202", "pw-202"}}),
                 qPrintable(m_sip.errorString()));
        QVERIFY(m_sim.setPhone({{"url", m_sip.wssUrl()}}));
    }
    void init()
    {
        m_peer = std::make_unique<test::PeerProcess>();
        QVERIFY(m_peer->start(m_sim, m_sip, {{"202", "pw-202"}}));
        m_app = std::make_unique<test::SignedInApp>();
        QVERIFY(m_app->begin(m_sim, m_sip, media::CameraSource::Test));
        m_video = &m_app->scope->read(videoCallControllerProvider);
        m_signals.clear();
        connect(m_app->engine->videoEngine(), &VideoCallEngine::videoEvent, this, [this](const VideoEngineEvent &e) {
            if (const auto *received = std::get_if<VideoSignalReceived>(&e))
                m_signals.append(received->signal);
        });
        QVERIFY(connectTo202());
        QVERIFY(m_video->canRequest());
    }
    void cleanup()
    {
        m_video = nullptr;
        m_app.reset();
        m_peer.reset();
    }

    void askedAcceptedAndBackToVoice()
    {
        m_peer->send(QStringLiteral("video 202 wait"));
        m_video->request();
        QCOMPARE(video().phase, VideoPhase::Requesting);
        QCOMPARE(noteText(),
                 QStringLiteral("Waiting for Colleague 202 to turn on the camera. They will see you once "
                                "they agree."));
        // The other side answers the offer with its video line inactive and says it saw the request.
        QVERIFY(!m_peer->waitFor(QStringLiteral("video 202 offered"), kWaitMs).isEmpty());
        QTRY_VERIFY_WITH_TIMEOUT(media::sdp::videoLine(media()->remoteDescription()), kWaitMs);
        QCOMPARE(media::sdp::videoLine(media()->remoteDescription())->direction, media::MediaDirection::Inactive);
        // "seen" replaces the 6-second limit by the 30-second one (on the app's fake clock).
        QTRY_VERIFY_WITH_TIMEOUT(m_signals.contains(VideoSignal{VideoSignalEvent::Seen, {}, {}}), kWaitMs);
        m_app->clock->advance(6s);
        QCOMPARE(video().phase, VideoPhase::Requesting);

        // Accepting renegotiates: pictures both ways, and the app's video runs.
        m_peer->send(QStringLiteral("acceptvideo 202"));
        QCOMPARE(m_peer->waitFor(QStringLiteral("video 202 accepted"), kWaitMs),
                 QStringLiteral("video 202 accepted started"));
        QTRY_COMPARE_WITH_TIMEOUT(video().phase, VideoPhase::Active, kWaitMs);
        QVERIFY(picturesArrive());
        QVERIFY(peerPicturesArrive());
        QVERIFY(!m_video->remoteStream().isEmpty());
        QTRY_VERIFY_WITH_TIMEOUT(test::showsPattern(media()->remoteFrame()), kWaitMs);

        // The colleague's camera off: no picture of it arrives, and the app knows why.
        m_peer->send(QStringLiteral("camera 202 off"));
        QTRY_VERIFY_WITH_TIMEOUT(!video().remoteCameraOn, kWaitMs);
        QVERIFY(picturesStop());
        QVERIFY(!video().weakLink);
        m_peer->send(QStringLiteral("camera 202 on"));
        QTRY_VERIFY_WITH_TIMEOUT(video().remoteCameraOn, kWaitMs);
        QVERIFY(picturesArrive());

        // The app's camera off: the colleague hears of it and gets no picture.
        m_video->toggleCamera();
        QVERIFY(!video().cameraOn);
        QCOMPARE(m_peer->waitFor(QStringLiteral("signal 202 camera"), kWaitMs),
                 QStringLiteral("signal 202 camera off"));
        QVERIFY(peerPicturesStop());
        m_video->toggleCamera();
        QVERIFY(peerPicturesArrive());

        // Back to voice: the video line goes, the voice stays both ways.
        m_video->backToVoice();
        QTRY_COMPARE_WITH_TIMEOUT(video().phase, VideoPhase::Voice, kWaitMs);
        QVERIFY(!m_peer->waitFor(QStringLiteral("video 202 withdrawn"), kWaitMs).isEmpty());
        QVERIFY(!media()->hasCamera());
        QVERIFY(picturesStop());
        QVERIFY(peerPicturesStop());
        QVERIFY(audioFlows());
        QVERIFY(peerAudioFlows());
        QCOMPARE(m_app->state().status, PhoneStatus::InCall);
        QVERIFY(m_video->canRequest());
    }

    void theColleagueAsks()
    {
        m_peer->send(QStringLiteral("askvideo 202"));
        QTRY_COMPARE_WITH_TIMEOUT(video().phase, VideoPhase::Incoming, kWaitMs);
        QCOMPARE(m_peer->waitFor(QStringLiteral("signal 202 "), kWaitMs), QStringLiteral("signal 202 seen"));
        QCOMPARE(m_peer->waitFor(QStringLiteral("video 202 asked"), kWaitMs),
                 QStringLiteral("video 202 asked started"));
        m_video->accept();
        QTRY_COMPARE_WITH_TIMEOUT(video().phase, VideoPhase::Active, kWaitMs);
        QCOMPARE(m_peer->waitFor(QStringLiteral("signal 202 "), kWaitMs), QStringLiteral("signal 202 accepted"));
        QVERIFY(picturesArrive());
        QVERIFY(peerPicturesArrive());

        // The colleague leaves: its offer without video withdraws the app's.
        m_peer->send(QStringLiteral("endvideo 202"));
        QTRY_COMPARE_WITH_TIMEOUT(video().phase, VideoPhase::Voice, kWaitMs);
        QVERIFY(!media()->hasCamera());
        QVERIFY(peerPicturesStop());
        QVERIFY(audioFlows());
        QVERIFY(peerAudioFlows());
    }

    void refusedReinviteKeepsTheVoiceCall()
    {
        m_peer->send(QStringLiteral("video 202 refuse"));
        QElapsedTimer since;
        since.start();
        m_video->request();
        QTRY_COMPARE_WITH_TIMEOUT(video().notice, std::optional(VideoNotice::Failed), kWaitMs);
        QCOMPARE(video().phase, VideoPhase::Voice);
        QCOMPARE(noteText(), QStringLiteral("Video could not start. The voice call continues."));
        QVERIFY(!media()->hasCamera());
        // The call outlives the re-INVITE's 10-second limit with its voice going both ways.
        QVERIFY(QTest::qWaitFor([&] { return since.hasExpired(10500); }, kWaitMs));
        QCOMPARE(m_app->state().status, PhoneStatus::InCall);
        QVERIFY(audioFlows());
        QVERIFY(peerAudioFlows());
    }
};

QTEST_GUILESS_MAIN(TestVideoEndToEnd)
#include "test_video_end_to_end.moc"
