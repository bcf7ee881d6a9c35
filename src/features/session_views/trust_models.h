#pragma once
// Content trust for the views: the notice of a device with limited content access, the trust banner
// of the conversation list (which re-reads the list when shown and reports the moment this device is
// confirmed), and one other device's confirm and disconnect with the texts of its banner.

#include "core/clock.h"
#include "core/scope/scope.h"
#include "core/task_guard.h"
#include "features/account/paired_devices.h"
#include "features/session_views/screen_model.h"

#include <QStringList>

#include <functional>

namespace vq {

class AuthController;

// Confirms or disconnects another device (re-reading the list whatever the outcome); throws
// ApiException.
using DeviceChange = std::function<Task<>(PairedDevice device)>;

class ContentTrustModel : public vq::ScreenModel {
    Q_OBJECT
    Q_PROPERTY(bool limited READ limited NOTIFY changed)
    Q_PROPERTY(bool canManageOthers READ canManageOthers NOTIFY changed)
    // The notice of a limited device.
    Q_PROPERTY(QString noticeTitle READ noticeTitle NOTIFY changed)
    Q_PROPERTY(QString noticeBody READ noticeBody NOTIFY changed)
    Q_PROPERTY(bool strong READ strong NOTIFY changed)
    // The other devices waiting for confirmation, by id.
    Q_PROPERTY(QStringList pendingIds READ pendingIds NOTIFY changed)
    // Re-read an existing list once shown (the trust banner does).
    Q_PROPERTY(bool refreshOnShow READ refreshOnShow WRITE setRefreshOnShow NOTIFY changed)
public:
    explicit ContentTrustModel(QObject *parent = nullptr);
    ~ContentTrustModel() override;

    bool limited() const { return m_trust && m_trust->value().limited(); }
    bool canManageOthers() const { return m_trust && m_trust->value().canManageOthers(); }
    QString noticeTitle() const { return copy().title; }
    QString noticeBody() const { return copy().body; }
    bool strong() const { return copy().strong; }
    QStringList pendingIds() const;
    bool refreshOnShow() const { return m_refreshOnShow; }
    void setRefreshOnShow(bool refresh);

Q_SIGNALS:
    // This device was limited and is not any more.
    void trusted();

protected:
    void wire(Scope &scope) override;

private:
    struct Copy {
        QString title;
        QString body;
        bool strong = false;
    };
    Copy copy() const;
    void follow();

    Watch<PairedDevicesList> m_list;
    Watch<ContentTrustHolder> m_trust;
    Clock *m_clock = nullptr;
    bool m_refreshOnShow = false;
    bool m_wasLimited = false;
    bool m_listExisted = false;
};

class DeviceTrustModel : public vq::ScreenModel {
    Q_OBJECT
    Q_PROPERTY(QString deviceId READ deviceId WRITE setDeviceId NOTIFY changed)
    // The banner's compact form (its title names the device).
    Q_PROPERTY(bool compact READ compact WRITE setCompact NOTIFY changed)
    Q_PROPERTY(bool known READ known NOTIFY changed)
    Q_PROPERTY(QString name READ name NOTIFY changed)
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(QString text READ text NOTIFY changed)
    // A confirm or disconnect of this device runs.
    Q_PROPERTY(bool busy READ busy NOTIFY changed)
    Q_PROPERTY(QString revokeTitle READ revokeTitle NOTIFY changed)
    Q_PROPERTY(QString revokeMessage READ revokeMessage NOTIFY changed)
public:
    explicit DeviceTrustModel(QObject *parent = nullptr);
    ~DeviceTrustModel() override;

    QString deviceId() const { return m_id; }
    void setDeviceId(const QString &id);
    bool compact() const { return m_compact; }
    void setCompact(bool compact);
    bool known() const { return device().has_value(); }
    QString name() const;
    QString title() const;
    QString text() const;
    bool busy() const { return m_busy; }
    QString revokeTitle() const;
    QString revokeMessage() const;

    // Confirms the device; disconnects it (the view asks first). Nothing while busy.
    Q_INVOKABLE void confirm();
    Q_INVOKABLE void revoke();

Q_SIGNALS:
    // The outcome to show as a snack message, while the view is still shown.
    void done(const QString &message);

protected:
    void wire(Scope &scope) override;

private:
    std::optional<PairedDevice> device() const;
    Task<> change(PairedDevice device, bool confirming);

    AuthController *m_auth = nullptr;
    Watch<PairedDevicesList> m_list;
    Clock *m_clock = nullptr;
    DeviceChange m_confirm;
    DeviceChange m_revoke;
    QString m_id;
    bool m_compact = false;
    bool m_busy = false;
    TaskGuard m_tasks;
};

} // namespace vq
