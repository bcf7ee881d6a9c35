/*
 * Turns a statistics reply of the transport into MediaStats in two passes. The first copies each
 * nested structure into a StatsReport with plain QVariant values and settles its id and type; the
 * second walks the finished reports to add up packets and bytes, list codecs and resolve candidate
 * pairs through their ids. The decoded-frame count is added afterwards, by editing the reports
 * that the reading left behind. Both steps tell video from audio by the stream's own clock rate
 * first and turn to other fields only when there is none.
 */
#include "features/phone/media/engine/stats_reading.h"

#include <QHash>
#include <QRegularExpression>

#define GST_USE_UNSTABLE_API
#include <gst/webrtc/webrtc.h>

namespace vq::media {

namespace {

// Enums become their nick and types without a case become serialized text. The later code relies
// on both: report types are compared as nicks such as "inbound-rtp", and streamClockRate()
// searches the text of nested structures.
QVariant toVariant(const GValue *value)
{
    switch (G_VALUE_TYPE(value)) {
    case G_TYPE_BOOLEAN:
        return bool(g_value_get_boolean(value));
    case G_TYPE_INT:
        return g_value_get_int(value);
    case G_TYPE_UINT:
        return g_value_get_uint(value);
    case G_TYPE_INT64:
        return qint64(g_value_get_int64(value));
    case G_TYPE_UINT64:
        return quint64(g_value_get_uint64(value));
    case G_TYPE_DOUBLE:
        return g_value_get_double(value);
    case G_TYPE_FLOAT:
        return double(g_value_get_float(value));
    case G_TYPE_STRING:
        return QString::fromUtf8(g_value_get_string(value));
    default:
        break;
    }
    // Each enum is a registered type of its own, so it never equals a fundamental type in the
    // switch and has to be tested by ancestry.
    if (G_VALUE_HOLDS_ENUM(value)) {
        GEnumClass *klass = G_ENUM_CLASS(g_type_class_ref(G_VALUE_TYPE(value)));
        GEnumValue *entry = g_enum_get_value(klass, g_value_get_enum(value));
        // A value the enum class doesn't know stays a number. The nick belongs to the class, so it
        // is copied into a QString before the reference is released.
        QVariant result = entry ? QVariant(QString::fromUtf8(entry->value_nick)) : QVariant(g_value_get_enum(value));
        g_type_class_unref(klass);
        return result;
    }
    gchar *serialized = gst_value_serialize(value);
    QVariant result = serialized ? QVariant(QString::fromUtf8(serialized)) : QVariant();
    g_free(serialized);
    return result;
}

// Video is clocked at 90 kHz; our audio (Opus, telephone-events) at 48 or 8 kHz.
constexpr int kVideoClockRate = 90000;

// The clock rate the media stack's own statistics of the stream give (0 when they give none).
int streamClockRate(const StatsReport &report)
{
    // Captures the digits of a serialized field: "clock-rate=(int)48000" gives 48000.
    static const QRegularExpression rate(QStringLiteral(R"(clock-rate=\(int\)(\d+))"));
    for (const char *key : {"gst-rtpsource-stats", "gst-rtpjitterbuffer-stats"}) {
        QString text = report.values.value(QString::fromLatin1(key)).toString();
        // A structure serialized inside another has its special characters escaped with
        // backslashes, which would keep the pattern from matching.
        text.remove(QLatin1Char('\\'));
        const auto match = rate.match(text);
        if (match.hasMatch())
            return match.captured(1).toInt();
    }
    return 0;
}

} // namespace

MediaStats readStats(const GstStructure *reply)
{
    MediaStats stats;
    if (!reply)
        return stats;
    const int fields = gst_structure_n_fields(reply);
    for (int i = 0; i < fields; ++i) {
        const gchar *name = gst_structure_nth_field_name(reply, i);
        const GValue *value = gst_structure_get_value(reply, name);
        // Only nested structures are reports; plain fields of the reply are skipped.
        if (!GST_VALUE_HOLDS_STRUCTURE(value))
            continue;
        const GstStructure *entry = gst_value_get_structure(value);
        StatsReport report;
        report.id = QString::fromUtf8(name);
        // The lambda captures nothing so that it can convert to the C callback type; the map to
        // fill travels through the data pointer instead.
        gst_structure_foreach(
            entry,
            [](GQuark field, const GValue *fieldValue, gpointer data) -> gboolean {
                static_cast<QVariantMap *>(data)->insert(QString::fromUtf8(g_quark_to_string(field)),
                                                         toVariant(fieldValue));
                // FALSE would end the iteration and lose the remaining fields.
                return TRUE;
            },
            &report.values);
        report.type = report.values.value(QStringLiteral("type")).toString();
        // The report's own id wins over the field name, because other reports refer to it by that
        // id.
        if (report.values.contains(QStringLiteral("id")))
            report.id = report.values.value(QStringLiteral("id")).toString();
        // The transport swaps the types of its candidate reports; their ids say which side they are.
        if (report.id.startsWith(QLatin1String("ice-candidate-local")))
            report.type = QStringLiteral("local-candidate");
        else if (report.id.startsWith(QLatin1String("ice-candidate-remote")))
            report.type = QStringLiteral("remote-candidate");
        // Written back so that the map and the type member agree after the correction above.
        report.values.insert(QStringLiteral("type"), report.type);
        stats.reports.append(report);
    }

    // The pointers lead into stats.reports, so that list must not grow or detach while byId is in
    // use. The loops below read it through std::as_const and append only to other lists.
    QHash<QString, const StatsReport *> byId;
    for (const StatsReport &report : std::as_const(stats.reports))
        byId.insert(report.id, &report);
    // A missing or non-numeric field reads as 0 and leaves the sum unchanged.
    auto number = [](const StatsReport &report, const char *key) {
        return report.values.value(QString::fromLatin1(key)).toULongLong();
    };
    // An RTP stream carries audio unless its clock says video. Neither its kind nor its codec
    // reference tells: after a renegotiation that added a line both can name the other line's.
    auto isAudio = [](const StatsReport &report) {
        // A rate of 90000 means video and 48000 means audio; 0 means unknown and falls through to
        // the kind.
        if (const int rate = streamClockRate(report))
            return rate != kVideoClockRate;
        // With neither field present the kind is empty and the stream counts as audio.
        const QString kind =
            report.values.value(QStringLiteral("kind"), report.values.value(QStringLiteral("media-type"))).toString();
        return kind != QLatin1String("video");
    };
    for (const StatsReport &report : std::as_const(stats.reports)) {
        if (report.type == QLatin1String("inbound-rtp")) {
            stats.packetsReceived += number(report, "packets-received");
            stats.bytesReceived += number(report, "bytes-received");
            if (isAudio(report))
                stats.audioPacketsReceived += number(report, "packets-received");
        } else if (report.type == QLatin1String("outbound-rtp")) {
            stats.packetsSent += number(report, "packets-sent");
            stats.bytesSent += number(report, "bytes-sent");
            if (isAudio(report))
                stats.audioPacketsSent += number(report, "packets-sent");
            else
                stats.videoPacketsSent += number(report, "packets-sent");
        } else if (report.type == QLatin1String("codec")) {
            CodecStats codec;
            // 0 is a valid payload type, so -1 marks a missing one.
            codec.payloadType = report.values.value(QStringLiteral("payload-type"), -1).toInt();
            codec.clockRate = report.values.value(QStringLiteral("clock-rate")).toInt();
            codec.mimeType = report.values.value(QStringLiteral("mime-type")).toString();
            stats.codecs.append(codec);
        } else if (report.type == QLatin1String("candidate-pair")) {
            CandidatePairStats pair;
            // Fills in one end of the pair. If the id names no known report, address and type keep
            // their defaults, and the pair is still appended.
            auto describe = [&](const char *key, QString *address, QString *type) {
                const StatsReport *candidate = byId.value(report.values.value(QString::fromLatin1(key)).toString());
                if (!candidate)
                    return;
                *address = candidate->values.value(QStringLiteral("address")).toString() + QLatin1Char(':')
                    + candidate->values.value(QStringLiteral("port")).toString();
                *type = candidate->values.value(QStringLiteral("candidate-type")).toString();
            };
            describe("local-candidate-id", &pair.localAddress, &pair.localType);
            describe("remote-candidate-id", &pair.remoteAddress, &pair.remoteType);
            stats.candidatePairs.append(pair);
        }
    }
    return stats;
}

void addFramesDecoded(MediaStats &stats, quint64 frames)
{
    // Collected ahead of the main loop because a stream's report may come before that of its
    // codec.
    QHash<QString, QString> codecMime;
    for (const StatsReport &report : std::as_const(stats.reports)) {
        if (report.type == QLatin1String("codec"))
            codecMime.insert(report.id, report.values.value(QStringLiteral("mime-type")).toString());
    }
    for (StatsReport &report : stats.reports) {
        if (report.type != QLatin1String("inbound-rtp"))
            continue;
        const QString kind =
            report.values.value(QStringLiteral("kind"), report.values.value(QStringLiteral("media-type"))).toString();
        const QString mime = codecMime.value(report.values.value(QStringLiteral("codec-id")).toString());
        // The stream's own clock first: its codec reference can name the other line's codec.
        const int rate = streamClockRate(report);
        // A known clock decides alone: at 48000 the stream isn't video even if its kind says so.
        // Without a clock, either the kind or a "video/" MIME type is enough.
        const bool video = rate
            ? rate == kVideoClockRate
            : kind == QLatin1String("video") || mime.startsWith(QLatin1String("video/"), Qt::CaseInsensitive);
        if (video) {
            // The kind is overwritten because the transport may have named the other line's.
            report.values.insert(QStringLiteral("kind"), QStringLiteral("video"));
            report.values.insert(QStringLiteral("framesDecoded"), frames);
            // Only the first video stream gets the count, so it can't appear twice.
            return;
        }
    }
    // This report has no clock rate but has kind "video", so a later call on the same statistics
    // finds it above and updates it instead of adding another.
    StatsReport own;
    own.type = QStringLiteral("inbound-rtp");
    own.id = QStringLiteral("inbound-video-frames");
    own.values = {{QStringLiteral("type"), own.type},
                  {QStringLiteral("kind"), QStringLiteral("video")},
                  {QStringLiteral("framesDecoded"), frames}};
    stats.reports.append(own);
}

} // namespace vq::media
