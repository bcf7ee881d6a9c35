#pragma once
// How calls read in the chat: the title and time line of a call row in a conversation's timeline, the
// outcome and duration of a call, and the call preview of the conversation list. Every text comes from
// the active catalogue.

#include "features/chat/calls/chat_calls.h"

#include <QString>

#include <optional>

namespace vq {

class AppLocalizations;

// "45 s" under a minute, else "2 min 5 s".
QString chatCallDuration(const AppLocalizations &l10n, qint64 seconds);
// The duration of an answered call; none for an unanswered incoming one; else "busy", "could not
// connect" or "no answer".
std::optional<QString> chatCallOutcome(const AppLocalizations &l10n, const HistoryCall &call);
// The missed-call count when the whole group is missed, else "Incoming call" or "Outgoing call" by the
// latest call.
QString chatCallTitle(const AppLocalizations &l10n, const CallGroup &group);
// The start as hours and minutes ("09:00"; "09:00-09:10" for a group whose first and latest differ),
// and for a single call ", " and its outcome when it has one.
QString chatCallTime(const AppLocalizations &l10n, const CallGroup &group);
// "Missed call", "Call, line busy", "Call failed", "Call not answered", or "Call, 2 min" ("Call, 59 s"
// under a minute; minutes rounded half away from zero).
QString chatCallPreview(const AppLocalizations &l10n, const HistoryCall &call);

} // namespace vq
