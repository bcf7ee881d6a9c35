/*
 * Chooses the DesktopSystem for the platform and says whether launch at sign-in can be offered.
 * macOS is recognised at run time through platformCapabilitiesProvider, Windows at compile time
 * through Q_OS_WIN. Systems that are neither share WindowsDesktopSystem, with other notice and
 * file-opening ports beneath it.
 */
#include "desktop/system/desktop_system.h"

#include "core/platform_capabilities.h"
#include "desktop/system/file_openers.h"
#include "desktop/system/mac_desktop_system.h"
#include "desktop/system/windows_desktop_system.h"

#ifdef Q_OS_WIN
#include "desktop/system/toast_notice_service.h"
#else
#include "desktop/system/freedesktop_notice_service.h"
#endif

#include <QCoreApplication>

namespace vq {

namespace {

std::shared_ptr<DesktopSystem> windowsSystem(Scope &scope)
{
#ifdef Q_OS_WIN
    return std::make_shared<WindowsDesktopSystem>(
        scope.share(userRegistryProvider), std::make_shared<ToastNoticeService>(),
        std::make_shared<ShellExecuteFileOpener>(), QCoreApplication::applicationFilePath());
#else
    // The registry comes from the scope, while the notice service and file opener are made here
    // for this system alone. applicationFilePath() needs the QCoreApplication to exist before the
    // provider is first read.
    return std::make_shared<WindowsDesktopSystem>(
        scope.share(userRegistryProvider), std::make_shared<FreedesktopNoticeService>(),
        std::make_shared<DesktopServicesFileOpener>(), QCoreApplication::applicationFilePath());
#endif
}

} // namespace

const Provider<DesktopSystem> desktopSystemProvider{
    "desktopSystemProvider", [](Scope &scope) {
        // Both returns must have the same type for the lambda's return type to be deduced, hence
        // the explicit conversion to the base pointer.
        if (scope.read(platformCapabilitiesProvider).os == AppOs::macos)
            return std::shared_ptr<DesktopSystem>(
                std::make_shared<MacDesktopSystem>(scope.share(nativeChannelProvider)));
        return windowsSystem(scope);
    }};

const Provider<LaunchAtLoginSupport> launchAtLoginSupportProvider{"launchAtLoginSupportProvider", [](Scope &scope) {
#ifdef Q_OS_WIN
                                                                      Q_UNUSED(scope);
                                                                      const bool available = true;
#else
        // Outside Windows builds only macOS gives true, so Linux gets false.
        const bool available = scope.read(platformCapabilitiesProvider).os == AppOs::macos;
#endif
                                                                      return std::make_shared<LaunchAtLoginSupport>(
                                                                          LaunchAtLoginSupport{available});
                                                                  }};

} // namespace vq
