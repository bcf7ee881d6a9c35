#pragma once
// A small freedesktop notification server (org.freedesktop.Notifications) on the test's private
// session bus, on a connection of its own: it records every notice it gets, closes notices when
// asked, and invokes actions as a user's click would.

#include <QDBusConnection>
#include <QObject>
#include <QStringList>
#include <QVariantMap>

#include <optional>
#include <vector>

namespace vq::testing {

struct ReceivedNotice {
    uint id = 0;
    QString appName;
    uint replacesId = 0;
    QString summary;
    QString body;
    QStringList actions;
    QVariantMap hints;
    int expireTimeout = 0;
    bool open = true;
};

class NotificationServer : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    // withActions: whether the server announces the "actions" capability.
    explicit NotificationServer(bool withActions = true, QObject *parent = nullptr);
    ~NotificationServer() override;

    // False when the name could not be taken.
    bool isRegistered() const { return m_registered; }
    // Whether the server announces "body-markup" (it then reads bodies as markup, as GNOME's does).
    void setBodyMarkup(bool on) { m_bodyMarkup = on; }

    const std::vector<ReceivedNotice> &notices() const { return m_notices; }
    // The notices still open, in the order they came.
    std::vector<ReceivedNotice> openNotices() const;
    std::optional<ReceivedNotice> notice(uint id) const;

    // As a click: the action's key ("default" for the notice itself).
    void invoke(uint id, const QString &actionKey);

public Q_SLOTS:
    QStringList GetCapabilities();
    uint Notify(const QString &appName, uint replacesId, const QString &appIcon, const QString &summary,
                const QString &body, const QStringList &actions, const QVariantMap &hints, int expireTimeout);
    void CloseNotification(uint id);
    QString GetServerInformation(QString &vendor, QString &version, QString &specVersion);

Q_SIGNALS:
    void ActionInvoked(uint id, const QString &actionKey);
    void NotificationClosed(uint id, uint reason);

private:
    QDBusConnection m_bus;
    bool m_withActions;
    bool m_bodyMarkup = false;
    bool m_registered = false;
    uint m_nextId = 1;
    std::vector<ReceivedNotice> m_notices;
};

} // namespace vq::testing
