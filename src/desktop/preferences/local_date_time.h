#pragma once
// A local date and time to the microsecond, as do-not-disturb needs it, and its ISO-8601 text.
// QDateTime stops at milliseconds, so the value is a std::chrono local time.

#include <QString>

#include <chrono>
#include <optional>

namespace vq {

using LocalDateTime = std::chrono::local_time<std::chrono::microseconds>;

LocalDateTime localDateTime(int year, unsigned month, unsigned day, int hour = 0, int minute = 0, int second = 0,
                            std::chrono::microseconds fraction = {});

// "2026-01-05T09:00:00.000", with three more digits when the microseconds are not zero; no zone.
QString toIsoText(LocalDateTime time);
// An ISO-8601 date, or date and time; a time with "Z" or an offset is turned into local time. None
// when the text is not such a date.
std::optional<LocalDateTime> parseIsoDateTime(const QString &text);

// The computer's local time now.
LocalDateTime localNow();

} // namespace vq
