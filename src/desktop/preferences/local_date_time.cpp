/*
 * Builds local times, writes them as ISO text, reads such text back and takes the current time
 * from the computer's clock. The value itself has no zone: it counts microseconds from the start
 * of 1970 on the local calendar. Offsets therefore matter only where a UTC moment comes in, in
 * parseIsoDateTime and localNow, while toIsoText prints the fields as they stand.
 */
#include "desktop/preferences/local_date_time.h"

#include <QDateTime>
#include <QRegularExpression>
#include <QTimeZone>

namespace vq {

using namespace std::chrono;

LocalDateTime localDateTime(int year, unsigned month, unsigned day, int hour, int minute, int second,
                            microseconds fraction)
{
    // Nothing is checked here, and an hour of 25 would run on into the next day; parseIsoDateTime
    // tests the ranges before it calls.
    const local_days date{std::chrono::year(year) / std::chrono::month(month) / std::chrono::day(day)};
    return LocalDateTime(date) + hours(hour) + minutes(minute) + seconds(second) + fraction;
}

QString toIsoText(LocalDateTime time)
{
    // floor, unlike a plain cast, also rounds down before 1970: one second before the epoch is the
    // previous day at 23:59:59, not day zero with a negative clock.
    const auto date = floor<days>(time);
    const year_month_day ymd{date};
    const hh_mm_ss clock{time - date};
    const auto micros = clock.subseconds().count();
    QString text = QStringLiteral("%1-%2-%3T%4:%5:%6.%7")
                       .arg(int(ymd.year()), 4, 10, QLatin1Char('0'))
                       .arg(unsigned(ymd.month()), 2, 10, QLatin1Char('0'))
                       .arg(unsigned(ymd.day()), 2, 10, QLatin1Char('0'))
                       .arg(clock.hours().count(), 2, 10, QLatin1Char('0'))
                       .arg(clock.minutes().count(), 2, 10, QLatin1Char('0'))
                       .arg(clock.seconds().count(), 2, 10, QLatin1Char('0'))
                       .arg(micros / 1000, 3, 10, QLatin1Char('0'));
    // 123456 microseconds print as "123" and then "456"; 120000 print as "120" alone.
    if (micros % 1000 != 0)
        text += QStringLiteral("%1").arg(micros % 1000, 3, 10, QLatin1Char('0'));
    return text;
}

std::optional<LocalDateTime> parseIsoDateTime(const QString &text)
{
    static const QRegularExpression pattern(QStringLiteral(
        R"(^([+-]?\d{4,6})-?(\d\d)-?(\d\d)(?:[T ](\d\d)(?::?(\d\d)(?::?(\d\d)(?:[.,](\d+))?)?)?( ?[zZ]|[+-]\d\d(?::?\d\d)?)?)?$)"));
    const QRegularExpressionMatch match = pattern.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    // Groups that did not match are empty and convert to 0, so a date alone means midnight.
    const int yearValue = match.captured(1).toInt();
    const int monthValue = match.captured(2).toInt();
    const int dayValue = match.captured(3).toInt();
    const int hourValue = match.captured(4).toInt();
    const int minuteValue = match.captured(5).toInt();
    const int secondValue = match.captured(6).toInt();
    // Padded, then cut to six digits: "5" becomes 500000 microseconds, and "1234567" becomes
    // 123456, without rounding.
    const QString digits = (match.captured(7) + QStringLiteral("000000")).left(6);
    const year_month_day ymd{std::chrono::year(yearValue), std::chrono::month(unsigned(monthValue)),
                             std::chrono::day(unsigned(dayValue))};
    // The pattern checks only the number of digits; this turns away dates such as 30 February, and
    // also hour 24 and second 60.
    if (!ymd.ok() || hourValue > 23 || minuteValue > 59 || secondValue > 59)
        return std::nullopt;
    LocalDateTime time = localDateTime(yearValue, unsigned(monthValue), unsigned(dayValue), hourValue, minuteValue,
                                       secondValue, microseconds(digits.toInt()));
    const QString zone = match.captured(8).trimmed();
    if (zone.isEmpty())
        return time;
    // A moment given in UTC or with an offset: the same moment in the computer's local time.
    seconds offset{0};
    // A lone "Z" keeps the offset at zero. "+05:30" becomes "+0530", read as 5 hours and 30
    // minutes; "+05" has no minutes and gives 0 for them.
    if (zone.size() > 1) {
        const QString bare = QString(zone).remove(QLatin1Char(':'));
        offset = hours(bare.mid(1, 2).toInt()) + minutes(bare.mid(3, 2).toInt());
        if (zone.startsWith(QLatin1Char('-')))
            offset = -offset;
    }
    // 09:00 at +05:30 is 03:30 UTC, hence the minus.
    const auto utc = time.time_since_epoch() - offset;
    const qint64 msecs = duration_cast<milliseconds>(utc).count();
    // The offset is asked for that moment and not for today, as daylight saving may differ.
    // Milliseconds serve this lookup only; utc keeps the microseconds.
    const int localOffset = QDateTime::fromMSecsSinceEpoch(msecs, QTimeZone::systemTimeZone()).offsetFromUtc();
    return LocalDateTime(utc + seconds(localOffset));
}

LocalDateTime localNow()
{
    // The clock is read once, so that the offset belongs to the very moment it is added to.
    const auto sinceEpoch = duration_cast<microseconds>(system_clock::now().time_since_epoch());
    const int offset = QDateTime::fromMSecsSinceEpoch(duration_cast<milliseconds>(sinceEpoch).count()).offsetFromUtc();
    return LocalDateTime(sinceEpoch + seconds(offset));
}

} // namespace vq
