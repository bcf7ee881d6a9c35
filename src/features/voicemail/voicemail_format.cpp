/*
 * Turns voicemail records into the short texts the views show, with no state of its own. Wording
 * comes from AppLocalizations, while phone numbers and dates go through shared formatters. A
 * caller's name or number that is empty is treated like a missing one, and the mailbox title
 * builds on the chip label.
 */
#include "features/voicemail/voicemail_format.h"

#include "app/text/phone_number_format.h"
#include "app/text/text_formats.h"
#include "core/calendar_days.h"
#include "l10n/app_localizations.h"

namespace vq {

QString formatVoicemailClock(std::chrono::milliseconds duration)
{
    // Part seconds are dropped, not rounded: 65900 ms gives 65 s and so 1:05, and 3700000 ms gives
    // 61:40.
    const qint64 seconds = std::max<qint64>(0, std::chrono::duration_cast<std::chrono::seconds>(duration).count());
    return QStringLiteral("%1:%2").arg(seconds / 60).arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

QString voicemailMailboxChip(const AppLocalizations &l10n, const VoicemailMailbox &box)
{
    if (box.own)
        return l10n.text(u"voicemailYours", {{QStringLiteral("number"), box.number.value_or(QString())}});
    if (box.number)
        return box.label + QLatin1Char(' ') + *box.number;
    return box.label;
}

QString voicemailMailboxTitle(const AppLocalizations &l10n, const std::optional<VoicemailMailbox> &box)
{
    if (!box)
        return l10n.text(u"voicemailAllMailboxes");
    if (box->own)
        return l10n.text(u"voicemailYourMailbox", {{QStringLiteral("number"), box->number.value_or(QString())}});
    // An own mailbox has already returned, so the chip here is the label with its number, if any;
    // sharing only wraps it.
    const QString chip = voicemailMailboxChip(l10n, *box);
    return box->shared ? l10n.text(u"voicemailSharedMailbox", {{QStringLiteral("label"), chip}}) : chip;
}

QString voicemailCaller(const AppLocalizations &l10n, const VoicemailMessage &message)
{
    if (message.callerName && !message.callerName->isEmpty())
        return *message.callerName;
    if (message.callerNumber && !message.callerNumber->isEmpty())
        return formatPhoneNumber(*message.callerNumber);
    return l10n.text(u"voicemailHiddenNumber");
}

QString voicemailCallerNumber(const AppLocalizations &l10n, const VoicemailMessage &message)
{
    if (!message.callerNumber || message.callerNumber->isEmpty())
        return l10n.text(u"voicemailNoNumber");
    // Length alone tells an extension from a full number: 101 becomes the extension text, 5550123
    // is formatted.
    if (message.callerNumber->size() > 6)
        return formatPhoneNumber(*message.callerNumber);
    return l10n.text(u"voicemailExtension", {{QStringLiteral("number"), *message.callerNumber}});
}

QString voicemailWhen(const AppLocalizations &l10n, const QDateTime &moment, const QDateTime &now,
                      const QTimeZone &zone)
{
    // Counts calendar days in the zone, not spans of 24 hours: a call at 23:50 read at 00:10 is
    // yesterday's.
    const qint64 days = calendarDaysBetween(moment, now, zone);
    const QDateTime local = moment.toTimeZone(zone);
    if (days > 1)
        return formatSkeleton(l10n.localeName(), u"MMMd", local);
    if (days == 1)
        return l10n.text(u"dayYesterday");
    // Zero days and negative ones, from a moment after now, end here.
    return formatSkeleton(l10n.localeName(), u"Hm", local);
}

QString voicemailUnreadText(const AppLocalizations &l10n, int count) { return l10n.voicemailUnreadCount(count); }

} // namespace vq
