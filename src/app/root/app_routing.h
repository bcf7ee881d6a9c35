#pragma once
// The router of the application: its sources read from the areas' controllers, its tables and its
// redirect rules.

#include "app/router/app_router.h"
#include "app/router/router_sources.h"
#include "core/scope/scope.h"

namespace vq {

// Reads the process's controllers and triggers on
//   every change of the auth state,
//   a change of the phone's showsCallScreen,
//   every change of the call-minimised flag,
//   every change of the pending pairing link,
//   a change of the collaboration triple (chat enabled, files enabled, notice unseen),
//   a change of whether the collaboration link is unavailable.
class ScopeRouterSources final : public RouterSources {
    Q_OBJECT
public:
    explicit ScopeRouterSources(Scope &scope);
    RedirectInput snapshot() const override;

private:
    void watch();

    Scope &m_scope;
};

extern const Provider<RouterSources> routerSourcesProvider;
// The router of the process, with the table of its layout and the redirect rules.
extern const Provider<AppRouter> appRouterProvider;

} // namespace vq
