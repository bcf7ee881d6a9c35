#pragma once
// Days between two moments as a calendar counts them: the difference of their local dates. A day is
// not always 24 hours long (the clock changes twice a year), so dividing elapsed time by 24 hours would
// put a call of yesterday noon under "Today" the morning after the spring change; every "Today" and
// "Yesterday" of the application counts with this instead.

#include <QDateTime>
#include <QTimeZone>

namespace vq {

// Whole calendar days from the local date of moment to the local date of now in zone: 0 for the same
// day, 1 for the day before, negative for a later day.
qint64 calendarDaysBetween(const QDateTime &moment, const QDateTime &now,
                           const QTimeZone &zone = QTimeZone::systemTimeZone());

} // namespace vq
