/*
 * Plays the desktop's notification service for a program under test. The constructor claims the
 * service name on the session bus, and from then on D-Bus calls arrive at the public slots. Notify
 * appends to one list of records, which the lookup methods copy from and CloseNotification marks,
 * while emitted signals travel back over the bus.
 */
#include "notification_server.h"

#include <QDBusConnectionInterface>

namespace vq::testing {

namespace {

const QString serviceName = QStringLiteral("org.freedesktop.Notifications");
const QString objectPath = QStringLiteral("/org/freedesktop/Notifications");

} // namespace

NotificationServer::NotificationServer(bool withActions, QObject *parent)
    : QObject(parent)
    , m_bus(QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("vq-notification-server")))
    , m_withActions(withActions)
{
    // The object goes up before the name is taken, so a client that sees the name finds the object
    // behind it. A failed step skips the rest and leaves the server unregistered.
    m_registered = m_bus.isConnected()
        && m_bus.registerObject(objectPath, this, QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals)
        && m_bus.registerService(serviceName);
}

NotificationServer::~NotificationServer()
{
    m_bus.unregisterService(serviceName);
    m_bus.unregisterObject(objectPath);
    QDBusConnection::disconnectFromBus(QStringLiteral("vq-notification-server"));
}

std::vector<ReceivedNotice> NotificationServer::openNotices() const
{
    std::vector<ReceivedNotice> open;
    for (const ReceivedNotice &notice : m_notices) {
        if (notice.open)
            open.push_back(notice);
    }
    return open;
}

std::optional<ReceivedNotice> NotificationServer::notice(uint id) const
{
    for (const ReceivedNotice &notice : m_notices) {
        if (notice.id == id)
            return notice;
    }
    return std::nullopt;
}

// Neither checks that the id is known nor closes the notice.
void NotificationServer::invoke(uint id, const QString &actionKey) { Q_EMIT ActionInvoked(id, actionKey); }

QStringList NotificationServer::GetCapabilities()
{
    QStringList capabilities{QStringLiteral("body"), QStringLiteral("sound")};
    if (m_withActions)
        capabilities << QStringLiteral("actions");
    // Read at each call, so setBodyMarkup counts from the next query on.
    if (m_bodyMarkup)
        capabilities << QStringLiteral("body-markup");
    return capabilities;
}

uint NotificationServer::Notify(const QString &appName, uint replacesId, const QString &, const QString &summary,
                                const QString &body, const QStringList &actions, const QVariantMap &hints,
                                int expireTimeout)
{
    // Ids start at 1, since 0 means "replaces nothing". Two fresh notices get 1 and 2; a call
    // replacing 1 returns 1 again and leaves the counter alone.
    const uint id = replacesId != 0 ? replacesId : m_nextId++;
    m_notices.push_back(ReceivedNotice{id, appName, replacesId, summary, body, actions, hints, expireTimeout, true});
    return id;
}

void NotificationServer::CloseNotification(uint id)
{
    for (ReceivedNotice &notice : m_notices) {
        // An unknown or already closed id emits nothing.
        if (notice.id == id && notice.open) {
            notice.open = false;
            // 3: closed by a call to CloseNotification.
            Q_EMIT NotificationClosed(id, 3);
        }
    }
}

// The return value is the reply's first argument; the reference parameters follow as further ones.
QString NotificationServer::GetServerInformation(QString &vendor, QString &version, QString &specVersion)
{
    vendor = QStringLiteral("Velloquin tests");
    version = QStringLiteral("1");
    specVersion = QStringLiteral("1.2");
    return QStringLiteral("vq-notification-server");
}

} // namespace vq::testing
