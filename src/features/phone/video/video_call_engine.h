#pragma once
// The video port of the phone engine: adds this side's camera to a running call and removes it
// (renegotiating the call's media), answers the other side's video offers, watches whether a remote
// picture arrives and carries the video signal in the call's dialog. The video call controller
// drives it; the video views render its streams. Calls are named by the engine's call key.
//
// Also the two small platform ports the controller uses: camera permission and keeping the screen
// awake.

#include "core/scope/scope.h"
#include "core/task.h"
#include "features/phone/video/video_signal.h"

#include <QImage>
#include <QMetaType>
#include <QObject>
#include <QString>

#include <optional>
#include <variant>

namespace vq {

enum class VideoStartResult {
    Started,
    NoCamera, // no camera stream could be opened
    Failed, // the call is unknown or not in the right state, no video line was offered, or the
            // renegotiation did not succeed
};

// The streams of one call, named by the keys the views hand to their surfaces; never both absent.
struct VideoStreams {
    std::optional<QString> local; // this side's camera
    std::optional<QString> remote; // the other side's video

    friend bool operator==(const VideoStreams &, const VideoStreams &) = default;
};

// The local or remote video stream of the call was set or removed.
struct VideoStreamsChanged {
    QString callId;
};
// The result of the remote-picture watch changed (the first result is always reported).
struct VideoRemotePicture {
    QString callId;
    bool picture = false;
};
// A valid video signal arrived in the call's dialog.
struct VideoSignalReceived {
    QString callId;
    VideoSignal signal;
};
// The other side renegotiated without video while this side had video set up or pending.
struct VideoWithdrawn {
    QString callId;
};
// The other side renegotiated with video while this side had no video in the call.
struct VideoOffered {
    QString callId;
};

using VideoEngineEvent =
    std::variant<VideoStreamsChanged, VideoRemotePicture, VideoSignalReceived, VideoWithdrawn, VideoOffered>;

class VideoCallEngine : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // Adds this side's camera and offers video.
    virtual Task<VideoStartResult> requestVideo(QString callId) = 0;
    // Turns on the camera for the other side's pending offer.
    virtual Task<VideoStartResult> acceptVideo(QString callId) = 0;
    // Removes this side's video from the call.
    virtual Task<> endVideo(QString callId) = 0;
    // Sends the signal in the call's dialog; failures are swallowed.
    virtual void sendSignal(const QString &callId, const VideoSignal &signal) = 0;
    // Lets camera frames out or not, without renegotiating.
    virtual void setCameraOn(const QString &callId, bool on) = 0;
    // Switches between the front and the back camera; failures are swallowed.
    virtual Task<> switchCamera(QString callId) = 0;
    virtual std::optional<VideoStreams> streams(const QString &callId) const = 0;
    // The key of the only call the engine holds; none when it holds none or several.
    virtual std::optional<QString> currentCallId() const = 0;
    // True when the current phone session came without ICE servers (the client is on the company
    // network), and before any session.
    virtual bool companyNetwork() const = 0;
    // The latest picture of a stream that streams() named; null when there is none.
    virtual QImage frame(const QString &stream) const = 0;

Q_SIGNALS:
    // Emitted on the UI thread.
    void videoEvent(const vq::VideoEngineEvent &event);
    // A new picture of the stream is ready (on the UI thread).
    void frameReady(const QString &stream);
};

enum class CameraAccess { Granted, Denied };

class CameraPermission {
public:
    virtual ~CameraPermission() = default;
    virtual Task<CameraAccess> request() = 0;
};

// Asks the operating system only on phones; a desktop answers granted at once without asking.
class PlatformCameraPermission final : public CameraPermission {
public:
    explicit PlatformCameraPermission(bool phone)
        : m_phone(phone)
    {
    }
    Task<CameraAccess> request() override;

private:
    bool m_phone;
};

class ScreenAwakeGateway {
public:
    virtual ~ScreenAwakeGateway() = default;
    virtual Task<> keepOn(bool on) = 0;
};

// On phones the native call plug-in keeps the screen on ("keepScreenOn" on the channel named by the
// application id and "/call_ui" on iOS, "/lock_screen" on Android); this desktop edition has no such
// plug-in, so a desktop does nothing and a missing plug-in is swallowed.
class NativeScreenAwakeGateway final : public ScreenAwakeGateway {
public:
    explicit NativeScreenAwakeGateway(QString channel)
        : m_channel(std::move(channel))
    {
    }
    Task<> keepOn(bool on) override;
    // Empty on a desktop.
    const QString &channel() const { return m_channel; }

private:
    QString m_channel;
};

extern const Provider<CameraPermission> cameraPermissionProvider;
extern const Provider<ScreenAwakeGateway> screenAwakeGatewayProvider;

} // namespace vq

Q_DECLARE_METATYPE(vq::VideoEngineEvent)
