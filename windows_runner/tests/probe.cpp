// A Win32 probe for the runner's tests under Wine. One command per run, results as lines on standard
// output; waits are bounded.
//
//   window <ms>                wait for the runner's window (hidden too): handle, visibility, state, geometry, DPI
//   minimise | close           minimise the window, or ask it to close (WM_CLOSE)
//   run <ms> <exe> <args...>   launch with CreateProcessW and wait: "exit <code>" and "elapsed <ms>"
//   start <exe> <args...>      launch without waiting
//   handover <exe> <args...>   minimise the window, launch and wait (as run), then wait until the window is
//                              no longer minimised and describe it
//   many <n> <ms> <exe> <link> launch n at once with the links <link>0 .. <link>n-1; wait until all but one
//                              have ended: their exit codes
//   later <ms> <exe> <link>   launch once without arguments and, <ms> later, once with the link; wait for
//                              the second: its exit code
//   resources <exe>            the sizes of icon group 101, the manifest and the version strings
//   squat                      hold the hand-over pipe's name, sending every client away, until standard
//                              input closes; then report how many instances the name had
//   dacl                       the DACLs of the instance mutex and the hand-over pipe
//   app-windows <ms>           wait until the process of the runner's window has a visible top-level window
//                              of its own besides it; then describe each of its top-level windows (class,
//                              visibility, caption, always-on-top, state, geometry)
//   app-minimise               minimise the application's visible window
//   tray-menu <x> <y>          open the application's tray menu at the point, as a right click on its
//                              notification-area icon does (the icon's callback message to Qt's tray window)
//   foreground                 the foreground window: its class, whether it is the application's, its process
//   counts                     the application's process: its open handles and its threads (with their
//                              names)
//   file-dialog <ms> [<path>]  wait for a file dialog of the application's process (the system's, a dialog
//                              window): its caption, controls and the names its file list shows; with a
//                              path, put it into the file name field and press Open
//   credentials                the Credential Manager's entries of this user: target name and secret size
//                              (never the secret)
//   trust-root <file>          add the certificate in the file (PEM or DER) to the current user's trusted roots
//   tamper <file>              whether another process may open the file to write to it and to delete or
//                              rename it: "tamper write=<error> delete=<error>" (0: it may); changes nothing
//
// Arguments may hold \uXXXX, which stands for that UTF-16 unit (a lone surrogate too).

#include "runner_rules.h"
#include "user_identity.h"

#include <aclapi.h>
#include <sddl.h>
#include <shellscalingapi.h>
#include <windows.h>

#include <commctrl.h>
#include <tlhelp32.h>
#include <wincred.h>
#include <wincrypt.h>
#include <winternl.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

using namespace vq::runner;

namespace {

using Clock = std::chrono::steady_clock;

void say(const std::string &line)
{
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

std::string narrow(const std::wstring &text) { return utf8FromUtf16(reinterpret_cast<const char16_t *>(text.c_str())); }

std::wstring unescape(const std::wstring &text)
{
    std::wstring out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == L'\\' && i + 5 < text.size() && text[i + 1] == L'u') {
            out += static_cast<wchar_t>(std::wcstoul(text.substr(i + 2, 4).c_str(), nullptr, 16));
            i += 5;
        } else {
            out += text[i];
        }
    }
    return out;
}

// Quotes an argument so that CommandLineToArgvW gives it back unchanged.
std::wstring quoted(const std::wstring &argument)
{
    if (!argument.empty() && argument.find_first_of(L" \t\n\v\"") == std::wstring::npos)
        return argument;
    std::wstring out = L"\"";
    std::size_t backslashes = 0;
    for (wchar_t c : argument) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        out.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
        backslashes = 0;
        out += c;
    }
    out.append(backslashes * 2, L'\\');
    return out + L"\"";
}

