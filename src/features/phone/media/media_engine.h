#pragma once
// The media engine's boundary. What needs GStreamer, webrtcbin and libnice (the sessions' pipelines, the
// warm-up, the sound devices as the device monitor sees them, the SDP and statistics the transport
// reads) is the module "media_engine" (engine/, libvq_media_engine.so), loaded when the phone line first
// needs it, so that the program's start maps none of those libraries (core/module_loader.h). The phone
// sees the media through MediaSession and the functions of media_stack.h and audio_devices.h, which
// load the module; the module implements the plain virtual classes below, on the value types and the
// rules of this folder, and shares no other object code with this side.

#include "features/phone/media/audio_devices.h"
#include "features/phone/media/dtls_fingerprint.h"
#include "features/phone/media/ice_server.h"
#include "features/phone/media/media_direction.h"
#include "features/phone/media/media_options.h"
#include "features/phone/media/media_stats.h"
#include "features/phone/media/playout_delay.h"
#include "features/phone/media/telephone_event.h"

#include <QImage>
#include <QList>
#include <QString>
#include <QtGlobal>

#include "core/task.h"

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

namespace vq::media {

// Why a session failed, reported by MediaSession::failed() and carried by MediaException.
enum class MediaError {
    // The media stack could not be built or hit an error (missing plug-in, audio device, ...).
    Pipeline,
    // An offer or answer could not be created or applied (malformed or unacceptable SDP, no audio
    // line, wrong order of operations).
    Negotiation,
    // ICE found no working candidate pair, or lost it.
    IceFailed,
    // The DTLS handshake failed (or the peer's fingerprint did not match).
    DtlsFailed,
    // The session was closed (or destroyed) before or while the operation waited.
    Closed,
    // The microphone or the speaker could not be opened (none there, busy, or no sound server).
    AudioDevice,
};

// Thrown by the negotiation tasks (in the module; caught on the phone's side, matched by its name).
class MediaException : public std::runtime_error {
public:
    MediaException(MediaError error, const QString &what)
        : std::runtime_error(what.toStdString())
        , m_error(error)
    {
    }
    MediaError error() const { return m_error; }

private:
    MediaError m_error;
};

// When the other side's media first reached this session (on the media stack's threads, before the
// hand-over to the UI thread).
struct MediaArrivals {
    // Its first RTP packet arrived (ahead of the jitter buffer).
    std::optional<std::chrono::steady_clock::time_point> firstPacket;
    // Its first audio packet left the jitter buffer for the decoder: what is heard begins.
    std::optional<std::chrono::steady_clock::time_point> firstAudio;
};

// How long the last offer or answer took to make, in its parts.
struct DescriptionTimes {
    // Building and starting the media pipeline (the first description of a session only).
    std::chrono::microseconds pipeline{0};
    // Creating the description and applying it (for an answer, applying the offer as well).
    std::chrono::microseconds create{0};
    // Waiting for candidate gathering to complete.
    std::chrono::microseconds gathering{0};
};

// A session's state (MediaSession::State).
enum class SessionState {
    New, // nothing negotiated yet
    Connecting, // a description is applied on both sides; ICE/DTLS under way
    Connected, // ICE and the secure handshake are done, the peer's certificate checked: media flows
    Failed, // failed() was emitted; the session is of no further use
    Closed, // close() was called
};

// What an engine session reports, on the UI thread: MediaSession's signals, one for one.
struct MediaSessionEvents {
    std::function<void(SessionState)> stateChanged;
    std::function<void()> connected;
    std::function<void()> firstPacketArrived;
    std::function<void()> audioStarted;
    std::function<void(const QString &)> dtmfReceived;
    std::function<void(const ReceivedTone &)> dtmfEnded;
    std::function<void(const QString &)> toneHeard;
    std::function<void()> remoteVideoStarted;
    std::function<void()> remoteFrameReady;
    std::function<void()> localFrameReady;
    std::function<void(const QString &)> cameraFailed;
    std::function<void(MediaError, const QString &)> failed;
};

// One call's media in the module; MediaSession (media_session.h) tells what each member does.
class EngineSession {
public:
    virtual ~EngineSession() = default;

    virtual Task<QString> createOffer() = 0;
    virtual Task<> setRemoteAnswer(QString sdp) = 0;
    virtual Task<> setRemoteOffer(QString remoteOffer) = 0;
    virtual Task<QString> createAnswer() = 0;
    virtual Task<QString> createAnswer(QString remoteOffer) = 0;
    virtual void abandonOffer() = 0;

    virtual void setHeld(bool held) = 0;
    virtual bool isHeld() const = 0;
    virtual bool isRemoteHeld() const = 0;
    virtual MediaDirection localDirection() const = 0;
    virtual void setMuted(bool muted) = 0;
    virtual bool isMuted() const = 0;
    virtual bool sendDtmf(const QString &tones) = 0;

    virtual Task<MediaStats> stats() = 0;
    virtual const DescriptionTimes &lastDescriptionTimes() const = 0;
    virtual const MediaArrivals &arrivals() const = 0;
    virtual PlayoutStats adaptPlayoutDelay() = 0;
    virtual PlayoutStats playoutStats() const = 0;
    virtual SessionState state() const = 0;
    virtual std::optional<MediaError> failedWith() const = 0;

    virtual bool openCamera() = 0;
    virtual void closeCamera() = 0;
    virtual bool hasCamera() const = 0;
    virtual void setCameraEnabled(bool on) = 0;
    virtual bool isCameraEnabled() const = 0;
    virtual void setVideoDirection(std::optional<MediaDirection> direction) = 0;
    virtual std::optional<MediaDirection> videoDirection() const = 0;
    virtual bool hasVideoLine() const = 0;
    virtual bool videoSendAllowed() const = 0;
    virtual QString remoteDescription() const = 0;
    virtual bool remoteOffersVideo() const = 0;
    virtual quint64 framesDecoded() const = 0;
    virtual QImage remoteFrame() const = 0;
    virtual QImage localFrame() const = 0;

    virtual void close() = 0;
};

// The module's entry: the process's media stack and the sessions made on it. UI thread, except
// ensureStack().
class MediaEngine {
public:
    virtual ~MediaEngine() = default;
    // A session reporting to those events; the caller owns it.
    virtual std::unique_ptr<EngineSession> openSession(IceServers iceServers, MediaOptions options,
                                                       MediaSessionEvents events) = 0;
    // ensureMediaStack() and warmUpMediaStack() of media_stack.h, listAudioDevices() of audio_devices.h.
    virtual QString ensureStack() = 0;
    virtual void warmUp(AudioEndpoints audio) = 0;
    virtual QList<AudioDevice> audioDevices() = 0;
};

inline constexpr char mediaEngineModule[] = "media_engine";
// extern "C" MediaEngine *vqMediaEngine(): the process's engine, owned by the module.
inline constexpr char mediaEngineEntry[] = "vqMediaEngine";
using MediaEngineEntry = MediaEngine *(*)();

// The engine, loading the module the first time; null when the module cannot be loaded (why is in
// mediaEngineError()). UI thread.
MediaEngine *mediaEngine();
QString mediaEngineError();

} // namespace vq::media

extern "C" Q_DECL_EXPORT vq::media::MediaEngine *vqMediaEngine();
