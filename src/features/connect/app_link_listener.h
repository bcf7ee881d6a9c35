#pragma once
// The application-link listener. It reports the links of the first launch's arguments and the links
// later launches hand over, so that one instance runs per user.
//
// On Windows the runner keeps the single instance and brings handed-over links in through deliver().
// On Linux this class does it: a lock in the user's private runtime folder stands for the instance; its
// owner alone serves the socket beside it (and replaces a stale one). A later launch checks that the
// socket's server runs as the same user before it writes, hands over its arguments and exits:
//
//     if (vq::AppLinkListener::claimInstance() == vq::InstanceClaim::AnotherRuns) {
//         vq::AppLinkListener::handOver(arguments);
//         return 0;
//     }
//     ...
//     scope.read(vq::appLinkListenerProvider).start(arguments);

#include "core/scope/scope.h"

#include <QLocalServer>
#include <QObject>
#include <QString>
#include <QStringList>

#include <chrono>
#include <memory>

namespace vq {

enum class InstanceClaim {
    Owner, // this process holds the instance lock
    AnotherRuns, // another process holds it
    Unavailable, // no private runtime folder or no lock: run without hand-over
};

class AppLinkListener : public QObject {
    Q_OBJECT
public:
    // The per-user socket inside the user's private runtime folder; empty when there is none (a shared
    // folder would let another user serve it first).
    static QString defaultServerName();

    explicit AppLinkListener(QString serverName = defaultServerName());
    ~AppLinkListener() override;

    // Takes the instance lock of this socket name ("<name>.lock") for the rest of the process; claiming
    // again in the owning process answers Owner.
    static InstanceClaim claimInstance(const QString &serverName = defaultServerName());

    // Client side: hands the arguments of this launch to the running instance, retrying for up to
    // `patience` while no server answers yet (it may still be starting). A server that does not run as
    // this user gets nothing. True when the frame was handed over.
    static bool handOver(const QStringList &arguments, const QString &serverName = defaultServerName(),
                         std::chrono::milliseconds patience = std::chrono::seconds(5));

    // Server side: reports the links among arguments and, when this process owns the instance lock,
    // serves later launches. False when later launches cannot reach this instance.
    bool start(const QStringList &arguments);

    // A link handed over by the host (the Windows runner).
    void deliver(const QString &link);

    // The links reported so far that nobody has taken yet; taking them clears the list. Links are
    // kept until a listener takes them, so a link of the first launch is not lost before the
    // pairing-link controller exists.
    QStringList takePending();

Q_SIGNALS:
    // A link arrived (call takePending(), or use the text when already subscribed).
    void linkArrived(const QString &text);
    // A later launch asked for the running window.
    void activationRequested();

private:
    void report(const QStringList &arguments);
    void readHandOver(class QLocalSocket *socket);

    QString m_serverName;
    QLocalServer m_server;
    QStringList m_pending;
};

// The links among launch arguments: every non-empty argument that is not an option ("--...").
QStringList linksAmong(const QStringList &arguments);

// Overwrites with zero bytes, in the process's own argument memory, every argument linksAmong() counts
// as a link: a pairing link carries a one-time code, and the command line of a process
// (/proc/<pid>/cmdline) is readable by every local user for the life of the process. Call it once the
// arguments were copied, before anything else reads them.
void clearLinkArguments(int argc, char **argv);

extern const Provider<AppLinkListener> appLinkListenerProvider;

} // namespace vq
