#pragma once
// The main window of the desktop edition: preparing it at start and bringing it to the front.

#include "app/scope/scope.h"

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QWindow>

#include <QCoro/QCoroTask>

namespace vq {

inline const QString backgroundArgument = QStringLiteral("--background");

// True when the arguments hold "--background": start hidden in the tray.
bool startedInBackground(const QStringList &args);

class DesktopWindow : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    // Restores the window when it is minimised, shows it (also from the tray) and gives it the focus.
    virtual QCoro::Task<> bringToFront() = 0;

Q_SIGNALS:
    // The user asked to close the window (title-bar button, Alt+F4); the window stays open until the
    // application decides.
    void closeRequested();
};

// The window of this process as a Qt window.
class QtDesktopWindow final : public DesktopWindow {
    Q_OBJECT
public:
    using DesktopWindow::DesktopWindow;

    // The window is attached by the entry point once it exists.
    void attach(QWindow *window);
    QWindow *window() const { return m_window; }

    QCoro::Task<> bringToFront() override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QPointer<QWindow> m_window;
};

inline const Provider<DesktopWindow> desktopWindowProvider{
    "desktopWindowProvider", [](Scope &) { return std::make_shared<QtDesktopWindow>(); }};

// Sets the window to 1280 by 800 logical pixels centred on its screen, minimum 360 by 480, title
// "Velloquin", without the system title bar, with closing intercepted (see closeRequested); unless
// background, then shows and focuses it.
void prepareDesktopWindow(QtDesktopWindow &desktopWindow, QWindow &window, bool background);

} // namespace vq
