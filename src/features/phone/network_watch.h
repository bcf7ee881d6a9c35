#pragma once
// Tells listeners that the machine's network connectivity changed in a way worth reconnecting for
// (the phone restarts its line on it). A report of the platform is the list of connection kinds
// available now ("wifi", "ethernet", "mobile", "vpn", ...), or only "none" without a connection.

#include "core/scope/scope.h"

#include <QObject>
#include <QSet>
#include <QStringList>

#include <memory>
#include <optional>

namespace vq {

// Where reports come from: the platform's connectivity service, or a test.
class ConnectivitySource : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    // Starts reporting: the first report tells the state as it is now.
    virtual void start() = 0;

Q_SIGNALS:
    void reported(const QStringList &kinds);
};

// Turns reports into change events. The first report only becomes the reference; each later report
// whose set of kinds differs from the reference and does not hold "none" is one change. Every report
// becomes the new reference.
class NetworkChanges : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    void report(const QStringList &kinds);

Q_SIGNALS:
    void changed();

private:
    std::optional<QSet<QString>> m_reference;
};

class NetworkWatch : public QObject {
    Q_OBJECT
public:
    explicit NetworkWatch(std::unique_ptr<ConnectivitySource> source, QObject *parent = nullptr);
    ~NetworkWatch() override;

Q_SIGNALS:
    // One per relevant change.
    void changed();

private:
    std::unique_ptr<ConnectivitySource> m_source;
    NetworkChanges m_changes;
};

// Reports from Qt's network information (reachability and transport medium). Without a backend for
// this platform it never reports.
class SystemConnectivitySource final : public ConnectivitySource {
    Q_OBJECT
public:
    using ConnectivitySource::ConnectivitySource;
    void start() override;

private:
    void reportNow();
};

extern const Provider<NetworkWatch> networkWatchProvider;

} // namespace vq