HANDLE launch(const std::wstring &exe, const std::vector<std::wstring> &arguments)
{
    std::wstring commandLine = quoted(exe);
    for (const auto &argument : arguments)
        commandLine += L" " + quoted(unescape(argument));
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    // Wine's process creation now and then fails with ERROR_INTERNAL_ERROR on a loaded machine, before
    // the program runs a line of its own; a second try starts it.
    for (int attempt = 0;; ++attempt) {
        if (CreateProcessW(exe.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                           &process))
            break;
        const DWORD error = GetLastError();
        if (error != ERROR_INTERNAL_ERROR || attempt == 2) {
            say("launch-failed " + std::to_string(error));
            return nullptr;
        }
        Sleep(100);
    }
    CloseHandle(process.hThread);
    return process.hProcess;
}

HWND findWindow(DWORD timeoutMs)
{
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        if (HWND window = FindWindowW(L"VELLOQUIN_DESKTOP_WINDOW", L"Velloquin"))
            return window;
        if (Clock::now() >= deadline)
            return nullptr;
        Sleep(20);
    }
}

// The DPI of the window's monitor as a process started now sees it. (Wine's GetDpiForWindow keeps the DPI
// its server started with.)
unsigned monitorDpi(HWND window)
{
    UINT x = 0;
    UINT y = 0;
    if (FAILED(GetDpiForMonitor(MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST), MDT_EFFECTIVE_DPI, &x, &y)))
        return 0;
    return x;
}

int describeWindow(DWORD timeoutMs)
{
    HWND window = findWindow(timeoutMs);
    if (!window) {
        say("no-window");
        return 2;
    }
    RECT frame{};
    GetWindowRect(window, &frame);
    char line[256];
    std::snprintf(line, sizeof line,
                  "window visible=%d iconic=%d foreground=%d x=%ld y=%ld width=%ld height=%ld dpi=%u",
                  IsWindowVisible(window) ? 1 : 0, IsIconic(window) ? 1 : 0, GetForegroundWindow() == window ? 1 : 0,
                  frame.left, frame.top, frame.right - frame.left, frame.bottom - frame.top, monitorDpi(window));
    say(line);
    return 0;
}

// The top-level windows of the process that owns the runner's window.
std::vector<HWND> processWindows(HWND host)
{
    struct Walk {
        DWORD process;
        std::vector<HWND> windows;
    } walk{0, {}};
    GetWindowThreadProcessId(host, &walk.process);
    EnumWindows(
        [](HWND window, LPARAM context) -> BOOL {
            auto *walk = reinterpret_cast<Walk *>(context);
            DWORD process = 0;
            GetWindowThreadProcessId(window, &process);
            if (process == walk->process)
                walk->windows.push_back(window);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&walk));
    return walk.windows;
}

// The application's own visible top-level window: not the host, and not a helper window of size 0.
HWND applicationWindow(HWND host)
{
    for (HWND window : processWindows(host)) {
        RECT frame{};
        GetWindowRect(window, &frame);
        if (window != host && IsWindowVisible(window) && frame.right - frame.left > 1)
            return window;
    }
    return nullptr;
}

int describeApplicationWindows(DWORD timeoutMs)
{
    HWND host = findWindow(timeoutMs);
    if (!host) {
        say("no-window");
        return 2;
    }
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!applicationWindow(host) && Clock::now() < deadline)
        Sleep(20);
    for (HWND window : processWindows(host)) {
        wchar_t className[128] = L"";
        GetClassNameW(window, className, 128);
        RECT frame{};
        GetWindowRect(window, &frame);
        const LONG_PTR style = GetWindowLongPtrW(window, GWL_STYLE);
        const LONG_PTR extended = GetWindowLongPtrW(window, GWL_EXSTYLE);
        char line[512];
        std::snprintf(line, sizeof line,
                      "top-level class=%s host=%d visible=%d caption=%d topmost=%d iconic=%d zoomed=%d "
                      "foreground=%d x=%ld y=%ld width=%ld height=%ld",
                      narrow(className).c_str(), window == host ? 1 : 0, IsWindowVisible(window) ? 1 : 0,
                      (style & WS_CAPTION) == WS_CAPTION ? 1 : 0, (extended & WS_EX_TOPMOST) ? 1 : 0,
                      IsIconic(window) ? 1 : 0, IsZoomed(window) ? 1 : 0, GetForegroundWindow() == window ? 1 : 0,
                      frame.left, frame.top, frame.right - frame.left, frame.bottom - frame.top);
        say(line);
    }
    return 0;
}

