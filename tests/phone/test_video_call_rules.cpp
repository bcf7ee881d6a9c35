// Video in a running call, on the fake engines and the fake clock: the video signal's wire form, the
// state record, and the video call controller's rules (who may ask, the request with its time-outs,
// the answer to the other side's request, leaving video, failures and the phone-only speaker rule).

#include "canned_line.h"
#include "core/testing/wait_for.h"
#include "fake_video_engine.h"
#include "features/phone/video/video_call_controller.h"

#include <QTest>

using namespace vq;
using namespace std::chrono_literals;
using test::CannedLine;
using test::FakeVideoEngine;

// Lets the data tables carry an optional signal as a column. The macro has to stand outside any
// namespace.
Q_DECLARE_METATYPE(std::optional<vq::VideoSignal>)

namespace {

// The key of the connected call in most tests. The rows of offersThatCannotBeTaken_data() spell it
// out as "main", so both have to change together.
const QString mainKey = QStringLiteral("main");

// A signal without a reason or a camera state, for the events that carry neither.
VideoSignal plain(VideoSignalEvent event) { return VideoSignal{event, {}, {}}; }

// A registered line with a connected call and a video controller over the fake video engine.
struct VideoLine {
    std::shared_ptr<test::FakeCameraPermission> camera = std::make_shared<test::FakeCameraPermission>();
    std::shared_ptr<test::FakeScreenAwake> awake = std::make_shared<test::FakeScreenAwake>();
    // Declared before line, whose engine is given a pointer to it, so it is destroyed after the
    // line.
    FakeVideoEngine video;
    CannedLine line;
    std::unique_ptr<VideoCallController> controller;
    // The phone controller's own timers once the call is connected (renewal, expiry).
    int phoneTimers = 0;

    explicit VideoLine(bool phonePlatform = false)
    {
        // Set before the controller is built, so the line's engine and the controller work with
        // the same fake.
        line.engine->video = &video;
        // Uses the default time-outs. The tests below count on 6 s until the request is seen and
        // 30 s from then until it is answered.
        controller = std::make_unique<VideoCallController>(VideoCallControllerWiring{
            *line.clock, *line.phone, *line.engine, &video, *camera, *awake, phonePlatform, VideoTimeouts{}});
    }
    // The controller works with the clock, phone, engine and fakes above, so it has to go while
    // they are all still there.
    ~VideoLine() { controller.reset(); }

    // Plays the engine's part by hand up to a connected outgoing call: start, registration, dial,
    // call started, call confirmed. Returns false if the start does not come or if the phone or
    // the video controller has not taken up the call.
    bool connect(const QString &number = QStringLiteral("202"))
    {
        // The engine is started asynchronously; a registration reported before that would come too
        // early.
        if (!QTest::qWaitFor([&] { return line.engine->starts.size() == 1; }))
            return false;
        line.engine->emitRegistered();
        testing::waitFor(line.phone->call(number));
        line.engine->emitCallStarted(mainKey, false, number);
        line.engine->emitCallConfirmed(mainKey);
        // Read before any video request. Tests compare pending() with it later: equal numbers show
        // that the video controller has left no timer running.
        phoneTimers = line.clock->pending();
        return line.state().status == PhoneStatus::InCall && state().callId == mainKey;
    }
    const VideoCallState &state() const { return controller->state(); }
    QStringList sent() const { return video.sentTexts(); }
    void signal(VideoSignalEvent event) { video.emitSignal(mainKey, plain(event)); }
    // A request that the other side saw.
    void requestSeen()
    {
        // Leaves the controller in Requesting with the 30 s answer timer running in place of the 6
        // s one.
        controller->request();
        signal(VideoSignalEvent::Seen);
    }
    // Video started by this side's request and accepted by the other side.
    void ownVideoActive()
    {
        requestSeen();
        signal(VideoSignalEvent::Accepted);
    }
    // Video started by the other side's request and accepted here.
    void peerVideoActive()
    {
        // Sends two signals on the way, "seen" for the offer and "accepted" for the answer, so
        // sent() is not empty afterwards as it is after ownVideoActive().
        video.emitEvent(VideoOffered{mainKey});
        controller->accept();
    }
};

// A macro and not a function, because QVERIFY returns from the function it stands in: here a
// failed connection ends the test itself. Without further arguments the default number 202 is
// dialled.
#define CONNECT(v, ...) QVERIFY(v.connect(__VA_ARGS__))

// The form in which the fake lists sent texts: call key, blank, JSON, as in main
// {"velloquinVideo":1,"event":"seen"}.
QString wire(const VideoSignal &signal) { return mainKey + u' ' + signal.encode(); }

} // namespace

