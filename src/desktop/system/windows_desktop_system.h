#pragma once
// The desktop system of the Windows edition: launch at sign-in through the Run key of the current
// user, files opened through the system's file association, notices through the notice service.
// Its three ports have Windows forms (registry, toasts, ShellExecuteExW) and forms of this host (a
// registry file, freedesktop notices, QDesktopServices).

#include "core/task_guard.h"
#include "desktop/system/desktop_system.h"
#include "desktop/system/notice_service.h"
#include "desktop/system/user_registry.h"

#include <QSet>

#include <memory>

namespace vq {

inline const QString launchAtLoginKey = QStringLiteral("Software\\Microsoft\\Windows\\CurrentVersion\\Run");
inline const QString launchAtLoginValue = QStringLiteral("Velloquin");

// The command that starts this program hidden in the notification area: the quoted program and
// "--background".
QString launchAtLoginCommand(const QString &executablePath);

class WindowsDesktopSystem final : public DesktopSystem {
    Q_OBJECT
public:
    WindowsDesktopSystem(std::shared_ptr<UserRegistry> registry, std::shared_ptr<NoticeService> notices,
                         std::shared_ptr<FileOpener> opener, QString executablePath, QObject *parent = nullptr);

    Task<std::optional<bool>> launchAtLogin() override;
    Task<bool> setLaunchAtLogin(bool enabled) override;
    Task<bool> openFile(QString path, QString mimeType) override;
    Task<bool> prepareNotices() override;
    Task<> showNotice(DesktopNotice notice) override;
    Task<> closeNotice(QString id) override;
    Task<> requestAttention(bool on) override;

private:
    std::shared_ptr<UserRegistry> m_registry;
    std::shared_ptr<NoticeService> m_notices;
    std::shared_ptr<FileOpener> m_opener;
    QString m_executablePath;
    QSet<QString> m_shownNotices;
    bool m_noticesPrepared = false;
    TaskGuard m_tasks;
};

} // namespace vq
