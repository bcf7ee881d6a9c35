#pragma once
// The account section of the desktop settings: who is signed in, their availability, every device of
// the number (those waiting for confirmation last), signing out and disconnecting this computer. The
// wording of a device row is plain functions over the desktop clock's "now"; DesktopAccountModel puts
// the section on screen.

#include "core/task_guard.h"
#include "desktop/preferences/desktop_preferences.h"
#include "desktop/preferences/local_date_time.h"
#include "features/account/paired_devices.h"
#include "features/auth/auth_models.h"
#include "features/session_views/account_model.h"
#include "l10n/app_localizations.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QVariantList>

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

// The account model with the desktop's device table: every device in one list (those waiting for
// confirmation last), worded on the desktop clock, the last list read kept while it is read again; and
// availability changes one at a time, through the desktop's own availability call.
class DesktopAccountModel : public vq::AccountModel {
    Q_OBJECT
    // A change of the availability runs.
    Q_PROPERTY(bool availabilityBusy READ availabilityBusy NOTIFY changed)
    Q_PROPERTY(QString devicesHeading READ devicesHeading NOTIFY changed)
    // "loading" (before the first list), "failed" (no list known) or "ready".
    Q_PROPERTY(QString tableStatus READ tableStatus NOTIFY changed)
    // [{id, name, computer, current, waiting, title, status, action}]; action: "confirm" (Confirm and
    // Disconnect), "disconnect" or "".
    Q_PROPERTY(QVariantList devices READ devices NOTIFY changed)
public:
    using AccountModel::AccountModel;
    ~DesktopAccountModel() override;

    bool availabilityBusy() const { return m_availabilityBusy; }
    QString devicesHeading() const;
    QString tableStatus() const;
    QVariantList devices() const;

protected:
    void wire(Scope &scope) override;
    void devicesChanged() override;
    Task<> saveAvailability(EmployeeAvailability value) override;

private:
    DesktopClock *m_clock = nullptr;
    // The last list read: a reload keeps showing it.
    std::optional<QList<PairedDevice>> m_known;
    bool m_availabilityBusy = false;
};

} // namespace vq
