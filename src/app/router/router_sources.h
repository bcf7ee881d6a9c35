#pragma once
// The port through which the router reads the states the redirect judges, and hears that one of them
// changed in a way that matters. The composition root implements it over the areas' controllers.

#include "app/router/redirect.h"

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

} // namespace vq
