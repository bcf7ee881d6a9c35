/*
 * Turns the links collected by the application-link listener into one pending arrival that a
 * screen can watch. A source drains the listener and emits the texts; the controller reads a text,
 * replaces its state, signals the change and, on desktop, asks for the window. The providers at
 * the end wire listener, source, controller and window together. Arrivals are compared by pointer,
 * which decides when a change is signalled and what dismiss() clears.
 */
#include "pairing_link_controller.h"

#include "core/detached_task.h"
#include "core/platform_capabilities.h"
#include "desktop/window/desktop_window.h"
#include "features/connect/app_link_listener.h"

#include <QTimer>

namespace vq {

namespace {

// The source over this host's application-link listener: every non-empty text it reports.
class SystemPairingLinkSource final : public PairingLinkSource {
public:
    explicit SystemPairingLinkSource(AppLinkListener &listener)
        : m_listener(listener)
    {
        // The signal's own text is left unused: this path and the timer both drain takePending(),
        // which clears the list, so no link goes out twice.
        connect(&listener, &AppLinkListener::linkArrived, this, [this] { forwardPending(); });
        // Links that arrived before anyone listened go out once the subscriber is connected.
        QTimer::singleShot(0, this, [this] { forwardPending(); });
    }

private:
    void forwardPending()
    {
        for (const auto &text : m_listener.takePending()) {
            if (!text.isEmpty())
                Q_EMIT links(text);
        }
    }

    AppLinkListener &m_listener;
};

// The window comes to the front on its own time; a failure is only logged.
void bringToFrontSoon(const std::function<Task<>()> &bringToFront)
{
    runDetached(bringToFront(), "Bringing the window to the front");
}

} // namespace

std::shared_ptr<const PairingLinkArrival> PairingLinkRejected::instance()
{
    // Because the object is shared, a second rejection in a row equals the pending state:
    // setState() signals nothing, though receive() still asks for the window.
    static const std::shared_ptr<const PairingLinkArrival> rejected = std::make_shared<PairingLinkRejected>();
    return rejected;
}

PairingLinkController::PairingLinkController(PairingLinkSource &source, std::function<Task<>()> bringToFront)
    : m_bringToFront(std::move(bringToFront))
{
    connect(&source, &PairingLinkSource::links, this, &PairingLinkController::receive);
}

void PairingLinkController::receive(const QString &text)
{
    const auto result = readPairingLink(text);
    // An ignored text leaves an arrival that is already pending untouched and does not raise the
    // window.
    if (std::holds_alternative<PairingLinkIgnored>(result))
        return;
    if (const auto *valid = std::get_if<PairingLinkValid>(&result))
        setState(std::make_shared<PairingLinkToConfirm>(valid->payload));
    else
        setState(PairingLinkRejected::instance());
    if (m_bringToFront)
        bringToFrontSoon(m_bringToFront);
}

void PairingLinkController::dismiss(const std::shared_ptr<const PairingLinkArrival> &arrival)
{
    // A screen that dismisses an arrival after a newer valid link replaced it must not clear the
    // newer one.
    if (arrival && arrival == m_state)
        setState(nullptr);
}

void PairingLinkController::setState(std::shared_ptr<const PairingLinkArrival> state)
{
    if (state == m_state)
        return;
    // Stored before the signal, so that a slot calling state() sees the new arrival.
    m_state = std::move(state);
    Q_EMIT stateChanged();
}

const Provider<PairingLinkSource> pairingLinkSourceProvider{
    "pairingLinkSourceProvider",
    [](Scope &scope) { return std::make_shared<SystemPairingLinkSource>(scope.read(appLinkListenerProvider)); }};

const Provider<PairingLinkController> pairingLinkProvider{"pairingLinkProvider", [](Scope &scope) {
    auto &source = scope.read(pairingLinkSourceProvider);
    std::function<Task<>()> bringToFront;
    if (scope.read(platformCapabilitiesProvider).isDesktop()) {
        auto *window = &scope.read(desktopWindowProvider);
        bringToFront = [window] { return window->bringToFront(); };
        // A later launch without a link still asks for the running window.
        if (scope.exists(appLinkListenerProvider)) {
            // The window is the context object, so the connection ends with it and the captured
            // pointer is not used afterwards.
            QObject::connect(&scope.read(appLinkListenerProvider), &AppLinkListener::activationRequested, window,
                             [window] { runDetached(window->bringToFront(), "Bringing the window to the front"); });
        }
    }
    return std::make_shared<PairingLinkController>(source, std::move(bringToFront));
}};

} // namespace vq
