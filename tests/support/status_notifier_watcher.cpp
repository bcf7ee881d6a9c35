/*
 * Plays the desktop's side of the tray protocol on the session bus: it takes the watcher's name,
 * records the items that register, and then reads or clicks them through free functions. A test
 * first needs a registered item; itemService() and itemPath() split its record into the address
 * those functions take. The watcher answers on its own named connection, while the functions call
 * out on the process's shared session connection. The replies are unpacked by hand, so the order
 * of the reads has to follow the D-Bus signatures.
 */
#include "status_notifier_watcher.h"

#include <QDBusArgument>
#include <QDBusInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusReply>
#include <QDBusVariant>
#include <QDateTime>

namespace vq::testing {

namespace {

const QString watcherService = QStringLiteral("org.kde.StatusNotifierWatcher");
const QString watcherPath = QStringLiteral("/StatusNotifierWatcher");
const QString connectionName = QStringLiteral("vq-status-notifier-watcher");
const QString menuInterface = QStringLiteral("com.canonical.dbusmenu");

// Calls the program's item and waits for its answer with this process's events still served: the
// program may itself call the watcher above while it answers (a plain blocking call would leave both
// waiting until the program's call timed out, 25 s later).
QDBusMessage callItem(const QDBusMessage &message)
{
    return QDBusConnection::sessionBus().call(message, QDBus::BlockWithGui);
}

// The item's menu object path.
QString menuPath(const QString &service)
{
    // The menu is a property of the item, asked for at the fixed path /StatusNotifierItem; an item
    // registered under another path is not looked up there. A reply without the property gives an
    // empty path.
    QDBusMessage get =
        QDBusMessage::createMethodCall(service, QStringLiteral("/StatusNotifierItem"),
                                       QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    get << QStringLiteral("org.kde.StatusNotifierItem") << QStringLiteral("Menu");
    const QDBusMessage reply = callItem(get);
    const QVariant value = reply.arguments().value(0).value<QDBusVariant>().variant();
    return value.value<QDBusObjectPath>().path();
}

} // namespace

StatusNotifierWatcher::StatusNotifierWatcher(QObject *parent)
    : QObject(parent)
    , m_bus(QDBusConnection::connectToBus(QDBusConnection::SessionBus, connectionName))
{
    // The object is exported before the name is claimed, so a program that sees the name appear
    // finds the object behind it. The chain stops at the first step that fails, and isRegistered()
    // is then false.
    m_registered = m_bus.isConnected()
        && m_bus.registerObject(watcherPath, this,
                                QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals
                                    | QDBusConnection::ExportAllProperties)
        && m_bus.registerService(watcherService);
}

StatusNotifierWatcher::~StatusNotifierWatcher()
{
    // Undone in the reverse order of the constructor: the name goes before the object it leads to.
    // The connection is closed by its name, which has to be the one the constructor opened.
    m_bus.unregisterService(watcherService);
    m_bus.unregisterObject(watcherPath);
    QDBusConnection::disconnectFromBus(connectionName);
}

QString StatusNotifierWatcher::itemService() const
{
    // An item is stored as a bus name with an optional path: ":1.7/tray" gives ":1.7" here and
    // "/tray" in itemPath(). Before any registration value(0) is an empty string, and so is the
    // result.
    const QString item = m_items.value(0);
    const qsizetype slash = item.indexOf(QLatin1Char('/'));
    return slash < 0 ? item : item.left(slash);
}

QString StatusNotifierWatcher::itemPath() const
{
    const QString item = m_items.value(0);
    const qsizetype slash = item.indexOf(QLatin1Char('/'));
    // An item stored without a path, or none at all, gives the protocol's usual path.
    return slash < 0 ? QStringLiteral("/StatusNotifierItem") : item.mid(slash);
}

void StatusNotifierWatcher::RegisterStatusNotifierItem(const QString &service, const QDBusMessage &message)
{
    // An item names itself by its bus name, or by an object path on the caller's connection.
    const QString item = service.startsWith(QLatin1Char('/')) ? message.service() + service : service;
    // Stored before the signal goes out, so a slot that reads the item list finds the new entry.
    // Entries are only appended, which keeps the first item the one that itemService() and
    // itemPath() describe.
    m_items << item;
    Q_EMIT StatusNotifierItemRegistered(item);
}

// The host's name is not kept, as IsStatusNotifierHostRegistered() answers true from the
// beginning.
void StatusNotifierWatcher::RegisterStatusNotifierHost(const QString &) { Q_EMIT StatusNotifierHostRegistered(); }

QString statusNotifierToolTip(const QString &service, const QString &path)
{
    QDBusMessage get = QDBusMessage::createMethodCall(service, path, QStringLiteral("org.freedesktop.DBus.Properties"),
                                                      QStringLiteral("Get"));
    get << QStringLiteral("org.kde.StatusNotifierItem") << QStringLiteral("ToolTip");
    const QDBusMessage reply = callItem(get);
    // (sa(iiay)ss): icon name, icon pixmaps, title, text.
    const QDBusArgument tip = reply.arguments().value(0).value<QDBusVariant>().variant().value<QDBusArgument>();
    QString iconName;
    QString title;
    QString text;
    // The argument is read like a stream, in the order of its signature. The pixmaps are of no
    // interest, but they have to be read through to reach the title behind them.
    tip.beginStructure();
    tip >> iconName;
    tip.beginArray();
    while (!tip.atEnd()) {
        int width = 0;
        int height = 0;
        QByteArray bytes;
        tip.beginStructure();
        tip >> width >> height >> bytes;
        tip.endStructure();
    }
    tip.endArray();
    tip >> title >> text;
    tip.endStructure();
    return title;
}

QList<DBusMenuEntry> statusNotifierMenu(const QString &service)
{
    QDBusMessage call =
        QDBusMessage::createMethodCall(service, menuPath(service), menuInterface, QStringLiteral("GetLayout"));
    // Parent 0 is the menu's root, depth -1 asks for all levels, and the empty list asks for all
    // properties.
    call << 0 << -1 << QStringList();
    const QDBusMessage reply = callItem(call);
    // (u revision, (ia{sv}av) layout)
    const QDBusArgument layout = reply.arguments().value(1).value<QDBusArgument>();
    QList<DBusMenuEntry> entries;
    int rootId = 0;
    QVariantMap rootProperties;
    layout.beginStructure();
    layout >> rootId >> rootProperties;
    layout.beginArray();
    // Each child arrives wrapped in a variant that holds its own (ia{sv}av) structure.
    while (!layout.atEnd()) {
        QDBusVariant child;
        layout >> child;
        const QDBusArgument item = child.variant().value<QDBusArgument>();
        DBusMenuEntry entry;
        QVariantMap properties;
        item.beginStructure();
        item >> entry.id >> properties;
        item.beginArray();
        // Submenu entries are read and dropped, so a submenu shows up only as its own top-level
        // entry.
        while (!item.atEnd()) {
            QDBusVariant grandChild;
            item >> grandChild;
        }
        item.endArray();
        item.endStructure();
        // Underscores mark access keys in dbusmenu labels: "_Quit" becomes "Quit". All of them are
        // removed, so a label that should show one loses it too.
        entry.label = properties.value(QStringLiteral("label")).toString().remove(QLatin1Char('_'));
        entry.separator = properties.value(QStringLiteral("type")).toString() == QLatin1String("separator");
        // The protocol leaves out properties that have their default value, so a missing "enabled"
        // means true.
        entry.enabled = properties.value(QStringLiteral("enabled"), true).toBool();
        if (properties.value(QStringLiteral("toggle-type")).toString() == QLatin1String("checkmark"))
            entry.toggleState = properties.value(QStringLiteral("toggle-state")).toInt();
        entries << entry;
    }
    layout.endArray();
    layout.endStructure();
    return entries;
}

void clickStatusNotifierMenu(const QString &service, int id)
{
    QDBusMessage call =
        QDBusMessage::createMethodCall(service, menuPath(service), menuInterface, QStringLiteral("Event"));
    call << id << QStringLiteral("clicked") << QVariant::fromValue(QDBusVariant(0))
         << uint(QDateTime::currentSecsSinceEpoch());
    // The click is sent without waiting for an answer, so its effect comes later and the caller
    // has to wait for it.
    QDBusConnection::sessionBus().asyncCall(call);
}

} // namespace vq::testing
