#pragma once
// The history's texts: the day label of a call, its one-line description, its fallback title, and the
// list of earlier calls with the same number that the call detail shows. The desktop views use the
// same helpers.

#include "features/history/history_records.h"

#include <QDateTime>
#include <QTimeZone>

namespace vq {

class AppLocalizations;

// "Today" (also for a later day), "Yesterday", else the weekday and date ("Sunday, 30 March"), with the
// year when it is not this year's; calendar days are counted in zone.
QString formatCallDay(const AppLocalizations &l10n, const QDateTime &moment, const QDateTime &now,
                      const QTimeZone &zone = QTimeZone::systemTimeZone());
// "Outgoing" (outgoing and internal calls), "Incoming" or "Missed".
QString callDirectionLabel(const AppLocalizations &l10n, const HistoryCall &call);
// "3 min 5 s" in both languages.
QString formatCallDuration(const AppLocalizations &l10n, qint64 seconds);
// "Incoming, 3 min 5 s", "Missed", "Outgoing, no answer".
QString describeCall(const AppLocalizations &l10n, const HistoryCall &call);
// The destination name, else the formatted number, else "Unknown number".
QString callTitle(const AppLocalizations &l10n, const HistoryCall &call);
// The calls of list, in order, with the same non-empty number that started before call (itself left
// out). Hidden numbers have no earlier calls: an empty number names nobody.
QList<HistoryCall> earlierCalls(const HistoryCall &call, const QList<HistoryCall> &list);

} // namespace vq
