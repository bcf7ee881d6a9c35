/*
 * Builds the display texts for queues from the values passed in, without keeping state.
 */
#include "features/queues/queue_format.h"

#include "app/text/phone_number_format.h"
#include "features/contacts/directory_records.h"
#include "l10n/app_localizations.h"

namespace vq {

QString formatQueueClock(std::chrono::milliseconds duration)
{
    // Part seconds are cut off, not rounded: 59,999 ms shows as "0:59".
    const qint64 seconds = std::max<qint64>(0, std::chrono::duration_cast<std::chrono::seconds>(duration).count());
    const auto two = [](qint64 n) { return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0')); };
    if (seconds < 3600)
        return QString::number(seconds / 60) + QLatin1Char(':') + two(seconds % 60);
    // For 3909 seconds: 3909 / 3600 is 1, 65 minutes % 60 is 5 and 3909 % 60 is 9, giving
    // "1:05:09".
    return QString::number(seconds / 3600) + QLatin1Char(':') + two(seconds / 60 % 60) + QLatin1Char(':')
        + two(seconds % 60);
}

QString queueStateLabel(const AppLocalizations &l10n, const QueueEntry &entry, bool notConfirmed, bool pending)
{
    if (entry.fixed)
        return l10n.text(u"queuesFixed");
    if (notConfirmed)
        return l10n.text(u"queuesNotConfirmed");
    if (pending)
        return l10n.text(u"queuesPending");
    return l10n.text(entry.loggedIn ? u"queuesLoggedIn" : u"queuesLoggedOut");
}

QString waitingCallerLabel(const AppLocalizations &l10n, const WaitingCaller &caller,
                           const QList<ClientContact> &clients)
{
    if (!caller.callerNumber)
        return l10n.text(u"voicemailHiddenNumber");
    // Numbers are compared as text, so the same number written differently does not match. If
    // several clients share a number, the first in the list gives the name.
    for (const ClientContact &client : clients) {
        if (client.phoneNumber == *caller.callerNumber)
            return client.displayName;
    }
    return formatPhoneNumber(*caller.callerNumber);
}

} // namespace vq
