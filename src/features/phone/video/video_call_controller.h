#pragma once
// Decides everything about video in the current call and publishes it as VideoCallState: whether this
// side may ask for video, the request with its two time-outs, the answer to the other side's request,
// camera on and off, camera switching, leaving video, and the notices that explain an outcome. It
// speaks to the other end through the video signal and to the media through the video engine; it
// follows the phone controller's state and the phone engine's call events.
//
// All handlers run on the UI thread. Engine results that arrive after the call changed (or after the
// controller ended) are dropped.

#include "core/clock.h"
#include "core/scope/scope.h"
#include "core/task_guard.h"
#include "features/phone/phone_engine_event.h"
#include "features/phone/phone_state.h"
#include "features/phone/video/video_call_engine.h"
#include "features/phone/video/video_call_state.h"

#include <QObject>

#include <chrono>
#include <optional>

namespace vq {

class PhoneController;
class PhoneEngine;

struct VideoTimeouts {
    // How long a request waits for the other side's "seen".
    std::chrono::milliseconds notSeen{6000};
    // How long it then waits for the person to accept.
    std::chrono::milliseconds answer{30000};
};

struct VideoCallControllerWiring {
    Clock &clock;
    PhoneController &phone;
    // Its call events (confirmed, ended).
    PhoneEngine &phoneEngine;
    // None: this engine has no video at all.
    VideoCallEngine *engine = nullptr;
    CameraPermission &camera;
    ScreenAwakeGateway &screenAwake;
    // Phones switch the loudspeaker on for video; desktops never touch it.
    bool phonePlatform = false;
    VideoTimeouts timeouts;
};

class VideoCallController : public QObject {
    Q_OBJECT
    Q_PROPERTY(vq::VideoCallState state READ state NOTIFY stateChanged)
    Q_PROPERTY(bool canRequest READ canRequest NOTIFY stateChanged)
public:
    explicit VideoCallController(VideoCallControllerWiring wiring, QObject *parent = nullptr);
    ~VideoCallController() override;

    const VideoCallState &state() const { return m_state; }
    // What the Video control of the call screen offers: a request is possible now.
    bool canRequest() const;

    // The user's operations; each does nothing unless the state allows it.
    Q_INVOKABLE void request();
    Q_INVOKABLE void cancel();
    Q_INVOKABLE void accept();
    Q_INVOKABLE void stayWithVoice();
    Q_INVOKABLE void backToVoice();
    Q_INVOKABLE void toggleCamera();
    Q_INVOKABLE void switchCamera();

    // The stream keys of the current call for the views (empty texts when absent).
    Q_INVOKABLE QString localStream() const;
    Q_INVOKABLE QString remoteStream() const;

    // Whether a remote number is an internal extension: two to six digits, not starting with 0.
    static bool isInternalNumber(const std::optional<QString> &number);

Q_SIGNALS:
    void stateChanged();

private:
    Task<> runRequest(QString call);
    Task<> runAccept(QString call);
    Task<> runCancel(QString call);
    Task<> runBackToVoice(QString call);
    Task<> runSwitchCamera(QString call);
    Task<> endOwnVideo();

    void onVideoEvent(const VideoEngineEvent &event);
    void onSignal(const VideoSignal &signal);
    void onOffered();
    void onPhoneEngineEvent(const PhoneEngineEvent &event);
    void onPhoneState();

    bool isBusy() const;
    std::optional<VideoUnavailable> unavailable() const;
    bool stillCurrent(const QString &call) const;
    void startNotSeenTimer();
    void startAnswerTimer();
    void clearTimers();
    void refused(std::optional<VideoDeclineReason> reason);
    void leaveVideo();
    void decline(VideoDeclineReason reason);
    void cameraRefused();
    void endVideoDetached(const QString &call);
    VideoCallState restingState(std::optional<QString> call) const;

    void publish(VideoCallState next);
    template <typename F> void update(F &&change) { publish(m_state.copyWith(std::forward<F>(change))); }

    Clock &m_clock;
    PhoneController &m_phone;
    PhoneEngine &m_phoneEngine;
    VideoCallEngine *m_engine;
    CameraPermission &m_camera;
    ScreenAwakeGateway &m_screenAwake;
    const bool m_phonePlatform;
    const VideoTimeouts m_timeouts;

    VideoCallState m_state;
    Clock::TimerId m_notSeenTimer = 0;
    Clock::TimerId m_answerTimer = 0;
    // This side's request started the running video (it leaves by renegotiating, not by signalling).
    bool m_ownVideo = false;
    // A request in this call went without "seen".
    bool m_peerWithoutVideo = false;
    // Camera access was refused or no camera opened in this call.
    bool m_noCamera = false;
    // The loudspeaker was switched on because video started (phones only).
    bool m_speakerForVideo = false;

    TaskGuard m_tasks;
};

inline const Provider<VideoTimeouts> videoTimeoutsProvider{"videoTimeoutsProvider",
                                                           [](Scope &) { return std::make_shared<VideoTimeouts>(); }};

extern const Provider<VideoCallController> videoCallControllerProvider;

} // namespace vq
