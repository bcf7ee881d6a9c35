#pragma once
// The main window of the desktop edition: preparing it at start, and the port the rest of the program
// uses over it (show, hide, compact modes during calls, quit, and its close, focus and blur events).

#include "core/scope/scope.h"

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QWindow>

#include <functional>
#include <optional>

#include "core/task.h"

namespace vq {

inline const QString backgroundArgument = QStringLiteral("--background");

// True when the arguments hold "--background": start hidden in the tray.
bool startedInBackground(const QStringList &args);

// Whether the desktop shows a notification area now, where the tray icon is the way back to a hidden
// window. False without a QApplication (the tray is made of widgets).
bool desktopTrayAvailable();

// The same question as a port, asked at the moment of use: closing the window hides it only when the
// answer is yes, and the setting for keeping the program in the background says it needs a tray.
struct DesktopTrayAvailability {
    std::function<bool()> now = desktopTrayAvailable;
};
extern const Provider<DesktopTrayAvailability> desktopTrayAvailabilityProvider;

// Keeps a window open when the user closes it (title-bar button, Alt+F4) and reports the request, so
// that the application decides (hide to the tray, turn into the mini call window, or quit).
class WindowCloseGuard final : public QObject {
    Q_OBJECT
public:
    explicit WindowCloseGuard(QWindow &window);
    static WindowCloseGuard *of(QWindow *window);

    // Off: closing closes.
    void setEnabled(bool enabled) { m_enabled = enabled; }

Q_SIGNALS:
    void closeRequested();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool m_enabled = true;
};

// Sets the window to 1280 by 800 logical pixels centred on its screen, minimum 360 by 480, title
// "Velloquin", without the system title bar, with closing guarded; unless background, then shows and
// focuses it. The window becomes the process's main window.
void prepareDesktopWindow(QWindow &window, bool background);

// The window prepared last, or none.
QWindow *mainDesktopWindow();

enum class DesktopWindowEvent {
    // The user or requestClose asked to close the window; closing itself is intercepted.
    closeRequested,
    focused,
    blurred,
};

// The full window and the two compact windows of a call; the call presenter's state, read by the frame.
enum class DesktopWindowMode { normal, incoming, mini };

inline const QSize desktopWindowMinimumSize(360, 480);
// The compact incoming-call card (top right) and the mini call window (bottom right).
inline const QSize incomingCardSize(384, 204);
inline const QSize miniCallWindowSize(340, 206);

// The main window as the rest of the program sees it. Operations complete once carried out; callers
// await one before starting the next.
class DesktopWindow : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    // Restores the window when it is minimised, shows it (also from the tray) and gives it the focus.
    virtual Task<> bringToFront() = 0;
    // Hides the window; the program keeps running in the notification area.
    virtual Task<> hide() = 0;
    virtual Task<> minimize() = 0;
    // Restores a maximised window, maximises any other.
    virtual Task<> toggleMaximize() = 0;
    // Asks to close the window, which only reports closeRequested.
    virtual Task<> requestClose() = 0;
    // Ends the program with exit code 0 through the event loop, even while closing is intercepted.
    virtual Task<> quit() = 0;
    // Turns the window into a compact always-on-top window of that size at that corner of its
    // screen's available area (Qt::AlignTop | Qt::AlignRight, for example), restored from minimised
    // and shown without taking the focus. The bounds of the normal window are kept from the first
    // compact mode until leaveCompact.
    virtual Task<> enterCompact(QSize size, Qt::Alignment alignment) = 0;
    // Always-on-top off, the normal minimum size, and the kept bounds back when there are any. Neither
    // shows nor hides the window.
    virtual Task<> leaveCompact() = 0;
    virtual bool isFocused() const = 0;
    virtual bool isVisible() const = 0;

Q_SIGNALS:
    void windowEvent(vq::DesktopWindowEvent event);
};

// The main window as a Qt window.
class QtDesktopWindow final : public DesktopWindow {
    Q_OBJECT
public:
    // window: the main window when none is given. beforeQuit runs before the event loop is told to end
    // (the application closes its local store there).
    explicit QtDesktopWindow(QWindow *window = mainDesktopWindow(), std::function<Task<>()> beforeQuit = {});
    QWindow *window() const { return m_window; }

    Task<> bringToFront() override;
    Task<> hide() override;
    Task<> minimize() override;
    Task<> toggleMaximize() override;
    Task<> requestClose() override;
    Task<> quit() override;
    Task<> enterCompact(QSize size, Qt::Alignment alignment) override;
    Task<> leaveCompact() override;
    bool isFocused() const override;
    bool isVisible() const override;

    // The bounds kept while compact, none while the window is normal.
    std::optional<QRect> savedBounds() const { return m_savedBounds; }

private:
    void setStaysOnTop(bool on);
    // Shows the window, restoring it when minimised, without giving it the focus (the compact windows).
    void showWithoutActivating();

    QPointer<QWindow> m_window;
    std::function<Task<>()> m_beforeQuit;
    std::optional<QRect> m_savedBounds;
};

inline const Provider<DesktopWindow> desktopWindowProvider{"desktopWindowProvider",
                                                           [](Scope &) { return std::make_shared<QtDesktopWindow>(); }};

} // namespace vq
