/*
 * Counts date changes in one zone: 23:59 to 00:01 gives 1.
 */
#include "core/calendar_days.h"

namespace vq {

qint64 calendarDaysBetween(const QDateTime &moment, const QDateTime &now, const QTimeZone &zone)
{
    return moment.toTimeZone(zone).date().daysTo(now.toTimeZone(zone).date());
}

} // namespace vq
