// The texts the desktop views make of a call; see the header.
#include "desktop/history/desktop_history.h"

#include "app/text/phone_number_format.h"
#include "app/text/text_formats.h"
#include "core/calendar_days.h"
#include "features/history/history_format.h"
#include "l10n/app_localizations.h"

#include <QClipboard>
#include <QGuiApplication>

namespace vq {

bool isInternalCall(const HistoryCall &call)
{
    if (call.flow == CallFlow::internal)
        return true;
    if (call.counterparty.isEmpty())
        return false;
    // The loop counts the characters 0 to 9 and nothing else, so signs and spaces never push a
    // number over the limit: "20-41" has 4 digits and is internal, "204-1178" has 7 and is not.
    int digits = 0;
    for (const QChar c : call.counterparty)
        digits += (c >= u'0' && c <= u'9') ? 1 : 0;
    return digits <= 6;
}

QString callKind(const AppLocalizations &l10n, const HistoryCall &call)
{
    // An unanswered call returns before the internal test and so never gets the suffix. Each flow
    // other than incoming, internal included, takes the outgoing text.
    if (!call.answered)
        return l10n.text(call.flow == CallFlow::incoming ? u"historyMissed" : u"historyOutgoingNoAnswer");
    const QString kind = l10n.text(call.flow == CallFlow::incoming ? u"historyIncoming" : u"historyOutgoing");
    if (isInternalCall(call))
        return kind + l10n.text(u"desktopCallInternalSuffix");
    return kind;
}

QString callLength(const HistoryCall &call)
{
    // A negative count is shown as "0:00". Minutes do not roll over into hours: 3725 seconds give
    // 62 minutes and a remainder of 5.
    const qint64 seconds = qMax<qint64>(0, call.billableSeconds);
    return QString::number(seconds / 60) + u':' + QStringLiteral("%1").arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

QString desktopCallDay(const AppLocalizations &l10n, const QDateTime &moment, const QDateTime &now,
                       const QTimeZone &zone)
{
    const QString day = formatCallDay(l10n, moment, now, zone);
    // Calendar days between the local dates: a day is not always 24 hours long.
    if (calendarDaysBetween(moment, now, zone) > 1)
        return day;
    // The moment is moved into zone before it is formatted, so that near midnight the printed date
    // is the same local day that was counted above.
    return day + QStringLiteral(", ") + formatPattern(l10n.localeName(), u"d MMMM", moment.toTimeZone(zone));
}

bool copyCallNumber(const QPointer<QObject> &view, const QString &number)
{
    if (auto *clipboard = QGuiApplication::clipboard())
        clipboard->setText(formatPhoneNumber(number));
    return !view.isNull();
}

} // namespace vq
