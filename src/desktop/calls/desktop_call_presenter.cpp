#include "desktop/calls/desktop_call_presenter.h"

#include "core/ui_thread.h"

namespace vq {

DesktopCallPresenter::DesktopCallPresenter(QObject *parent)
    : QObject(parent)
{
    VQ_ASSERT_UI_THREAD();
}

QString DesktopCallPresenter::modeName() const
{
    switch (m_mode) {
    case DesktopWindowMode::incoming:
        return QStringLiteral("incoming");
    case DesktopWindowMode::mini:
        return QStringLiteral("mini");
    case DesktopWindowMode::normal:
        break;
    }
    return QStringLiteral("normal");
}

void DesktopCallPresenter::setMode(DesktopWindowMode mode)
{
    VQ_ASSERT_UI_THREAD();
    if (mode == m_mode)
        return;
    m_mode = mode;
    Q_EMIT modeChanged();
}

const Provider<DesktopCallPresenter> desktopCallPresenterProvider{
    "desktopCallPresenterProvider", [](Scope &) { return std::make_shared<DesktopCallPresenter>(); }};

} // namespace vq
