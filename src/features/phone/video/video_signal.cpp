/*
 * Turns video signals into compact JSON text and back. Both directions rest on the wireName
 * overloads: encoding writes the name, and decoding searches a list of candidates for the value
 * with that name. Decoding yields none when the marker, version, event or a camera signal's state
 * does not fit; a decline's reason is the one field it fills in instead.
 */
#include "features/phone/video/video_signal.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <array>

namespace vq {

namespace {

const QString marker = QStringLiteral("velloquinVideo");

// A value left out of these lists would still encode but never decode, so a new enumerator belongs
// here as well as in wireName.
constexpr std::array allEvents{VideoSignalEvent::Seen, VideoSignalEvent::Accepted, VideoSignalEvent::Declined,
                               VideoSignalEvent::Ended, VideoSignalEvent::Camera};
constexpr std::array allReasons{VideoDeclineReason::User, VideoDeclineReason::OutsideNetwork,
                                VideoDeclineReason::Camera};

// The element type picks the wireName overload, so "camera" becomes an event or a reason depending
// on the list passed. The match is exact, case included.
template <typename E, std::size_t N> std::optional<E> fromWire(const std::array<E, N> &values, const QJsonValue &value)
{
    if (!value.isString())
        return std::nullopt;
    for (const E e : values) {
        if (wireName(e) == value.toString())
            return e;
    }
    return std::nullopt;
}

} // namespace

QString wireName(VideoSignalEvent event)
{
    switch (event) {
    case VideoSignalEvent::Seen:
        return QStringLiteral("seen");
    case VideoSignalEvent::Accepted:
        return QStringLiteral("accepted");
    case VideoSignalEvent::Declined:
        return QStringLiteral("declined");
    case VideoSignalEvent::Ended:
        return QStringLiteral("ended");
    case VideoSignalEvent::Camera:
        return QStringLiteral("camera");
    }
    return {};
}

QString wireName(VideoDeclineReason reason)
{
    switch (reason) {
    case VideoDeclineReason::User:
        return QStringLiteral("user");
    case VideoDeclineReason::OutsideNetwork:
        return QStringLiteral("outsideNetwork");
    case VideoDeclineReason::Camera:
        return QStringLiteral("camera");
    }
    return {};
}

// Written by hand: the receiving side expects this key order, which a JSON writer does not keep.
QString VideoSignal::encode() const
{
    // Names go in without JSON escaping, which works because wireName yields plain letters only.
    QString text = QStringLiteral("{\"velloquinVideo\":1,\"event\":\"") + wireName(event) + u'"';
    if (reason)
        text += QStringLiteral(",\"reason\":\"") + wireName(*reason) + u'"';
    if (on)
        text += *on ? QStringLiteral(",\"on\":true") : QStringLiteral(",\"on\":false");
    return text + u'}';
}

std::optional<VideoSignal> VideoSignal::decode(const QString &body)
{
    // Bodies without the marker text are turned away before any JSON is parsed.
    if (!body.contains(marker))
        return std::nullopt;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(body.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonObject object = document.object();
    const QJsonValue version = object.value(marker);
    // The version must be a JSON number equal to 1; the text "1", true or 2 is refused.
    if (!version.isDouble() || version.toDouble() != 1.0)
        return std::nullopt;
    const auto event = fromWire(allEvents, object.value(QStringLiteral("event")));
    if (!event)
        return std::nullopt;
    const QJsonValue on = object.value(QStringLiteral("on"));
    if (*event == VideoSignalEvent::Camera && !on.isBool())
        return std::nullopt;

    VideoSignal signal{*event, {}, {}};
    // An unknown or missing reason must not lose the decline itself, so it counts as User. Fields
    // that do not belong to the event are dropped.
    if (*event == VideoSignalEvent::Declined)
        signal.reason = fromWire(allReasons, object.value(QStringLiteral("reason"))).value_or(VideoDeclineReason::User);
    if (*event == VideoSignalEvent::Camera)
        signal.on = on.toBool();
    return signal;
}

QString VideoSignal::toString() const { return QStringLiteral("VideoSignal(") + encode() + u')'; }

} // namespace vq
