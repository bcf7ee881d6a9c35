#include "host_window.h"

namespace vq::runner {

HostWindow::HostWindow(const AppLibrary &application, HandOverServer *handOver)
    : m_application(application)
    , m_handOver(handOver)
{
}

HostWindow::~HostWindow() { destroy(); }

bool HostWindow::onCreated()
{
    if (!Win32Window::onCreated())
        return false;
    m_host.size = sizeof m_host;
    m_host.window = handle();
    m_host.context = this;
    m_host.setContent = [](void *context, void *child) {
        static_cast<HostWindow *>(context)->setContent(static_cast<HWND>(child));
    };
    return m_application.registerPlugins(&m_host) == 0;
}

LRESULT HostWindow::handleMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    intptr_t result = 0;
    if (m_application.hostMessage(window, message, wParam, lParam, &result))
        return result;
    if (message == kLaunchesWaiting) {
        takeLaunches(window);
        return 0;
    }
    return Win32Window::handleMessage(window, message, wParam, lParam);
}

void HostWindow::takeLaunches(HWND window)
{
    if (!m_handOver)
        return;
    for (const auto &links : m_handOver->takeLaunches()) {
        for (const auto &link : links)
            m_application.deliverLink(link.c_str());
        // Every later launch, with a link or without, brings this instance up: from the tray, from the
        // taskbar, from behind other windows. An application with a top-level window of its own brings
        // that one; otherwise the content is this window's.
        intptr_t result = 0;
        if (m_application.hostMessage(window, VELLOQUIN_HOST_BRING_TO_FRONT, 0, 0, &result))
            continue;
        ShowWindow(window, SW_SHOW);
        ShowWindow(window, SW_RESTORE);
        SetForegroundWindow(window);
    }
}

} // namespace vq::runner
