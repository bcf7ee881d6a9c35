/*
 * Reads SDP text into small value types and returns adjusted copies of it. The editing functions
 * take the whole text, parse it into a GStreamer message of their own, change that and print it
 * again, so no state is kept between calls and edits are chained by passing one result to the
 * next. Text that cannot be parsed, or that lacks the line to be edited, comes back unchanged,
 * while the readers answer with nullopt, false or an empty string. Adding or cutting a whole video
 * section is done on the text lines, and the result is then parsed again to repair the bundle
 * group.
 */
#include "features/phone/media/engine/sdp_edit.h"

#include <gst/sdp/sdp.h>

#include <algorithm>
#include <memory>

namespace vq::media::sdp {

namespace {

struct SdpMessageDeleter {
    void operator()(GstSDPMessage *message) const { gst_sdp_message_free(message); }
};
using SdpMessagePtr = std::unique_ptr<GstSDPMessage, SdpMessageDeleter>;

// Gives null both for text the parser rejects and for a description without media lines, so
// callers need one test only, and a non-null message has a media line at index 0.
SdpMessagePtr parse(const QString &text)
{
    GstSDPMessage *message = nullptr;
    const QByteArray utf8 = text.toUtf8();
    const GstSDPResult result = gst_sdp_message_new_from_text(utf8.constData(), &message);
    SdpMessagePtr owned(message); // allocated even when parsing fails
    if (result != GST_SDP_OK || !message || gst_sdp_message_medias_len(message) == 0)
        return {};
    return owned;
}

QString toText(const GstSDPMessage *message)
{
    // The printed text is allocated by GLib and belongs to the caller, so it is copied into a
    // QString and released with g_free.
    gchar *text = gst_sdp_message_as_text(message);
    QString result = QString::fromUtf8(text);
    g_free(text);
    return result;
}

// Skips ended lines: with an audio line at port 0 followed by one at port 5004, the second is
// returned. firstVideo differs here, as it also returns a line at port 0.
const GstSDPMedia *firstAudio(const GstSDPMessage *message)
{
    for (guint i = 0; i < gst_sdp_message_medias_len(message); ++i) {
        const GstSDPMedia *media = gst_sdp_message_get_media(message, i);
        if (g_strcmp0(gst_sdp_media_get_media(media), "audio") == 0 && gst_sdp_media_get_port(media) != 0)
            return media;
    }
    return nullptr;
}

// The same line, to edit in place.
GstSDPMedia *firstAudio(GstSDPMessage *message)
{
    return const_cast<GstSDPMedia *>(firstAudio(static_cast<const GstSDPMessage *>(message)));
}

// A direction on the media line wins over one for the whole session, so the media is searched
// through all four names before the message is looked at. With neither present the result is
// nullopt, and the caller picks the default.
std::optional<MediaDirection> directionAttribute(const GstSDPMedia *media, const GstSDPMessage *message)
{
    static const std::pair<const char *, MediaDirection> names[] = {
        {"sendrecv", MediaDirection::SendRecv},
        {"sendonly", MediaDirection::SendOnly},
        {"recvonly", MediaDirection::RecvOnly},
        {"inactive", MediaDirection::Inactive},
    };
    for (const auto &[name, direction] : names) {
        if (media && gst_sdp_media_get_attribute_val(media, name))
            return direction;
    }
    for (const auto &[name, direction] : names) {
        if (message && gst_sdp_message_get_attribute_val(message, name))
            return direction;
    }
    return std::nullopt;
}

// Splits an rtpmap value: "111 opus/48000/2" gives 111, "opus" and 48000, and the channel count is
// ignored. The outputs may be partly written when the result is false, so use them only after
// true.
bool isRtpmapOf(const QString &value, int *payloadType, QString *encoding, int *clockRate)
{
    // "<pt> <encoding>/<clock rate>[/<channels>]"
    const int space = value.indexOf(QLatin1Char(' '));
    // Rejects a value without a space (-1) as well as one that starts with a space (0), as neither
    // has a payload type in front.
    if (space <= 0)
        return false;
    bool ok = false;
    *payloadType = value.left(space).toInt(&ok);
    if (!ok)
        return false;
    // value() gives an empty string for a part that is not there, so a missing clock rate becomes
    // 0 instead of reading past the list. audioLine turns that 0 into 8000 for telephone-event.
    const QStringList parts = value.mid(space + 1).trimmed().split(QLatin1Char('/'));
    *encoding = parts.value(0);
    *clockRate = parts.value(1).toInt();
    return true;
}

// Peers that do not speak ICE (and some that do) look at the address of the media line: it names
// the candidate most likely to work, a relay before a server-reflexive before a host address.
void setDefaultCandidate(GstSDPMedia *media, const QStringList &candidates)
{
    QStringList best;
    int bestRank = -1;
    for (const QString &candidate : candidates) {
        // foundation component transport priority address port "typ" type ...
        const QStringList fields = candidate.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        // Eight fields are needed because the type at index 7 is read below. Only component 1, the
        // RTP one, and UDP candidates can stand in the media line.
        if (fields.size() < 8 || fields[1] != QLatin1String("1") || fields[2].compare(QLatin1String("udp"), Qt::CaseInsensitive) != 0)
            continue;
        const QString type = fields[7];
        // Other types, such as prflx, rank 0. That still beats the starting value of -1, so they
        // are used when nothing better is listed.
        const int rank = type == QLatin1String("relay") ? 3 : type == QLatin1String("srflx") ? 2 : type == QLatin1String("host") ? 1 : 0;
        // The strict comparison keeps the first of several candidates of the same type. With host,
        // srflx, srflx the ranks are 1, 2, 2 and the second entry is chosen.
        if (rank > bestRank) {
            bestRank = rank;
            best = fields;
        }
    }
    if (best.isEmpty())
        return;
    bool ok = false;
    const uint port = best[5].toUInt(&ok);
    // The port is checked before the first edit, so a bad value leaves the media line exactly as
    // it was. Port 0 is refused because it would mark the line as ended.
    if (!ok || port == 0 || port > 65535)
        return;
    const QByteArray address = best[4].toLatin1();
    // A colon occurs in IPv6 addresses but not in IPv4 ones, so it decides the address family to
    // write.
    const char *family = address.contains(':') ? "IP6" : "IP4";
    gst_sdp_media_set_port_info(media, port, 1);
    // Old connection entries go first so that the chosen address is the only one on the line.
    // Removing index 0 until none is left avoids counting while the array shrinks.
    while (gst_sdp_media_connections_len(media) > 0)
        gst_sdp_media_remove_connection(media, 0);
    gst_sdp_media_add_connection(media, "IN", family, address.constData(), 0, 0);
}

// Returns the line even at port 0, because an ended or bundle-only line must still be reported by
// videoLine and rewritten by withVideo and withVideoRunning.
GstSDPMedia *firstVideo(GstSDPMessage *message)
{
    for (guint i = 0; i < gst_sdp_message_medias_len(message); ++i) {
        auto *media = const_cast<GstSDPMedia *>(gst_sdp_message_get_media(message, i));
        if (g_strcmp0(gst_sdp_media_get_media(media), "video") == 0)
            return media;
    }
    return nullptr;
}

// Leaves exactly one direction on the media line. A direction for the whole session is not
// touched, but it no longer counts for this line, since directionAttribute prefers the media's
// own.
void setMediaDirection(GstSDPMedia *media, MediaDirection direction)
{
    // The index moves on only when nothing was removed: a removal shifts the next attribute into
    // the same place, and stepping on would skip it. The other removal loops here work the same
    // way.
    for (guint i = 0; i < gst_sdp_media_attributes_len(media);) {
        const gchar *key = gst_sdp_media_get_attribute(media, i)->key;
        if (g_strcmp0(key, "sendrecv") == 0 || g_strcmp0(key, "sendonly") == 0 || g_strcmp0(key, "recvonly") == 0
            || g_strcmp0(key, "inactive") == 0)
            gst_sdp_media_remove_attribute(media, i);
        else
            ++i;
    }
    gst_sdp_media_add_attribute(media, directionName(direction).toLatin1().constData(), nullptr);
}

// Puts the mid into the bundle group, or takes it out.
void setBundled(GstSDPMessage *message, const QString &mid, bool bundled)
{
    // A line without a mid cannot be named in a group, so there is nothing to change.
    if (mid.isEmpty())
        return;
    for (guint i = 0; i < gst_sdp_message_attributes_len(message); ++i) {
        const GstSDPAttribute *attribute = gst_sdp_message_get_attribute(message, i);
        if (g_strcmp0(attribute->key, "group") != 0)
            continue;
        QStringList parts = QString::fromUtf8(attribute->value).split(QLatin1Char(' '), Qt::SkipEmptyParts);
        if (parts.value(0) != QLatin1String("BUNDLE"))
            continue;
        // Taking the mid out before adding it keeps it from being listed twice. For mid "1",
        // "BUNDLE 0 1" becomes "BUNDLE 0" when unbundled, and "BUNDLE 0" becomes "BUNDLE 0 1" when
        // bundled.
        parts.removeAll(mid);
        if (bundled)
            parts.append(mid);
        // The message takes over the strings set here when the attribute is replaced, so the
        // replacement must not be cleared afterwards.
        GstSDPAttribute replacement;
        gst_sdp_attribute_set(&replacement, "group", parts.join(QLatin1Char(' ')).toUtf8().constData());
        gst_sdp_message_replace_attribute(message, i, &replacement);
        // Only the first BUNDLE group is edited. When the description has none, the loop runs out
        // and no group is created.
        return;
    }
}

} // namespace

// Callers tell a running line from an ended one by its port alone, so the port in the result may
// differ from the written one. A line without VP8 is still returned, with vp8PayloadType left at
// -1.
std::optional<VideoLine> videoLine(const QString &text)
{
    const SdpMessagePtr message = parse(text);
    const GstSDPMedia *media = message ? firstVideo(message.get()) : nullptr;
    if (!media)
        return std::nullopt;
    VideoLine line;
    line.port = int(gst_sdp_media_get_port(media));
    // A line bundled onto the first one may carry port 0 with "bundle-only": it runs all the same.
    if (line.port == 0 && gst_sdp_media_get_attribute_val(media, "bundle-only"))
        line.port = 9;
    // SDP takes a line without any direction attribute as sendrecv.
    line.direction = directionAttribute(media, message.get()).value_or(MediaDirection::SendRecv);
    line.mid = QString::fromUtf8(gst_sdp_media_get_attribute_val(media, "mid"));
    for (guint i = 0; i < gst_sdp_media_attributes_len(media); ++i) {
        const GstSDPAttribute *attribute = gst_sdp_media_get_attribute(media, i);
        int payloadType = -1;
        int clockRate = 0;
        QString encoding;
        if (g_strcmp0(attribute->key, "rtpmap") == 0
            && isRtpmapOf(QString::fromUtf8(attribute->value), &payloadType, &encoding, &clockRate)
            && encoding.compare(QLatin1String("VP8"), Qt::CaseInsensitive) == 0) {
            // The first VP8 entry wins: "96 VP8/90000" gives 96, and later ones are not looked at.
            line.vp8PayloadType = payloadType;
            break;
        }
    }
    return line;
}

// Neither the codec nor the direction matters here: an inactive video line with a non-zero port
// counts as offered too.
bool offersVideo(const QString &text)
{
    const auto line = videoLine(text);
    return line && line->port != 0;
}

QString withVideo(const QString &text, std::optional<MediaDirection> direction)
{
    const SdpMessagePtr message = parse(text);
    GstSDPMedia *media = message ? firstVideo(message.get()) : nullptr;
    if (!media)
        return text;
    // Copied into a QString before the edits, so it does not depend on attribute memory that the
    // removals below may move.
    const QString mid = QString::fromUtf8(gst_sdp_media_get_attribute_val(media, "mid"));
    if (direction) {
        // With a direction, only the direction changes. The port and the bundle group stay as they
        // were written.
        setMediaDirection(media, *direction);
    } else {
        gst_sdp_media_set_port_info(media, 0, 1);
        // bundle-only has to go along with the port, because videoLine reads port 0 together with
        // bundle-only as a running line.
        for (guint i = 0; i < gst_sdp_media_attributes_len(media);) {
            if (g_strcmp0(gst_sdp_media_get_attribute(media, i)->key, "bundle-only") == 0)
                gst_sdp_media_remove_attribute(media, i);
            else
                ++i;
        }
        setMediaDirection(media, MediaDirection::Inactive);
        setBundled(message.get(), mid, false);
    }
    return toText(message.get());
}

QString withVideoRunning(const QString &text)
{
    const SdpMessagePtr message = parse(text);
    GstSDPMedia *media = message ? firstVideo(message.get()) : nullptr;
    if (!media)
        return text;
    // Port 9 is the usual SDP placeholder when ICE supplies the real address. A bundle-only line
    // already counts as running at port 0 and keeps it.
    if (gst_sdp_media_get_port(media) == 0 && !gst_sdp_media_get_attribute_val(media, "bundle-only"))
        gst_sdp_media_set_port_info(media, 9, 1);
    setMediaDirection(media, MediaDirection::SendRecv);
    setBundled(message.get(), QString::fromUtf8(gst_sdp_media_get_attribute_val(media, "mid")), true);
    return toText(message.get());
}

QString withVideoLineOf(const QString &text, const QString &refused)
{
    const SdpMessagePtr message = parse(text);
    const SdpMessagePtr source = parse(refused);
    // Adds a line only where it is missing: a description that already has video, even at port 0,
    // is returned as it is, and so is one whose counterpart has no video.
    if (!message || !source || firstVideo(message.get()) || !firstVideo(source.get()))
        return text;
    // Index 0 exists because parse refuses a message without media. The pointer is owned by the
    // message, which lives until the function returns.
    const GstSDPMedia *first = gst_sdp_message_get_media(message.get(), 0);
    // The refused description's video section, line by line, without its transport attributes.
    const QStringList lines = refused.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    QStringList section;
    bool inVideo = false;
    for (const QString &line : lines) {
        // Each "m=" line starts a new section. Collecting begins at the first video section and
        // stops at the next "m=" of any kind, so a second video section is not copied.
        if (line.startsWith(QLatin1String("m="))) {
            if (inVideo)
                break;
            inVideo = line.startsWith(QLatin1String("m=video"));
        }
        if (inVideo)
            section.append(line);
    }
    QStringList kept;
    for (const QString &line : std::as_const(section)) {
        static const char *const transport[] = {"a=ice-ufrag", "a=ice-pwd", "a=fingerprint", "a=setup", "a=candidate",
                                                "a=end-of-candidates", "a=bundle-only"};
        // Drops attributes by prefix, since they describe the refused description's transport and
        // would contradict the values copied from the first line below.
        if (std::none_of(std::begin(transport), std::end(transport),
                         [&](const char *t) { return line.startsWith(QLatin1String(t)); }))
            kept.append(line);
    }
    if (kept.isEmpty())
        return text;
    // Only attributes found on the first media line itself are copied. One that it lacks is
    // skipped and not written with an empty value.
    for (const char *key : {"ice-ufrag", "ice-pwd", "fingerprint", "setup"}) {
        if (const gchar *value = gst_sdp_media_get_attribute_val(first, key))
            kept.append(QStringLiteral("a=%1:%2").arg(QLatin1String(key), QString::fromUtf8(value)));
    }
    QString joined = text;
    // The added section must start on a line of its own, or its "m=" would run into the last
    // attribute of the text.
    if (!joined.endsWith(QLatin1String("\r\n")))
        joined += QStringLiteral("\r\n");
    joined += kept.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n");
    // The copied section still has the refused line's port and direction, and its mid is not in
    // this description's group yet. This call sets all three: port 0 becomes 9, for example, and
    // "BUNDLE 0" with mid "1" becomes "BUNDLE 0 1".
    return withVideoRunning(joined);
}

QString withoutVideo(const QString &text)
{
    const auto line = videoLine(text);
    if (!line)
        return text;
    // Session lines come before the first "m=" and are kept, as inVideo starts out false. Each
    // later "m=" line decides anew whether its section stays.
    QStringList kept;
    bool inVideo = false;
    for (const QString &l : text.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts)) {
        if (l.startsWith(QLatin1String("m=")))
            inVideo = l.startsWith(QLatin1String("m=video"));
        if (!inVideo)
            kept.append(l);
    }
    // If video was the only media, nothing is left that parse accepts, and the original text is
    // returned with its video line.
    const SdpMessagePtr message = parse(kept.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n"));
    if (!message)
        return text;
    // The mid was read from the full text beforehand, because the section that named it is gone
    // from this message.
    setBundled(message.get(), line->mid, false);
    return toText(message.get());
}

// With 101 at 8000 and 110 at 48000 listed, the result is 110. Opus runs on a 48000 RTP clock, so
// that format shares its timestamps.
std::optional<TelephoneEvent> AudioLine::preferredTelephoneEvent() const
{
    for (const TelephoneEvent &event : telephoneEvents) {
        if (event.clockRate == 48000)
            return event;
    }
    if (telephoneEvents.isEmpty())
        return std::nullopt;
    return telephoneEvents.first();
}

std::optional<AudioLine> audioLine(const QString &text)
{
    const SdpMessagePtr message = parse(text);
    if (!message)
        return std::nullopt;
    const GstSDPMedia *media = firstAudio(message.get());
    if (!media)
        return std::nullopt;

    AudioLine line;
    line.direction = directionAttribute(media, message.get()).value_or(MediaDirection::SendRecv);
    // The formats on the "m=" line say what is really in use. An rtpmap for a payload type not
    // listed there is ignored below.
    QList<int> formats;
    for (guint i = 0; i < gst_sdp_media_formats_len(media); ++i)
        formats.append(QString::fromUtf8(gst_sdp_media_get_format(media, i)).toInt());
    // Asks for the first, second, third rtpmap and so on until GStreamer returns null, which ends
    // the loop.
    for (guint i = 0;; ++i) {
        const gchar *value = gst_sdp_media_get_attribute_val_n(media, "rtpmap", i);
        if (!value)
            break;
        int payloadType = -1;
        int clockRate = 0;
        QString encoding;
        if (!isRtpmapOf(QString::fromUtf8(value), &payloadType, &encoding, &clockRate) || !formats.contains(payloadType))
            continue;
        // The first Opus entry wins, while telephone-event entries are all collected in their
        // order. Formats 111 and 101 with "111 opus/48000/2" and "101 telephone-event/8000" give
        // Opus 111 and one event format, 101 at 8000.
        if (encoding.compare(QLatin1String("opus"), Qt::CaseInsensitive) == 0 && line.opusPayloadType < 0)
            line.opusPayloadType = payloadType;
        else if (encoding.compare(QLatin1String("telephone-event"), Qt::CaseInsensitive) == 0)
            line.telephoneEvents.append({payloadType, clockRate > 0 ? clockRate : 8000});
    }
    return line;
}

QString withTelephoneEvents(const QString &text, const QList<TelephoneEvent> &events)
{
    const SdpMessagePtr message = parse(text);
    if (!message)
        return text;
    GstSDPMedia *media = firstAudio(message.get());
    if (!media)
        return text;
    // This check comes before any edit. One telephone-event entry at any clock rate is enough to
    // return the text untouched.
    for (guint i = 0;; ++i) {
        const gchar *value = gst_sdp_media_get_attribute_val_n(media, "rtpmap", i);
        if (!value)
            break;
        if (QString::fromUtf8(value).contains(QLatin1String("telephone-event"), Qt::CaseInsensitive))
            return text;
    }
    // Each event needs its number on the "m=" line as well as the rtpmap, since audioLine ignores
    // an rtpmap without it. An event of 101 at 8000 adds format 101, "rtpmap:101
    // telephone-event/8000" and "fmtp:101 0-16".
    for (const TelephoneEvent &event : events) {
        const QByteArray pt = QByteArray::number(event.payloadType);
        gst_sdp_media_add_format(media, pt.constData());
        gst_sdp_media_add_attribute(media, "rtpmap",
                                    (pt + " telephone-event/" + QByteArray::number(event.clockRate)).constData());
        gst_sdp_media_add_attribute(media, "fmtp", (pt + " 0-16").constData());
    }
    return toText(message.get());
}

QString completed(const QString &text, const QList<Candidate> &candidates)
{
    const SdpMessagePtr message = parse(text);
    if (!message)
        return text;
    // Only an ice-options attribute whose whole value is "trickle" is removed; one that lists
    // further options beside it stays.
    for (guint i = 0; i < gst_sdp_message_attributes_len(message.get());) {
        const GstSDPAttribute *attribute = gst_sdp_message_get_attribute(message.get(), i);
        if (g_strcmp0(attribute->key, "ice-options") == 0 && g_strcmp0(attribute->value, "trickle") == 0)
            gst_sdp_message_remove_attribute(message.get(), i);
        else
            ++i;
    }
    for (guint m = 0; m < gst_sdp_message_medias_len(message.get()); ++m) {
        auto *media = const_cast<GstSDPMedia *>(gst_sdp_message_get_media(message.get(), m));
        // Collects the candidates already on the line and then the added ones. It serves to drop
        // duplicates, to decide on the end marker and to choose the default address.
        QStringList present;
        for (guint i = 0; i < gst_sdp_media_attributes_len(media);) {
            const GstSDPAttribute *attribute = gst_sdp_media_get_attribute(media, i);
            if (g_strcmp0(attribute->key, "ice-options") == 0 && g_strcmp0(attribute->value, "trickle") == 0) {
                gst_sdp_media_remove_attribute(media, i);
                continue;
            }
            if (g_strcmp0(attribute->key, "end-of-candidates") == 0) {
                // Re-added below, after the last candidate.
                gst_sdp_media_remove_attribute(media, i);
                continue;
            }
            if (g_strcmp0(attribute->key, "candidate") == 0)
                present.append(QString::fromUtf8(attribute->value).trimmed());
            ++i;
        }
        for (const Candidate &candidate : candidates) {
            // The index counts all media lines from 0, including ended ones. A candidate whose
            // index matches no line is left out.
            if (candidate.mlineIndex != int(m))
                continue;
            QString value = candidate.value.trimmed();
            // Brings both spellings, "a=candidate:..." and "candidate:...", down to the bare value
            // the parser stores for an attribute. Without this the duplicate check would miss them
            // and the prefix would be written twice.
            if (value.startsWith(QLatin1String("a=")))
                value = value.mid(2);
            if (value.startsWith(QLatin1String("candidate:")))
                value = value.mid(int(qstrlen("candidate:")));
            if (value.isEmpty() || present.contains(value))
                continue;
            // Recording the added value also drops a candidate that occurs twice in the gathered
            // list.
            present.append(value);
            gst_sdp_media_add_attribute(media, "candidate", value.toUtf8().constData());
        }
        if (!present.isEmpty())
            gst_sdp_media_add_attribute(media, "end-of-candidates", nullptr);
        // A line at port 0 must stay there: setDefaultCandidate writes a port, which would make an
        // ended line look alive.
        if (gst_sdp_media_get_port(media) != 0)
            setDefaultCandidate(media, present);
    }
    return toText(message.get());
}

QString withDirection(const QString &text, MediaDirection direction)
{
    const SdpMessagePtr message = parse(text);
    if (!message)
        return text;
    GstSDPMedia *media = firstAudio(message.get());
    if (!media)
        return text;
    auto isDirection = [](const gchar *key) {
        return g_strcmp0(key, "sendrecv") == 0 || g_strcmp0(key, "sendonly") == 0 || g_strcmp0(key, "recvonly") == 0
            || g_strcmp0(key, "inactive") == 0;
    };
    // Directions for the whole session are removed too, so that the one written on the audio line
    // below is the only statement about it.
    for (guint i = 0; i < gst_sdp_message_attributes_len(message.get());) {
        if (isDirection(gst_sdp_message_get_attribute(message.get(), i)->key))
            gst_sdp_message_remove_attribute(message.get(), i);
        else
            ++i;
    }
    for (guint i = 0; i < gst_sdp_media_attributes_len(media);) {
        if (isDirection(gst_sdp_media_get_attribute(media, i)->key))
            gst_sdp_media_remove_attribute(media, i);
        else
            ++i;
    }
    gst_sdp_media_add_attribute(media, directionName(direction).toLatin1().constData(), nullptr);
    return toText(message.get());
}

QString setupOf(const QString &text)
{
    const SdpMessagePtr message = parse(text);
    const GstSDPMedia *media = message ? firstAudio(message.get()) : nullptr;
    if (!media)
        return {};
    // The media line's own role comes first, and the session's is used only when the line has
    // none, as with directions.
    if (const gchar *value = gst_sdp_media_get_attribute_val(media, "setup"))
        return QString::fromUtf8(value).trimmed();
    return QString::fromUtf8(gst_sdp_message_get_attribute_val(message.get(), "setup")).trimmed();
}

QString withSetup(const QString &text, const QString &role)
{
    const SdpMessagePtr message = parse(text);
    if (!message)
        return text;
    const QByteArray value = role.toLatin1();
    // Covers every media line, ended ones included. An old role is removed before the new one is
    // added, so each line ends with exactly one; a role for the whole session stays but is
    // overruled by it.
    for (guint m = 0; m < gst_sdp_message_medias_len(message.get()); ++m) {
        auto *media = const_cast<GstSDPMedia *>(gst_sdp_message_get_media(message.get(), m));
        for (guint i = 0; i < gst_sdp_media_attributes_len(media);) {
            if (g_strcmp0(gst_sdp_media_get_attribute(media, i)->key, "setup") == 0)
                gst_sdp_media_remove_attribute(media, i);
            else
                ++i;
        }
        gst_sdp_media_add_attribute(media, "setup", value.constData());
    }
    return toText(message.get());
}

bool sends(MediaDirection direction)
{
    return direction == MediaDirection::SendRecv || direction == MediaDirection::SendOnly;
}

bool receives(MediaDirection direction)
{
    return direction == MediaDirection::SendRecv || direction == MediaDirection::RecvOnly;
}

MediaDirection directionOf(bool send, bool receive)
{
    if (send)
        return receive ? MediaDirection::SendRecv : MediaDirection::SendOnly;
    return receive ? MediaDirection::RecvOnly : MediaDirection::Inactive;
}

// Each way needs one side to send and the other to receive. Ours sendrecv with theirs sendonly
// gives recvonly, and two sendonly sides give inactive.
MediaDirection agreed(MediaDirection ours, MediaDirection theirs)
{
    return directionOf(sends(ours) && receives(theirs), receives(ours) && sends(theirs));
}

// These names are written into the SDP as attribute keys, so they must match the ones
// directionAttribute and the removal loops look for.
QString directionName(MediaDirection direction)
{
    switch (direction) {
    case MediaDirection::SendRecv:
        return QStringLiteral("sendrecv");
    case MediaDirection::SendOnly:
        return QStringLiteral("sendonly");
    case MediaDirection::RecvOnly:
        return QStringLiteral("recvonly");
    case MediaDirection::Inactive:
        return QStringLiteral("inactive");
    }
    // Reached only by a value outside the four enumerators, which yields an empty name.
    return {};
}

} // namespace vq::media::sdp
