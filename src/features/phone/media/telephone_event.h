#pragma once
// Telephone-events (RFC 4733): the tones they carry and how they are read out of received RTP.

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

// The event number of a telephone-event payload; none when the payload is too short for one.
std::optional<int> telephoneEvent(const unsigned char *data, const RtpHeader &header);

} // namespace vq::media
