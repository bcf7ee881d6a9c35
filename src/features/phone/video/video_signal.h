#pragma once
// The video signal: the small JSON messages two clients exchange inside a call's SIP dialog (as
// MESSAGE requests) while they turn a voice call into a video call and back. The SDP renegotiation
// carries the media; these carry what the people decided.

#include <QString>

#include <optional>

namespace vq {

// Declared in wire order; the wire value of each is its name.
enum class VideoSignalEvent {
    Seen, // the video offer arrived and is shown to the user as a request
    Accepted, // the camera is on and the answering renegotiation succeeded
    Declined, // video will not be turned on; the reason says why
    Ended, // the side that accepted the other side's video leaves it
    Camera, // the camera was switched off or on
};

enum class VideoDeclineReason {
    User, // the person stays with voice, or video is impossible without a reason of its own
    OutsideNetwork, // the declining side is outside the company network
    Camera, // the declining side has no camera access or no camera
};

QString wireName(VideoSignalEvent event);
QString wireName(VideoDeclineReason reason);

struct VideoSignal {
    VideoSignalEvent event = VideoSignalEvent::Seen;
    // Only with declined.
    std::optional<VideoDeclineReason> reason;
    // Only with camera.
    std::optional<bool> on;

    static VideoSignal declined(VideoDeclineReason reason) { return {VideoSignalEvent::Declined, reason, {}}; }
    static VideoSignal camera(bool on) { return {VideoSignalEvent::Camera, {}, on}; }

    // One compact JSON object, keys in the order "velloquinVideo", "event", "reason", "on".
    QString encode() const;
    // The signal a MESSAGE body carries, or none when it is not a valid video signal.
    static std::optional<VideoSignal> decode(const QString &body);
    // "VideoSignal(" + encode() + ")", for logs.
    QString toString() const;

    friend bool operator==(const VideoSignal &, const VideoSignal &) = default;
};

} // namespace vq
