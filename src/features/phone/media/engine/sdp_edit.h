#pragma once
// Reading and adjusting the audio line of SDP text: the payload types on offer, the direction, and
// the fixes our descriptions need before they go out (telephone-event kept, candidates present).

#include "features/phone/media/media_direction.h"

#include <QList>
#include <QString>

#include <optional>

namespace vq::media::sdp {

struct TelephoneEvent {
    int payloadType = -1;
    int clockRate = 8000;
    bool operator==(const TelephoneEvent &) const = default;
};

// What the first audio line of a description offers or accepts.
struct AudioLine {
    int opusPayloadType = -1;
    // Every telephone-event format, in the order listed.
    QList<TelephoneEvent> telephoneEvents;
    MediaDirection direction = MediaDirection::SendRecv;

    // The telephone-event format to use beside Opus: the one at 48 kHz when listed, else the first.
    std::optional<TelephoneEvent> preferredTelephoneEvent() const;
};

// The first audio line; none when the text is no SDP or holds no audio line with a non-zero port.
std::optional<AudioLine> audioLine(const QString &sdp);

// Adds the telephone-event formats to the first audio line unless a telephone-event is listed there.
QString withTelephoneEvents(const QString &sdp, const QList<TelephoneEvent> &events);

// One local candidate as gathered: the index of its media line and its attribute value
// ("candidate:...").
struct Candidate {
    int mlineIndex = 0;
    QString value;
};

// Puts every gathered candidate that is missing into its media line, ends each line that carries
// candidates with "end-of-candidates", and drops the trickle option (SIP peers get everything at
// once).
QString completed(const QString &sdp, const QList<Candidate> &candidates);

// Sets the direction of the first audio line (replacing any direction written there or for the
// whole session).
QString withDirection(const QString &sdp, MediaDirection direction);

// The DTLS role of the first audio line ("active", "passive", "actpass"); empty when none is given.
QString setupOf(const QString &sdp);
// Sets the DTLS role of every media line.
QString withSetup(const QString &sdp, const QString &role);

// The first video line of a description.
struct VideoLine {
    int port = 0; // 0: the line is ended (or was refused)
    MediaDirection direction = MediaDirection::SendRecv;
    int vp8PayloadType = -1;
    QString mid;
};
// None when the description has no video line at all.
std::optional<VideoLine> videoLine(const QString &sdp);
// Whether the description offers running video: a video line with a port other than 0.
bool offersVideo(const QString &sdp);

// Writes the first video line as we mean it: with a direction, or ended (port 0, inactive, out of
// the bundle group) when none is given. Nothing changes without a video line.
QString withVideo(const QString &sdp, std::optional<MediaDirection> direction);
// The first video line as the transport must keep seeing it: running, send-and-receive, in the
// bundle group, whatever the other side wrote (the transport cannot stop or turn a line; we gate our
// own packets instead).
QString withVideoRunning(const QString &sdp);

// A description made up to complete an exchange that was refused: when it has no video line but the
// refused description has one, that line is added (running, in the bundle group), with the transport
// attributes of the description's own first line, so that both halves hold the same lines.
QString withVideoLineOf(const QString &sdp, const QString &refused);

// The description without its video line (and its mid out of the bundle group).
QString withoutVideo(const QString &sdp);

QString directionName(MediaDirection direction);

bool sends(MediaDirection direction);
bool receives(MediaDirection direction);
MediaDirection directionOf(bool send, bool receive);
// Our direction once the other side's direction is known: we send only when both want it, and so
// for receiving.
MediaDirection agreed(MediaDirection ours, MediaDirection theirs);

} // namespace vq::media::sdp
