#include "desktop/window/desktop_window.h"

#include <QEvent>
#include <QScreen>

namespace vq {

bool startedInBackground(const QStringList &args) { return args.contains(backgroundArgument); }

void QtDesktopWindow::attach(QWindow *window)
{
    if (m_window)
        m_window->removeEventFilter(this);
    m_window = window;
    if (m_window)
        m_window->installEventFilter(this);
}

bool QtDesktopWindow::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_window && event->type() == QEvent::Close) {
        event->ignore();
        Q_EMIT closeRequested();
        return true;
    }
    return DesktopWindow::eventFilter(watched, event);
}

QCoro::Task<> QtDesktopWindow::bringToFront()
{
    if (!m_window)
        co_return;
    if (m_window->windowStates() & Qt::WindowMinimized)
        m_window->setWindowStates(m_window->windowStates() & ~Qt::WindowMinimized);
    m_window->show();
    m_window->raise();
    m_window->requestActivate();
}

void prepareDesktopWindow(QtDesktopWindow &desktopWindow, QWindow &window, bool background)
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
    desktopWindow.attach(&window);
    if (!background) {
        window.show();
        window.requestActivate();
    }
}

} // namespace vq
