#pragma once
// Where the current call stands with video, as the video call controller publishes it to the call
// screen and the video views. Immutable: every change makes a new record.

#include "core/scope/observable.h"

#include <QMetaType>
#include <QObject>
#include <QString>
#include <QVariant>

#include <optional>

namespace vq {

// QML reaches these as VideoEnums.<Value>.
namespace VideoEnums {
Q_NAMESPACE

enum class VideoPhase {
    Voice, // audio only
    Requesting, // this side asked for video and waits
    Incoming, // the other side asked; the request is shown to this user
    Active, // video runs
};
Q_ENUM_NS(VideoPhase)

// Why this side cannot ask for video now; the controller tests them in this order.
enum class VideoUnavailable {
    External, // the other party's number is not an internal extension
    OutsideNetwork, // this client is outside the company network
    PeerWithoutVideo, // an earlier request in this call got no "seen" in time
    NoCamera, // camera access was refused, or no camera could be opened
};
Q_ENUM_NS(VideoUnavailable)

// A one-off outcome shown after video ended or failed.
enum class VideoNotice {
    Declined, // the other person declined
    PeerOutsideNetwork, // the other person is outside the company network
    PeerNoCamera, // the other person has no camera access
    AskedOutsideNetwork, // the other person asked while this client is outside the company network
    Failed, // video could not be started here
};
Q_ENUM_NS(VideoNotice)

} // namespace VideoEnums

using VideoPhase = VideoEnums::VideoPhase;
using VideoUnavailable = VideoEnums::VideoUnavailable;
using VideoNotice = VideoEnums::VideoNotice;

// Optional fields hold none at rest; copyWith sets them like any other field (std::nullopt clears).
// supported and callId are fixed for a record: a new call gets a new record.
struct VideoCallState : CopyWith<VideoCallState> {
    Q_GADGET
    Q_PROPERTY(bool supported MEMBER supported CONSTANT)
    Q_PROPERTY(QString callId READ callIdValue CONSTANT)
    Q_PROPERTY(bool hasCall READ hasCall CONSTANT)
    Q_PROPERTY(vq::VideoEnums::VideoPhase phase MEMBER phase CONSTANT)
    Q_PROPERTY(QVariant unavailable READ unavailableValue CONSTANT)
    Q_PROPERTY(QVariant notice READ noticeValue CONSTANT)
    Q_PROPERTY(bool busy MEMBER busy CONSTANT)
    Q_PROPERTY(bool cameraOn MEMBER cameraOn CONSTANT)
    Q_PROPERTY(bool frontCamera MEMBER frontCamera CONSTANT)
    Q_PROPERTY(bool remoteCameraOn MEMBER remoteCameraOn CONSTANT)
    Q_PROPERTY(bool weakLink MEMBER weakLink CONSTANT)
    Q_PROPERTY(int streamsRevision MEMBER streamsRevision CONSTANT)
public:
    // The phone engine offers video at all.
    bool supported = false;
    // The engine's call key of the call this record is about.
    std::optional<QString> callId;
    VideoPhase phase = VideoPhase::Voice;
    std::optional<VideoUnavailable> unavailable;
    std::optional<VideoNotice> notice;
    // The call is held, in a conference, or a transfer or add-person leg runs: no video request.
    bool busy = false;
    bool cameraOn = true;
    // Drives the mirroring of the self view.
    bool frontCamera = true;
    // The other side reported its camera on.
    bool remoteCameraOn = true;
    // Video runs, the other camera is on, but no picture arrives.
    bool weakLink = false;
    // Raised whenever the local or remote video stream changed: views rebuild their renderers.
    int streamsRevision = 0;

    // Back to audio only: phase, notice and camera flags at rest, the streams revision one higher;
    // supported, callId, unavailable and busy kept.
    VideoCallState toVoice(std::optional<VideoNotice> withNotice = std::nullopt) const
    {
        VideoCallState s;
        s.supported = supported;
        s.callId = callId;
        s.unavailable = unavailable;
        s.busy = busy;
        s.notice = withNotice;
        s.streamsRevision = streamsRevision + 1;
        return s;
    }

    bool hasCall() const { return callId.has_value(); }
    QString callIdValue() const { return callId.value_or(QString()); }
    QVariant unavailableValue() const { return unavailable ? QVariant::fromValue(*unavailable) : QVariant(); }
    QVariant noticeValue() const { return notice ? QVariant::fromValue(*notice) : QVariant(); }

    friend bool operator==(const VideoCallState &, const VideoCallState &) = default;
};

} // namespace vq

Q_DECLARE_METATYPE(vq::VideoCallState)
