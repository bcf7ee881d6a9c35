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
#include "features/session_views/screen_model.h"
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

class AuthenticatedClient;

class DesktopAccountModel : public vq::ScreenModel {
    Q_OBJECT
    Q_PROPERTY(bool signedIn READ signedIn NOTIFY changed)
    // The person's display name, else the identity's label.
    Q_PROPERTY(QString name READ name NOTIFY changed)
    Q_PROPERTY(QString numberLine READ numberLine NOTIFY changed)
    // No person behind the number: a square avatar and no availability row.
    Q_PROPERTY(bool hasPerson READ hasPerson NOTIFY changed)
    // "available", "onBreak" or "offline"; its label and presence mark.
    Q_PROPERTY(QString availability READ availability NOTIFY changed)
    Q_PROPERTY(QString availabilityLabel READ availabilityLabel NOTIFY changed)
    Q_PROPERTY(QString availabilityShape READ availabilityShape NOTIFY changed)
    Q_PROPERTY(QVariantList availabilityOptions READ availabilityOptions NOTIFY changed)
    // A change of the availability runs.
    Q_PROPERTY(bool availabilityBusy READ availabilityBusy NOTIFY changed)
    Q_PROPERTY(QString devicesHeading READ devicesHeading NOTIFY changed)
    // "loading" (before the first list), "failed" (no list known) or "ready".
    Q_PROPERTY(QString devicesStatus READ devicesStatus NOTIFY changed)
    // [{id, name, computer, current, waiting, title, status, action}]; action: "confirm" (Confirm and
    // Disconnect), "disconnect" or "".
    Q_PROPERTY(QVariantList devices READ devices NOTIFY changed)
    Q_PROPERTY(bool disconnectFailed READ disconnectFailed NOTIFY changed)
public:
    using ScreenModel::ScreenModel;
    ~DesktopAccountModel() override;

    bool signedIn() const { return identity() != nullptr; }
    QString name() const;
    QString numberLine() const;
    bool hasPerson() const;
    QString availability() const;
    QString availabilityLabel() const;
    QString availabilityShape() const;
    QVariantList availabilityOptions() const;
    bool availabilityBusy() const { return m_availabilityBusy; }
    QString devicesHeading() const;
    QString devicesStatus() const;
    QVariantList devices() const;
    bool disconnectFailed() const { return m_disconnectFailed; }

    // A choice of the availability menu; the one in force sends nothing.
    Q_INVOKABLE void chooseAvailability(const QString &value);
    // Disconnects this computer; the view asked for confirmation.
    Q_INVOKABLE void disconnectThis();
    // Signs out at once, also when the PBX cannot be reached.
    Q_INVOKABLE void signOut();

protected:
    void wire(Scope &scope) override;

private:
    const MobileIdentity *identity() const;
    bool canManageOthers() const;
    void listChanged();
    Task<> saveAvailability(EmployeeAvailability value);
    Task<> disconnect();

    AuthController *m_auth = nullptr;
    AuthenticatedClient *m_client = nullptr;
    DesktopClock *m_clock = nullptr;
    Watch<PairedDevicesList> m_list;
    Watch<ContentTrustHolder> m_trust;
    // The last list read: a reload keeps showing it.
    std::optional<QList<PairedDevice>> m_known;
    bool m_availabilityBusy = false;
    bool m_disconnectFailed = false;
    TaskGuard m_tasks;
};

} // namespace vq