// The message Qt's tray icon asks the shell to send for its icon (WM_APP + 101), and the window it goes
// to: a message-only window of the application's process whose class ends with this name.
constexpr UINT trayIconMessage = WM_APP + 101;
constexpr wchar_t trayWindowClass[] = L"TrayIconMessageWindowClass";

int openTrayMenu(int x, int y)
{
    HWND host = findWindow(0);
    if (!host)
        return 2;
    DWORD application = 0;
    GetWindowThreadProcessId(host, &application);
    const std::wstring suffix = trayWindowClass;
    // Qt makes it a message-only window; a top-level one is taken as well.
    std::vector<HWND> candidates = processWindows(host);
    for (HWND window = FindWindowExW(HWND_MESSAGE, nullptr, nullptr, nullptr); window;
         window = FindWindowExW(HWND_MESSAGE, window, nullptr, nullptr))
        candidates.push_back(window);
    std::string seen;
    for (HWND window : candidates) {
        DWORD process = 0;
        GetWindowThreadProcessId(window, &process);
        wchar_t className[128] = L"";
        GetClassNameW(window, className, 128);
        const std::wstring name = className;
        if (process == application)
            seen += " " + narrow(name);
        if (process != application || name.size() < suffix.size()
            || name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0)
            continue;
        // NOTIFYICON_VERSION_4: the event in the low word, the icon's id (0) in the high word, the point in
        // the other parameter.
        PostMessageW(window, trayIconMessage, MAKEWPARAM(x, y), MAKELPARAM(WM_CONTEXTMENU, 0));
        say("tray-menu " + narrow(name));
        return 0;
    }
    say("no-tray among" + seen);
    return 3;
}

int describeForeground()
{
    HWND host = findWindow(0);
    DWORD application = 0;
    if (host)
        GetWindowThreadProcessId(host, &application);
    HWND window = GetForegroundWindow();
    wchar_t className[128] = L"";
    DWORD process = 0;
    if (window) {
        GetClassNameW(window, className, 128);
        GetWindowThreadProcessId(window, &process);
    }
    say("foreground class=" + narrow(className) + " application=" + std::to_string(window && process == application ? 1 : 0)
        + " process=" + std::to_string(process));
    return 0;
}

// A system information class's answer, in a buffer grown until it fits.
std::vector<char> systemInformation(SYSTEM_INFORMATION_CLASS kind)
{
    std::vector<char> buffer(1 << 16);
    for (;;) {
        ULONG needed = 0;
        const NTSTATUS status = NtQuerySystemInformation(kind, buffer.data(), ULONG(buffer.size()), &needed);
        if (status == NTSTATUS(0xC0000004L)) { // too small
            buffer.resize(std::max<std::size_t>(buffer.size() * 2, needed + 4096));
            continue;
        }
        if (status != 0)
            buffer.clear();
        return buffer;
    }
}

