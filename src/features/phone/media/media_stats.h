#pragma once
// A snapshot of a session's statistics: every report as the media stack gives it (type and values),
// plus the figures the phone needs most, read out of them.

#include <QList>
#include <QString>
#include <QVariantMap>

namespace vq::media {

struct StatsReport {
    // "inbound-rtp", "outbound-rtp", "remote-inbound-rtp", "candidate-pair", "local-candidate",
    // "remote-candidate", "codec", "transport", "peer-connection", ...
    QString type;
    QString id;
    QVariantMap values;
};

struct CandidatePairStats {
    QString localAddress;  // "address:port" of the local candidate
    QString remoteAddress; // "address:port" of the remote candidate
    QString localType;     // "host", "srflx", "prflx", "relay"
    QString remoteType;
};

struct CodecStats {
    int payloadType = -1;
    QString mimeType; // for example "audio/OPUS" or "audio/telephone-event"
    int clockRate = 0;
};

struct MediaStats {
    quint64 packetsSent = 0;     // sum over outbound RTP streams
    quint64 packetsReceived = 0; // sum over inbound RTP streams
    // The same over the audio streams only: a video stream's figures go when its line ends, so a
    // sum over every stream can fall.
    quint64 audioPacketsSent = 0;
    quint64 audioPacketsReceived = 0;
    quint64 videoPacketsSent = 0; // over the video streams while their line runs
    quint64 bytesSent = 0;
    quint64 bytesReceived = 0;
    QList<CandidatePairStats> candidatePairs;
    QList<CodecStats> codecs;
    QList<StatsReport> reports;
};

} // namespace vq::media
