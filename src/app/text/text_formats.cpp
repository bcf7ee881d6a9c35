/*
 * Turns moments and byte counts into text in a given language, with ICU supplying the patterns,
 * names and number forms. The moment functions first bring both the moment and now into the same
 * zone and count calendar days between them, then pick a fixed text or a skeleton. A skeleton goes
 * through bestPattern to a concrete pattern and on to formatPattern, which does the date
 * formatting. Both steps keep their results under the language plus the skeleton or pattern.
 */
#include "text_formats.h"

#include <QHash>

#include <unicode/decimfmt.h>
#include <unicode/dtptngen.h>
#include <unicode/locid.h>
#include <unicode/numfmt.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>

#include <memory>

namespace vq {

namespace {

icu::UnicodeString toIcu(QStringView text)
{
    return icu::UnicodeString(reinterpret_cast<const UChar *>(text.utf16()), int32_t(text.size()));
}

QString fromIcu(const icu::UnicodeString &text)
{
    return QString(reinterpret_cast<const QChar *>(text.getBuffer()), text.length());
}

// A tag that ICU rejects falls back to the root locale, so callers get a usable locale in either
// case.
icu::Locale icuLocale(QStringView languageTag)
{
    UErrorCode status = U_ZERO_ERROR;
    icu::Locale locale = icu::Locale::forLanguageTag(languageTag.toLatin1().constData(), status);
    return U_FAILURE(status) ? icu::Locale::getRoot() : locale;
}

// The skeleton's pattern for a language, worked out once.
icu::UnicodeString bestPattern(QStringView languageTag, QStringView skeleton)
{
    static QHash<QString, icu::UnicodeString> cache;
    const QString key = languageTag.toString() + u'|' + skeleton.toString();
    const auto it = cache.constFind(key);
    if (it != cache.cend())
        return *it;
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::DateTimePatternGenerator> generator(
        icu::DateTimePatternGenerator::createInstance(icuLocale(languageTag), status));
    icu::UnicodeString pattern;
    if (U_SUCCESS(status))
        pattern = generator->getBestPattern(toIcu(skeleton), status);
    // The raw skeleton then serves as the pattern, and it is cached as well, so a failed lookup is
    // not tried again for this key.
    if (U_FAILURE(status))
        pattern = toIcu(skeleton);
    cache.insert(key, pattern);
    return pattern;
}

} // namespace

QString formatSkeleton(QStringView languageTag, QStringView skeleton, const QDateTime &local)
{
    return formatPattern(languageTag, fromIcu(bestPattern(languageTag, skeleton)), local);
}

QString formatPattern(QStringView languageTag, QStringView pattern, const QDateTime &local)
{
    // A formatter loads its language's symbols when made, which costs far more than formatting: each
    // thread keeps one per language and pattern (a list of conversations formats thousands of times).
    thread_local QHash<QString, std::shared_ptr<icu::SimpleDateFormat>> formats;
    const QString key = languageTag.toString() + u'|' + pattern.toString();
    std::shared_ptr<icu::SimpleDateFormat> format = formats.value(key);
    if (!format) {
        UErrorCode status = U_ZERO_ERROR;
        format = std::make_shared<icu::SimpleDateFormat>(toIcu(pattern), icuLocale(languageTag), status);
        // The failed formatter is not stored, so the next call with this key tries again; the
        // caller gets an empty string.
        if (U_FAILURE(status))
            return {};
        // ICU formats the wall-clock fields of local: they are handed over as a UTC time and read in
        // UTC, so that Qt's and ICU's time-zone data can never disagree.
        format->adoptTimeZone(icu::TimeZone::getGMT()->clone());
        formats.insert(key, format);
    }
    // Only the date and clock fields are taken over: 14:05 in a zone two hours ahead becomes 14:05
    // UTC, not 12:05.
    const QDateTime wall(local.date(), local.time(), Qt::UTC);
    icu::UnicodeString out;
    format->format(static_cast<UDate>(wall.toMSecsSinceEpoch()), out);
    return fromIcu(out);
}

QString formatMoment(const AppLocalizations &l10n, const QDateTime &moment, const QDateTime &now, const QTimeZone &zone)
{
    const QDateTime local = moment.toTimeZone(zone);
    const QDate today = now.toTimeZone(zone).date();
    const QString language = l10n.localeName();
    const QString time = formatSkeleton(language, u"Hm", local);
    const qint64 distance = local.date().daysTo(today);
    if (distance == 0)
        return l10n.text(u"momentToday", {{QStringLiteral("time"), time}});
    if (distance == 1)
        return l10n.text(u"momentYesterday", {{QStringLiteral("time"), time}});
    // A later day, with its negative distance, also ends here. The year depends on the calendar
    // year, not on age: on 2 January a moment from 30 December, three days back, carries its year.
    const QString date = formatSkeleton(language, local.date().year() == today.year() ? u"MMMd" : u"yMMMd", local);
    return date + QLatin1String(", ") + time;
}

QString formatListTime(const AppLocalizations &l10n, const QDateTime &moment, const QDateTime &now,
                       const QTimeZone &zone)
{
    const QDateTime local = moment.toTimeZone(zone);
    const QDate today = now.toTimeZone(zone).date();
    const QString language = l10n.localeName();
    const qint64 distance = local.date().daysTo(today);
    if (distance <= 0)
        return formatSkeleton(language, u"Hm", local);
    if (distance == 1)
        return l10n.text(u"dayYesterday");
    // Six days back is the last unambiguous weekday; at seven the name would be the same as
    // today's.
    if (distance < 7) {
        const QString weekday = formatSkeleton(language, u"E", local);
        // Some languages write weekday names in lower case; only the first letter is raised, so
        // "śr" becomes "Śr".
        return weekday.left(1).toUpper() + weekday.mid(1);
    }
    return formatSkeleton(language, local.date().year() == today.year() ? u"MMMd" : u"yMMMd", local);
}

QString formatDayLabel(const AppLocalizations &l10n, const QDateTime &moment, const QDateTime &now,
                       const QTimeZone &zone)
{
    const QDateTime local = moment.toTimeZone(zone);
    const QDate today = now.toTimeZone(zone).date();
    const qint64 distance = local.date().daysTo(today);
    if (distance <= 0)
        return l10n.text(u"dayToday");
    if (distance == 1)
        return l10n.text(u"dayYesterday");
    return formatSkeleton(l10n.localeName(), local.date().year() == today.year() ? u"MMMMd" : u"yMMMMd", local);
}

// Divides by 1024 until the value is below it: 1536 gives 1.5 and "KB", 10240 gives 10 and no
// fraction digit.
QString formatBytes(qint64 bytes, QStringView languageTag)
{
    static const char *const units[] = {"B", "KB", "MB", "GB", "TB"};
    double value = static_cast<double>(bytes);
    int unit = 0;
    // The limit on unit keeps the index inside the table, so 2048 TB stays in TB.
    while (value >= 1024 && unit < 4) {
        value /= 1024;
        ++unit;
    }
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::NumberFormat> format(icu::NumberFormat::createInstance(icuLocale(languageTag), status));
    icu::UnicodeString number;
    if (U_SUCCESS(status)) {
        // Values from 1000 to 1023 stay in their unit and would otherwise get a thousands
        // separator in some languages.
        format->setGroupingUsed(false);
        format->setMinimumFractionDigits(0);
        format->setMaximumFractionDigits(value < 10 && unit > 0 ? 1 : 0);
        format->format(value, number);
    } else {
        number = toIcu(QString::number(value, 'f', value < 10 && unit > 0 ? 1 : 0));
    }
    return fromIcu(number) + u' ' + QLatin1String(units[unit]);
}

} // namespace vq
