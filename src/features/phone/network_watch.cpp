/*
 * Turns platform connectivity into a single changed() signal. The system source maps reachability
 * and transport medium to one kind, NetworkChanges compares it with the previous report, and
 * NetworkWatch passes the resulting change on. The signals are wired before the source starts,
 * because the source reports its first state from within start().
 */
#include "features/phone/network_watch.h"

#include <QNetworkInformation>

namespace vq {

const Provider<NetworkWatch> networkWatchProvider{"networkWatchProvider", [](Scope &) {
                                                      return std::make_shared<NetworkWatch>(
                                                          std::make_unique<SystemConnectivitySource>());
                                                  }};

void NetworkChanges::report(const QStringList &kinds)
{
    QSet<QString> next(kinds.begin(), kinds.end());
    // Both flags are worked out before the reference is overwritten. For example wifi, none, wifi
    // signals once: the loss is stored silently, and the return then differs from it.
    const bool first = !m_reference.has_value();
    const bool differs = !first && *m_reference != next;
    m_reference = next;
    if (differs && !next.contains(QStringLiteral("none")))
        Q_EMIT changed();
}

NetworkWatch::NetworkWatch(std::unique_ptr<ConnectivitySource> source, QObject *parent)
    : QObject(parent)
    , m_source(std::move(source))
{
    connect(m_source.get(), &ConnectivitySource::reported, &m_changes, &NetworkChanges::report);
    connect(&m_changes, &NetworkChanges::changed, this, &NetworkWatch::changed);
    m_source->start();
}

NetworkWatch::~NetworkWatch() = default;

void SystemConnectivitySource::start()
{
    // An instance that is already loaded is reused; when no backend loads, nothing is connected
    // and no report follows.
    if (!QNetworkInformation::instance() && !QNetworkInformation::loadDefaultBackend())
        return;
    auto *info = QNetworkInformation::instance();
    // One switch of network may raise both signals; a repeated equal report is absorbed by the
    // comparison in NetworkChanges.
    connect(info, &QNetworkInformation::reachabilityChanged, this, &SystemConnectivitySource::reportNow);
    connect(info, &QNetworkInformation::transportMediumChanged, this, &SystemConnectivitySource::reportNow);
    reportNow();
}

void SystemConnectivitySource::reportNow()
{
    auto *info = QNetworkInformation::instance();
    using R = QNetworkInformation::Reachability;
    using M = QNetworkInformation::TransportMedium;
    const auto reachability = info->reachability();
    // Without a connection the medium is not looked at, so "none" stands alone in its report.
    if (reachability == R::Disconnected) {
        Q_EMIT reported({QStringLiteral("none")});
        return;
    }
    QString kind;
    switch (info->transportMedium()) {
    case M::Ethernet:
        kind = QStringLiteral("ethernet");
        break;
    case M::Cellular:
        kind = QStringLiteral("mobile");
        break;
    case M::WiFi:
        kind = QStringLiteral("wifi");
        break;
    case M::Bluetooth:
        kind = QStringLiteral("bluetooth");
        break;
    case M::Unknown:
        kind = QStringLiteral("other");
        break;
    }
    Q_EMIT reported({kind});
}

} // namespace vq
