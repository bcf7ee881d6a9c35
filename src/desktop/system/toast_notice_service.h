#pragma once
// Notices as Windows toasts: the notice service of the Windows edition (built only on Windows). The
// program is known to the toast service by its application id, which a Start-menu shortcut of its
// own carries (toasts of unpackaged programs need one). A click on the toast gives open, its two
// buttons answer and decline; the service reports them on a thread of its own, and they reach the
// UI thread queued.

#include "desktop/system/notice_service.h"

#include <QHash>

#include <wrl/client.h>

namespace ABI::Windows::UI::Notifications {
struct IToastNotification;
struct IToastNotifier;
} // namespace ABI::Windows::UI::Notifications

namespace vq {

class ToastNoticeService final : public NoticeService {
    Q_OBJECT
public:
    explicit ToastNoticeService(QString applicationId = QStringLiteral("Velloquin"), QObject *parent = nullptr);
    // Out of line: the toast interfaces are complete only in the source.
    ~ToastNoticeService() override;

    // Sets the process's application id and writes the Start-menu shortcut that carries it when it
    // is missing. Throws std::runtime_error on a failure of the system.
    Task<> prepare(QString applicationName) override;
    Task<> show(SystemNotice notice) override;
    Task<> close(QString id) override;

private:
    QString m_applicationId;
    Microsoft::WRL::ComPtr<ABI::Windows::UI::Notifications::IToastNotifier> m_notifier;
    QHash<QString, Microsoft::WRL::ComPtr<ABI::Windows::UI::Notifications::IToastNotification>> m_shown;
};

} // namespace vq
