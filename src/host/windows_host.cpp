// The application's side of the Windows runner's contract. The runner creates the hidden host window,
// lets the application install its platform services (Qt provides most of them inside this library;
// the deep-link service binds to the host), then calls velloquinMain, whose QGuiApplication::exec()
// dispatches every message of the thread, the host's too, and ends when the application quits.
//
// The window the user sees is the application's own top-level Qt window, not a child of the host: its
// title bar is ours (one title bar, not the host's caption above it), and the window modes (the compact
// incoming card, the mini call window, always-on-top, minimise, maximise, the centred first size) act
// on it directly. A Qt Quick window made the child of a foreign Win32 window also draws nothing under
// Wine. The host window stays hidden: the runner finds the running instance by it, and a later launch
// reaches the application through it (VELLOQUIN_HOST_BRING_TO_FRONT, WM_CLOSE).

#include "host/windows_host.h"

#include "app/root/velloquin_application.h"
#include "features/connect/app_link_listener.h"
#include "host/velloquin_host.h"

#include "desktop/window/desktop_window.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QPointer>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QStringList>
#include <QWindow>

#include <windows.h>

#include <array>
#include <cstring>
#include <utility>

namespace vq {

namespace {

// Links handed over before the application's listener exists.
QStringList earlyLinks;
QPointer<AppLinkListener> listener;

// Each platform service by its name in the host's table. Qt gives the application most of them
// itself; these bind what must go through the host.
struct PlatformService {
    const char *name;
    void (*install)();
};

void noInstallNeeded() { }

constexpr std::array<PlatformService, VELLOQUIN_PLATFORM_SERVICE_COUNT> platformServices{{
    {"deep-links", noInstallNeeded}, // links arrive through velloquinDeliverLink
    {"audio-player", noInstallNeeded},
    {"network-connectivity", noInstallNeeded},
    {"file-drop", noInstallNeeded},
    {"file-picker", noInstallNeeded},
    {"secure-storage", noInstallNeeded},
    {"webrtc", noInstallNeeded},
    {"desktop-notifications", noInstallNeeded},
    {"permissions", noInstallNeeded},
    {"audio-recorder", noInstallNeeded},
    {"screen-information", noInstallNeeded},
    {"tray-icon", noInstallNeeded},
    {"url-opener", noInstallNeeded},
    {"window-manager", noInstallNeeded}, // the host window follows the application's window
}};

} // namespace

void attachToWindowsHost(VelloquinApplication &application)
{
    listener = &application.scope().read(appLinkListenerProvider);
    for (const auto &link : std::exchange(earlyLinks, {}))
        listener->deliver(link);
}

bool chooseGraphicsForWine()
{
    if (qEnvironmentVariableIsSet("QSG_RHI_BACKEND"))
        return false;
    const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    if (!ntdll || !GetProcAddress(ntdll, "wine_get_version"))
        return false;
    QQuickWindow::setGraphicsApi(QSGRendererInterface::OpenGL);
    return true;
}

namespace {

// A later launch: the window comes forward from the tray, the taskbar or behind other windows. The
// launching process allowed this one to take the foreground.
void bringToFront()
{
    QWindow *window = mainDesktopWindow();
    if (!window)
        return;
    if (window->windowStates() & Qt::WindowMinimized)
        window->setWindowStates(window->windowStates() & ~Qt::WindowMinimized);
    window->show();
    window->raise();
    window->requestActivate();
}

} // namespace

} // namespace vq

extern "C" {

VELLOQUIN_EXPORT int velloquinRegisterPlugins(const VelloquinHost *host)
{
    if (!host || host->size < sizeof(VelloquinHost))
        return 1;
    for (std::size_t i = 0; i < vq::platformServices.size(); ++i) {
        if (std::strcmp(vq::platformServices[i].name, velloquinPlatformServices[i]) != 0)
            return 1;
        vq::platformServices[i].install();
    }
    return 0;
}

VELLOQUIN_EXPORT int velloquinHostMessage(void *, uint32_t message, uintptr_t, intptr_t, intptr_t *result)
{
    if (message == VELLOQUIN_HOST_BRING_TO_FRONT) {
        vq::bringToFront();
        *result = 0;
        return 1;
    }
    // Closing is the application's decision (hide to the tray, the mini call window, or quit): the close
    // guard of its window takes the request; the host window stays.
    QWindow *window = vq::mainDesktopWindow();
    if (message != WM_CLOSE || !window)
        return 0;
    QCloseEvent close;
    QCoreApplication::sendEvent(window, &close);
    *result = 0;
    return 1;
}

VELLOQUIN_EXPORT void velloquinDeliverLink(const char *utf8)
{
    const QString link = QString::fromUtf8(utf8 ? utf8 : "");
    if (vq::listener)
        vq::listener->deliver(link);
    else
        vq::earlyLinks << link;
}
}
