// A Win32 probe for the installer's wizard under Wine: it reads a dialog's controls and clicks its
// buttons as a user would, so that a test can follow the interactive installer page by page. One command
// per run, results as UTF-8 lines on standard output; every wait is bounded.
//
//   dialog <ms> <caption>           wait for a visible top-level window whose caption holds the text; then
//                                   describe it ("dialog caption=...") and each of its controls, at any
//                                   depth: "control class=<class> id=<id> visible=0|1 enabled=0|1
//                                   checked=0|1|- text=<text>" (the text last; line breaks as \n)
//   click <ms> <caption> <label>    wait until that window has a visible, enabled button whose label (its
//                                   text without the & of its access key) is the one given, and click it
//                                   (BM_CLICK, as the mouse does): "clicked"
//
// Arguments may hold \uXXXX, which stands for that UTF-16 unit (a command line's text outside ASCII
// depends on the locale Wine runs in).
// Exit codes: 0 done, 1 nothing found within the time, 2 a wrong command.

#include <windows.h>

#include <chrono>
#include <cstdio>
#include <cwchar>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

std::string utf8(const std::wstring &text)
{
    if (text.empty())
        return {};
    const int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), nullptr, 0, nullptr, nullptr);
    std::string out(size_t(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), out.data(), size, nullptr, nullptr);
    return out;
}

void say(const std::string &line)
{
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

// A window's text, read through WM_GETTEXT so that another process's controls answer too.
std::wstring textOf(HWND window)
{
    DWORD_PTR length = 0;
    if (!SendMessageTimeoutW(window, WM_GETTEXTLENGTH, 0, 0, SMTO_ABORTIFHUNG, 5000, &length))
        return {};
    std::wstring text(size_t(length) + 1, L'\0');
    DWORD_PTR copied = 0;
    if (!SendMessageTimeoutW(window, WM_GETTEXT, WPARAM(text.size()), LPARAM(text.data()), SMTO_ABORTIFHUNG, 5000,
                             &copied))
        return {};
    text.resize(size_t(copied));
    return text;
}

std::wstring classOf(HWND window)
{
    wchar_t name[128] = L"";
    GetClassNameW(window, name, 128);
    return name;
}

// The label a user reads on a button: its text without the & that marks the access key.
std::wstring label(const std::wstring &text)
{
    std::wstring out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == L'&' && i + 1 < text.size())
            ++i;
        out += text[i];
    }
    return out;
}

std::string oneLine(const std::wstring &text)
{
    std::string out;
    for (char c : utf8(text)) {
        if (c == '\r')
            continue;
        if (c == '\n')
            out += "\\n";
        else
            out += c;
    }
    return out;
}

std::wstring unescape(const std::wstring &text)
{
    std::wstring out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == L'\\' && i + 5 < text.size() && text[i + 1] == L'u') {
            out += wchar_t(std::wcstoul(text.substr(i + 2, 4).c_str(), nullptr, 16));
            i += 5;
        } else {
            out += text[i];
        }
    }
    return out;
}

struct Search {
    std::wstring caption;
    HWND found = nullptr;
};

BOOL CALLBACK findTopLevel(HWND window, LPARAM data)
{
    auto *search = reinterpret_cast<Search *>(data);
    if (!IsWindowVisible(window))
        return TRUE;
    if (textOf(window).find(search->caption) == std::wstring::npos)
        return TRUE;
    search->found = window;
    return FALSE;
}

HWND topLevel(const std::wstring &caption)
{
    Search search{caption};
    EnumWindows(findTopLevel, LPARAM(&search));
    return search.found;
}

BOOL CALLBACK collect(HWND window, LPARAM data)
{
    reinterpret_cast<std::vector<HWND> *>(data)->push_back(window);
    return TRUE;
}

std::vector<HWND> controlsOf(HWND dialog)
{
    std::vector<HWND> controls;
    EnumChildWindows(dialog, collect, LPARAM(&controls));
    return controls;
}

bool isCheckBox(HWND control)
{
    const LONG style = GetWindowLongW(control, GWL_STYLE) & BS_TYPEMASK;
    return style == BS_CHECKBOX || style == BS_AUTOCHECKBOX || style == BS_3STATE || style == BS_AUTO3STATE;
}

// Waits until find() gives a window, up to ms milliseconds.
template <typename Find> HWND waitFor(int ms, Find find)
{
    const auto deadline = Clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
        if (HWND window = find())
            return window;
        if (Clock::now() >= deadline)
            return nullptr;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

int describe(int ms, const std::wstring &caption)
{
    HWND dialog = waitFor(ms, [&] { return topLevel(caption); });
    if (!dialog) {
        say("no dialog");
        return 1;
    }
    say("dialog caption=" + oneLine(textOf(dialog)));
    for (HWND control : controlsOf(dialog)) {
        const std::wstring kind = classOf(control);
        std::string checked = "-";
        if (_wcsicmp(kind.c_str(), L"Button") == 0 && isCheckBox(control))
            checked = SendMessageW(control, BM_GETCHECK, 0, 0) == BST_CHECKED ? "1" : "0";
        say("control class=" + utf8(kind) + " id=" + std::to_string(GetDlgCtrlID(control)) + " visible="
            + (IsWindowVisible(control) ? "1" : "0") + " enabled=" + (IsWindowEnabled(control) ? "1" : "0")
            + " checked=" + checked + " text=" + oneLine(textOf(control)));
    }
    return 0;
}

int click(int ms, const std::wstring &caption, const std::wstring &wanted)
{
    HWND button = waitFor(ms, [&]() -> HWND {
        HWND dialog = topLevel(caption);
        if (!dialog)
            return nullptr;
        for (HWND control : controlsOf(dialog)) {
            if (_wcsicmp(classOf(control).c_str(), L"Button") == 0 && IsWindowVisible(control)
                && IsWindowEnabled(control) && label(textOf(control)) == wanted)
                return control;
        }
        return nullptr;
    });
    if (!button) {
        say("no button");
        return 1;
    }
    // Posted: the click may end the wizard, whose process then answers nothing.
    PostMessageW(button, BM_CLICK, 0, 0);
    say("clicked");
    return 0;
}

} // namespace

int wmain(int argc, wchar_t **argv)
{
    if (argc < 2)
        return 2;
    const std::wstring command = argv[1];
    if (command == L"dialog" && argc == 4)
        return describe(_wtoi(argv[2]), unescape(argv[3]));
    if (command == L"click" && argc == 5)
        return click(_wtoi(argv[2]), unescape(argv[3]), unescape(argv[4]));
    say("unknown command");
    return 2;
}
