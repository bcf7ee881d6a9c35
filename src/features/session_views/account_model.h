#pragma once
// The account page: who is signed in, their availability and the application's language, the phones
// and computers of the number (pending ones first as banners), and the two ways out: disconnecting
// this device (only once the PBX accepted the logout) and signing out (at once). The desktop's account
// section is this model too (DesktopAccountModel adds its device table); each layout places it its way.

#include "core/clock.h"
#include "core/task_guard.h"
#include "features/account/paired_devices.h"
#include "features/session_views/screen_model.h"

#include <QStringList>
#include <QVariantList>

namespace vq {

class AuthController;
class AuthenticatedClient;
class LocaleController;

class AccountModel : public vq::ScreenModel {
    Q_OBJECT
    Q_PROPERTY(bool signedIn READ signedIn NOTIFY changed)
    // The person's display name, else the identity's label.
    Q_PROPERTY(QString name READ name NOTIFY changed)
    Q_PROPERTY(QString numberLine READ numberLine NOTIFY changed)
    // No person behind the number: a square avatar and no availability row.
    Q_PROPERTY(bool hasPerson READ hasPerson NOTIFY changed)
    // "available", "onBreak" or "offline"
    Q_PROPERTY(QString availability READ availability NOTIFY changed)
    Q_PROPERTY(QString availabilityLabel READ availabilityLabel NOTIFY changed)
    // The presence mark of the availability: "available", "away" or "unavailable".
    Q_PROPERTY(QString availabilityShape READ availabilityShape NOTIFY changed)
    Q_PROPERTY(bool savingAvailability READ savingAvailability NOTIFY changed)
    Q_PROPERTY(bool availabilityFailed READ availabilityFailed NOTIFY changed)
    // The kit's options ({value, label, detail, leading}) of the two pickers.
    Q_PROPERTY(QVariantList availabilityOptions READ availabilityOptions NOTIFY changed)
    Q_PROPERTY(QVariantList languageOptions READ languageOptions NOTIFY changed)
    // "" (follow the system), "pl" or "en"
    Q_PROPERTY(QString languageValue READ languageValue NOTIFY changed)
    Q_PROPERTY(QString languageLabel READ languageLabel NOTIFY changed)
    // "loading", "failed" or "ready"
    Q_PROPERTY(QString devicesStatus READ devicesStatus NOTIFY changed)
    // The number of devices once the list is known, else empty.
    Q_PROPERTY(QString countText READ countText NOTIFY changed)
    // Ids of the devices waiting for confirmation (shown as banners).
    Q_PROPERTY(QStringList pendingIds READ pendingIds NOTIFY changed)
    // The device rows: [{id, name, computer, current, tag, status, limited, contentLine, canDisconnect}]
    Q_PROPERTY(QVariantList listedDevices READ listedDevices NOTIFY changed)
    Q_PROPERTY(bool disconnectFailed READ disconnectFailed NOTIFY changed)
    // The confirmation before disconnecting this device: title, message, the confirming label (also the
    // button's) and, on phones, the icon and the points ({icon, text}).
    Q_PROPERTY(QString disconnectTitle READ disconnectTitle NOTIFY changed)
    Q_PROPERTY(QString disconnectMessage READ disconnectMessage NOTIFY changed)
    Q_PROPERTY(QString disconnectLabel READ disconnectLabel NOTIFY changed)
    Q_PROPERTY(QString disconnectIcon READ disconnectIcon NOTIFY changed)
    Q_PROPERTY(QVariantList disconnectPoints READ disconnectPoints NOTIFY changed)
public:
    explicit AccountModel(QObject *parent = nullptr);
    ~AccountModel() override;

    bool signedIn() const { return identity() != nullptr; }
    QString name() const;
    QString numberLine() const;
    bool hasPerson() const;
    QString availability() const;
    QString availabilityLabel() const;
    QString availabilityShape() const;
    bool savingAvailability() const { return m_savingAvailability; }
    bool availabilityFailed() const { return m_availabilityFailed; }
    QVariantList availabilityOptions() const;
    QVariantList languageOptions() const;
    QString languageValue() const;
    QString languageLabel() const;
    QString devicesStatus() const;
    QString countText() const;
    QStringList pendingIds() const;
    QVariantList listedDevices() const;
    bool disconnectFailed() const { return m_disconnectFailed; }
    QString disconnectTitle() const;
    QString disconnectMessage() const;
    QString disconnectLabel() const;
    QString disconnectIcon() const;
    QVariantList disconnectPoints() const;

    // A choice of the availability picker; the one in force sends nothing.
    Q_INVOKABLE void chooseAvailability(const QString &value);
    // A choice of the language picker, even the one in force: "" follows the system.
    Q_INVOKABLE void chooseLanguage(const QString &value);
    // Disconnects this device; the view asked for confirmation.
    Q_INVOKABLE void disconnectThis();
    Q_INVOKABLE void signOut();

protected:
    void wire(Scope &scope) override;
    // The device list changed (its status or its devices).
    virtual void devicesChanged() { Q_EMIT changed(); }
    // Sends a chosen availability other than the one in force.
    virtual Task<> saveAvailability(EmployeeAvailability value);

    const MobileIdentity *identity() const;
    bool canManageOthers() const;

    AuthController *m_auth = nullptr;
    AuthenticatedClient *m_client = nullptr;
    Watch<PairedDevicesList> m_list;
    Watch<ContentTrustHolder> m_trust;

private:
    QList<PairedDevice> pending() const;
    Task<> disconnect();

    LocaleController *m_locale = nullptr;
    Clock *m_clock = nullptr;
    bool m_savingAvailability = false;
    bool m_availabilityFailed = false;
    bool m_disconnectFailed = false;

protected:
    // Declared last: it ends first, before anything its coroutines read.
    TaskGuard m_tasks;
};

} // namespace vq
