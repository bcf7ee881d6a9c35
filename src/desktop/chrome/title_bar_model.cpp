/*
 * Supplies the title bar's call status to QML. Phone state changes start or stop a one-second
 * timer that books itself anew, and these changes, the ticks and a language change emit changed.
 * QML then reads status(), which builds the text from the phone state and the clock of that
 * moment.
 */
#include "desktop/chrome/title_bar_model.h"

#include "app/text/texts.h"
#include "core/ui_thread.h"
#include "desktop/chrome/title_bar_status.h"
#include "features/phone/phone_controller.h"
#include "l10n/app_localizations.h"

#include <QQmlEngine>

namespace vq {

DesktopTitleBarModel::DesktopTitleBarModel(QObject *parent)
    : QObject(parent)
{
    VQ_ASSERT_UI_THREAD();
}

DesktopTitleBarModel::~DesktopTitleBarModel()
{
    // A pending tick captures this, so it must not outlive the model.
    if (m_in && m_tick)
        m_in->clock->cancel(*m_tick);
}

DesktopTitleBarModel::Inputs DesktopTitleBarModel::inputsOf(Scope &scope)
{
    return Inputs{scope.read(phoneControllerProvider), scope.read(textsProvider), scope.share(clockProvider)};
}

void DesktopTitleBarModel::componentComplete()
{
    auto *engine = qmlEngine(this);
    if (!engine || m_in)
        return;
    setInputs(inputsOf(Scope::of(*engine)));
}

void DesktopTitleBarModel::setInputs(Inputs inputs)
{
    m_in.emplace(std::move(inputs));
    connect(&m_in->phone, &PhoneController::stateChanged, this, &DesktopTitleBarModel::follow);
    connect(&m_in->texts, &Texts::languageChanged, this, &DesktopTitleBarModel::changed);
    follow();
}

void DesktopTitleBarModel::follow()
{
    const bool call = titleBarShowsCall(m_in->phone.state().status);
    // A state change within a call keeps the pending tick, so two never run side by side.
    if (call && !m_tick) {
        m_tick = m_in->clock->schedule(std::chrono::seconds(1), [this] { tick(); });
    } else if (!call && m_tick) {
        m_in->clock->cancel(*m_tick);
        m_tick.reset();
    }
    Q_EMIT changed();
}

void DesktopTitleBarModel::tick()
{
    // Booking the next tick replaces the spent id, which keeps ticking() true.
    m_tick = m_in->clock->schedule(std::chrono::seconds(1), [this] { tick(); });
    Q_EMIT changed();
}

QString DesktopTitleBarModel::status() const
{
    if (!m_in)
        return {};
    return titleBarStatus(m_in->texts.l10n()->l10n(), m_in->phone.state(), m_in->clock->now()).value_or(QString());
}

} // namespace vq