class TestVideoCallRules : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // --- The signal and the state record

    void encodesSignals_data()
    {
        QTest::addColumn<VideoSignal>("signal");
        QTest::addColumn<QString>("text");
        // The texts are compared character by character, so the order of the members is part of
        // the check: version marker, event, then the reason or the camera state.
        QTest::newRow("seen") << plain(VideoSignalEvent::Seen) << R"({"velloquinVideo":1,"event":"seen"})";
        QTest::newRow("declined camera") << VideoSignal::declined(VideoDeclineReason::Camera)
                                         << R"({"velloquinVideo":1,"event":"declined","reason":"camera"})";
        QTest::newRow("declined outside") << VideoSignal::declined(VideoDeclineReason::OutsideNetwork)
                                          << R"({"velloquinVideo":1,"event":"declined","reason":"outsideNetwork"})";
        QTest::newRow("ended") << plain(VideoSignalEvent::Ended) << R"({"velloquinVideo":1,"event":"ended"})";
        QTest::newRow("camera off") << VideoSignal::camera(false)
                                    << R"({"velloquinVideo":1,"event":"camera","on":false})";
    }
    void encodesSignals()
    {
        QFETCH(VideoSignal, signal);
        QFETCH(QString, text);
        QCOMPARE(signal.encode(), text);
        // The same text must decode to an equal signal, so encoding and decoding cannot drift
        // apart unnoticed.
        QCOMPARE(VideoSignal::decode(text), std::optional<VideoSignal>(signal));
        QCOMPARE(signal.toString(), QStringLiteral("VideoSignal(") + text + u')');
    }

    void decodesSignals_data()
    {
        QTest::addColumn<QString>("body");
        QTest::addColumn<std::optional<VideoSignal>>("signal");
        // An empty result means that the text is not a video signal, and there is no separate
        // error.
        const std::optional<VideoSignal> none;
        // A refusal whose reason is absent or unknown still counts as a refusal, by the user.
        // Dropping it would leave the asking side waiting for its time-out.
        QTest::newRow("declined without reason") << R"({"velloquinVideo":1,"event":"declined"})"
                                                 << std::optional(VideoSignal::declined(VideoDeclineReason::User));
        QTest::newRow("declined, unknown reason") << R"({"velloquinVideo":1,"event":"declined","reason":"tired"})"
                                                  << std::optional(VideoSignal::declined(VideoDeclineReason::User));
        // Members that do not belong to the event are ignored and not kept, so the result equals a
        // plain "seen".
        QTest::newRow("seen drops reason and on")
            << R"({"velloquinVideo":1,"event":"seen","reason":"camera","on":true})"
            << std::optional(plain(VideoSignalEvent::Seen));
        QTest::newRow("extra members") << R"({"x":[1],"event":"camera","on":true,"velloquinVideo":1})"
                                       << std::optional(VideoSignal::camera(true));
        QTest::newRow("camera without on") << R"({"velloquinVideo":1,"event":"camera"})" << none;
        QTest::newRow("camera on not a boolean") << R"({"velloquinVideo":1,"event":"camera","on":"yes"})" << none;
        // The marker must be the number 1; another number or the text "1" is not accepted.
        QTest::newRow("version 2") << R"({"velloquinVideo":2,"event":"seen"})" << none;
        QTest::newRow("version as text") << R"({"velloquinVideo":"1","event":"seen"})" << none;
        QTest::newRow("unknown event") << R"({"velloquinVideo":1,"event":"paused"})" << none;
        // The top level has to be an object, even if an array holds a valid one.
        QTest::newRow("array") << R"([{"velloquinVideo":1,"event":"seen"}])" << none;
        // An ordinary chat message may contain the marker's name, so finding the word alone must
        // not make it a signal.
        QTest::newRow("plain words") << QStringLiteral("see you on velloquinVideo tomorrow") << none;
        QTest::newRow("broken JSON") << R"({"velloquinVideo":1,"event":"seen")" << none;
        QTest::newRow("no marker") << R"({"event":"seen"})" << none;
        QTest::newRow("empty") << QString() << none;
    }
    void decodesSignals()
    {
        QFETCH(QString, body);
        QFETCH(std::optional<VideoSignal>, signal);
        QCOMPARE(VideoSignal::decode(body), signal);
    }

    // Checks which fields a return to voice resets and which belong to the call and stay.
    void toVoiceResetsTheVideoFlags()
    {
        VideoCallState s;
        s.supported = true;
        s.callId = mainKey;
        // The lambda edits a copy, which is then assigned back. The camera flags and the weak link
        // are set to the opposite of what toVoice() must restore, so a forgotten reset shows.
        s = s.copyWith([](VideoCallState &v) {
            v.phase = VideoPhase::Active;
            v.unavailable = VideoUnavailable::NoCamera;
            v.busy = true;
            v.cameraOn = false;
            v.frontCamera = false;
            v.remoteCameraOn = false;
            v.weakLink = true;
            v.streamsRevision = 4;
            v.notice = VideoNotice::Declined;
        });
        const VideoCallState voice = s.toVoice();
        // From 4 to 5: the revision goes up and is not reset, so whoever compares revisions sees
        // that the streams have changed.
        QCOMPARE(voice.streamsRevision, 5);
        QCOMPARE(voice.phase, VideoPhase::Voice);
        QVERIFY(voice.cameraOn && voice.frontCamera && voice.remoteCameraOn && !voice.weakLink);
        // That this side has no camera remains true after video has ended, so it survives, as do
        // busy, supported and the call key.
        QCOMPARE(voice.unavailable, VideoUnavailable::NoCamera);
        QVERIFY(voice.busy && voice.supported);
        QCOMPARE(voice.callId, mainKey);
        // Without an argument the old notice is dropped; the next check passes one and expects it
        // in the result.
        QVERIFY(!voice.notice);
        QCOMPARE(s.toVoice(VideoNotice::Failed).notice, VideoNotice::Failed);
        // An explicit none clears the notice; a change of something else keeps it.
        QVERIFY(!s.copyWith([](VideoCallState &v) { v.notice = std::nullopt; }).notice);
        QCOMPARE(s.copyWith([](VideoCallState &v) { v.busy = false; }).notice, VideoNotice::Declined);
    }

    // --- Who may ask

    void whoMayAsk_data()
    {
        QTest::addColumn<QString>("number");
        QTest::addColumn<bool>("companyNetwork");
        QTest::addColumn<std::optional<VideoUnavailable>>("unavailable");
        const std::optional<VideoUnavailable> none;
        // The rows mark the limits of an internal number: two to six digits and no leading zero.
        // So 12 and 123456 pass, while 7, 1234567 and 0123 count as external.
        QTest::newRow("internal") << "202" << true << none;
        QTest::newRow("two digits") << "12" << true << none;
        QTest::newRow("six digits") << "123456" << true << none;
        QTest::newRow("leading zero") << "0123" << true << std::optional(VideoUnavailable::External);
        QTest::newRow("seven digits") << "1234567" << true << std::optional(VideoUnavailable::External);
        QTest::newRow("one digit") << "7" << true << std::optional(VideoUnavailable::External);
        QTest::newRow("mobile") << "+48 600 100 200" << true << std::optional(VideoUnavailable::External);
        QTest::newRow("outside network") << "202" << false << std::optional(VideoUnavailable::OutsideNetwork);
        // Both obstacles apply here, and the number is judged before the network.
        QTest::newRow("external first") << "0123" << false << std::optional(VideoUnavailable::External);
    }
    void whoMayAsk()
    {
        QFETCH(QString, number);
        QFETCH(bool, companyNetwork);
        QFETCH(std::optional<VideoUnavailable>, unavailable);
        VideoLine v;
        // Set before the call connects, so that it already holds when the controller takes up the
        // call.
        v.video.onCompanyNetwork = companyNetwork;
        CONNECT(v, number);
        QVERIFY(v.state().supported);
        QCOMPARE(v.state().unavailable, unavailable);
        QCOMPARE(v.controller->canRequest(), !unavailable);
        // Called even where canRequest() is false: the controller itself has to stop the request,
        // and the engine must see none.
        v.controller->request();
        QCOMPARE(v.video.requests.size(), unavailable ? 0 : 1);
    }

    // Built by hand, because VideoLine supplies a video engine each time. With none, request()
    // must do nothing at all, not even ask for the camera.
    void withoutVideoEngineNothingIsSupported()
    {
        CannedLine line;
        test::FakeCameraPermission camera;
        test::FakeScreenAwake awake;
        VideoCallController controller(
            VideoCallControllerWiring{*line.clock, *line.phone, *line.engine, nullptr, camera, awake, false, {}});
        QVERIFY(!controller.state().supported);
        QVERIFY(!controller.canRequest());
        controller.request();
        QCOMPARE(camera.requests, 0);
    }

    // Takes the controller from the scope's provider and not from a constructor, so the
    // application's wiring is tested: the video engine is found through the line's engine.
    void providerFollowsTheEngineCall()
    {
        FakeVideoEngine video;
        CannedLine line;
        // Has to be set before the provider is read, since that read creates the controller.
        line.engine->video = &video;
        auto &controller = line.scope->read(videoCallControllerProvider);
        QVERIFY(controller.state().supported);
        QVERIFY(!controller.state().callId);
        QTRY_COMPARE(line.engine->starts.size(), 1);
        line.engine->emitRegistered();
        testing::waitFor(line.phone->call(QStringLiteral("202")));
        line.engine->emitCallStarted(mainKey, false, QStringLiteral("202"));
        line.engine->emitCallConfirmed(mainKey);
        QCOMPARE(controller.state().callId, mainKey);
        // A desktop answers the camera permission at once and keeps the screen as it is.
        controller.request();
        QCOMPARE(video.requests, QStringList{mainKey});
        QCOMPARE(controller.state().phase, VideoPhase::Requesting);
        // The call ends while the request is still open, so both the call key and the phase have
        // to be cleared.
        line.engine->emitCallEnded(mainKey, CallEndReason::Normal);
        QVERIFY(!controller.state().callId);
        QCOMPARE(controller.state().phase, VideoPhase::Voice);
    }

    // --- The request

    void requestWaitsForSeenThenAcceptance()
    {
        VideoLine v;
        CONNECT(v);
        v.controller->request();
        QCOMPARE(v.camera->requests, 1);
        QCOMPARE(v.state().phase, VideoPhase::Requesting);
        // One millisecond short of the 6 s limit, so the "seen" signal arrives at the last
        // possible moment.
        v.line.clock->advance(5999ms);
        v.signal(VideoSignalEvent::Seen);
        // The answer timer replaces the 6 s limit.
        v.line.clock->advance(29999ms);
        QCOMPARE(v.state().phase, VideoPhase::Requesting);
        // By now 5999 + 29999 = 35998 ms have passed since the request. It is still open, which
        // shows that the 30 s count from "seen" and not from the request.
        v.signal(VideoSignalEvent::Accepted);
        QCOMPARE(v.state().phase, VideoPhase::Active);
        // Acceptance has to stop the answer timer, or it would end the running video later.
        QCOMPARE(v.line.clock->pending(), v.phoneTimers);
        // The asking side sends no signal of its own up to this point.
        QVERIFY(v.sent().isEmpty());
        QCOMPARE(v.awake->calls, QList<bool>{true});
    }

    void notSeenMeansPeerWithoutVideoForTheCall()
    {
        VideoLine v;
        CONNECT(v);
        // A baseline, because the revision may have changed before the request.
        const int revision = v.state().streamsRevision;
        v.controller->request();
        v.line.clock->advance(6s);
        QCOMPARE(v.state().phase, VideoPhase::Voice);
        // No "seen" within 6 s is taken to mean that the other side cannot do video at all, so
        // asking again is blocked for the rest of this call.
        QCOMPARE(v.state().unavailable, VideoUnavailable::PeerWithoutVideo);
        QCOMPARE(v.state().streamsRevision, revision + 1);
        QCOMPARE(v.video.ends, QStringList{mainKey});
        QVERIFY(!v.controller->canRequest());
        v.controller->request();
        // Still the one request from above: the second never reached the engine.
        QCOMPARE(v.video.requests.size(), 1);
        // The next call clears it.
        v.line.engine->emitCallEnded(mainKey, CallEndReason::Normal);
        QTRY_VERIFY(v.line.state().status != PhoneStatus::InCall);
        v.line.clock->advance(10s);
        testing::waitFor(v.line.phone->call(QStringLiteral("203")));
        v.line.engine->emitCallStarted(QStringLiteral("next"), false, QStringLiteral("203"));
        v.line.engine->emitCallConfirmed(QStringLiteral("next"));
        // The mark belonged to the old call; taking up a new key has to clear it.
        QCOMPARE(v.state().callId, QStringLiteral("next"));
        QVERIFY(!v.state().unavailable);
        QVERIFY(v.controller->canRequest());
    }

    void seenWithoutAcceptanceIsDeclined()
    {
        VideoLine v;
        CONNECT(v);
        v.requestSeen();
        // The other side saw the request but did not answer. That gives a Declined notice and
        // leaves video available, unlike the 6 s case, so the user may ask again.
        v.line.clock->advance(30s);
        QCOMPARE(v.state().phase, VideoPhase::Voice);
        QCOMPARE(v.state().notice, VideoNotice::Declined);
        QVERIFY(!v.state().unavailable);
        QCOMPARE(v.video.ends, QStringList{mainKey});
        // A new request clears the notice.
        v.controller->request();
        QVERIFY(!v.state().notice);
    }

    // The signal can overtake the engine's own report that the request has started. The late
    // report must not bring back the 6 s limit.
    void seenBeforeTheStartCompletedKeepsTheAnswerTimer()
    {
        VideoLine v;
        CONNECT(v);
        // The fake holds back the result of the request until releaseStarts().
        v.video.deferStarts = true;
        v.controller->request();
        v.signal(VideoSignalEvent::Seen);
        v.video.releaseStarts();
        QTRY_COMPARE(v.video.heldStarts, 0);
        // If the late start had armed the short limit, the request would end here as
        // PeerWithoutVideo.
        v.line.clock->advance(6s);
        QCOMPARE(v.state().phase, VideoPhase::Requesting);
        // 6 s + 24 s make the full 30 s since "seen"; the fake clock stood still while the start
        // was held back.
        v.line.clock->advance(24s);
        QCOMPARE(v.state().notice, VideoNotice::Declined);
        QVERIFY(!v.state().unavailable);
    }

    void startOutcomes_data()
    {
        QTest::addColumn<bool>("cameraAllowed");
        QTest::addColumn<VideoStartResult>("result");
        QTest::addColumn<std::optional<VideoNotice>>("notice");
        QTest::addColumn<std::optional<VideoUnavailable>>("unavailable");
        QTest::addColumn<int>("requests");
        // The engine result in this row plays no part: with the camera refused, the engine is not
        // asked, hence 0 requests.
        QTest::newRow("camera refused") << false << VideoStartResult::Started << std::optional<VideoNotice>()
                                        << std::optional(VideoUnavailable::NoCamera) << 0;
        QTest::newRow("no camera") << true << VideoStartResult::NoCamera << std::optional<VideoNotice>()
                                   << std::optional(VideoUnavailable::NoCamera) << 1;
        // A failed start leaves video available and only shows a notice, whereas a missing camera
        // rules video out without one.
        QTest::newRow("failed") << true << VideoStartResult::Failed << std::optional(VideoNotice::Failed)
                                << std::optional<VideoUnavailable>() << 1;
    }
    void startOutcomes()
    {
        QFETCH(bool, cameraAllowed);
        QFETCH(VideoStartResult, result);
        QFETCH(std::optional<VideoNotice>, notice);
        QFETCH(std::optional<VideoUnavailable>, unavailable);
        QFETCH(int, requests);
        VideoLine v;
        CONNECT(v);
        v.camera->access = cameraAllowed ? CameraAccess::Granted : CameraAccess::Denied;
        v.video.requestResult = result;
        v.controller->request();
        QCOMPARE(v.video.requests.size(), requests);
        QCOMPARE(v.state().phase, VideoPhase::Voice);
        QCOMPARE(v.state().notice, notice);
        QCOMPARE(v.state().unavailable, unavailable);
        // A request that did not start must leave no time-out behind.
        QCOMPARE(v.line.clock->pending(), v.phoneTimers);
        // The voice call is left alone.
        QCOMPARE(v.line.state().status, PhoneStatus::InCall);
        QVERIFY(v.line.engine->terminated.isEmpty());
    }

    // A remote picture is proof enough of acceptance: the phase turns Active without a "seen" or
    // "accepted" signal. The event that reports no picture changes nothing while the request is
    // open.
    void pictureWhileRequestingMakesItActive()
    {
        VideoLine v;
        CONNECT(v);
        v.controller->request();
        v.video.emitEvent(VideoRemotePicture{mainKey, false});
        QCOMPARE(v.state().phase, VideoPhase::Requesting);
        v.video.emitEvent(VideoRemotePicture{mainKey, true});
        QCOMPARE(v.state().phase, VideoPhase::Active);
        QCOMPARE(v.line.clock->pending(), v.phoneTimers);
    }

    void refusals_data()
    {
        QTest::addColumn<VideoSignal>("signal");
        QTest::addColumn<VideoNotice>("notice");
        // The reason sent by the other side decides the text shown here, so the user can tell a
        // refusal from a missing camera or a wrong network.
        QTest::newRow("user") << VideoSignal::declined(VideoDeclineReason::User) << VideoNotice::Declined;
        QTest::newRow("camera") << VideoSignal::declined(VideoDeclineReason::Camera) << VideoNotice::PeerNoCamera;
        QTest::newRow("outside") << VideoSignal::declined(VideoDeclineReason::OutsideNetwork)
                                 << VideoNotice::PeerOutsideNetwork;
    }
    void refusals()
    {
        QFETCH(VideoSignal, signal);
        QFETCH(VideoNotice, notice);
        VideoLine v;
        CONNECT(v);
        v.requestSeen();
        v.video.emitSignal(mainKey, signal);
        QCOMPARE(v.state().phase, VideoPhase::Voice);
        QCOMPARE(v.state().notice, notice);
        // The engine has to drop its side of the video as well, since it had already started the
        // request.
        QCOMPARE(v.video.ends, QStringList{mainKey});
        QCOMPARE(v.line.clock->pending(), v.phoneTimers);
    }

    void cancelEndsOwnVideo()
    {
        VideoLine v;
        CONNECT(v);
        v.controller->request();
        v.controller->cancel();
        QCOMPARE(v.state().phase, VideoPhase::Voice);
        QCOMPARE(v.video.ends, QStringList{mainKey});
        // No notice, because the user ended the request and needs no explanation.
        QVERIFY(!v.state().notice);
        QCOMPARE(v.line.clock->pending(), v.phoneTimers);
    }

    // --- The other side's request

    void offerIsShownAndAccepted()
    {
        VideoLine v;
        CONNECT(v);
        v.video.emitEvent(VideoOffered{mainKey});
        QCOMPARE(v.state().phase, VideoPhase::Incoming);
        // Sent as soon as the offer is shown, before the user decides. It is what moves the asking
        // side from its 6 s limit to the 30 s one.
        QCOMPARE(v.sent(), QStringList{wire(plain(VideoSignalEvent::Seen))});
        v.controller->accept();
        QCOMPARE(v.video.accepts, QStringList{mainKey});
        QCOMPARE(v.state().phase, VideoPhase::Active);
        QCOMPARE(v.sent().last(), wire(plain(VideoSignalEvent::Accepted)));
        // Leaving video that the other side asked for tells it so.
        v.controller->backToVoice();
        QCOMPARE(v.state().phase, VideoPhase::Voice);
        QCOMPARE(v.sent().last(), wire(plain(VideoSignalEvent::Ended)));
        QCOMPARE(v.video.ends, QStringList{mainKey});
    }

    // The counterpart of the test above: for video that this side asked for, ending it in the
    // engine is enough and no "ended" signal is sent.
    void ownVideoLeavesWithoutASignal()
    {
        VideoLine v;
        CONNECT(v);
        v.ownVideoActive();
        v.controller->backToVoice();
        QCOMPARE(v.state().phase, VideoPhase::Voice);
        QVERIFY(v.sent().isEmpty());
        QCOMPARE(v.video.ends, QStringList{mainKey});
    }

    void acceptOutcomes_data()
    {
        QTest::addColumn<bool>("cameraAllowed");
        QTest::addColumn<VideoStartResult>("result");
        QTest::addColumn<VideoDeclineReason>("reason");
        QTest::addColumn<std::optional<VideoNotice>>("notice");
        QTest::addColumn<std::optional<VideoUnavailable>>("unavailable");
        // The result column is unused here, as the camera is refused before the engine is asked.
        // The other side gets the same reason as when no camera is found.
        QTest::newRow("camera refused") << false << VideoStartResult::Started << VideoDeclineReason::Camera
                                        << std::optional<VideoNotice>() << std::optional(VideoUnavailable::NoCamera);
        QTest::newRow("no camera") << true << VideoStartResult::NoCamera << VideoDeclineReason::Camera
                                   << std::optional<VideoNotice>() << std::optional(VideoUnavailable::NoCamera);
        // A refused renegotiation keeps the voice call: the other side is told, this one sees why.
        QTest::newRow("failed") << true << VideoStartResult::Failed << VideoDeclineReason::User
                                << std::optional(VideoNotice::Failed) << std::optional<VideoUnavailable>();
    }
    void acceptOutcomes()
    {
        QFETCH(bool, cameraAllowed);
        QFETCH(VideoStartResult, result);
        QFETCH(VideoDeclineReason, reason);
        QFETCH(std::optional<VideoNotice>, notice);
        QFETCH(std::optional<VideoUnavailable>, unavailable);
        VideoLine v;
        CONNECT(v);
        v.camera->access = cameraAllowed ? CameraAccess::Granted : CameraAccess::Denied;
        v.video.acceptResult = result;
        v.video.emitEvent(VideoOffered{mainKey});
        v.controller->accept();
        QCOMPARE(v.state().phase, VideoPhase::Voice);
        // last(), because the "seen" for the offer was sent before it.
        QCOMPARE(v.sent().last(), wire(VideoSignal::declined(reason)));
        QCOMPARE(v.video.ends, QStringList{mainKey});
        QCOMPARE(v.state().notice, notice);
        QCOMPARE(v.state().unavailable, unavailable);
        QCOMPARE(v.line.state().status, PhoneStatus::InCall);
    }

    // The user's refusal is sent with the reason User, and the offered video is ended in the
    // engine too.
    void stayWithVoiceDeclines()
    {
        VideoLine v;
        CONNECT(v);
        v.video.emitEvent(VideoOffered{mainKey});
        v.controller->stayWithVoice();
        QCOMPARE(v.state().phase, VideoPhase::Voice);
        QCOMPARE(v.sent().last(), wire(VideoSignal::declined(VideoDeclineReason::User)));
        QCOMPARE(v.video.ends, QStringList{mainKey});
    }

    void offersThatCannotBeTaken_data()
    {
        QTest::addColumn<QString>("setup");
        QTest::addColumn<QString>("call");
        QTest::addColumn<VideoSignal>("reply");
        QTest::addColumn<std::optional<VideoNotice>>("notice");
        // The setup column selects a branch in the test. The call column is the key that the offer
        // names; "leg" is a call that the controller does not follow.
        QTest::newRow("another call") << ""
                                      << "leg" << VideoSignal::declined(VideoDeclineReason::User)
                                      << std::optional<VideoNotice>();
        // The only row with a notice: the user learns that video was asked for and why it was not
        // offered.
        QTest::newRow("outside network") << "outside"
                                         << "main" << VideoSignal::declined(VideoDeclineReason::OutsideNetwork)
                                         << std::optional(VideoNotice::AskedOutsideNetwork);
        QTest::newRow("no camera") << "noCamera"
                                   << "main" << VideoSignal::declined(VideoDeclineReason::Camera)
                                   << std::optional<VideoNotice>();
        QTest::newRow("held") << "held"
                              << "main" << VideoSignal::declined(VideoDeclineReason::User)
                              << std::optional<VideoNotice>();
        QTest::newRow("video runs") << "active"
                                    << "main" << VideoSignal::declined(VideoDeclineReason::User)
                                    << std::optional<VideoNotice>();
    }
    void offersThatCannotBeTaken()
    {
        QFETCH(QString, setup);
        QFETCH(QString, call);
        QFETCH(VideoSignal, reply);
        QFETCH(std::optional<VideoNotice>, notice);
        VideoLine v;
        // Decided before the connection, like the network in whoMayAsk(); the other setups need a
        // connected call.
        v.video.onCompanyNetwork = setup != QLatin1String("outside");
        CONNECT(v);
        if (setup == QLatin1String("noCamera")) {
            // The refused request makes the controller note that there is no camera. The offer
            // that follows is then declined at once and not shown.
            v.camera->access = CameraAccess::Denied;
            v.controller->request();
        } else if (setup == QLatin1String("held")) {
            // Holding the call makes it busy, and a busy call takes no video.
            v.line.phone->toggleHold();
            QVERIFY(v.state().busy);
        } else if (setup == QLatin1String("active")) {
            v.peerVideoActive();
        }
        // Read after the setup: Active for the running video, Voice for the other rows. The offer
        // must leave it as it is.
        const VideoPhase phase = v.state().phase;
        v.video.emitEvent(VideoOffered{call});
        // Compares the call key as well, because the reply to "leg" has to go to that call; wire()
        // would assume the main one.
        QCOMPARE(v.video.sent.last(), std::make_pair(call, reply));
        QCOMPARE(v.state().phase, phase);
        QCOMPARE(v.state().notice, notice);
    }

    // Both sides ask at the same moment. The offer gets neither "seen" nor a refusal, and the own
    // request goes on with its timers.
    void offerWhileRequestingIsIgnored()
    {
        VideoLine v;
        CONNECT(v);
        v.controller->request();
        v.video.emitEvent(VideoOffered{mainKey});
        QVERIFY(v.sent().isEmpty());
        QCOMPARE(v.state().phase, VideoPhase::Requesting);
    }

    // --- Running video

    void cameraSignalsAndThePictureWatch()
    {
        VideoLine v;
        CONNECT(v);
        v.ownVideoActive();
        // While video is running, a missing picture means a weak link; during a request the same
        // event has no effect.
        v.video.emitEvent(VideoRemotePicture{mainKey, false});
        QVERIFY(v.state().weakLink);
        // The other side says that its camera is off, which explains the missing picture, so the
        // warning has to go.
        v.video.emitSignal(mainKey, VideoSignal::camera(false));
        QVERIFY(!v.state().remoteCameraOn);
        QVERIFY(!v.state().weakLink);
        // No picture is expected from a camera that is off.
        v.video.emitEvent(VideoRemotePicture{mainKey, false});
        QVERIFY(!v.state().weakLink);
        // Only from here on is a picture expected again, and the next event delivers one.
        v.video.emitSignal(mainKey, VideoSignal::camera(true));
        QVERIFY(v.state().remoteCameraOn);
        v.video.emitEvent(VideoRemotePicture{mainKey, true});
        QVERIFY(!v.state().weakLink);
    }

    void ownCameraOffAndSwitch()
    {
        VideoLine v;
        CONNECT(v);
        v.peerVideoActive();
        // One call has three effects: the state changes, the engine switches the camera, and the
        // other side is told, so that it does not take the missing picture for a weak link.
        v.controller->toggleCamera();
        QVERIFY(!v.state().cameraOn);
        // The extra parentheses keep the commas inside the braces from splitting the macro's
        // arguments.
        QCOMPARE(v.video.cameraSwitches, (QList<std::pair<QString, bool>>{{mainKey, false}}));
        QCOMPARE(v.sent().last(), wire(VideoSignal::camera(false)));
        // No switching while the camera is off.
        v.controller->switchCamera();
        QVERIFY(v.video.cameraFlips.isEmpty());
        v.controller->toggleCamera();
        v.controller->switchCamera();
        // One entry only: the attempt with the camera off must not be carried out later. The front
        // camera is the starting one, so a single flip clears frontCamera.
        QCOMPARE(v.video.cameraFlips, QStringList{mainKey});
        QVERIFY(!v.state().frontCamera);
    }

    void streamsChangesRaiseTheRevision()
    {
        VideoLine v;
        CONNECT(v);
        const int revision = v.state().streamsRevision;
        v.video.emitEvent(VideoStreamsChanged{mainKey});
        // A change on another call must not count, so two events raise the revision by one.
        v.video.emitEvent(VideoStreamsChanged{QStringLiteral("leg")});
        QCOMPARE(v.state().streamsRevision, revision + 1);
    }

    void otherSideLeaves_data()
    {
        QTest::addColumn<bool>("own");
        QTest::addColumn<bool>("withdrawn");
        // The two columns tell who started the video and whether the other side signals its end or
        // withdraws its offer.
        QTest::newRow("ended, their video") << false << false;
        QTest::newRow("withdrawn, their video") << false << true;
        QTest::newRow("ended, own video") << true << false;
    }
    void otherSideLeaves()
    {
        QFETCH(bool, own);
        QFETCH(bool, withdrawn);
        VideoLine v;
        CONNECT(v);
        if (own)
            v.ownVideoActive();
        else
            v.peerVideoActive();
        // Not the same in all rows: nothing has been sent for own video, while their video has
        // already sent "seen" and "accepted".
        const auto sentBefore = v.sent().size();
        if (withdrawn)
            v.video.emitEvent(VideoWithdrawn{mainKey});
        else
            v.signal(VideoSignalEvent::Ended);
        QCOMPARE(v.state().phase, VideoPhase::Voice);
        QVERIFY(!v.state().notice);
        // Ended once in the engine, no matter which side left or how.
        QCOMPARE(v.video.ends, QStringList{mainKey});
        // Leaving because the other side left sends "ended" only for video this side did not start.
        QCOMPARE(v.sent().size(), sentBefore + (own || withdrawn ? 0 : 1));
        // The screen is kept awake when video starts and released when it ends, with no repeated
        // calls in between.
        QCOMPARE(v.awake->calls, (QList<bool>{true, false}));
    }

    void busyCallLeavesVideo_data()
    {
        QTest::addColumn<QString>("step");
        // The rows name the things that take a call away from video: holding it, consulting a
        // third person, adding one, or ending the call.
        QTest::newRow("hold") << "hold";
        QTest::newRow("transfer") << "transfer";
        QTest::newRow("add person") << "add";
        QTest::newRow("call ends") << "end";
    }
    void busyCallLeavesVideo()
    {
        QFETCH(QString, step);
        VideoLine v;
        CONNECT(v);
        // Their video, so that leaving it must send "ended"; with own video there would be no
        // signal to check.
        v.peerVideoActive();
        QCOMPARE(v.state().phase, VideoPhase::Active);
        if (step == QLatin1String("hold"))
            v.line.phone->toggleHold();
        else if (step == QLatin1String("transfer"))
            v.line.phone->beginConsultation(QStringLiteral("203"));
        else if (step == QLatin1String("add"))
            v.line.phone->addPerson(QStringLiteral("203"), QStringLiteral("Ben"), QStringLiteral("Team"));
        else
            v.line.engine->emitCallEnded(mainKey, CallEndReason::Normal);
        // Read without waiting: the controller has to follow the phone's state within the same
        // step.
        QCOMPARE(v.state().phase, VideoPhase::Voice);
        QCOMPARE(v.video.ends, QStringList{mainKey});
        // Holds for the ended call too: the signal is sent under the key that the controller had
        // until then.
        QCOMPARE(v.sent().last(), wire(plain(VideoSignalEvent::Ended)));
        if (step != QLatin1String("end")) {
            // In the first three rows the call goes on but is busy, so asking for video stays
            // blocked. An ended call leaves no key at all.
            QVERIFY(v.state().busy);
            QVERIFY(!v.controller->canRequest());
        } else {
            QVERIFY(!v.state().callId);
        }
    }

    // --- Platforms

    void phonesMoveTheSoundToTheLoudspeaker()
    {
        // The argument selects the phone platform, where the controller switches the loudspeaker
        // together with video.
        VideoLine v(true);
        CONNECT(v);
        v.ownVideoActive();
        QVERIFY(v.line.state().isSpeakerOn);
        v.controller->backToVoice();
        // Leaving video has to undo the switch, so the voice call goes on as it was before.
        QVERIFY(!v.line.state().isSpeakerOn);
        QCOMPARE(v.awake->calls, (QList<bool>{true, false}));
    }

    void desktopsLeaveTheLoudspeakerAlone()
    {
        VideoLine v;
        CONNECT(v);
        v.ownVideoActive();
        QVERIFY(!v.line.state().isSpeakerOn);
        // Checked at the engine too, so that a switch which the phone's state does not show would
        // be noticed.
        QVERIFY(!v.line.engine->speaker);
    }
};

QTEST_GUILESS_MAIN(TestVideoCallRules)
#include "test_video_call_rules.moc"
