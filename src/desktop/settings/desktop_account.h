#pragma once
// The account section of the desktop settings: who is signed in, their availability, every device of
// the number (those waiting for confirmation last), signing out and disconnecting this computer. The
// wording of a device row is plain functions over the desktop clock's "now"; DesktopAccountModel puts
// the section on screen.

#include "desktop/preferences/local_date_time.h"
#include "features/auth/auth_models.h"
#include "l10n/app_localizations.h"

#include <QDateTime>
#include <QList>
#include <QString>

namespace vq {

// The calendar date and the wall-clock time of a local moment, as Qt holds them.
QDateTime wallClockOf(LocalDateTime time);

// When a device was last active: "active 14:05" today, "active Jan 30" on another day.
QString deviceSeen(const AppLocalizations &l10n, const QDateTime &lastSeen, LocalDateTime now);
// A moment: "today at 14:05", or "Jan 30, 14:05" on another day.
QString deviceMoment(const AppLocalizations &l10n, const QDateTime &time, LocalDateTime now);

// Another device with limited access, seen from a device that may confirm and disconnect others.
bool waitsForConfirmation(const PairedDevice &device, bool canManageOthers);
// The devices as the section lists them: first those not waiting, then those waiting, each group in
// the order of the list.
QList<PairedDevice> orderedDevices(const QList<PairedDevice> &devices, bool canManageOthers);

// The two lines of a device row.
QString deviceRowTitle(const AppLocalizations &l10n, const PairedDevice &device, bool canManageOthers);
QString deviceRowStatus(const AppLocalizations &l10n, const PairedDevice &device, bool canManageOthers,
                        LocalDateTime now);

} // namespace vq
