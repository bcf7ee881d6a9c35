#pragma once
// A plain Win32 top-level window: created hidden and scaled to its monitor's DPI, a window procedure
// that dispatches to the object, a title bar that follows the user's light or dark app mode, and one
// child window as its content.

#include <windows.h>

#include <string>

namespace vq::runner {

inline constexpr wchar_t kWindowClassName[] = L"VELLOQUIN_DESKTOP_WINDOW";
inline constexpr int kIconResource = 101;

class Win32Window {
public:
    Win32Window();
    virtual ~Win32Window();
    Win32Window(const Win32Window &) = delete;
    Win32Window &operator=(const Win32Window &) = delete;

    // Creates the window (hidden) at the given logical position and size. False when the window could
    // not be created or onCreated refused.
    bool create(const std::wstring &title, int x, int y, int width, int height);
    void destroy();

    HWND handle() const { return m_window; }
    void setContent(HWND content);
    // Post the quit message once the window is destroyed.
    void setQuitOnClose(bool quitOnClose) { m_quitOnClose = quitOnClose; }

    static void applyTitleBarTheme(HWND window);

protected:
    virtual LRESULT handleMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    virtual bool onCreated() { return true; }
    virtual void onDestroying() {}

private:
    static LRESULT CALLBACK windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

    bool m_quitOnClose = false;
    HWND m_window = nullptr;
    HWND m_content = nullptr;
};

} // namespace vq::runner
