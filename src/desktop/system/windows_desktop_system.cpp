/*
 * Answers desktop requests through three injected ports: the registry for launch at sign-in, the
 * notice service for notices, and the file opener. Showing a notice first prepares the service,
 * then closes a notice already shown under the same id, so the set of shown ids decides what
 * reaches the service. Activations travel the other way, from the service's signal to this
 * object's own event.
 */
#include "desktop/system/windows_desktop_system.h"

#include "core/ui_thread.h"
#include "desktop/url_scheme/url_scheme_registry.h"
#include "desktop/window/desktop_window.h"

namespace vq {

QString launchAtLoginCommand(const QString &executablePath)
{
    return quotedWindowsPath(executablePath) + QLatin1Char(' ') + backgroundArgument;
}

WindowsDesktopSystem::WindowsDesktopSystem(std::shared_ptr<UserRegistry> registry,
                                           std::shared_ptr<NoticeService> notices, std::shared_ptr<FileOpener> opener,
                                           QString executablePath, QObject *parent)
    : DesktopSystem(parent)
    , m_registry(std::move(registry))
    , m_notices(std::move(notices))
    , m_opener(std::move(opener))
    , m_executablePath(std::move(executablePath))
{
    VQ_ASSERT_UI_THREAD();
    connect(m_notices.get(), &NoticeService::activated, this, [this](const QString &id, DesktopNoticeAction action) {
        Q_EMIT noticeEvent({id, action});
    });
}

Task<std::optional<bool>> WindowsDesktopSystem::launchAtLogin()
{
    // Opening first makes an unreachable key throw, so a missing value can be read as a plain
    // "off".
    m_registry->openKey(launchAtLoginKey);
    co_return m_registry->readString(launchAtLoginKey, launchAtLoginValue).has_value();
}

Task<bool> WindowsDesktopSystem::setLaunchAtLogin(bool enabled)
{
    // A key that cannot be opened fails the call; a value that cannot be written or deleted is false.
    m_registry->openKey(launchAtLoginKey);
    try {
        if (enabled)
            m_registry->writeString(launchAtLoginKey, launchAtLoginValue, launchAtLoginCommand(m_executablePath));
        else
            m_registry->remove(launchAtLoginKey, launchAtLoginValue);
    } catch (const RegistryException &) {
        // Only registry errors become false; any other exception still leaves the call.
        co_return false;
    }
    co_return true;
}

Task<bool> WindowsDesktopSystem::openFile(QString path, QString) { co_return co_await m_tasks(m_opener->open(path)); }

Task<bool> WindowsDesktopSystem::prepareNotices()
{
    // The flag is set after the wait, so a preparation that throws is tried again by the next
    // notice.
    if (!m_noticesPrepared) {
        const QString applicationName = QStringLiteral("Velloquin");
        co_await m_tasks(m_notices->prepare(applicationName));
        m_noticesPrepared = true;
    }
    co_return true;
}

Task<> WindowsDesktopSystem::showNotice(DesktopNotice notice)
{
    co_await m_tasks(prepareNotices());
    // Replaces a notice with the same id; for an id not in the set this does nothing.
    co_await m_tasks(closeNotice(notice.id));
    SystemNotice shown{notice.id, notice.title, notice.body, notice.silent, {}};
    if (notice.kind == DesktopNoticeKind::call) {
        // The ringtone rings instead.
        shown.silent = true;
        // The order is fixed: answer first, decline second; a missing label becomes an empty
        // string, so there are two buttons either way.
        shown.buttons = {notice.answer.value_or(QString()), notice.decline.value_or(QString())};
    }
    m_shownNotices.insert(notice.id);
    co_await m_tasks(m_notices->show(std::move(shown)));
}

Task<> WindowsDesktopSystem::closeNotice(QString id)
{
    // The id leaves the set before the wait, so a second close of the same id does nothing.
    if (m_shownNotices.remove(id))
        co_await m_tasks(m_notices->close(id));
}

Task<> WindowsDesktopSystem::requestAttention(bool on)
{
    // The taskbar button flashes until the window is activated; there is nothing to switch off.
    if (QWindow *window = mainDesktopWindow(); on && window)
        window->alert(0);
    co_return;
}

} // namespace vq
