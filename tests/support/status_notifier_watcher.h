#pragma once
// A small StatusNotifierWatcher (org.kde.StatusNotifierWatcher) on the test's private session bus, on
// a connection of its own, with a host registered: Qt then shows QSystemTrayIcon as a
// StatusNotifierItem, whose tooltip and menu (com.canonical.dbusmenu) a test reads and clicks over
// D-Bus.

#include <QDBusConnection>
#include <QObject>
#include <QStringList>

namespace vq::testing {

class StatusNotifierWatcher : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierWatcher")
    Q_PROPERTY(QStringList RegisteredStatusNotifierItems READ RegisteredStatusNotifierItems)
    Q_PROPERTY(bool IsStatusNotifierHostRegistered READ IsStatusNotifierHostRegistered)
    Q_PROPERTY(int ProtocolVersion READ ProtocolVersion)
public:
    explicit StatusNotifierWatcher(QObject *parent = nullptr);
    ~StatusNotifierWatcher() override;

    bool isRegistered() const { return m_registered; }
    QStringList RegisteredStatusNotifierItems() const { return m_items; }
    bool IsStatusNotifierHostRegistered() const { return true; }
    int ProtocolVersion() const { return 0; }

    // The bus name and object path of the first registered item.
    QString itemService() const;
    QString itemPath() const;

public Q_SLOTS:
    void RegisterStatusNotifierItem(const QString &service, const QDBusMessage &message);
    void RegisterStatusNotifierHost(const QString &service);

Q_SIGNALS:
    void StatusNotifierItemRegistered(const QString &service);
    void StatusNotifierItemUnregistered(const QString &service);
    void StatusNotifierHostRegistered();

private:
    QDBusConnection m_bus;
    bool m_registered = false;
    QStringList m_items;
};

// One entry of a dbusmenu layout.
struct DBusMenuEntry {
    int id = 0;
    QString label;
    bool separator = false;
    bool enabled = true;
    // "checkmark" entries: 1 ticked, 0 not; -1 for plain entries.
    int toggleState = -1;
};

// The item's tooltip title, read over D-Bus from its own bus name.
QString statusNotifierToolTip(const QString &service, const QString &path);
// The top level of the item's menu.
QList<DBusMenuEntry> statusNotifierMenu(const QString &service);
// Clicks a menu entry as the host would.
void clickStatusNotifierMenu(const QString &service, int id);

} // namespace vq::testing
