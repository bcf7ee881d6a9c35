#pragma once
// A short wait before the first request to a local host, for systems that must first be granted
// access to the local network.

#include "core/scope/scope.h"
#include "core/clock.h"

#include "core/task.h"

#include <functional>

namespace vq {

class LocalNetworkGate {
public:
    // Answers whether the host can be reached now.
    using Probe = std::function<Task<bool>(QString host, int port)>;

    LocalNetworkGate(Probe probe, Clock &clock, milliseconds timeout = milliseconds(30000),
                     milliseconds pause = milliseconds(1000));

    // Completes when the address may be tried: at once for a public host; for a local host once the
    // probe answers true or the time-out has passed. Never fails.
    Task<> waitForAccess(QString apiUrl);

private:
    Probe m_probe;
    Clock *m_clock;
    milliseconds m_timeout;
    milliseconds m_pause;
};

// The gate of this edition: its probe answers true at once.
extern const Provider<LocalNetworkGate> localNetworkGateProvider;

} // namespace vq
