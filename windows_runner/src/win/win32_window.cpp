/*
 * Wraps one top-level window per object and routes its messages to that object. create() registers
 * the shared class when needed and passes the object along; windowProc stores the pointer in the
 * window's user data at WM_NCCREATE and from then on calls the virtual handleMessage. Teardown can
 * start from destroy() or from the system's WM_DESTROY, and both run onDestroying. The object
 * count and class flag are plain globals, without locking.
 */
#include "win32_window.h"

#include "runner_rules.h"

#include <dwmapi.h>
#include <shellscalingapi.h>

#include <optional>

namespace vq::runner {

namespace {

// Window objects alive, and whether the class is registered: the class goes when the last object does.
int liveWindows = 0;
bool classRegistered = false;

constexpr DWORD kUseImmersiveDarkMode = 20;

// A failed query or a DPI of 0 falls back to 96, which means no scaling.
unsigned monitorDpi(POINT origin)
{
    HMONITOR monitor = MonitorFromPoint(origin, MONITOR_DEFAULTTONEAREST);
    UINT dpiX = 0;
    UINT dpiY = 0;
    if (monitor && SUCCEEDED(GetDpiForMonitor(monitor, MDT_EFFECTIVE_DPI, &dpiX, &dpiY)) && dpiX > 0)
        return dpiX;
    return USER_DEFAULT_SCREEN_DPI;
}

// A missing or unreadable value gives nullopt, so the caller can tell it from a stored 0.
std::optional<std::uint32_t> appsUseLightTheme()
{
    DWORD value = 0;
    DWORD size = sizeof value;
    if (RegGetValueW(HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize",
                     L"AppsUseLightTheme", RRF_RT_REG_DWORD, nullptr, &value, &size)
        != ERROR_SUCCESS)
        return std::nullopt;
    return value;
}

} // namespace

Win32Window::Win32Window() { ++liveWindows; }

Win32Window::~Win32Window()
{
    // The count drops first, so that destroy() finds zero when the last object goes. In this
    // destructor onDestroying resolves to the empty base version; a derived class that needs its
    // own override run must call destroy() from its own destructor.
    --liveWindows;
    destroy();
}

bool Win32Window::create(const std::wstring &title, int x, int y, int width, int height)
{
    // A second create() replaces the earlier window. onDestroying runs here even when there was
    // none yet.
    destroy();
    if (!classRegistered) {
        WNDCLASSW windowClass{};
        windowClass.style = CS_HREDRAW | CS_VREDRAW;
        windowClass.lpfnWndProc = windowProc;
        windowClass.hInstance = GetModuleHandleW(nullptr);
        windowClass.hIcon = LoadIconW(windowClass.hInstance, MAKEINTRESOURCEW(kIconResource));
        windowClass.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512)); // the standard arrow
        windowClass.lpszClassName = kWindowClassName;
        classRegistered = RegisterClassW(&windowClass) != 0;
    }
    const PixelRect frame = scaleToDpi({x, y, width, height}, monitorDpi(POINT{x, y}));
    // The last argument comes back as lpCreateParams in WM_NCCREATE, so m_window is already set
    // when this call returns.
    const HWND window = CreateWindowExW(0, kWindowClassName, title.c_str(), WS_OVERLAPPEDWINDOW, frame.x, frame.y,
                                        frame.width, frame.height, nullptr, nullptr, GetModuleHandleW(nullptr), this);
    if (!window)
        return false;
    applyTitleBarTheme(window);
    // On a refusal the window stays alive until destroy() or the destructor removes it.
    return onCreated();
}

void Win32Window::destroy()
{
    // Overrides must bear repeated calls: DestroyWindow sends WM_DESTROY before it returns, and
    // that handler calls destroy() again. The inner call finds m_window null and so does not
    // destroy the window twice.
    onDestroying();
    if (m_window) {
        DestroyWindow(m_window);
        m_window = nullptr;
    }
    if (liveWindows == 0 && classRegistered) {
        UnregisterClassW(kWindowClassName, GetModuleHandleW(nullptr));
        classRegistered = false;
    }
}

// Needs a created window, since a null parent would make the content a child of the desktop. The
// content is fitted here once; later WM_SIZE messages keep it filling the client area.
void Win32Window::setContent(HWND content)
{
    m_content = content;
    SetParent(content, m_window);
    RECT client{};
    GetClientRect(m_window, &client);
    MoveWindow(content, client.left, client.top, client.right - client.left, client.bottom - client.top, TRUE);
    SetFocus(content);
}

void Win32Window::applyTitleBarTheme(HWND window)
{
    const std::optional<bool> dark = darkTitleBar(appsUseLightTheme());
    if (!dark)
        return;
    const BOOL value = *dark ? TRUE : FALSE;
    // Not every system knows the attribute; the title bar then keeps its look.
    DwmSetWindowAttribute(window, kUseImmersiveDarkMode, &value, sizeof value);
}

LRESULT CALLBACK Win32Window::windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_NCCREATE) {
        auto *self = static_cast<Win32Window *>(reinterpret_cast<CREATESTRUCTW *>(lParam)->lpCreateParams);
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
        using EnableScaling = BOOL(WINAPI *)(HWND);
        if (HMODULE user32 = GetModuleHandleW(L"User32.dll")) {
            if (auto enable = reinterpret_cast<EnableScaling>(
                    reinterpret_cast<void *>(GetProcAddress(user32, "EnableNonClientDpiScaling"))))
                enable(window);
        }
        self->m_window = window;
        return DefWindowProcW(window, message, wParam, lParam);
    }
    // Messages that arrive before WM_NCCREATE, such as WM_GETMINMAXINFO, or after WM_DESTROY find
    // no pointer here and get the default handling.
    if (auto *self = reinterpret_cast<Win32Window *>(GetWindowLongPtrW(window, GWLP_USERDATA)))
        return self->handleMessage(window, message, wParam, lParam);
    return DefWindowProcW(window, message, wParam, lParam);
}

LRESULT Win32Window::handleMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_DESTROY:
        // Cut the link first: WM_NCDESTROY still follows, and it must not reach an object that may
        // be gone by then.
        SetWindowLongPtrW(window, GWLP_USERDATA, 0);
        m_window = nullptr;
        destroy();
        if (m_quitOnClose)
            PostQuitMessage(0);
        return 0;
    case WM_SIZE:
        if (m_content) {
            RECT client{};
            GetClientRect(window, &client);
            MoveWindow(m_content, client.left, client.top, client.right - client.left, client.bottom - client.top,
                       TRUE);
        }
        return 0;
    // Activation goes to the top-level window, so keyboard focus is handed on to the content.
    case WM_ACTIVATE:
        if (m_content)
            SetFocus(m_content);
        return 0;
    case WM_DPICHANGED: {
        // Windows proposes a frame already scaled for the new DPI; taking it resizes the window,
        // and the WM_SIZE that follows refits the content.
        const auto *suggested = reinterpret_cast<const RECT *>(lParam);
        SetWindowPos(window, nullptr, suggested->left, suggested->top, suggested->right - suggested->left,
                     suggested->bottom - suggested->top, SWP_NOZORDER | SWP_NOACTIVATE);
        return 0;
    }
    // Serves as the cue to read the light or dark setting again while the window is open.
    case WM_DWMCOLORIZATIONCOLORCHANGED:
        applyTitleBarTheme(window);
        return 0;
    default:
        return DefWindowProcW(window, message, wParam, lParam);
    }
}

} // namespace vq::runner
