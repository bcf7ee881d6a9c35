/*
 * Shows and closes notices by D-Bus calls to the desktop's notification service and turns its
 * signals into activated. The server's capabilities, asked for in prepare, decide how show lays
 * out buttons and body, so prepare has to come first. The server names a notice by a number of its
 * own, and show records that number in two tables, one for each direction. close looks up the
 * number for an id, the signal slots look up the id for a number, and both close and onClosed take
 * the notice out of the two tables.
 */
#include "desktop/system/freedesktop_notice_service.h"

#include "core/ui_thread.h"

#include <QCoro/QCoroDBusPendingCall>
#include <QDBusMessage>
#include <QDBusPendingReply>

namespace vq {

namespace {

const QString service = QStringLiteral("org.freedesktop.Notifications");
const QString path = QStringLiteral("/org/freedesktop/Notifications");
const QString interface = QStringLiteral("org.freedesktop.Notifications");

// These keys travel out with the notice in show and come back in onActionInvoked, so both sides
// must use the same constants.
const QString defaultAction = QStringLiteral("default");
const QString answerAction = QStringLiteral("answer");
const QString declineAction = QStringLiteral("decline");

QDBusMessage method(const QString &name) { return QDBusMessage::createMethodCall(service, path, interface, name); }

// The reply, or the error message when the call failed.
Task<QDBusMessage> callService(QDBusConnection bus, QDBusMessage message) { co_return co_await bus.asyncCall(message); }

std::runtime_error failure(const QDBusMessage &reply)
{
    return std::runtime_error(("The notification service refused: " + reply.errorMessage()).toStdString());
}

} // namespace

FreedesktopNoticeService::FreedesktopNoticeService(QDBusConnection bus, QObject *parent)
    : NoticeService(parent)
    , m_bus(std::move(bus))
{
    VQ_ASSERT_UI_THREAD();
    // The slot parameters mirror the signal's D-Bus types, an unsigned number and a string here,
    // two unsigned numbers below. A slot with other types would not receive the signal.
    m_bus.connect(service, path, interface, QStringLiteral("ActionInvoked"), this,
                  SLOT(onActionInvoked(uint, QString)));
    m_bus.connect(service, path, interface, QStringLiteral("NotificationClosed"), this, SLOT(onClosed(uint, uint)));
}

Task<> FreedesktopNoticeService::prepare(QString applicationName)
{
    m_applicationName = applicationName;
    const QDBusMessage call = method(QStringLiteral("GetCapabilities"));
    const QDBusMessage reply = co_await m_tasks(callService(m_bus, call));
    if (reply.type() == QDBusMessage::ErrorMessage)
        throw failure(reply);
    // A reply without arguments gives an empty list here, which leaves both flags false: no
    // actions, and a body sent as plain text.
    const QStringList capabilities = reply.arguments().value(0).toStringList();
    m_actions = capabilities.contains(QStringLiteral("actions"));
    m_bodyMarkup = capabilities.contains(QStringLiteral("body-markup"));
}

Task<> FreedesktopNoticeService::show(SystemNotice notice)
{
    QStringList actions;
    if (m_actions) {
        // The protocol takes actions as a flat list of key and label in turn. Buttons "Yes" and
        // "No" give default, an empty label, answer, "Yes", decline, "No". An odd number of
        // entries would shift keys and labels against each other.
        actions << defaultAction << QString();
        if (notice.buttons.size() > 0)
            actions << answerAction << notice.buttons.at(0);
        if (notice.buttons.size() > 1)
            actions << declineAction << notice.buttons.at(1);
    }
    QVariantMap hints;
    if (notice.silent)
        hints.insert(QStringLiteral("suppress-sound"), true);
    QDBusMessage call = method(QStringLiteral("Notify"));
    // The summary is never markup; the body is where the server says so.
    const QString body = m_bodyMarkup ? notice.body.toHtmlEscaped() : notice.body;
    // The order and exact types form the signature of Notify, hence the casts. The 0 asks for a
    // new notice instead of replacing one, and the -1 leaves the display time to the server.
    call << m_applicationName << uint(0) << QString() << notice.title << body << actions << hints << int(-1);
    const QDBusMessage reply = co_await m_tasks(callService(m_bus, call));
    if (reply.type() == QDBusMessage::ErrorMessage)
        throw failure(reply);
    const uint serverId = reply.arguments().value(0).toUInt();
    m_byServerId.insert(serverId, notice.id);
    m_byNoticeId.insert(notice.id, serverId);
}

Task<> FreedesktopNoticeService::close(QString id)
{
    const auto found = m_byNoticeId.constFind(id);
    if (found == m_byNoticeId.constEnd())
        co_return;
    // Copied out first, because the erase below invalidates the iterator.
    const uint serverId = *found;
    // Both entries go before the call is sent, so the closing signal that follows finds no entry
    // and onClosed returns at once.
    m_byNoticeId.erase(found);
    m_byServerId.remove(serverId);
    QDBusMessage call = method(QStringLiteral("CloseNotification"));
    call << serverId;
    const QDBusMessage reply = co_await m_tasks(callService(m_bus, call));
    if (reply.type() == QDBusMessage::ErrorMessage)
        throw failure(reply);
}

void FreedesktopNoticeService::onActionInvoked(uint serverId, const QString &actionKey)
{
    const auto found = m_byServerId.constFind(serverId);
    if (found == m_byServerId.constEnd())
        return;
    // The default key, and any key not known here, counts as a click on the notice itself.
    DesktopNoticeAction action = DesktopNoticeAction::open;
    if (actionKey == answerAction)
        action = DesktopNoticeAction::answer;
    else if (actionKey == declineAction)
        action = DesktopNoticeAction::decline;
    Q_EMIT activated(*found, action);
}

void FreedesktopNoticeService::onClosed(uint serverId, uint)
{
    const auto found = m_byServerId.constFind(serverId);
    if (found == m_byServerId.constEnd())
        return;
    // The id is read through the iterator into the other table, so this removal must precede the
    // erase.
    m_byNoticeId.remove(*found);
    m_byServerId.erase(found);
}

} // namespace vq
