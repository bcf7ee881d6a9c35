#pragma once
// The runner's window as the application's host: it hands the application the window (hidden) and lets
// it install its platform services, offers it every message first, and brings the links of later
// launches to it on this thread, bringing the window to the front for each launch.

#include "app_library.h"
#include "single_instance.h"
#include "win32_window.h"

namespace vq::runner {

class HostWindow : public Win32Window {
public:
    // handOver: the server whose launches this window takes in; none when this instance has no hand-over.
    HostWindow(const AppLibrary &application, HandOverServer *handOver);
    ~HostWindow() override;

    // Posted by the hand-over server when launches are waiting.
    static constexpr UINT kLaunchesWaiting = WM_APP + 1;

protected:
    LRESULT handleMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;
    bool onCreated() override;

private:
    void takeLaunches(HWND window);

    const AppLibrary &m_application;
    HandOverServer *m_handOver;
    VelloquinHost m_host{};
};

} // namespace vq::runner
