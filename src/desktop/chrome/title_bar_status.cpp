/*
 * Turns a phone state into the title bar's text. The status decides whether there is one; a
 * ringing call gets a fixed label, the others a call or consultation label, followed by the talk
 * time once the phone state has a connection time.
 */
#include "desktop/chrome/title_bar_status.h"

#include "l10n/app_localizations.h"

#include <algorithm>

namespace vq {

bool titleBarShowsCall(PhoneStatus status)
{
    return status == PhoneStatus::Incoming || status == PhoneStatus::Answering || status == PhoneStatus::Calling
        || status == PhoneStatus::InCall;
}

QString titleBarTalkTime(qint64 seconds)
{
    // A negative span, as after the clock is set back, shows 00:00; 3725 seconds show 62:05.
    const qint64 clamped = std::clamp<qint64>(seconds, 0, 359999);
    return QStringLiteral("%1:%2")
        .arg(clamped / 60, 2, 10, QLatin1Char('0'))
        .arg(clamped % 60, 2, 10, QLatin1Char('0'));
}

std::optional<QString> titleBarStatus(const AppLocalizations &l10n, const PhoneState &phone, const QDateTime &now)
{
    if (!titleBarShowsCall(phone.status))
        return std::nullopt;
    if (phone.status == PhoneStatus::Incoming)
        return l10n.text(u"callProgressIncoming");
    const bool consulting =
        phone.transferStatus != TransferStatus::Idle && phone.consultationPurpose == ConsultationPurpose::Transfer;
    const QString label = l10n.text(consulting ? u"titleBarConsultation" : u"titleBarCall");
    if (!phone.connectedAt)
        return label;
    return label + QStringLiteral(", ") + titleBarTalkTime(phone.connectedAt->secsTo(now));
}

} // namespace vq
