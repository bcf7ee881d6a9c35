#pragma once
// The queue texts the phone screen and the desktop view share: the clock of breaks, after-call time
// and waits, a queue's state line and a waiting caller's name.

#include "features/queues/queue_records.h"

#include <chrono>

namespace vq {

class AppLocalizations;
struct ClientContact;

// "0:07", "12:30", from an hour on "1:05:09"; below zero is "0:00".
QString formatQueueClock(std::chrono::milliseconds duration);
// Fixed queues are always "Permanent member, set by the administrator"; otherwise not confirmed,
// pending, logged out or logged in, the first that applies.
QString queueStateLabel(const AppLocalizations &l10n, const QueueEntry &entry, bool notConfirmed, bool pending);
// "Hidden number", the client whose number is exactly the caller's, else the formatted number.
QString waitingCallerLabel(const AppLocalizations &l10n, const WaitingCaller &caller,
                           const QList<ClientContact> &clients);

} // namespace vq
