#pragma once
// Telephone-events (RFC 4733): the tones they carry, how they are read out of received RTP, how the
// packets of one stream become key presses that begin and end once each, and how tones are sent in
// place of the audio packets they cover.

#include <QByteArray>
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
    quint16 sequence = 0;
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

// How many samples at 48 kHz an Opus packet covers, read from its first bytes (RFC 6716, 3.1); none
// when they do not say.
std::optional<quint32> opusPacketSamples(const unsigned char *payload, std::size_t size);

// One RTP packet of a telephone-event as it goes out.
struct TelephoneEventPacket {
    int payloadType = 0;
    bool marker = false; // the first packet of an event
    quint16 sequence = 0;
    quint32 timestamp = 0; // the event's start, at the event's clock rate
    quint32 ssrc = 0;
    TelephoneEvent event;
};

// The bytes of that packet (an RTP header without extensions, then the four bytes of the event).
QByteArray rtpPacket(const TelephoneEventPacket &packet);

// How long a sent tone lasts and how long audio flows between two tones.
struct ToneTiming {
    int toneMs = 160;
    int gapMs = 100;
    // The end of a tone goes out this many times, so that a lost packet does not merge two presses.
    int endCopies = 3;
    int volume = 10; // -dBm0
};

// Sends tones as a browser does: a tone takes the place of the audio packets it covers (from the
// first audio packet after it was due), each of them becoming a telephone-event packet with the
// tone's start timestamp and its length up to the end of that packet; the packet that completes it
// says that it ended and goes out several times. Audio then flows again, for the pause before the next
// tone and after the last, so a receiver hears the tones apart even when they are the same. Timing
// follows the audio packets themselves: no timer is involved.
class ToneSender {
public:
    explicit ToneSender(ToneTiming timing = {});

    // The telephone-event format agreed with the other side; tones wait until there is one.
    void setFormat(int payloadType, int clockRate);
    // Tones ("0"-"9", "*", "#", "A"-"D"), sent in order after those queued before.
    void queue(const QString &tones);
    // Forgets the tones not yet begun (the one sounding ends as it would).
    void clearQueue();
    bool hasQueued() const { return !m_queue.isEmpty(); }

    // What goes out in place of one audio packet: nothing (the audio packet itself), or a
    // telephone-event, `copies` times.
    struct Replacement {
        int payloadType = 0;
        bool marker = false;
        quint32 timestamp = 0;
        TelephoneEvent event;
        int copies = 1;
    };
    // Takes the next audio packet: its RTP timestamp and how many samples it covers, both at the audio
    // clock rate.
    std::optional<Replacement> take(quint32 audioTimestamp, quint32 samples, int audioClockRate);

private:
    quint32 eventUnits(quint64 audioUnits, int audioClockRate) const;

    ToneTiming m_timing;
    int m_payloadType = 0;
    int m_clockRate = 0;
    QString m_queue;
    enum class Step { Idle, Sounding, Pause };
    Step m_step = Step::Idle;
    int m_event = 0;
    quint32 m_start = 0; // the sounding tone's first audio timestamp
    quint64 m_covered = 0; // audio samples the tone (or the pause) has covered so far
};

} // namespace vq::media

Q_DECLARE_METATYPE(vq::media::ReceivedTone)
