/*
 * Keeps the video state of the one phone call it follows, as a phase: Voice, Requesting, Incoming
 * or Active. User operations check the phase and run as detached coroutines, which test
 * stillCurrent after a wait because the call may be gone by then. Engine events, signals of the
 * other side and phone state changes move the same phase, so a coroutine also checks whether it
 * was overtaken. m_ownVideo records which side asked, and this decides how video is ended. New
 * states pass through publish, which drives the screen, the phone controller and the loudspeaker.
 */
#include "features/phone/video/video_call_controller.h"

#include "core/detached_task.h"
#include "core/platform_capabilities.h"
#include "core/ui_thread.h"
#include "features/phone/phone_controller.h"
#include "features/phone/phone_engine.h"

#include <QLoggingCategory>
#include <QRegularExpression>

Q_LOGGING_CATEGORY(lcVideo, "velloquin.phone.video")

namespace vq {

namespace {

// Joins several lambdas into one visitor for std::visit. An event type without a matching lambda
// fails to compile, so a new alternative of the variant cannot be forgotten.
template <class... Ts> struct Overloaded : Ts... {
    using Ts::operator()...;
};
// Lets the visitor be written as Overloaded{...} without naming the lambda types.
template <class... Ts> Overloaded(Ts...) -> Overloaded<Ts...>;

} // namespace

const Provider<VideoCallController> videoCallControllerProvider{
    "videoCallControllerProvider", [](Scope &scope) {
        // The video engine is taken from the same phone engine whose events are followed, so the
        // call ids of both match. It may be null, which turns video off.
        auto &phoneEngine = scope.read(phoneEngineProvider);
        return std::make_shared<VideoCallController>(VideoCallControllerWiring{
            scope.read(clockProvider),
            scope.read(phoneControllerProvider),
            phoneEngine,
            phoneEngine.videoEngine(),
            scope.read(cameraPermissionProvider),
            scope.read(screenAwakeGatewayProvider),
            scope.read(platformCapabilitiesProvider).isPhone(),
            scope.read(videoTimeoutsProvider),
        });
    }};

VideoCallController::VideoCallController(VideoCallControllerWiring wiring, QObject *parent)
    : QObject(parent)
    , m_clock(wiring.clock)
    , m_phone(wiring.phone)
    , m_phoneEngine(wiring.phoneEngine)
    , m_engine(wiring.engine)
    , m_camera(wiring.camera)
    , m_screenAwake(wiring.screenAwake)
    , m_phonePlatform(wiring.phonePlatform)
    , m_timeouts(wiring.timeouts)
{
    VQ_ASSERT_UI_THREAD();
    qRegisterMetaType<VideoEngineEvent>();
    qRegisterMetaType<VideoCallState>();
    // Without a video engine nothing is connected, so the event handlers below may use m_engine
    // without a test.
    if (!m_engine)
        return;
    connect(m_engine, &VideoCallEngine::videoEvent, this, &VideoCallController::onVideoEvent);
    connect(&m_phoneEngine, &PhoneEngine::event, this, &VideoCallController::onPhoneEngineEvent);
    connect(&m_phone, &PhoneController::stateChanged, this, &VideoCallController::onPhoneState);
    std::optional<QString> call;
    // A call that was already running has had its confirmation event before this object existed,
    // so it is picked up here.
    if (m_phone.state().status == PhoneStatus::InCall)
        call = m_engine->currentCallId();
    m_state = restingState(call);
}

VideoCallController::~VideoCallController()
{
    // Tasks and timers both refer to this object, so both must stop before its members go.
    m_tasks.end();
    clearTimers();
}

// The state of a call without video. It reads m_peerWithoutVideo and m_noCamera through
// unavailable(), so those flags must be up to date before the call.
VideoCallState VideoCallController::restingState(std::optional<QString> call) const
{
    VideoCallState s;
    s.supported = m_engine != nullptr;
    s.callId = std::move(call);
    s.unavailable = unavailable();
    s.busy = isBusy();
    return s;
}

bool VideoCallController::isInternalNumber(const std::optional<QString> &number)
{
    // Two to six digits, the first not 0: "12" and "204511" match, while "7", "0123", "1234567"
    // and a number with "+" do not. Spaces around the number are ignored, and a missing number is
    // not internal.
    static const QRegularExpression internal(QStringLiteral("^[1-9][0-9]{1,5}$"));
    return number && internal.match(number->trimmed()).hasMatch();
}

bool VideoCallController::isBusy() const
{
    // A held call, a conference or a transfer under way leaves no plain call between two parties,
    // so no video starts and running video is left.
    const PhoneState &phone = m_phone.state();
    return phone.isHeld || phone.conference || phone.transferStatus != TransferStatus::Idle;
}

std::optional<VideoUnavailable> VideoCallController::unavailable() const
{
    // No reason is given here, since the supported flag already tells that there is no video at
    // all.
    if (!m_engine)
        return std::nullopt;
    // The first reason that applies wins, and onOffered picks its reply by it: an external caller
    // reached outside the company network gives External and is declined as User, not as
    // OutsideNetwork. A call whose number is not known does not count as external.
    const PhoneState &phone = m_phone.state();
    if (phone.remoteNumber && !isInternalNumber(phone.remoteNumber))
        return VideoUnavailable::External;
    if (!m_engine->companyNetwork())
        return VideoUnavailable::OutsideNetwork;
    if (m_peerWithoutVideo)
        return VideoUnavailable::PeerWithoutVideo;
    if (m_noCamera)
        return VideoUnavailable::NoCamera;
    return std::nullopt;
}

bool VideoCallController::canRequest() const
{
    return m_engine && m_state.supported && m_state.callId && m_state.phase == VideoPhase::Voice && !m_state.unavailable
        && !m_state.busy;
}

// Tested after each wait in the run methods: false once the object is ending or the call ended,
// also when another call has taken its place.
bool VideoCallController::stillCurrent(const QString &call) const { return !m_tasks.ended() && m_state.callId == call; }

// Every change of whether video runs keeps the screen on or lets it go, tells the call UI and, on
// phones, moves the sound to the loudspeaker and back.
void VideoCallController::publish(VideoCallState next)
{
    VQ_ASSERT_UI_THREAD();
    // Read before the state is replaced. The steps below run only on entering or leaving Active,
    // not on changes within it such as a new stream.
    const bool wasActive = m_state.phase == VideoPhase::Active;
    m_state = std::move(next);
    const bool active = m_state.phase == VideoPhase::Active;
    if (wasActive != active) {
        runDetached(m_screenAwake.keepOn(active), "Keeping the screen on for video");
        m_phone.setCallVideo(active);
        if (m_phonePlatform) {
            if (active && !m_phone.state().isSpeakerOn) {
                // Remembers that video turned the loudspeaker on. When video ends the flag is
                // cleared and the speaker goes off only if it was set, so a loudspeaker the user
                // had on before stays on.
                m_speakerForVideo = true;
                m_phone.toggleSpeaker();
            } else if (!active && std::exchange(m_speakerForVideo, false) && m_phone.state().isSpeakerOn) {
                m_phone.toggleSpeaker();
            }
        }
    }
    Q_EMIT stateChanged();
}

// ---------------------------------------------------------------------------------------------
// The user's operations

void VideoCallController::request()
{
    if (!canRequest())
        return;
    runDetached(runRequest(*m_state.callId), "Asking for video");
}

Task<> VideoCallController::runRequest(QString call)
{
    // The phase is still Voice while the permission is asked, so the other side hears of nothing
    // until it is granted.
    const CameraAccess access = co_await m_tasks(m_camera.request());
    if (!stillCurrent(call))
        co_return;
    if (access == CameraAccess::Denied) {
        cameraRefused();
        co_return;
    }
    // Set before the engine starts, because "seen", "accepted" or a decline may arrive while
    // requestVideo still waits and is ignored outside Requesting.
    update([](VideoCallState &s) {
        s.phase = VideoPhase::Requesting;
        s.notice.reset();
    });
    const VideoStartResult result = co_await m_tasks(m_engine->requestVideo(call));
    if (!stillCurrent(call))
        co_return;
    if (result == VideoStartResult::Started) {
        // Set only now that the video line is agreed. The phase may already be Active here if the
        // other side accepted quickly; then no timer is needed.
        m_ownVideo = true;
        // "seen" may have come before the renegotiation completed: then the answer timer runs.
        if (m_state.phase == VideoPhase::Requesting && !m_answerTimer)
            startNotSeenTimer();
        else if (m_state.phase == VideoPhase::Voice)
            runDetached(endOwnVideo(), "Ending video left meanwhile");
        co_return;
    }
    // Cancelled, or ended by the other side, meanwhile: nothing more to tell.
    if (m_state.phase != VideoPhase::Requesting)
        co_return;
    // A missing camera blocks video for the rest of the call, while any other failure only shows a
    // notice and the user may ask again.
    if (result == VideoStartResult::NoCamera)
        cameraRefused();
    else
        publish(m_state.toVoice(VideoNotice::Failed));
}

void VideoCallController::cancel()
{
    if (m_state.phase != VideoPhase::Requesting || !m_state.callId)
        return;
    runDetached(runCancel(*m_state.callId), "Cancelling the video request");
}

Task<> VideoCallController::runCancel(QString call)
{
    // The phase stays Requesting until the engine has finished, so a new request cannot start in
    // between.
    co_await m_tasks(endOwnVideo());
    if (stillCurrent(call))
        publish(m_state.toVoice());
}

void VideoCallController::accept()
{
    if (!m_engine || !m_state.callId || m_state.phase != VideoPhase::Incoming)
        return;
    runDetached(runAccept(*m_state.callId), "Turning on the camera");
}

Task<> VideoCallController::runAccept(QString call)
{
    const CameraAccess access = co_await m_tasks(m_camera.request());
    if (!stillCurrent(call))
        co_return;
    if (access == CameraAccess::Denied) {
        // The other side is told first, with the camera as the reason, and then this side goes
        // back to voice.
        decline(VideoDeclineReason::Camera);
        cameraRefused();
        co_return;
    }
    // The request may have been withdrawn, or left because of a hold, while the permission
    // question was open. Nothing was opened yet, so there is nothing to undo.
    if (m_state.phase != VideoPhase::Incoming)
        co_return;
    const VideoStartResult result = co_await m_tasks(m_engine->acceptVideo(call));
    if (!stillCurrent(call))
        co_return;
    if (m_state.phase != VideoPhase::Incoming) {
        // Withdrawn or ended meanwhile: the camera opened for it goes again.
        if (result == VideoStartResult::Started)
            endVideoDetached(call);
        co_return;
    }
    switch (result) {
    case VideoStartResult::Started:
        // Sent only after the renegotiation succeeded: the other side turns Active on this signal.
        m_engine->sendSignal(call, VideoSignal{VideoSignalEvent::Accepted, {}, {}});
        update([](VideoCallState &s) { s.phase = VideoPhase::Active; });
        break;
    case VideoStartResult::NoCamera:
        decline(VideoDeclineReason::Camera);
        cameraRefused();
        break;
    case VideoStartResult::Failed:
        // The other side learns only that video was declined; the failure itself is shown on this
        // side. The decline also ends what acceptVideo left open in the engine.
        decline(VideoDeclineReason::User);
        publish(m_state.toVoice(VideoNotice::Failed));
        break;
    }
}

void VideoCallController::stayWithVoice()
{
    if (m_state.phase != VideoPhase::Incoming)
        return;
    // The decline comes before the new state, so the other side does not have to wait for its
    // answer timer.
    decline(VideoDeclineReason::User);
    publish(m_state.toVoice());
}

void VideoCallController::backToVoice()
{
    if (!m_engine || !m_state.callId || m_state.phase != VideoPhase::Active)
        return;
    runDetached(runBackToVoice(*m_state.callId), "Going back to voice");
}

Task<> VideoCallController::runBackToVoice(QString call)
{
    // The side that asked owns the video line and ends it by renegotiating. The side that accepted
    // can only stop its own part, so it sends Ended, and the other side then takes the line away
    // in leaveVideo.
    if (m_ownVideo) {
        co_await m_tasks(endOwnVideo());
    } else {
        m_engine->sendSignal(call, VideoSignal{VideoSignalEvent::Ended, {}, {}});
        co_await m_tasks(m_engine->endVideo(call));
    }
    if (stillCurrent(call))
        publish(m_state.toVoice());
}

void VideoCallController::toggleCamera()
{
    if (!m_engine || !m_state.callId || m_state.phase != VideoPhase::Active)
        return;
    const bool on = !m_state.cameraOn;
    // The video line stays agreed when the camera goes off. The signal tells the other side that
    // the missing picture is intended and not a weak link.
    m_engine->setCameraOn(*m_state.callId, on);
    m_engine->sendSignal(*m_state.callId, VideoSignal::camera(on));
    update([on](VideoCallState &s) { s.cameraOn = on; });
}

void VideoCallController::switchCamera()
{
    if (!m_engine || !m_state.callId || m_state.phase != VideoPhase::Active || !m_state.cameraOn)
        return;
    runDetached(runSwitchCamera(*m_state.callId), "Switching the camera");
}

Task<> VideoCallController::runSwitchCamera(QString call)
{
    co_await m_tasks(m_engine->switchCamera(call));
    // Flipped only after the engine's switch completed, and only if the call is still the same.
    if (stillCurrent(call))
        update([](VideoCallState &s) { s.frontCamera = !s.frontCamera; });
}

QString VideoCallController::localStream() const
{
    // Also covers a missing engine or call: the result is then an empty key, as for a stream that
    // does not exist.
    const auto streams = m_engine && m_state.callId ? m_engine->streams(*m_state.callId) : std::nullopt;
    return streams ? streams->local.value_or(QString()) : QString();
}

QString VideoCallController::remoteStream() const
{
    const auto streams = m_engine && m_state.callId ? m_engine->streams(*m_state.callId) : std::nullopt;
    return streams ? streams->remote.value_or(QString()) : QString();
}

// ---------------------------------------------------------------------------------------------
// Steps

Task<> VideoCallController::endOwnVideo()
{
    // Timers and flag go before the wait, so a timeout cannot end the same video a second time.
    // The phase is not touched; each caller publishes the state it wants.
    clearTimers();
    m_ownVideo = false;
    if (m_engine && m_state.callId)
        co_await m_engine->endVideo(*m_state.callId);
}

void VideoCallController::endVideoDetached(const QString &call)
{
    runDetached(m_engine->endVideo(call), "Ending video");
}

void VideoCallController::decline(VideoDeclineReason reason)
{
    if (!m_engine || !m_state.callId)
        return;
    // The phase stays as it is here too. If the offer was never accepted, the engine has no camera
    // to close and does not renegotiate.
    m_engine->sendSignal(*m_state.callId, VideoSignal::declined(reason));
    endVideoDetached(*m_state.callId);
}

void VideoCallController::cameraRefused()
{
    // Set before unavailable() is read below. It holds until the next call is confirmed: further
    // requests are refused and new offers get a Camera decline.
    m_noCamera = true;
    publish(m_state.toVoice().copyWith([this](VideoCallState &s) { s.unavailable = unavailable(); }));
}

void VideoCallController::refused(std::optional<VideoDeclineReason> reason)
{
    // Called for a decline of the other side and, without a reason, when the answer timer runs
    // out. No reason and User both show as Declined.
    runDetached(endOwnVideo(), "Ending refused video");
    VideoNotice notice = VideoNotice::Declined;
    if (reason == VideoDeclineReason::Camera)
        notice = VideoNotice::PeerNoCamera;
    else if (reason == VideoDeclineReason::OutsideNetwork)
        notice = VideoNotice::PeerOutsideNetwork;
    publish(m_state.toVoice(notice));
}

void VideoCallController::leaveVideo()
{
    if (!m_engine || !m_state.callId || m_state.phase == VideoPhase::Voice)
        return;
    // Leaves video from whatever phase it is in, without waiting for the engine: the state is back
    // at Voice at once, and the ending runs detached.
    switch (m_state.phase) {
    case VideoPhase::Voice:
        return;
    case VideoPhase::Requesting:
        runDetached(endOwnVideo(), "Leaving video");
        break;
    case VideoPhase::Incoming:
        decline(VideoDeclineReason::User);
        break;
    case VideoPhase::Active:
        // The same split as in runBackToVoice: the side that did not ask has to tell the other
        // one.
        if (m_ownVideo) {
            runDetached(endOwnVideo(), "Leaving video");
        } else {
            m_engine->sendSignal(*m_state.callId, VideoSignal{VideoSignalEvent::Ended, {}, {}});
            endVideoDetached(*m_state.callId);
        }
        break;
    }
    clearTimers();
    publish(m_state.toVoice());
}

void VideoCallController::startNotSeenTimer()
{
    // Clears both timers, so the wait for "seen" and the wait for an answer never run together.
    clearTimers();
    m_notSeenTimer = m_clock.schedule(m_timeouts.notSeen, [this] {
        // The timer has fired, so its id must not be cancelled later by clearTimers.
        m_notSeenTimer = 0;
        if (m_state.phase != VideoPhase::Requesting)
            return;
        // No "seen" in time is taken to mean that the other side cannot do video. The flag is set
        // before unavailable() is read and lasts until the next confirmed call.
        m_peerWithoutVideo = true;
        runDetached(endOwnVideo(), "Ending video nobody saw");
        publish(m_state.toVoice().copyWith([this](VideoCallState &s) { s.unavailable = unavailable(); }));
    });
}

void VideoCallController::startAnswerTimer()
{
    // Replaces the wait for "seen"; a repeated "seen" starts the full time again.
    clearTimers();
    m_answerTimer = m_clock.schedule(m_timeouts.answer, [this] {
        m_answerTimer = 0;
        if (m_state.phase == VideoPhase::Requesting)
            refused(std::nullopt);
    });
}

void VideoCallController::clearTimers()
{
    for (auto *timer : {&m_notSeenTimer, &m_answerTimer}) {
        // An id of 0 means that no timer runs. The exchange resets it, so calling this twice does
        // no harm.
        if (*timer)
            m_clock.cancel(std::exchange(*timer, 0));
    }
}

// ---------------------------------------------------------------------------------------------
// What the engines and the phone controller report

void VideoCallController::onVideoEvent(const VideoEngineEvent &event)
{
    // Each event type carries a callId, so the call is found without knowing which event it is.
    const QString call = std::visit([](const auto &e) { return e.callId; }, event);
    // Also true while no call is followed, because an empty callId equals no id.
    if (call != m_state.callId) {
        // A video offer on a call this controller does not follow (a second leg) is declined.
        if (std::holds_alternative<VideoOffered>(event))
            m_engine->sendSignal(call, VideoSignal::declined(VideoDeclineReason::User));
        return;
    }
    std::visit(Overloaded{
                   [this](const VideoStreamsChanged &) { update([](VideoCallState &s) { ++s.streamsRevision; }); },
                   [this](const VideoRemotePicture &e) {
                       if (m_state.phase == VideoPhase::Requesting && e.picture) {
                           // A picture counts as acceptance.
                           clearTimers();
                           update([](VideoCallState &s) { s.phase = VideoPhase::Active; });
                       } else if (m_state.phase == VideoPhase::Active) {
                           // A missing picture is a weak link only if the other camera is meant to
                           // be on. With that camera switched off, no picture is expected.
                           const bool weak = e.picture ? false : m_state.remoteCameraOn;
                           update([weak](VideoCallState &s) { s.weakLink = weak; });
                       }
                   },
                   [this](const VideoSignalReceived &e) { onSignal(e.signal); },
                   [this](const VideoWithdrawn &) {
                       // In Voice there is nothing to end, and while Requesting the withdrawal
                       // does not decide our own request: its timers or an answer do.
                       if (m_state.phase != VideoPhase::Incoming && m_state.phase != VideoPhase::Active)
                           return;
                       clearTimers();
                       endVideoDetached(*m_state.callId);
                       publish(m_state.toVoice());
                   },
                   [this](const VideoOffered &) { onOffered(); },
               },
               event);
}

void VideoCallController::onSignal(const VideoSignal &signal)
{
    // Signals travel apart from the renegotiation and may come late or twice, so each case checks
    // the phase and ignores what no longer fits.
    switch (signal.event) {
    case VideoSignalEvent::Seen:
        // The other side is showing the request, so from now on the longer question is whether its
        // user answers.
        if (m_state.phase == VideoPhase::Requesting)
            startAnswerTimer();
        break;
    case VideoSignalEvent::Accepted:
        if (m_state.phase == VideoPhase::Requesting) {
            clearTimers();
            update([](VideoCallState &s) { s.phase = VideoPhase::Active; });
        }
        break;
    case VideoSignalEvent::Declined:
        // Active is included because a picture may have counted as acceptance before the decline
        // arrived.
        if (m_state.phase == VideoPhase::Requesting || m_state.phase == VideoPhase::Active)
            refused(signal.reason.value_or(VideoDeclineReason::User));
        break;
    case VideoSignalEvent::Ended:
        if (m_state.phase != VideoPhase::Voice)
            leaveVideo();
        break;
    case VideoSignalEvent::Camera:
        if (m_state.phase == VideoPhase::Active) {
            // A camera signal without a value is read as on.
            const bool on = signal.on.value_or(true);
            update([on](VideoCallState &s) {
                s.remoteCameraOn = on;
                // Switching the camera off clears the warning; switching it on keeps it as it was,
                // until the next picture report.
                s.weakLink = on && s.weakLink;
            });
        }
        break;
    }
}

void VideoCallController::onOffered()
{
    const QString call = *m_state.callId;
    // Both sides asked at once: the own request goes on and the offer gets no signal.
    if (m_state.phase == VideoPhase::Requesting)
        return;
    const auto why = unavailable();
    if (why == VideoUnavailable::OutsideNetwork) {
        m_engine->sendSignal(call, VideoSignal::declined(VideoDeclineReason::OutsideNetwork));
        // The user is told that someone asked, since the decline is sent without a question.
        update([](VideoCallState &s) { s.notice = VideoNotice::AskedOutsideNetwork; });
    } else if (why == VideoUnavailable::NoCamera) {
        m_engine->sendSignal(call, VideoSignal::declined(VideoDeclineReason::Camera));
    } else if (!why && !isBusy() && m_state.phase == VideoPhase::Voice) {
        // Stops the other side's short wait for "seen" and starts its wait for the answer.
        m_engine->sendSignal(call, VideoSignal{VideoSignalEvent::Seen, {}, {}});
        // The other side asked, so ending this video later has to go by the Ended signal.
        m_ownVideo = false;
        update([](VideoCallState &s) {
            s.phase = VideoPhase::Incoming;
            s.notice.reset();
        });
    } else {
        // Covers an external number, a held call, conference or transfer, a peer marked as without
        // video, and an offer outside Voice.
        m_engine->sendSignal(call, VideoSignal::declined(VideoDeclineReason::User));
    }
}

void VideoCallController::onPhoneEngineEvent(const PhoneEngineEvent &event)
{
    if (const auto *confirmed = std::get_if<EngineCallConfirmed>(&event)) {
        // A confirmation while a call is followed is a second leg: it changes nothing.
        if (m_state.callId)
            return;
        // What was learned about the camera and the other side belongs to the previous call. The
        // flags are cleared first because restingState reads them.
        m_ownVideo = false;
        m_peerWithoutVideo = false;
        m_noCamera = false;
        publish(restingState(confirmed->callId));
    } else if (const auto *ended = std::get_if<EngineCallEnded>(&event)) {
        if (ended->callId != m_state.callId)
            return;
        clearTimers();
        m_ownVideo = false;
        // Without a call, neither a reason against video nor a busy mark applies, whatever the
        // phone state still says at this moment.
        publish(restingState(std::nullopt).copyWith([](VideoCallState &s) {
            s.unavailable.reset();
            s.busy = false;
        }));
    }
}

void VideoCallController::onPhoneState()
{
    const bool busy = isBusy();
    const auto why = unavailable();
    // Putting the call on hold during video, for example, makes it busy and so ends the video.
    // Resuming does not bring it back; the user has to ask again.
    if (m_state.phase != VideoPhase::Voice && (busy || why || m_phone.state().status != PhoneStatus::InCall))
        leaveVideo();
    // Most phone changes do not concern video, and without this test each would emit stateChanged.
    if (busy == m_state.busy && why == m_state.unavailable)
        return;
    update([&](VideoCallState &s) {
        s.busy = busy;
        s.unavailable = why;
    });
}

} // namespace vq
