#include "local_network_gate.h"

#include "core/api_address.h"

#include <QUrl>

namespace vq {

const Provider<LocalNetworkGate> localNetworkGateProvider{"localNetworkGateProvider", [](Scope &scope) {
    // Desktop systems do not gate the local network: the probe answers at once.
    auto probe = [](QString, int) -> Task<bool> { co_return true; };
    return std::make_shared<LocalNetworkGate>(probe, scope.read(clockProvider));
}};

LocalNetworkGate::LocalNetworkGate(Probe probe, Clock &clock, milliseconds timeout, milliseconds pause)
    : m_probe(std::move(probe))
    , m_clock(&clock)
    , m_timeout(timeout)
    , m_pause(pause)
{
}

Task<> LocalNetworkGate::waitForAccess(QString apiUrl)
{
    const QUrl url(apiUrl);
    const QString host = url.host();
    if (!isLocalApiHost(host))
        co_return;
    const int port = url.port(url.scheme() == QLatin1String("http") ? 80 : 443);
    const QDateTime start = m_clock->now();
    for (;;) {
        bool open = false;
        try {
            open = co_await m_probe(host, port);
        } catch (...) {
            // A failing probe counts as "not yet"; the caller's request reports what remains.
        }
        if (open || start.msecsTo(m_clock->now()) >= m_timeout.count())
            co_return;
        co_await m_clock->sleep(m_pause);
    }
}

} // namespace vq
