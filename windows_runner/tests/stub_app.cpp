// A stand-in for the application library with the same four entry points, for testing the runner under
// Wine (there is no Qt for this compiler). It writes what it sees, one line each, to the file named by
// VQ_STUB_RECORD: its registration and the services it installs, its apartment, its own path, the
// arguments and the links handed to it (texts in hexadecimal UTF-8, so every byte is checked). It gives
// the host window a child as its content, runs a plain message loop and returns VQ_STUB_EXIT.

#include "velloquin_host.h"

#include <objbase.h>
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

std::wstring environment(const wchar_t *name)
{
    wchar_t value[1024];
    const DWORD length = GetEnvironmentVariableW(name, value, 1024);
    return length > 0 && length < 1024 ? std::wstring(value, length) : std::wstring();
}

void record(const std::string &line)
{
    const std::wstring path = environment(L"VQ_STUB_RECORD");
    if (path.empty())
        return;
    HANDLE file = CreateFileW(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return;
    const std::string text = line + "\n";
    DWORD written = 0;
    WriteFile(file, text.data(), DWORD(text.size()), &written, nullptr);
    CloseHandle(file);
}

std::string hex(const char *text)
{
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (const char *p = text; *p; ++p) {
        out += digits[(static_cast<unsigned char>(*p) >> 4) & 0xF];
        out += digits[static_cast<unsigned char>(*p) & 0xF];
    }
    return out.empty() ? "-" : out;
}

std::string utf8(const std::wstring &text)
{
    const int length = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), int(text.size()), nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(length > 0 ? length : 0), '\0');
    if (length > 0)
        WideCharToMultiByte(CP_UTF8, 0, text.c_str(), int(text.size()), out.data(), length, nullptr, nullptr);
    return out;
}

std::string ownPath()
{
    HMODULE self = nullptr;
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCWSTR>(&ownPath), &self);
    wchar_t path[MAX_PATH];
    const DWORD length = GetModuleFileNameW(self, path, MAX_PATH);
    return utf8(std::wstring(path, length));
}

std::string apartment()
{
    APTTYPE type;
    APTTYPEQUALIFIER qualifier;
    if (FAILED(CoGetApartmentType(&type, &qualifier)))
        return "none";
    switch (type) {
    case APTTYPE_STA:
    case APTTYPE_MAINSTA:
        return "sta";
    case APTTYPE_MTA:
        return "mta";
    default:
        return "other";
    }
}

} // namespace

extern "C" {

VELLOQUIN_EXPORT int velloquinRegisterPlugins(const VelloquinHost *host)
{
    char line[128];
    std::snprintf(line, sizeof line, "register %u", host ? unsigned(host->size) : 0u);
    record(line);
    for (const char *service : velloquinPlatformServices)
        record(std::string("service ") + service);
    if (host && host->window && host->setContent) {
        HWND content = CreateWindowExW(0, L"STATIC", L"", WS_CHILD | WS_VISIBLE, 0, 0, 1, 1,
                                       static_cast<HWND>(host->window), nullptr, GetModuleHandleW(nullptr), nullptr);
        if (content)
            host->setContent(host->context, content);
    }
    return 0;
}

VELLOQUIN_EXPORT int velloquinHostMessage(void *, uint32_t, uintptr_t, intptr_t, intptr_t *) { return 0; }

VELLOQUIN_EXPORT void velloquinDeliverLink(const char *utf8Link) { record("link " + hex(utf8Link)); }

VELLOQUIN_EXPORT int velloquinMain(int argc, char **argv)
{
    record("apartment " + apartment());
    record("path " + ownPath());
    record("argc " + std::to_string(argc));
    for (int i = 0; i < argc; ++i)
        record("arg " + hex(argv[i]));
    record("running");
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    const std::wstring code = environment(L"VQ_STUB_EXIT");
    const int exitCode = code.empty() ? 0 : _wtoi(code.c_str());
    record("exit " + std::to_string(exitCode));
    return exitCode;
}
}
