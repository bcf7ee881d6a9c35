#pragma once
// The application-link listener of this host. It reports the links of the first launch's arguments
// and the links later launches hand over: a later launch finds the running instance through a local
// socket of the signed-in user, passes its arguments and exits, so one instance runs per user.
//
// The entry point, before it builds anything else:
//
//     if (vq::AppLinkListener::handOver(arguments))
//         return 0;                                   // the running instance took this launch over
//     ...
//     scope.read(vq::appLinkListenerProvider).start(arguments);

#include "core/scope/scope.h"

#include <QLocalServer>
#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>

namespace vq {

class AppLinkListener : public QObject {
    Q_OBJECT
public:
    // The per-user socket name (inside the user's runtime folder where there is one).
    static QString defaultServerName();

    explicit AppLinkListener(QString serverName = defaultServerName());
    ~AppLinkListener() override;

    // Client side: when an instance is running, hands it the arguments of this launch and returns
    // true; the caller then exits. False when no instance runs.
    static bool handOver(const QStringList &arguments, const QString &serverName = defaultServerName());

    // Server side: starts listening for later launches and reports the links among arguments.
    // False when the socket cannot be served (the instance still runs, without hand-over).
    bool start(const QStringList &arguments);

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

extern const Provider<AppLinkListener> appLinkListenerProvider;

} // namespace vq
