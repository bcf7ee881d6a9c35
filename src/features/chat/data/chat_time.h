#pragma once
// The moments of the chat. The PBX sends microseconds, which QDateTime would cut to milliseconds, so a
// moment is a std::chrono time point in UTC with microsecond steps.

#include <QDateTime>
#include <QString>
#include <QStringView>

#include <chrono>
#include <cstddef>
#include <optional>

namespace vq {

using Timestamp = std::chrono::sys_time<std::chrono::microseconds>;

// The moment as a QDateTime in UTC (to the millisecond, which is all a QDateTime holds).
inline QDateTime toDateTime(Timestamp moment)
{
    return QDateTime::fromMSecsSinceEpoch(
        std::chrono::duration_cast<std::chrono::milliseconds>(moment.time_since_epoch()).count(), Qt::UTC);
}

// ISO-8601 text: a date, "T" (or a space), hours, minutes, optional seconds with any number of
// fraction digits (those past microseconds are cut), and "Z", "+hh:mm", "+hhmm" or "+hh"; text without
// an offset is read as UTC. None for anything else, an impossible date or time included.
std::optional<Timestamp> parseTimestamp(QStringView text);

// UTC with milliseconds and a trailing "Z" ("2026-01-05T12:00:00.000Z"); three more digits when the
// moment has microseconds ("...00.000005Z").
QString formatTimestamp(Timestamp moment);
// The same text as ASCII in text, for the years 0 to 9999 (every moment the PBX writes): its length;
// 0 for another year, which only formatTimestamp writes.
std::size_t formatTimestampAscii(Timestamp moment, char (&text)[32]);

// The later of two optional moments; the other when one is absent; a when both are equal.
std::optional<Timestamp> laterOf(const std::optional<Timestamp> &a, const std::optional<Timestamp> &b);

} // namespace vq
