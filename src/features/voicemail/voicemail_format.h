#pragma once
// The texts every voicemail view shares: the m:ss clock, a mailbox's chip label and title, who called
// and from which number, when the message came, and the unheard count.

#include "features/voicemail/voicemail_records.h"

#include <QDateTime>
#include <QTimeZone>

#include <chrono>

namespace vq {

class AppLocalizations;

// Minutes and two-digit seconds, never hours: "0:05", "1:15", "61:40"; below zero is "0:00".
QString formatVoicemailClock(std::chrono::milliseconds duration);
// "Yours 101" for the own mailbox, else the label and its number ("Sales 200").
QString voicemailMailboxChip(const AppLocalizations &l10n, const VoicemailMailbox &box);
// "All mailboxes", "Your mailbox 101", "Sales 200, shared mailbox".
QString voicemailMailboxTitle(const AppLocalizations &l10n, const std::optional<VoicemailMailbox> &box);
// The caller's name, else the formatted number, else "Hidden number".
QString voicemailCaller(const AppLocalizations &l10n, const VoicemailMessage &message);
// "no number"; "ext. 101" for six characters or fewer; else the formatted number.
QString voicemailCallerNumber(const AppLocalizations &l10n, const VoicemailMessage &message);
// Today (or later): the time ("14:05"); yesterday: "Yesterday"; before: the short date ("Mar 4").
QString voicemailWhen(const AppLocalizations &l10n, const QDateTime &moment, const QDateTime &now,
                      const QTimeZone &zone = QTimeZone::systemTimeZone());
// "none not heard", "3 not heard".
QString voicemailUnreadText(const AppLocalizations &l10n, int count);

} // namespace vq
