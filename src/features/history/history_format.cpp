/*
 * Turns history calls into localized text and picks the earlier calls with the same number.
 * describeCall builds on callDirectionLabel and formatCallDuration; the other functions stand
 * alone. No state is kept here: language, current time and zone come in as arguments.
 */
#include "features/history/history_format.h"

#include "app/text/phone_number_format.h"
#include "app/text/text_formats.h"
#include "core/calendar_days.h"
#include "l10n/app_localizations.h"

namespace vq {

QString formatCallDay(const AppLocalizations &l10n, const QDateTime &moment, const QDateTime &now,
                      const QTimeZone &zone)
{
    const qint64 days = calendarDaysBetween(moment, now, zone);
    if (days < 1)
        return l10n.text(u"dayToday");
    if (days == 1)
        return l10n.text(u"dayYesterday");
    const QDateTime local = moment.toTimeZone(zone);
    // Both years are taken in zone: at 23:30 UTC on 31 December a zone one hour ahead is already
    // in the new year.
    const bool thisYear = local.date().year() == now.toTimeZone(zone).date().year();
    const QString text = formatPattern(l10n.localeName(), thisYear ? u"EEEE, d MMMM" : u"EEEE, d MMMM y", local);
    return text.left(1).toUpper() + text.mid(1);
}

QString callDirectionLabel(const AppLocalizations &l10n, const HistoryCall &call)
{
    if (call.flow != CallFlow::incoming)
        return l10n.text(u"historyOutgoing");
    return l10n.text(call.answered ? u"historyIncoming" : u"historyMissed");
}

QString formatCallDuration(const AppLocalizations &l10n, qint64 seconds)
{
    // Hours are not split off: 185 seconds give 3 and 5, 3725 seconds give 62 and 5.
    return l10n.text(
        u"historyDuration",
        {{QStringLiteral("min"), QString::number(seconds / 60)}, {QStringLiteral("s"), QString::number(seconds % 60)}});
}

QString describeCall(const AppLocalizations &l10n, const HistoryCall &call)
{
    // Handled first, so an unanswered call never shows a duration. Busy and failed outgoing calls
    // read as not answered too.
    if (!call.answered) {
        if (call.flow == CallFlow::incoming)
            return callDirectionLabel(l10n, call);
        return l10n.text(u"historyOutgoingNoAnswer");
    }
    return callDirectionLabel(l10n, call) + QStringLiteral(", ") + formatCallDuration(l10n, call.billableSeconds);
}

QString callTitle(const AppLocalizations &l10n, const HistoryCall &call)
{
    if (call.destinationName)
        return *call.destinationName;
    if (!call.counterparty.isEmpty())
        return formatPhoneNumber(call.counterparty);
    return l10n.text(u"callUnknownNumber");
}

QList<HistoryCall> earlierCalls(const HistoryCall &call, const QList<HistoryCall> &list)
{
    QList<HistoryCall> out;
    if (call.counterparty.isEmpty())
        return out;
    for (const HistoryCall &other : list) {
        // Numbers are compared as exact text, not by digits as in resolveCallParty. A call that
        // started at the same instant is not earlier.
        if (other.id != call.id && other.counterparty == call.counterparty && other.startedAt < call.startedAt)
            out.append(other);
    }
    return out;
}

} // namespace vq
