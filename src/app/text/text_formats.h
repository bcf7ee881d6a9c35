#pragma once
// Moments, sizes and search keys as the user reads them, in the active language (locale data by ICU).

#include "l10n/app_localizations.h"

#include <QDateTime>
#include <QString>
#include <QTimeZone>

namespace vq {

// A moment for detail lines, in local time: "today at 14:05", "yesterday at 09:30", else the date and
// the time ("Mar 4, 14:05"; with the year when it is not the year of now). Days are counted between
// local calendar dates, so a moment late yesterday is "yesterday" even less than 24 hours ago.
QString formatMoment(const AppLocalizations &l10n, const QDateTime &moment, const QDateTime &now,
                     const QTimeZone &zone = QTimeZone::systemTimeZone());

// A short moment for list rows, in local time: the time for today (and for a later day), "Yesterday",
// the weekday for two to six days ago ("Wed", "Śr"), else the date (with the year when it is not the
// year of now).
QString formatListTime(const AppLocalizations &l10n, const QDateTime &moment, const QDateTime &now,
                       const QTimeZone &zone = QTimeZone::systemTimeZone());

// The day separator of a message timeline: "Today" (also for a later day), "Yesterday", else the day
// and the full month ("4 March"; with the year when it is not the year of now).
QString formatDayLabel(const AppLocalizations &l10n, const QDateTime &moment, const QDateTime &now,
                       const QTimeZone &zone = QTimeZone::systemTimeZone());

// A date or time pattern of the language expanded from a CLDR skeleton ("Hm", "MMMd", "yMMMd", ...),
// applied to the wall-clock time of local.
QString formatSkeleton(QStringView languageTag, QStringView skeleton, const QDateTime &local);

// A date or time in a fixed CLDR pattern ("EEEE, d MMMM", "d MMM, HH:mm") with the language's names,
// applied to the wall-clock time of local.
QString formatPattern(QStringView languageTag, QStringView pattern, const QDateTime &local);

// A byte count: "1023 B", "1.5 KB" ("1,5 KB" in Polish), "10 KB", "1 MB", up to TB. One fraction digit
// below 10 (none when it is zero), none from 10 up; no grouping. Negative counts stay in bytes.
QString formatBytes(qint64 bytes, QStringView languageTag);

// The one text-matching key: Polish letters replaced by their plain letters, then lower case.
QString foldForSearch(const QString &text);

} // namespace vq
