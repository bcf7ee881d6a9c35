/*
 * Turns timestamp text into UTC moments and back, and picks the later of two. The parser moves one
 * cursor from left to right through digits and take, which advance it only on a match, and gives
 * up at the first mismatch. Formatting tries the fast ASCII writer first and falls back to
 * asprintf for years that do not fit four digits.
 */
#include "features/chat/data/chat_time.h"

namespace vq {

namespace {

// Reads exactly n digits at pos; -1 when they are not there.
int digits(QStringView text, qsizetype &pos, int n)
{
    if (pos + n > text.size())
        return -1;
    int value = 0;
    for (int i = 0; i < n; ++i) {
        const QChar c = text[pos + i];
        // Compares with ASCII digits only; QChar::isDigit would also let other scripts' digits
        // through.
        if (c < u'0' || c > u'9')
            return -1;
        value = value * 10 + (c.unicode() - u'0');
    }
    pos += n;
    return value;
}

// Leaves pos alone on a mismatch, so alternatives can be chained with ||.
bool take(QStringView text, qsizetype &pos, char16_t c)
{
    if (pos < text.size() && text[pos] == c) {
        ++pos;
        return true;
    }
    return false;
}

} // namespace

std::optional<Timestamp> parseTimestamp(QStringView text)
{
    using namespace std::chrono;
    qsizetype pos = 0;
    const int y = digits(text, pos, 4);
    if (y < 0 || !take(text, pos, u'-'))
        return std::nullopt;
    const int mo = digits(text, pos, 2);
    if (mo < 0 || !take(text, pos, u'-'))
        return std::nullopt;
    const int d = digits(text, pos, 2);
    if (d < 0 || !(take(text, pos, u'T') || take(text, pos, u't') || take(text, pos, u' ')))
        return std::nullopt;
    const int h = digits(text, pos, 2);
    if (h < 0 || !take(text, pos, u':'))
        return std::nullopt;
    const int mi = digits(text, pos, 2);
    if (mi < 0)
        return std::nullopt;
    int s = 0;
    qint64 micros = 0;
    // A fraction is read only after seconds: "12:00Z" passes, "12:00.5Z" fails at the end check.
    if (take(text, pos, u':')) {
        s = digits(text, pos, 2);
        if (s < 0)
            return std::nullopt;
        if (take(text, pos, u'.') || take(text, pos, u',')) {
            int count = 0;
            while (pos < text.size() && text[pos] >= u'0' && text[pos] <= u'9') {
                // Later digits are consumed but not added, which cuts rather than rounds.
                if (count < 6)
                    micros = micros * 10 + (text[pos].unicode() - u'0');
                ++count;
                ++pos;
            }
            if (count == 0)
                return std::nullopt;
            // Scales short fractions to microseconds: ".5" gives 5, then five multiplications make
            // 500000.
            for (int i = count; i < 6; ++i)
                micros *= 10;
        }
    }
    int offsetMinutes = 0;
    if (take(text, pos, u'Z') || take(text, pos, u'z')) {
    } else if (pos < text.size() && (text[pos] == u'+' || text[pos] == u'-')) {
        const int sign = text[pos] == u'-' ? -1 : 1;
        ++pos;
        const int oh = digits(text, pos, 2);
        if (oh < 0 || oh > 23)
            return std::nullopt;
        int om = 0;
        if (pos < text.size()) {
            // The colon is optional, but minutes must follow it: "+02" passes, "+02:" does not.
            take(text, pos, u':');
            om = digits(text, pos, 2);
            if (om < 0 || om > 59)
                return std::nullopt;
        }
        // The sign covers both parts: "-01:30" is -90, not -30.
        offsetMinutes = sign * (oh * 60 + om);
    }
    if (pos != text.size())
        return std::nullopt;
    const year_month_day date{year(y), month(unsigned(mo)), day(unsigned(d))};
    // ok() refuses dates such as 2026-02-30; second 60 is refused too.
    if (!date.ok() || h > 23 || mi > 59 || s > 59)
        return std::nullopt;
    // Minutes may go negative and carry over: 00:30+02:00 gives 30 - 120 = -90, so 22:30 the day
    // before.
    return Timestamp(sys_days(date)) + hours(h) + minutes(mi - offsetMinutes) + seconds(s) + microseconds(micros);
}

std::size_t formatTimestampAscii(Timestamp moment, char (&text)[32])
{
    using namespace std::chrono;
    // floor, not truncation, keeps the time of day non-negative before 1970.
    const auto day = floor<days>(moment);
    const year_month_day date(day);
    const int year = int(date.year());
    // Must precede the writing: the lambda below would silently drop a fifth digit.
    if (year < 0 || year > 9999)
        return 0;
    const hh_mm_ss time(moment - day);
    const qint64 micros = time.subseconds().count();
    // Written digit by digit: the store writes two moments for every conversation a burst of messages
    // touches, and the formatted print costs several times the rest of the row.
    char *out = text;
    const auto digits = [&out](qint64 value, int count) {
        for (int i = count - 1; i >= 0; --i, value /= 10)
            out[i] = char('0' + value % 10);
        out += count;
    };
    digits(year, 4);
    *out++ = '-';
    digits(unsigned(date.month()), 2);
    *out++ = '-';
    digits(unsigned(date.day()), 2);
    *out++ = 'T';
    digits(time.hours().count(), 2);
    *out++ = ':';
    digits(time.minutes().count(), 2);
    *out++ = ':';
    digits(time.seconds().count(), 2);
    *out++ = '.';
    // 1500 microseconds give "001", then "500". The longest text is 27 characters, without a
    // terminating zero, so callers need the returned length.
    digits(micros / 1000, 3);
    if (micros % 1000 != 0)
        digits(micros % 1000, 3);
    *out++ = 'Z';
    return std::size_t(out - text);
}

QString formatTimestamp(Timestamp moment)
{
    using namespace std::chrono;
    char ascii[32];
    if (const std::size_t size = formatTimestampAscii(moment, ascii))
        return QString::fromLatin1(ascii, qsizetype(size));
    const auto day = floor<days>(moment);
    const year_month_day date(day);
    const hh_mm_ss time(moment - day);
    const qint64 micros = time.subseconds().count();
    // Must keep the ASCII writer's layout. parseTimestamp cannot read these years back, as it
    // takes exactly four digits.
    QString text = QString::asprintf("%04d-%02u-%02uT%02d:%02d:%02d.%03lld", int(date.year()), unsigned(date.month()),
                                     unsigned(date.day()), int(time.hours().count()), int(time.minutes().count()),
                                     int(time.seconds().count()), micros / 1000);
    if (micros % 1000 != 0)
        text += QString::asprintf("%03lld", micros % 1000);
    return text + u'Z';
}

std::optional<Timestamp> laterOf(const std::optional<Timestamp> &a, const std::optional<Timestamp> &b)
{
    if (!a)
        return b;
    if (!b)
        return a;
    // The strict comparison keeps a on a tie.
    return *b > *a ? b : a;
}

} // namespace vq
