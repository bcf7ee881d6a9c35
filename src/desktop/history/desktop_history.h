#pragma once
// The small texts the desktop views make of a call: its kind, whether it is internal, its length, the
// day header of the table, and copying its number. The calls themselves come from the one call history
// both layouts read (features/history/call_history.h).

#include "features/history/call_history.h"

#include <QDateTime>
#include <QPointer>
#include <QTimeZone>

namespace vq {

class AppLocalizations;

// An internal call: the flow is internal, or the counterparty is not empty and has at most 6 digits
// (letters only count as internal too).
bool isInternalCall(const HistoryCall &call);
// "Missed", "Outgoing, no answer", "Incoming", "Outgoing"; the answered two with ", internal" for an
// internal call.
QString callKind(const AppLocalizations &l10n, const HistoryCall &call);
// The billable seconds as minutes and two-digit seconds: "0:59", "62:05".
QString callLength(const HistoryCall &call);
// The table's day header: the day text of the history ("Today", "Yesterday", "Friday, 11 December"),
// with ", " and the day and month for today, yesterday or a later day ("Today, 13 December"). Days are
// counted between local calendar dates in zone.
QString desktopCallDay(const AppLocalizations &l10n, const QDateTime &moment, const QDateTime &now,
                       const QTimeZone &zone = QTimeZone::systemTimeZone());
// Puts the number, formatted for display, on the system clipboard. True when view still exists, so
// that the caller shows "Number copied."; the number is copied all the same when it is gone.
bool copyCallNumber(const QPointer<QObject> &view, const QString &number);

} // namespace vq
