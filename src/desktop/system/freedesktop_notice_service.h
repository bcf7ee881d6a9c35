#pragma once
// Notices through the freedesktop notification service on the session bus
// (org.freedesktop.Notifications): the notice service of this host. A click on the notice is its
// "default" action, the buttons are "answer" and "decline"; a silent notice carries the hint
// "suppress-sound". A server without the "actions" capability gets no buttons.

#include "core/task_guard.h"
#include "desktop/system/notice_service.h"

#include <QDBusConnection>
#include <QHash>

namespace vq {

class FreedesktopNoticeService final : public NoticeService {
    Q_OBJECT
public:
    explicit FreedesktopNoticeService(QDBusConnection bus = QDBusConnection::sessionBus(), QObject *parent = nullptr);

    Task<> prepare(QString applicationName) override;
    Task<> show(SystemNotice notice) override;
    Task<> close(QString id) override;

private Q_SLOTS:
    void onActionInvoked(uint serverId, const QString &actionKey);
    void onClosed(uint serverId, uint reason);

private:
    QDBusConnection m_bus;
    QString m_applicationName;
    bool m_actions = false;
    // The server reads bodies as markup: a body (a caller's name, a message) is escaped for it.
    bool m_bodyMarkup = false;
    // The server's ids of the notices shown, and back.
    QHash<uint, QString> m_byServerId;
    QHash<QString, uint> m_byNoticeId;
    TaskGuard m_tasks;
};

} // namespace vq