// The open handles and the threads of the process of the runner's window: "counts handles=<n>
// threads=<n>", then a line for each thread with its name. GetProcessHandleCount gives the handles where it
// is implemented; Wine 8 answers 0 (and its process list 256 for every process), so there they are the
// process's entries of the system's handle table.
int describeCounts()
{
    HWND host = findWindow(0);
    if (!host)
        return 2;
    DWORD application = 0;
    GetWindowThreadProcessId(host, &application);
    HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, application);
    DWORD handles = 0;
    if (!process || !GetProcessHandleCount(process, &handles))
        handles = 0;
    if (process)
        CloseHandle(process);
    if (handles == 0) {
        const std::vector<char> table = systemInformation(SystemHandleInformation);
        if (table.size() < sizeof(ULONG))
            return 3;
        const auto *info = reinterpret_cast<const SYSTEM_HANDLE_INFORMATION *>(table.data());
        for (ULONG i = 0; i < info->Count; ++i) {
            if (info->Handle[i].OwnerPid == application)
                ++handles;
        }
    }
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    if (snapshot == INVALID_HANDLE_VALUE)
        return 3;
    using Describe = HRESULT(WINAPI *)(HANDLE, PWSTR *);
    const auto describe = reinterpret_cast<Describe>(
        reinterpret_cast<void *>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "GetThreadDescription")));
    THREADENTRY32 entry{};
    entry.dwSize = sizeof entry;
    std::vector<std::string> threads;
    for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry)) {
        if (entry.th32OwnerProcessID != application)
            continue;
        std::string name;
        HANDLE thread = OpenThread(THREAD_QUERY_LIMITED_INFORMATION, FALSE, entry.th32ThreadID);
        PWSTR description = nullptr;
        if (thread && describe && SUCCEEDED(describe(thread, &description)) && description) {
            name = narrow(description);
            LocalFree(description);
        }
        if (thread)
            CloseHandle(thread);
        threads.push_back("thread id=" + std::to_string(entry.th32ThreadID) + " name=" + name);
    }
    CloseHandle(snapshot);
    say("counts handles=" + std::to_string(handles) + " threads=" + std::to_string(threads.size()));
    for (const std::string &line : threads)
        say(line);
    return 0;
}

// A dialog window (the system's dialog class) of the application's process, visible.
HWND applicationDialog(HWND host)
{
    for (HWND window : processWindows(host)) {
        wchar_t className[64] = L"";
        GetClassNameW(window, className, 64);
        if (IsWindowVisible(window) && std::wstring(className) == L"#32770")
            return window;
    }
    return nullptr;
}

// The names the dialog's file list shows ("item <name>" lines), read in the application's process: the list
// writes them into memory of its own. The list is filled after the dialog shows: waited for a while.
void listDialogItems(HWND dialog)
{
    // Deep in the browser's panes (the enumeration walks every descendant).
    HWND list = nullptr;
    EnumChildWindows(
        dialog,
        [](HWND child, LPARAM context) -> BOOL {
            wchar_t className[64] = L"";
            GetClassNameW(child, className, 64);
            if (std::wstring(className) != L"SysListView32")
                return TRUE;
            *reinterpret_cast<HWND *>(context) = child;
            return FALSE;
        },
        reinterpret_cast<LPARAM>(&list));
    if (!list)
        return;
    const auto deadline = Clock::now() + std::chrono::seconds(10);
    LRESULT count = 0;
    while ((count = SendMessageW(list, LVM_GETITEMCOUNT, 0, 0)) == 0 && Clock::now() < deadline)
        Sleep(50);
    DWORD owner = 0;
    GetWindowThreadProcessId(list, &owner);
    HANDLE process = OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_READ | PROCESS_VM_WRITE, FALSE, owner);
    if (!process)
        return;
    constexpr std::size_t textUnits = 260;
    auto *remote = static_cast<char *>(
        VirtualAllocEx(process, nullptr, sizeof(LVITEMW) + textUnits * sizeof(wchar_t), MEM_COMMIT, PAGE_READWRITE));
    for (LRESULT i = 0; remote && i < count && i < 200; ++i) {
        LVITEMW item{};
        item.iSubItem = 0;
        item.cchTextMax = int(textUnits);
        item.pszText = reinterpret_cast<LPWSTR>(remote + sizeof(LVITEMW));
        wchar_t text[textUnits] = L"";
        if (WriteProcessMemory(process, remote, &item, sizeof item, nullptr)
            && SendMessageW(list, LVM_GETITEMTEXTW, WPARAM(i), reinterpret_cast<LPARAM>(remote)) >= 0
            && ReadProcessMemory(process, remote + sizeof(LVITEMW), text, sizeof text, nullptr)) {
            text[textUnits - 1] = 0;
            say("item " + narrow(text));
        }
    }
    if (remote)
        VirtualFreeEx(process, remote, 0, MEM_RELEASE);
    CloseHandle(process);
}

