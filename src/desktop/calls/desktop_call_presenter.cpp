// The desktop call presenter: ringing, the call notice and the window's modes during a call.
#include "desktop/calls/desktop_call_presenter.h"

#include "app/text/locale_controller.h"
#include "app/text/phone_number_format.h"
#include "core/detached_task.h"
#include "core/ui_thread.h"
#include "desktop/sound/ringtone.h"
#include "features/phone/phone_controller.h"
#include "l10n/app_localizations.h"

#include <exception>

namespace vq {

namespace {

bool isActive(PhoneStatus status)
{
    return status == PhoneStatus::Incoming || status == PhoneStatus::Answering || status == PhoneStatus::Calling
        || status == PhoneStatus::InCall;
}

// Notices and attention are a courtesy: when the system refuses them the call goes on as usual.
Task<> ignoringFailure(Task<> task)
{
    try {
        co_await std::move(task);
    } catch (const std::exception &) {
    }
}

const Qt::Alignment cardCorner = Qt::AlignTop | Qt::AlignRight;
const Qt::Alignment miniCorner = Qt::AlignBottom | Qt::AlignRight;

} // namespace

ControllerCallPresenterPhone::ControllerCallPresenterPhone(PhoneController &phone, QObject *parent)
    : CallPresenterPhone(parent)
    , m_phone(phone)
    , m_last(phone.state())
{
    connect(&phone, &PhoneController::stateChanged, this, [this] {
        PhoneState previous = std::exchange(m_last, m_phone.state());
        Q_EMIT changed(previous, m_last);
    });
}

PhoneState ControllerCallPresenterPhone::state() const { return m_phone.state(); }

void ControllerCallPresenterPhone::answer() { m_phone.answerCall(); }

void ControllerCallPresenterPhone::reject() { m_phone.reject(); }

const Provider<CallNoticeCount> callNoticeCountProvider{"callNoticeCountProvider",
                                                        [](Scope &) { return std::make_shared<CallNoticeCount>(); }};

QString callNoticeBody(const AppLocalizations &l10n, const PhoneState &state)
{
    const std::optional<QString> number =
        state.remoteNumber ? std::optional<QString>(formatPhoneNumber(*state.remoteNumber)) : std::nullopt;
    if (state.remoteName && number)
        return *state.remoteName + QStringLiteral(", ") + *number;
    if (state.remoteName)
        return *state.remoteName;
    if (number)
        return *number;
    return l10n.text(u"callUnknownNumber");
}

DesktopCallPresenter::DesktopCallPresenter(DesktopCallPresenterPorts ports, QObject *parent)
    : QObject(parent)
    , m_ports(std::move(ports))
{
    VQ_ASSERT_UI_THREAD();
    connect(m_ports.window.get(), &DesktopWindow::windowEvent, this,
            [this](DesktopWindowEvent event) { runDetached(windowEvent(event), "Handling a window event"); });
    connect(m_ports.system.get(), &DesktopSystem::noticeEvent, this, &DesktopCallPresenter::noticeEvent);
    connect(m_ports.phone.get(), &CallPresenterPhone::changed, this,
            [this](const PhoneState &previous, const PhoneState &next) {
                runDetached(phoneChanged(previous, next), "Presenting a call");
            });
}

DesktopCallPresenter::~DesktopCallPresenter() { m_ports.ringtone->stop(); }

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

Task<> DesktopCallPresenter::showMini()
{
    setMode(DesktopWindowMode::mini);
    co_await m_tasks(m_ports.window->enterCompact(miniCallWindowSize, miniCorner));
}

Task<> DesktopCallPresenter::openMain()
{
    const DesktopWindowMode was = m_mode;
    setMode(DesktopWindowMode::normal);
    if (was != DesktopWindowMode::normal)
        co_await m_tasks(m_ports.window->leaveCompact());
    m_hiddenWhenRang = false;
    co_await m_tasks(m_ports.window->bringToFront());
}

void DesktopCallPresenter::openMainWindow() { runDetached(openMain(), "Opening the main window"); }

void DesktopCallPresenter::silenceRing() { m_ports.ringtone->stop(); }

Task<> DesktopCallPresenter::phoneChanged(PhoneState previous, PhoneState next)
{
    const bool wasIncoming = previous.status == PhoneStatus::Incoming;
    const bool incoming = next.status == PhoneStatus::Incoming;
    if (incoming && !wasIncoming)
        co_await m_tasks(startRinging(next));
    else if (!incoming && wasIncoming)
        stopRinging();

    // A call answered on the card: the mini window, or the ordinary window in front. A call answered
    // while the window was not shrunk leaves the window as it is.
    if (next.status == PhoneStatus::InCall && previous.status != PhoneStatus::InCall
        && m_mode == DesktopWindowMode::incoming) {
        if (m_ports.preferences().miniWindowDuringCall)
            co_await m_tasks(showMini());
        else
            co_await m_tasks(openMain());
    }

    if (!isActive(next.status) && isActive(previous.status))
        co_await m_tasks(callEnded());
}

Task<> DesktopCallPresenter::startRinging(PhoneState state)
{
    // Do-not-disturb alone does not silence calls; with declining chosen the caller hears busy and
    // the user sees nothing.
    if (m_ports.preferences().declineCallsWhenQuiet && m_ports.preferences().quietAt(m_ports.now())) {
        m_ports.phone->reject();
        co_return;
    }
    m_ports.ringtone->start();
    runDetached(ignoringFailure(m_ports.system->requestAttention(true)), "Asking for attention");

    const AppLocalizations &l10n = m_ports.l10n();
    const int count = ++m_ports.noticeCount->value;
    const QString id = QStringLiteral("call-") + QString::number(count);
    m_noticeId = id;
    DesktopNotice notice;
    notice.id = id;
    notice.kind = DesktopNoticeKind::call;
    notice.title = l10n.text(u"callProgressIncoming");
    notice.body = callNoticeBody(l10n, state);
    notice.answer = l10n.text(u"callAnswer");
    notice.decline = l10n.text(u"callDecline");
    notice.silent = false;
    runDetached(ignoringFailure(m_ports.system->showNotice(notice)), "Showing the call notice");

    // A hidden window counts as not focused.
    const bool visible = m_ports.window->isVisible();
    const bool focused = visible && m_ports.window->isFocused();
    m_hiddenWhenRang = !visible;

    // The call may have been answered, refused or ended while the window was asked.
    if (!focused && m_ports.preferences().incomingOverOtherWindows
        && m_ports.phone->state().status == PhoneStatus::Incoming) {
        setMode(DesktopWindowMode::incoming);
        co_await m_tasks(m_ports.window->enterCompact(incomingCardSize, cardCorner));
    }
}

void DesktopCallPresenter::stopRinging()
{
    // The card stays while the call is being answered: the mode follows the call, not the ringing.
    m_ports.ringtone->stop();
    runDetached(ignoringFailure(m_ports.system->requestAttention(false)), "Ending the request for attention");
    if (const std::optional<QString> id = std::exchange(m_noticeId, std::nullopt))
        runDetached(ignoringFailure(m_ports.system->closeNotice(*id)), "Closing the call notice");
}

Task<> DesktopCallPresenter::callEnded()
{
    if (m_mode == DesktopWindowMode::normal)
        co_return;
    setMode(DesktopWindowMode::normal);
    co_await m_tasks(m_ports.window->leaveCompact());
    if (m_hiddenWhenRang)
        co_await m_tasks(m_ports.window->hide());
    m_hiddenWhenRang = false;
}

void DesktopCallPresenter::noticeEvent(const DesktopNoticeEvent &event)
{
    // Only the notice of the call that rings now answers or declines; any notice's click (an older
    // call's, a chat message's) brings the window forward.
    if (event.action == DesktopNoticeAction::open) {
        bringToFront();
        return;
    }
    if (!m_noticeId || event.id != *m_noticeId)
        return;
    if (event.action == DesktopNoticeAction::answer)
        m_ports.phone->answer();
    else
        m_ports.phone->reject();
}

void DesktopCallPresenter::bringToFront()
{
    runDetached(m_ports.window->bringToFront(), "Bringing the window to the front");
}

Task<> DesktopCallPresenter::windowEvent(DesktopWindowEvent event)
{
    switch (event) {
    case DesktopWindowEvent::closeRequested:
        co_await m_tasks(close());
        co_return;
    case DesktopWindowEvent::focused:
        co_return;
    case DesktopWindowEvent::blurred:
        // A connected call, incoming or outgoing, shrinks to the mini window when the user turns to
        // another application.
        if (m_ports.phone->state().status == PhoneStatus::InCall && m_mode == DesktopWindowMode::normal
            && m_ports.preferences().miniWindowDuringCall)
            runDetached(showMini(), "Showing the mini call window");
        co_return;
    }
}

Task<> DesktopCallPresenter::close()
{
    // During a call, also while the card is up, closing keeps the call in the mini window, whatever the
    // preference for shrinking says. A hidden window needs the tray icon to come back.
    if (isActive(m_ports.phone->state().status))
        co_await m_tasks(showMini());
    else if (m_ports.preferences().keepInBackground && m_ports.trayAvailable())
        co_await m_tasks(m_ports.window->hide());
    else
        co_await m_tasks(m_ports.window->quit());
}

namespace {

std::shared_ptr<DesktopCallPresenter> makePresenter(Scope &scope)
{
    std::shared_ptr<DesktopPreferencesController> preferences = scope.share(desktopPreferencesProvider);
    std::shared_ptr<DesktopClock> clock = scope.share(desktopClockProvider);
    std::shared_ptr<LocaleController> locale = scope.share(localeControllerProvider);
    DesktopCallPresenterPorts ports;
    ports.window = scope.share(desktopWindowProvider);
    ports.system = scope.share(desktopSystemProvider);
    ports.ringtone = scope.share(desktopRingtoneProvider);
    ports.phone = std::make_shared<ControllerCallPresenterPhone>(scope.read(phoneControllerProvider));
    ports.preferences = [preferences] { return preferences->state(); };
    ports.trayAvailable = scope.read(desktopTrayAvailabilityProvider).now;
    ports.now = [clock] { return clock->now(); };
    ports.l10n = [locale]() -> const AppLocalizations & { return locale->l10n(); };
    ports.noticeCount = scope.share(callNoticeCountProvider);
    return std::make_shared<DesktopCallPresenter>(std::move(ports));
}

} // namespace

const Provider<DesktopCallPresenter> desktopCallPresenterProvider{"desktopCallPresenterProvider", makePresenter};

} // namespace vq
