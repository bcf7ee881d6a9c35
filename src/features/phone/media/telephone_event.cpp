/*
 * Reads telephone-events out of RTP packets and produces them for sending. On the way in,
 * rtpHeader() finds the payload, telephoneEvent() decodes it and ToneTracker turns the repeated
 * packets into single begin and end steps. On the way out, ToneSender is offered the audio packets
 * in order and answers with what replaces them, while rtpPacket() writes an event packet's bytes.
 * Tracker and sender keep state between calls without a lock, so calls on one object must not
 * overlap.
 */
#include "features/phone/media/telephone_event.h"

#include <array>

namespace vq::media {

QString toneOfEvent(int event)
{
    if (event >= 0 && event <= 9)
        return QString(QChar(u'0' + event));
    switch (event) {
    case 10:
        return QStringLiteral("*");
    case 11:
        return QStringLiteral("#");
    case 12:
    case 13:
    case 14:
    case 15:
        return QString(QChar(u'A' + (event - 12)));
    default:
        return {};
    }
}

// Letters count in either case: 'b' gives 12 + 1 = 13, which toneOfEvent() turns back into "B".
int eventOfTone(QChar tone)
{
    if (tone >= u'0' && tone <= u'9')
        return tone.unicode() - u'0';
    if (tone == u'*')
        return 10;
    if (tone == u'#')
        return 11;
    const QChar upper = tone.toUpper();
    if (upper >= u'A' && upper <= u'D')
        return 12 + (upper.unicode() - u'A');
    return -1;
}

std::optional<RtpHeader> rtpHeader(const unsigned char *data, std::size_t size)
{
    if (!data || size < 12 || (data[0] >> 6) != 2)
        return std::nullopt;
    // The cast comes before the shift because a byte promoted to int could overflow when shifted
    // by 24.
    auto word = [&](std::size_t at) {
        return (quint32(data[at]) << 24) | (quint32(data[at + 1]) << 16) | (quint32(data[at + 2]) << 8) | data[at + 3];
    };
    RtpHeader header;
    header.payloadType = data[1] & 0x7f;
    header.sequence = quint16((data[2] << 8) | data[3]);
    header.timestamp = word(4);
    header.ssrc = word(8);
    // Each contributing source adds four bytes: with two of them the offset is 20.
    std::size_t offset = 12 + 4 * std::size_t(data[0] & 0x0f);
    if (data[0] & 0x10) {
        if (size < offset + 4)
            return std::nullopt;
        // The length counts 32-bit words after the extension's own four bytes, so a length of 1
        // skips 8 bytes.
        offset += 4 + 4 * ((std::size_t(data[offset + 2]) << 8) | data[offset + 3]);
    }
    // Must precede the subtractions below, which are unsigned and would wrap.
    if (size < offset)
        return std::nullopt;
    std::size_t padding = 0;
    if (data[0] & 0x20) {
        // The last byte counts the padding including itself, so zero is invalid. With size 20,
        // offset 12 and padding 4, the payload is 4 bytes.
        padding = data[size - 1];
        if (padding == 0 || size - offset < padding)
            return std::nullopt;
    }
    header.payloadOffset = offset;
    header.payloadSize = size - offset - padding;
    return header;
}

// The header must come from rtpHeader() on the same bytes, since the offset is not checked again.
std::optional<TelephoneEvent> telephoneEvent(const unsigned char *data, const RtpHeader &header)
{
    // event (8 bits), end bit, reserved bit, volume (6 bits), duration (16 bits)
    if (!data || header.payloadSize < 4)
        return std::nullopt;
    const unsigned char *payload = data + header.payloadOffset;
    TelephoneEvent event;
    event.event = payload[0];
    event.end = (payload[1] & 0x80) != 0;
    event.volume = payload[1] & 0x3f;
    event.duration = quint16((payload[2] << 8) | payload[3]);
    return event;
}

ToneTracker::Step ToneTracker::take(const RtpHeader &header, const TelephoneEvent &event)
{
    Step step;
    const bool sameSource = m_any && header.ssrc == m_ssrc;
    if (sameSource && header.timestamp == m_timestamp) {
        // Three copies of the end packet give true, false, false.
        step.ended = event.end && !m_ended;
        m_ended = m_ended || event.end;
        return step;
    }
    // Timestamps wrap: an event that began before the current one is a late packet.
    if (sameSource && qint32(header.timestamp - m_timestamp) < 0)
        return step;
    // A first packet, a new source or a later timestamp. If the earlier packets were lost, an end
    // packet can begin and end the tone in one step.
    m_any = true;
    m_ssrc = header.ssrc;
    m_timestamp = header.timestamp;
    m_ended = event.end;
    step.began = true;
    step.ended = event.end;
    return step;
}

std::optional<quint32> opusPacketSamples(const unsigned char *payload, std::size_t size)
{
    if (!payload || size < 1)
        return std::nullopt;
    // The configuration names the mode and the length of each frame, in samples at 48 kHz.
    const int config = payload[0] >> 3;
    quint32 frame = 0;
    if (config < 12)
        frame = std::array<quint32, 4>{480, 960, 1920, 2880}[config % 4]; // SILK: 10, 20, 40, 60 ms
    else if (config < 16)
        frame = config % 2 ? 960 : 480; // hybrid: 10, 20 ms
    else
        frame = std::array<quint32, 4>{120, 240, 480, 960}[config % 4]; // CELT: 2.5, 5, 10, 20 ms
    // The low two bits say how frames are counted; code 3 puts the count in the second byte. Bytes
    // 0x7B 0x03 mean configuration 15 and three frames: 3 * 960 = 2880 samples.
    quint32 frames = 1;
    switch (payload[0] & 0x03) {
    case 0:
        break;
    case 1:
    case 2:
        frames = 2;
        break;
    default:
        if (size < 2 || (payload[1] & 0x3f) == 0)
            return std::nullopt;
        frames = payload[1] & 0x3f;
    }
    return frame * frames;
}

QByteArray rtpPacket(const TelephoneEventPacket &packet)
{
    QByteArray out(16, '\0');
    auto put32 = [&](int at, quint32 value) {
        out[at] = char(value >> 24);
        out[at + 1] = char(value >> 16);
        out[at + 2] = char(value >> 8);
        out[at + 3] = char(value);
    };
    out[0] = char(0x80);
    out[1] = char((packet.marker ? 0x80 : 0) | (packet.payloadType & 0x7f));
    out[2] = char(packet.sequence >> 8);
    out[3] = char(packet.sequence);
    put32(4, packet.timestamp);
    put32(8, packet.ssrc);
    out[12] = char(packet.event.event);
    out[13] = char((packet.event.end ? 0x80 : 0) | (packet.event.volume & 0x3f));
    out[14] = char(packet.event.duration >> 8);
    out[15] = char(packet.event.duration);
    return out;
}

ToneSender::ToneSender(ToneTiming timing)
    : m_timing(timing)
{
}

void ToneSender::setFormat(int payloadType, int clockRate)
{
    m_payloadType = payloadType;
    m_clockRate = clockRate;
}

void ToneSender::queue(const QString &tones)
{
    // Other characters are dropped, so take() never meets a tone without an event.
    for (QChar tone : tones) {
        if (eventOfTone(tone) >= 0)
            m_queue += tone;
    }
}

void ToneSender::clearQueue() { m_queue.clear(); }

quint32 ToneSender::eventUnits(quint64 audioUnits, int audioClockRate) const
{
    // Multiplied in 64 bits before dividing: 960 units at 48000 become 160 at 8000.
    return quint32(audioUnits * quint64(m_clockRate) / quint64(audioClockRate));
}

std::optional<ToneSender::Replacement> ToneSender::take(quint32 audioTimestamp, quint32 samples, int audioClockRate)
{
    if (audioClockRate <= 0)
        return std::nullopt;
    if (m_step == Step::Pause) {
        m_covered += samples;
        // 100 ms at 48000 is 4800 samples, so five packets of 960 pass as audio and the sixth may
        // start a tone.
        if (m_covered < quint64(m_timing.gapMs) * quint64(audioClockRate) / 1000)
            return std::nullopt;
        // The pause ends with this packet; the next tone may take the one after it.
        m_step = Step::Idle;
        return std::nullopt;
    }
    if (m_step == Step::Idle) {
        if (m_queue.isEmpty() || m_payloadType <= 0 || m_clockRate <= 0)
            return std::nullopt;
        m_event = eventOfTone(m_queue.front());
        m_queue.remove(0, 1);
        m_step = Step::Sounding;
        m_start = audioTimestamp;
        m_covered = 0;
    }
    Replacement out;
    out.payloadType = m_payloadType;
    out.marker = m_covered == 0;
    // The event's clock may differ from the audio's: its timestamps are the audio's, scaled.
    out.timestamp = eventUnits(m_start, audioClockRate);
    m_covered += samples;
    // 160 ms at 48000 is 7680 samples: the eighth packet of 960 ends the tone, with duration 1280
    // at 8000.
    const quint64 length = quint64(m_timing.toneMs) * quint64(audioClockRate) / 1000;
    out.event.event = m_event;
    out.event.volume = m_timing.volume;
    out.event.duration = quint16(qMin<quint64>(eventUnits(m_covered, audioClockRate), 0xffff));
    if (m_covered >= length) {
        out.event.end = true;
        out.copies = qMax(1, m_timing.endCopies);
        m_step = Step::Pause;
        // The same counter now measures the pause.
        m_covered = 0;
    }
    return out;
}

} // namespace vq::media