int answerFileDialog(DWORD timeoutMs, const wchar_t *path)
{
    HWND host = findWindow(timeoutMs);
    if (!host)
        return 2;
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    HWND dialog = nullptr;
    while (!(dialog = applicationDialog(host)) && Clock::now() < deadline)
        Sleep(50);
    if (!dialog) {
        say("no-dialog");
        return 3;
    }
    wchar_t caption[256] = L"";
    GetWindowTextW(dialog, caption, 256);
    say("dialog caption=" + narrow(caption));
    struct Controls {
        std::vector<HWND> edits;
    } controls;
    EnumChildWindows(
        dialog,
        [](HWND child, LPARAM context) -> BOOL {
            wchar_t className[64] = L"";
            GetClassNameW(child, className, 64);
            wchar_t text[256] = L"";
            GetWindowTextW(child, text, 256);
            const int id = GetDlgCtrlID(child);
            const bool visible = IsWindowVisible(child);
            say("control class=" + narrow(className) + " id=" + std::to_string(id)
                + " visible=" + std::to_string(visible ? 1 : 0) + " text=" + narrow(text));
            if (visible && std::wstring(className) == L"Edit")
                reinterpret_cast<Controls *>(context)->edits.push_back(child);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&controls));
    listDialogItems(dialog);
    if (!path)
        return 0;
    // The file name field: the dialog's edit with the classic id (edt1), else its only visible edit.
    HWND field = GetDlgItem(dialog, 0x480);
    if (!field || !IsWindowVisible(field))
        field = controls.edits.size() == 1 ? controls.edits.front() : nullptr;
    if (!field) {
        say("no-field");
        return 3;
    }
    SendMessageW(field, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(unescape(path).c_str()));
    // Open, as the button's click says it to the dialog.
    HWND open = GetDlgItem(dialog, IDOK);
    PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), reinterpret_cast<LPARAM>(open));
    say("answered");
    return 0;
}

int listCredentials()
{
    DWORD count = 0;
    PCREDENTIALW *credentials = nullptr;
    if (!CredEnumerateW(nullptr, 0, &count, &credentials)) {
        say("credentials 0");
        return 0;
    }
    say("credentials " + std::to_string(count));
    for (DWORD i = 0; i < count; ++i) {
        say("credential target=" + narrow(credentials[i]->TargetName ? credentials[i]->TargetName : L"")
            + " size=" + std::to_string(credentials[i]->CredentialBlobSize));
    }
    CredFree(credentials);
    return 0;
}

int waitFor(HANDLE process, DWORD timeoutMs, Clock::time_point started)
{
    if (WaitForSingleObject(process, timeoutMs) != WAIT_OBJECT_0) {
        say("running");
        return 3;
    }
    DWORD code = 0;
    GetExitCodeProcess(process, &code);
    const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - started).count();
    say("exit " + std::to_string(code));
    say("elapsed " + std::to_string(elapsed));
    return 0;
}

