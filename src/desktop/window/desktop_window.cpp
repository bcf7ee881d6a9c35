#include "desktop/window/desktop_window.h"

#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QScreen>
#include <QSystemTrayIcon>

#include <exception>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

namespace vq {

namespace {

QPointer<QWindow> g_mainWindow;

} // namespace

bool startedInBackground(const QStringList &args) { return args.contains(backgroundArgument); }

bool desktopTrayAvailable()
{
    return qobject_cast<QApplication *>(QCoreApplication::instance()) && QSystemTrayIcon::isSystemTrayAvailable();
}

const Provider<DesktopTrayAvailability> desktopTrayAvailabilityProvider{
    "desktopTrayAvailabilityProvider", [](Scope &) { return std::make_shared<DesktopTrayAvailability>(); }};

WindowCloseGuard::WindowCloseGuard(QWindow &window)
    : QObject(&window)
{
    setObjectName(QStringLiteral("WindowCloseGuard"));
    window.installEventFilter(this);
}

WindowCloseGuard *WindowCloseGuard::of(QWindow *window)
{
    return window
        ? window->findChild<WindowCloseGuard *>(QStringLiteral("WindowCloseGuard"), Qt::FindDirectChildrenOnly)
        : nullptr;
}

bool WindowCloseGuard::eventFilter(QObject *watched, QEvent *event)
{
    if (m_enabled && watched == parent() && event->type() == QEvent::Close) {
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
    window.setMinimumSize(desktopWindowMinimumSize);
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

QtDesktopWindow::QtDesktopWindow(QWindow *window, std::function<Task<>()> beforeQuit)
    : m_window(window)
    , m_beforeQuit(std::move(beforeQuit))
{
    if (WindowCloseGuard *guard = WindowCloseGuard::of(window))
        connect(guard, &WindowCloseGuard::closeRequested, this,
                [this] { Q_EMIT windowEvent(DesktopWindowEvent::closeRequested); });
    if (window) {
        connect(window, &QWindow::activeChanged, this, [this] {
            Q_EMIT windowEvent(m_window->isActive() ? DesktopWindowEvent::focused : DesktopWindowEvent::blurred);
        });
    }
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

Task<> QtDesktopWindow::hide()
{
    if (m_window)
        m_window->hide();
    co_return;
}

Task<> QtDesktopWindow::minimize()
{
    if (m_window)
        m_window->showMinimized();
    co_return;
}

Task<> QtDesktopWindow::toggleMaximize()
{
    if (!m_window)
        co_return;
    if (m_window->windowStates() & Qt::WindowMaximized)
        m_window->showNormal();
    else
        m_window->showMaximized();
}

Task<> QtDesktopWindow::requestClose()
{
    if (m_window)
        m_window->close();
    co_return;
}

Task<> QtDesktopWindow::quit()
{
    // A store that cannot close does not keep the program running.
    if (m_beforeQuit) {
        try {
            co_await m_beforeQuit();
        } catch (const std::exception &e) {
            qWarning("Closing before quitting failed: %s", e.what());
        }
    }
    if (m_window) {
        if (WindowCloseGuard *guard = WindowCloseGuard::of(m_window))
            guard->setEnabled(false);
        m_window->hide();
        m_window->destroy();
    }
    // Through the event loop: exec() returns and the application ends its scope in order. Not
    // QCoreApplication::quit(), which would first ask every window to close.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
}

void QtDesktopWindow::setStaysOnTop(bool on)
{
#ifdef Q_OS_WIN
    // Qt's Windows plug-in applies the flag with a SetWindowPos that also activates the window, so that a
    // compact window would take the focus from whatever the user was doing (seen from a minimised window).
    // The system's own call, told not to activate, changes only the z-order band.
    SetWindowPos(reinterpret_cast<HWND>(m_window->winId()), on ? HWND_TOPMOST : HWND_NOTOPMOST, 0, 0, 0, 0,
                 SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | SWP_NOOWNERZORDER);
#else
    if (m_window->flags().testFlag(Qt::WindowStaysOnTopHint) == on)
        return;
    // Changing the flags of a shown window can hide it on some platforms.
    const bool visible = m_window->isVisible();
    m_window->setFlag(Qt::WindowStaysOnTopHint, on);
    if (visible && !m_window->isVisible())
        m_window->show();
#endif
}

Task<> QtDesktopWindow::enterCompact(QSize size, Qt::Alignment alignment)
{
    if (!m_window)
        co_return;
    if (!m_savedBounds)
        m_savedBounds = m_window->geometry();
    m_window->setMinimumSize(size);
    m_window->resize(size);
    if (QScreen *screen = m_window->screen()) {
        const QRect available = screen->availableGeometry();
        const int x = alignment.testFlag(Qt::AlignLeft) ? available.left()
            : alignment.testFlag(Qt::AlignHCenter)      ? available.center().x() - size.width() / 2
                                                        : available.right() + 1 - size.width();
        const int y = alignment.testFlag(Qt::AlignTop) ? available.top()
            : alignment.testFlag(Qt::AlignVCenter)     ? available.center().y() - size.height() / 2
                                                       : available.bottom() + 1 - size.height();
        m_window->setPosition(x, y);
    }
    setStaysOnTop(true);
    showWithoutActivating();
}

void QtDesktopWindow::showWithoutActivating()
{
#ifdef Q_OS_WIN
    // Restoring through Qt's window states shows the window with SW_SHOWNORMAL, which activates it; the
    // system restores it in place without that. Qt learns the new state from the window's messages. A
    // window leaving the minimised state is also given the focus whatever the show command says (Wine
    // does it, after Windows), and the focus cannot go to a disabled window: it is disabled meanwhile.
    if ((m_window->windowStates() & Qt::WindowMinimized) && m_window->isVisible()) {
        const HWND window = reinterpret_cast<HWND>(m_window->winId());
        const bool enabled = EnableWindow(window, FALSE) == 0;
        ShowWindow(window, SW_SHOWNOACTIVATE);
        if (enabled)
            EnableWindow(window, TRUE);
        return;
    }
#endif
    if (m_window->windowStates() & Qt::WindowMinimized)
        m_window->setWindowStates(m_window->windowStates() & ~Qt::WindowMinimized);
    // Read by Qt's platform plug-ins when the window is shown: on Windows SW_SHOWNOACTIVATE, under X11 a
    // user time of 0 (no focus on mapping).
    m_window->setProperty("_q_showWithoutActivating", true);
    m_window->show();
    m_window->setProperty("_q_showWithoutActivating", QVariant());
}

Task<> QtDesktopWindow::leaveCompact()
{
    if (!m_window)
        co_return;
    const std::optional<QRect> saved = std::exchange(m_savedBounds, std::nullopt);
    setStaysOnTop(false);
    m_window->setMinimumSize(desktopWindowMinimumSize);
    if (saved)
        m_window->setGeometry(*saved);
}

bool QtDesktopWindow::isFocused() const { return m_window && m_window->isActive(); }

bool QtDesktopWindow::isVisible() const { return m_window && m_window->isVisible(); }

} // namespace vq
