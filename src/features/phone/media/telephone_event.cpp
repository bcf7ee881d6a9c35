#include "features/phone/media/telephone_event.h"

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
    auto word = [&](std::size_t at) {
        return (quint32(data[at]) << 24) | (quint32(data[at + 1]) << 16) | (quint32(data[at + 2]) << 8) | data[at + 3];
    };
    RtpHeader header;
    header.payloadType = data[1] & 0x7f;
    header.timestamp = word(4);
    header.ssrc = word(8);
    std::size_t offset = 12 + 4 * std::size_t(data[0] & 0x0f);
    if (data[0] & 0x10) {
        if (size < offset + 4)
            return std::nullopt;
        offset += 4 + 4 * ((std::size_t(data[offset + 2]) << 8) | data[offset + 3]);
    }
    if (size < offset)
        return std::nullopt;
    std::size_t padding = 0;
    if (data[0] & 0x20) {
        padding = data[size - 1];
        if (padding == 0 || size - offset < padding)
            return std::nullopt;
    }
    header.payloadOffset = offset;
    header.payloadSize = size - offset - padding;
    return header;
}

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
        step.ended = event.end && !m_ended;
        m_ended = m_ended || event.end;
        return step;
    }
    // Timestamps wrap: an event that began before the current one is a late packet.
    if (sameSource && qint32(header.timestamp - m_timestamp) < 0)
        return step;
    m_any = true;
    m_ssrc = header.ssrc;
    m_timestamp = header.timestamp;
    m_ended = event.end;
    step.began = true;
    step.ended = event.end;
    return step;
}

} // namespace vq::media