int many(int count, DWORD timeoutMs, const std::wstring &exe, const std::wstring &link)
{
    std::vector<HANDLE> processes;
    for (int i = 0; i < count; ++i) {
        if (HANDLE process = launch(exe, {link + std::to_wstring(i)}))
            processes.push_back(process);
    }
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    std::vector<HANDLE> running = processes;
    while (running.size() > 1 && Clock::now() < deadline) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        const DWORD index = WaitForMultipleObjects(DWORD(running.size()), running.data(), FALSE, DWORD(left));
        if (index >= WAIT_OBJECT_0 + running.size())
            break;
        DWORD code = 0;
        GetExitCodeProcess(running[index], &code);
        say("exit " + std::to_string(code));
        running.erase(running.begin() + index);
    }
    say("still-running " + std::to_string(running.size()));
    return 0;
}

int later(DWORD delayMs, const std::wstring &exe, const std::wstring &link)
{
    HANDLE first = launch(exe, {});
    if (!first)
        return 2;
    CloseHandle(first);
    Sleep(delayMs);
    const auto started = Clock::now();
    HANDLE second = launch(exe, {link});
    return second ? waitFor(second, 10000, started) : 2;
}

int resources(const std::wstring &exe)
{
    HMODULE image = LoadLibraryExW(exe.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    if (!image) {
        say("unreadable");
        return 2;
    }
    // The icon group: a header of three 16-bit words, then 14-byte entries that begin with width and height.
    if (HRSRC group = FindResourceW(image, MAKEINTRESOURCEW(101), MAKEINTRESOURCEW(14))) {
        const auto *bytes = static_cast<const unsigned char *>(LockResource(LoadResource(image, group)));
        const unsigned count = bytes[4] | (bytes[5] << 8);
        std::string sizes = "icon";
        for (unsigned i = 0; i < count; ++i) {
            const unsigned char *entry = bytes + 6 + 14 * i;
            const unsigned bits = entry[6] | (entry[7] << 8);
            sizes += " " + std::to_string(entry[0] ? entry[0] : 256) + "x" + std::to_string(entry[1] ? entry[1] : 256)
                + "x" + std::to_string(bits);
        }
        say(sizes);
    }
    if (HRSRC manifest = FindResourceW(image, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24))) {
        const auto *text = static_cast<const char *>(LockResource(LoadResource(image, manifest)));
        std::string content(text, SizeofResource(image, manifest));
        for (auto &c : content)
            if (c == '\n' || c == '\r')
                c = ' ';
        say("manifest " + content);
    }
    FreeLibrary(image);
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeW(exe.c_str(), &ignored);
    std::vector<char> version(size);
    if (size && GetFileVersionInfoW(exe.c_str(), 0, size, version.data())) {
        for (const wchar_t *key : {L"ProductName", L"FileDescription", L"InternalName", L"OriginalFilename",
                                   L"FileVersion", L"ProductVersion"}) {
            wchar_t *value = nullptr;
            UINT length = 0;
            const std::wstring path = std::wstring(L"\\StringFileInfo\\040904b0\\") + key;
            if (VerQueryValueW(version.data(), path.c_str(), reinterpret_cast<void **>(&value), &length))
                say("version " + narrow(key) + "=" + narrow(std::wstring(value, length ? length - 1 : 0)));
        }
    }
    return 0;
}

std::wstring pipeName(const std::string &sid) { return L"\\\\.\\pipe\\" + wideFromUtf8(instanceName(sid)); }

int squat(const std::string &sid)
{
    HANDLE pipe = CreateNamedPipeW(pipeName(sid).c_str(), PIPE_ACCESS_DUPLEX, PIPE_TYPE_BYTE | PIPE_WAIT,
                                   PIPE_UNLIMITED_INSTANCES, 4096, 4096, 0, nullptr);
    if (pipe == INVALID_HANDLE_VALUE) {
        say("squat-failed " + std::to_string(GetLastError()));
        return 2;
    }
    say("squatting");
    // Standard input closing ends the squat; until then every client is let in and sent away at once.
    std::thread([pipe] {
        char buffer[64];
        DWORD read = 0;
        while (ReadFile(GetStdHandle(STD_INPUT_HANDLE), buffer, sizeof buffer, &read, nullptr) && read > 0) { }
        DWORD instances = 0;
        GetNamedPipeHandleStateW(pipe, nullptr, &instances, nullptr, nullptr, nullptr, 0);
        say("instances " + std::to_string(instances));
        ExitProcess(0);
    }).detach();
    for (;;) {
        if (ConnectNamedPipe(pipe, nullptr) || GetLastError() == ERROR_PIPE_CONNECTED
            || GetLastError() == ERROR_NO_DATA)
            DisconnectNamedPipe(pipe);
        else
            Sleep(20);
    }
}

