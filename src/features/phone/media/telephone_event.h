#pragma once
// Telephone-events (RFC 4733): the tones they carry, how they are read out of received RTP, and how
// the packets of one stream become key presses that begin and end once each.

#include <QMetaType>
#include <QString>

#include <cstddef>
#include <optional>

namespace vq::media {

// "0"-"9", "*", "#", "A"-"D" for events 0-15; empty for any other event.
QString toneOfEvent(int event);
// The event of a tone character; -1 when it is none of those.
int eventOfTone(QChar tone);

struct RtpHeader {
    int payloadType = -1;
    quint32 timestamp = 0;
    quint32 ssrc = 0;
    std::size_t payloadOffset = 0;
    std::size_t payloadSize = 0;
};

// The header of an RTP packet; none when the bytes are no RTP version 2 packet or its header,
// contributing sources, extension or padding run past the end.
std::optional<RtpHeader> rtpHeader(const unsigned char *data, std::size_t size);

// The payload of one telephone-event packet.
struct TelephoneEvent {
    int event = 0;
    bool end = false;
    int volume = 0; // -dBm0
    quint16 duration = 0; // since the event's start, in RTP timestamp units
};

// The telephone-event a payload carries; none when the payload is too short for one.
std::optional<TelephoneEvent> telephoneEvent(const unsigned char *data, const RtpHeader &header);

// A key press the other side finished: the tone, when it began (the RTP timestamp every packet of the
// event carries) and how long it lasted, both in units of the clock rate.
struct ReceivedTone {
    QString tone;
    quint32 timestamp = 0;
    quint32 duration = 0;
    int clockRate = 8000;

    int durationMs() const { return int(qint64(duration) * 1000 / clockRate); }
};

// Follows the telephone-events of the received stream. Every packet of an event carries its start
// timestamp and the end packet is repeated, so an event is told apart by its source and timestamp:
// it begins with its first packet and ends with its first end packet. Packets of an event older than
// the current one (late or reordered) are ignored.
class ToneTracker {
public:
    struct Step {
        bool began = false;
        bool ended = false;
    };
    Step take(const RtpHeader &header, const TelephoneEvent &event);

private:
    bool m_any = false;
    quint32 m_ssrc = 0;
    quint32 m_timestamp = 0;
    bool m_ended = false;
};

} // namespace vq::media

Q_DECLARE_METATYPE(vq::media::ReceivedTone)
