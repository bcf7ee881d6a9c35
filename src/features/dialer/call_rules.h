#pragma once
// The small rules the dialer, the keypad, the call screen and the transfer picker share: the talk
// timer's text, the keypad's key sizes, whose a typed number is, and whether a typed search is a
// number to dial.

#include "features/contacts/directory_records.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

namespace vq {

class AppLocalizations;

// The time since start as minutes and seconds, each at least two digits, without an hour part:
// 3 h 5 min 7 s reads "185:07". A start in the future reads "00:00".
QString elapsedText(const QDateTime &start, const QDateTime &now);

// The keypad's key diameter for its width: (width - 56) / 3, kept between 52 and maxKeySize.
double keySizeFor(double width, double maxKeySize);
// The gap between the keys of a row: wider once the keys are large.
double keyGapFor(double keySize);
// The largest key the dialer page allows for its height: five rows under the number block, kept
// between 52 and 72.
double dialerMaxKeySize(double height);

// The digits of a number in any notation ("+48 600-100-200" gives "48600100200").
QString digitsOf(const QString &number);
// Whether a typed number leaves the company (more than six digits), so the callee sees the company's
// number.
bool reachesOutside(const QString &number);
// Who a typed number belongs to: a colleague (never the user's own entry) by the digits of the
// primary number, else a client by the digits of the phone number ("Anna Nowak, client"). None
// without digits or owner.
std::optional<QString> numberOwner(const AppLocalizations &l10n, const QString &number, const QList<TeamMember> &team,
                                   const QList<ClientContact> &clients);

// The typed search as a number to dial: only digits, "*", "#" and "+", and not the number already on
// the call.
std::optional<QString> directNumber(const QString &query, const std::optional<QString> &remoteNumber);

} // namespace vq