std::string daclOf(HANDLE object)
{
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (GetSecurityInfo(object, SE_KERNEL_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, nullptr, nullptr,
                        &descriptor)
        != ERROR_SUCCESS)
        return "unreadable";
    LPWSTR text = nullptr;
    std::string sddl = "unreadable";
    if (ConvertSecurityDescriptorToStringSecurityDescriptorW(descriptor, SDDL_REVISION_1, DACL_SECURITY_INFORMATION,
                                                             &text, nullptr)) {
        sddl = narrow(text);
        LocalFree(text);
    }
    LocalFree(descriptor);
    return sddl;
}

int dacl(const std::string &sid)
{
    const std::wstring mutexName = L"Local\\" + wideFromUtf8(instanceName(sid));
    HANDLE mutex = OpenMutexW(READ_CONTROL, FALSE, mutexName.c_str());
    say("mutex " + (mutex ? daclOf(mutex) : std::string("missing")));
    if (mutex)
        CloseHandle(mutex);
    HANDLE pipe = CreateFileW(pipeName(sid).c_str(), READ_CONTROL, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    say("pipe " + (pipe != INVALID_HANDLE_VALUE ? daclOf(pipe) : "missing " + std::to_string(GetLastError())));
    if (pipe != INVALID_HANDLE_VALUE)
        CloseHandle(pipe);
    return 0;
}

int trustRoot(const wchar_t *path)
{
    HANDLE file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        say("trust-root-failed open " + std::to_string(GetLastError()));
        return 2;
    }
    std::vector<BYTE> bytes(GetFileSize(file, nullptr));
    DWORD read = 0;
    const BOOL ok = ReadFile(file, bytes.data(), DWORD(bytes.size()), &read, nullptr);
    CloseHandle(file);
    if (!ok || read != bytes.size()) {
        say("trust-root-failed read");
        return 2;
    }
    // PEM or DER: the decoder takes either.
    DWORD derSize = 0;
    if (!CryptStringToBinaryA(reinterpret_cast<const char *>(bytes.data()), DWORD(bytes.size()), CRYPT_STRING_ANY,
                              nullptr, &derSize, nullptr, nullptr)) {
        say("trust-root-failed decode " + std::to_string(GetLastError()));
        return 2;
    }
    std::vector<BYTE> der(derSize);
    CryptStringToBinaryA(reinterpret_cast<const char *>(bytes.data()), DWORD(bytes.size()), CRYPT_STRING_ANY,
                         der.data(), &derSize, nullptr, nullptr);
    HCERTSTORE store = CertOpenStore(CERT_STORE_PROV_SYSTEM_W, 0, 0, CERT_SYSTEM_STORE_CURRENT_USER, L"Root");
    if (!store) {
        say("trust-root-failed store " + std::to_string(GetLastError()));
        return 2;
    }
    const BOOL added = CertAddEncodedCertificateToStore(store, X509_ASN_ENCODING, der.data(), derSize,
                                                        CERT_STORE_ADD_REPLACE_EXISTING, nullptr);
    const DWORD error = added ? 0 : GetLastError();
    CertCloseStore(store, 0);
    say(added ? "trusted" : "trust-root-failed add " + std::to_string(error));
    return added ? 0 : 2;
}

