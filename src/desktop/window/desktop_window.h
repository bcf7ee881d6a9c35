#pragma once
// The main window of the desktop edition: preparing it at start and bringing it to the front.

#include "core/scope/scope.h"

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QWindow>

#include "core/task.h"

namespace vq {

inline const QString backgroundArgument = QStringLiteral("--background");

// True when the arguments hold "--background": start hidden in the tray.
bool startedInBackground(const QStringList &args);

// Keeps a window open when the user closes it (title-bar button, Alt+F4) and reports the request, so
// that the application decides (hide to the tray, turn into the mini call window, or quit).
class WindowCloseGuard final : public QObject {
    Q_OBJECT
public:
    explicit WindowCloseGuard(QWindow &window);
    static WindowCloseGuard *of(QWindow *window);

Q_SIGNALS:
    void closeRequested();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
};

// Sets the window to 1280 by 800 logical pixels centred on its screen, minimum 360 by 480, title
// "Velloquin", without the system title bar, with closing guarded; unless background, then shows and
// focuses it. The window becomes the process's main window.
void prepareDesktopWindow(QWindow &window, bool background);

// The window prepared last, or none.
QWindow *mainDesktopWindow();

class DesktopWindow : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    // Restores the window when it is minimised, shows it (also from the tray) and gives it the focus.
    virtual Task<> bringToFront() = 0;

Q_SIGNALS:
    // The user asked to close the window; it stays open until the application decides.
    void closeRequested();
};

// The main window as a Qt window.
class QtDesktopWindow final : public DesktopWindow {
    Q_OBJECT
public:
    // window: the main window when none is given.
    explicit QtDesktopWindow(QWindow *window = mainDesktopWindow());
    QWindow *window() const { return m_window; }

    Task<> bringToFront() override;

private:
    QPointer<QWindow> m_window;
};

inline const Provider<DesktopWindow> desktopWindowProvider{
    "desktopWindowProvider", [](Scope &) { return std::make_shared<QtDesktopWindow>(); }};

} // namespace vq
