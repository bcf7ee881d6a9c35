#pragma once
// The states the redirect reads, and the notice that one of them changed in a way that matters.

#include "app/router/redirect.h"
#include "app/scope/scope.h"

#include <QObject>

namespace vq {

class RouterSources : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    // The states as they are now. The router fills in the platform, the visible and the remembered
    // location itself.
    virtual RedirectInput snapshot() const = 0;

Q_SIGNALS:
    // One refresh trigger: the router re-runs the redirect.
    void refreshNeeded();
};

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

} // namespace vq
