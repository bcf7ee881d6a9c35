#include "desktop/window/desktop_window.h"

#include <QEvent>
#include <QScreen>

namespace vq {

namespace {

QPointer<QWindow> g_mainWindow;

} // namespace

bool startedInBackground(const QStringList &args) { return args.contains(backgroundArgument); }

WindowCloseGuard::WindowCloseGuard(QWindow &window)
    : QObject(&window)
{
    setObjectName(QStringLiteral("WindowCloseGuard"));
    window.installEventFilter(this);
}

WindowCloseGuard *WindowCloseGuard::of(QWindow *window)
{
    return window ? window->findChild<WindowCloseGuard *>(QStringLiteral("WindowCloseGuard"), Qt::FindDirectChildrenOnly)
                  : nullptr;
}

bool WindowCloseGuard::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == parent() && event->type() == QEvent::Close) {
        event->ignore();
        Q_EMIT closeRequested();
        return true;
    }
    return false;
}

void prepareDesktopWindow(QWindow &window, bool background)
{
    const QSize size(1280, 800);
    window.setTitle(QStringLiteral("Velloquin"));
    window.setFlag(Qt::FramelessWindowHint, true);
    window.setMinimumSize(QSize(360, 480));
    window.resize(size);
    if (QScreen *screen = window.screen()) {
        const QRect available = screen->availableGeometry();
        window.setPosition(available.center() - QPoint(size.width() / 2, size.height() / 2));
    }
    if (!WindowCloseGuard::of(&window))
        new WindowCloseGuard(window);
    g_mainWindow = &window;
    if (!background) {
        window.show();
        window.requestActivate();
    }
}

QWindow *mainDesktopWindow() { return g_mainWindow; }

QtDesktopWindow::QtDesktopWindow(QWindow *window)
    : m_window(window)
{
    if (WindowCloseGuard *guard = WindowCloseGuard::of(window))
        connect(guard, &WindowCloseGuard::closeRequested, this, &DesktopWindow::closeRequested);
}

Task<> QtDesktopWindow::bringToFront()
{
    if (!m_window)
        co_return;
    if (m_window->windowStates() & Qt::WindowMinimized)
        m_window->setWindowStates(m_window->windowStates() & ~Qt::WindowMinimized);
    m_window->show();
    m_window->raise();
    m_window->requestActivate();
}

} // namespace vq
