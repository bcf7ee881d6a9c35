// Velloquin.exe, the process entry of the Windows edition. One instance runs per user: a later launch
// (a pairing link clicked in a browser) hands its arguments to the running instance and exits. The first
// prepares the process, creates the hidden host window at the monitor's DPI, loads the application from
// the data folder beside the executable and runs it until the window is destroyed.

#include "app_library.h"
#include "host_window.h"
#include "runner_rules.h"
#include "single_instance.h"
#include "user_identity.h"

#include <objbase.h>
#include <shellapi.h>
#include <windows.h>

#include <cstdio>
#include <iostream>
#include <io.h>

namespace vq::runner {

namespace {

std::vector<std::string> commandLineArguments()
{
    int count = 0;
    LPWSTR *arguments = CommandLineToArgvW(GetCommandLineW(), &count);
    if (!arguments)
        return {};
    std::vector<std::string> converted;
    for (int i = 1; i < count; ++i)
        converted.push_back(utf8FromUtf16(reinterpret_cast<const char16_t *>(arguments[i])));
    LocalFree(arguments);
    return converted;
}

// A console of the process's own, for a launch under a debugger without a parent console.
void attachDebugConsole()
{
    if (!AllocConsole())
        return;
    FILE *ignored = nullptr;
    if (freopen_s(&ignored, "CONOUT$", "w", stdout) != 0)
        _dup2(_fileno(stdout), 1);
    if (freopen_s(&ignored, "CONOUT$", "w", stderr) != 0)
        _dup2(_fileno(stdout), 2);
    std::ios::sync_with_stdio();
}

void prepareConsole()
{
    const bool attached = AttachConsole(ATTACH_PARENT_PROCESS) != FALSE;
    if (consoleChoice(attached, IsDebuggerPresent() != FALSE) == ConsoleChoice::OpenOwn)
        attachDebugConsole();
}

int runnerMain()
{
    const std::vector<std::string> arguments = commandLineArguments();
    const std::optional<std::string> userSid = ownUserSid();
    InstanceMutex instance(userSid);
    if (instance.anotherInstanceRuns()) {
        handOverToRunningInstance(*userSid, arguments);
        return 0;
    }
    // The hand-over pipe exists before the application loads, so that a launch during start-up finds it.
    HandOverServer handOver;
    const bool servesHandOver = userSid && handOver.open(*userSid);

    prepareConsole();
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);

    const std::optional<AppLibrary> application = AppLibrary::load();
    if (!application)
        return 1;
    HostWindow window(*application, servesHandOver ? &handOver : nullptr);
    if (!window.create(L"Velloquin", 10, 10, 1280, 800))
        return 1;
    window.setQuitOnClose(true);
    if (servesHandOver) {
        const HWND target = window.handle();
        handOver.start([target] { PostMessageW(target, HostWindow::kLaunchesWaiting, 0, 0); });
    }
    const int code = application->run(arguments);
    CoUninitialize();
    return code;
}

} // namespace

} // namespace vq::runner

// The process ends here, on purpose, once the application has returned: its window and tray icon are
// gone and its stores are closed. The system's orderly end that would follow stops every other thread
// where it stands and then runs each DLL's detach; libstdc++'s detach deletes its thread-exit key, which
// waits for winpthreads' key lock, and a thread the system had stopped could still hold that lock: the
// process then stayed for minutes with no window (seen under Wine in most quits; a real Windows stops
// threads the same way). Nothing of ours is left to run, so nothing is lost by skipping the detaches.
int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int)
{
    const int code = vq::runner::runnerMain();
    std::fflush(nullptr);
    TerminateProcess(GetCurrentProcess(), static_cast<UINT>(code));
    return code;
}
