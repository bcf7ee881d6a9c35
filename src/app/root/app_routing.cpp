/*
 * Feeds the router with what its redirect rules depend on and builds the router itself. Controller
 * signals are merged into one refreshNeeded() signal that carries no data; snapshot() then
 * collects the current values from the same controllers. Signals that may fire without a relevant
 * change are filtered by comparing values first.
 */
#include "app/root/app_routing.h"

#include "app/root/redirect.h"
#include "app/root/route_tables.h"
#include "core/platform_capabilities.h"
#include "desktop/desktop_routes.h"
#include "features/auth/auth_controller.h"
#include "features/chat/data/collaboration_controller.h"
#include "features/chat/data/collaboration_link.h"
#include "features/connect/pairing_link_controller.h"
#include "features/phone/call_minimised.h"
#include "features/phone/phone_controller.h"

#include <memory>

namespace vq {

namespace {

// Reduces the auth state to the four cases the redirect rules know. Every alternative not named
// here counts as signed in, so a new kind of AuthState must get its own branch unless that is what
// it means.
RedirectAuth reduce(const AuthState &state)
{
    return std::visit(
        [](const auto &s) {
            using S = std::decay_t<decltype(s)>;
            if constexpr (std::is_same_v<S, AuthLoading>)
                return RedirectAuth::Loading;
            else if constexpr (std::is_same_v<S, AuthSignedOut>)
                return RedirectAuth::SignedOut;
            else if constexpr (std::is_same_v<S, AuthOffline>)
                return RedirectAuth::Offline;
            else
                return RedirectAuth::SignedIn;
        },
        state);
}

// The tuple gives refreshOnChange() one value to compare, so a change in any of the three flags
// counts. A flag added to the snapshot from this state belongs here too, or its change triggers no
// refresh.
std::tuple<bool, bool, bool> triple(const CollaborationState &state)
{
    return {state.chatEnabled(), state.filesEnabled(), state.noticeUnseen()};
}

// Triggers a refresh on sender's signal only when what read() gives differs from what it gave last.
template <typename Sender, typename Signal, typename Read>
void refreshOnChange(RouterSources *sources, Sender *sender, Signal signal, Read read)
{
    // Read once while connecting, so the first signal is compared with a real value. With false at
    // the start, signals that read false, true, true cause one refresh. The value is shared
    // because the lambda's own captures are const.
    auto last = std::make_shared<decltype(read())>(read());
    QObject::connect(sender, signal, sources, [sources, last, read] {
        auto now = read();
        if (now == *last)
            return;
        *last = std::move(now);
        // The new value is stored before this, so a signal raised again during the refresh is
        // compared with it and does not repeat the refresh.
        Q_EMIT sources->refreshNeeded();
    });
}

} // namespace

ScopeRouterSources::ScopeRouterSources(Scope &scope)
    : m_scope(scope)
{
    watch();
}

void ScopeRouterSources::watch()
{
    auto &auth = m_scope.read(authControllerProvider);
    connect(&auth, &AuthController::stateChanged, this, &RouterSources::refreshNeeded);

    auto &phone = m_scope.read(phoneControllerProvider);
    // The readers capture their controller by reference; the connection ends when the sender or
    // this object is destroyed, so they do not run after either is gone.
    refreshOnChange(this, &phone, &PhoneController::stateChanged, [&phone] { return phone.showsCallScreen(); });

    auto &pairingLink = m_scope.read(pairingLinkProvider);
    connect(&pairingLink, &PairingLinkController::stateChanged, this, &RouterSources::refreshNeeded);

    auto &minimised = m_scope.read(callMinimisedProvider);
    connect(&minimised, &CallMinimised::changed, this, &RouterSources::refreshNeeded);

    auto &collaboration = m_scope.read(collaborationProvider);
    refreshOnChange(this, &collaboration, &CollaborationController::stateChanged,
                    [&collaboration] { return triple(collaboration.state()); });

    auto &link = m_scope.read(collaborationLinkProvider);
    refreshOnChange(this, &link, &ObservableBase::changed, [&link] { return isLinkUnavailable(link.value()); });
}

// Nothing is cached here: all fields are read from the controllers at the time of the call,
// whichever signal led to it.
RedirectInput ScopeRouterSources::snapshot() const
{
    RedirectInput input;
    input.auth = reduce(m_scope.read(authControllerProvider).state());
    // Read afresh: the flag may have changed since the last trigger.
    input.showsCallScreen = m_scope.read(phoneControllerProvider).showsCallScreen();
    input.callMinimised = m_scope.read(callMinimisedProvider).value();
    // A null state means that no pairing link is waiting.
    input.pairingLinkPending = m_scope.read(pairingLinkProvider).state() != nullptr;
    const CollaborationState &collaboration = m_scope.read(collaborationProvider).state();
    input.chatEnabled = collaboration.chatEnabled();
    input.filesEnabled = collaboration.filesEnabled();
    input.noticeUnseen = collaboration.noticeUnseen();
    input.linkUnavailable = isLinkUnavailable(m_scope.read(collaborationLinkProvider).value());
    return input;
}

const Provider<RouterSources> routerSourcesProvider{
    "routerSourcesProvider", [](Scope &scope) { return std::make_shared<ScopeRouterSources>(scope); }};

// The layout is chosen once, when the router is built: the same flag is passed to the router and
// picks its route table, so the two agree.
const Provider<AppRouter> appRouterProvider{"appRouterProvider", [](Scope &scope) {
    auto &sources = scope.read(routerSourcesProvider);
    const bool isDesktop = scope.read(platformCapabilitiesProvider).isDesktop();
    return std::make_shared<AppRouter>(sources, isDesktop, isDesktop ? desktopRoutes() : phoneRoutes(),
                                       redirect);
}};

} // namespace vq