// Opens the file as a writer would and as a deleter (or renamer) would, sharing everything, and closes
// it again at once: the error each open gave.
int tamper(const wchar_t *path)
{
    const auto attempt = [path](DWORD access) {
        HANDLE file = CreateFileW(path, access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE)
            return GetLastError();
        CloseHandle(file);
        return DWORD(0);
    };
    const DWORD write = attempt(GENERIC_WRITE);
    const DWORD remove = attempt(DELETE);
    say("tamper write=" + std::to_string(write) + " delete=" + std::to_string(remove));
    return 0;
}

} // namespace

int wmain(int argc, wchar_t **argv)
{
    SetProcessDpiAwarenessContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE);
    if (argc < 2)
        return 64;
    const std::wstring command = argv[1];
    const std::string sid = ownUserSid().value_or("");
    say("sid " + sid);
    if (command == L"window" && argc == 3)
        return describeWindow(DWORD(std::wcstoul(argv[2], nullptr, 10)));
    if (command == L"minimise" || command == L"close") {
        HWND window = findWindow(0);
        if (!window)
            return 2;
        if (command == L"close")
            PostMessageW(window, WM_CLOSE, 0, 0);
        else
            ShowWindow(window, SW_MINIMIZE);
        return 0;
    }
    if (command == L"run" && argc >= 4) {
        const auto started = Clock::now();
        HANDLE process = launch(argv[3], std::vector<std::wstring>(argv + 4, argv + argc));
        return process ? waitFor(process, DWORD(std::wcstoul(argv[2], nullptr, 10)), started) : 2;
    }
    if (command == L"handover" && argc >= 3) {
        HWND window = findWindow(0);
        if (!window)
            return 2;
        ShowWindow(window, SW_MINIMIZE);
        const auto started = Clock::now();
        HANDLE process = launch(argv[2], std::vector<std::wstring>(argv + 3, argv + argc));
        if (!process || waitFor(process, 10000, started) != 0)
            return 2;
        const auto deadline = Clock::now() + std::chrono::seconds(5);
        while (IsIconic(window) && Clock::now() < deadline)
            Sleep(20);
        return describeWindow(0);
    }
    if (command == L"start" && argc >= 3)
        return launch(argv[2], std::vector<std::wstring>(argv + 3, argv + argc)) ? 0 : 2;
    if (command == L"many" && argc == 6)
        return many(std::stoi(argv[2]), DWORD(std::wcstoul(argv[3], nullptr, 10)), argv[4], argv[5]);
    if (command == L"later" && argc == 5)
        return later(DWORD(std::wcstoul(argv[2], nullptr, 10)), argv[3], argv[4]);
    if (command == L"app-windows" && argc == 3)
        return describeApplicationWindows(DWORD(std::wcstoul(argv[2], nullptr, 10)));
    if (command == L"app-minimise") {
        HWND host = findWindow(0);
        HWND window = host ? applicationWindow(host) : nullptr;
        if (!window)
            return 2;
        ShowWindow(window, SW_MINIMIZE);
        return 0;
    }
    if (command == L"tray-menu" && argc == 4)
        return openTrayMenu(int(std::wcstol(argv[2], nullptr, 10)), int(std::wcstol(argv[3], nullptr, 10)));
    if (command == L"foreground")
        return describeForeground();
    if (command == L"counts")
        return describeCounts();
    if (command == L"file-dialog" && (argc == 3 || argc == 4))
        return answerFileDialog(DWORD(std::wcstoul(argv[2], nullptr, 10)), argc == 4 ? argv[3] : nullptr);
    if (command == L"credentials")
        return listCredentials();
    if (command == L"resources" && argc == 3)
        return resources(argv[2]);
    if (command == L"trust-root" && argc == 3)
        return trustRoot(argv[2]);
    if (command == L"tamper" && argc == 3)
        return tamper(argv[2]);
    if (command == L"squat")
        return squat(sid);
    if (command == L"dacl")
        return dacl(sid);
    return 64;
}
