/*
 * Carries out desktop operations by sending a method name and a map of arguments over the native
 * channel. Operations with a yes or no result go through invokeFlag, apart from launchAtLogin,
 * which keeps "no answer" distinct from "no"; the notice and attention calls wait for the answer
 * and discard its value. In the other direction onCalled checks each incoming call and turns a
 * valid "notice" into noticeEvent. The method names and map keys are the contract with the native
 * side, so a change here needs the same change there.
 */
#include "desktop/system/mac_desktop_system.h"

#include "core/ui_thread.h"

namespace vq {

namespace {

// Every kind other than call is sent as "message", so a new enumerator would be too until it gets
// a name here.
QString kindName(DesktopNoticeKind kind)
{
    return kind == DesktopNoticeKind::call ? QStringLiteral("call") : QStringLiteral("message");
}

// An absent text becomes an invalid QVariant, which differs from a present but empty one.
QVariant variantOrNull(const std::optional<QString> &text) { return text ? QVariant(*text) : QVariant(); }

} // namespace

const Provider<NativeChannel> nativeChannelProvider{
    "nativeChannelProvider", [](Scope &) -> std::shared_ptr<NativeChannel> {
        throw ScopeError("nativeChannelProvider is bound by the macOS edition");
    }};

MacDesktopSystem::MacDesktopSystem(std::shared_ptr<NativeChannel> channel, QObject *parent)
    : DesktopSystem(parent)
    , m_channel(std::move(channel))
{
    VQ_ASSERT_UI_THREAD();
    // With this object as receiver, Qt drops the connection when it is destroyed, even if the
    // shared channel lives on.
    connect(m_channel.get(), &NativeChannel::called, this, &MacDesktopSystem::onCalled);
}

Task<bool> MacDesktopSystem::invokeFlag(QString method, QVariant arguments)
{
    const QVariant answer = co_await m_tasks(m_channel->invoke(method, arguments));
    // The type is checked before the value because toBool converts: a string "true" or the number
    // 1 would pass as true, but here only a real boolean does.
    co_return answer.typeId() == QMetaType::Bool &&answer.toBool();
}

Task<std::optional<bool>> MacDesktopSystem::launchAtLogin()
{
    const QString method = QStringLiteral("launchAtLogin");
    const QVariant answer = co_await m_tasks(m_channel->invoke(method, QVariant()));
    // Anything but a boolean means the state is unknown, which the caller can tell from a plain
    // false.
    if (answer.typeId() != QMetaType::Bool)
        co_return std::nullopt;
    co_return answer.toBool();
}

Task<bool> MacDesktopSystem::setLaunchAtLogin(bool enabled)
{
    const QString method = QStringLiteral("setLaunchAtLogin");
    const QVariantMap arguments{{QStringLiteral("enabled"), enabled}};
    co_return co_await m_tasks(invokeFlag(method, arguments));
}

// The MIME type parameter is unnamed because only the path is sent.
Task<bool> MacDesktopSystem::openFile(QString path, QString)
{
    const QString method = QStringLiteral("openFile");
    const QVariantMap arguments{{QStringLiteral("path"), path}};
    co_return co_await m_tasks(invokeFlag(method, arguments));
}

Task<bool> MacDesktopSystem::prepareNotices()
{
    const QString method = QStringLiteral("prepareNotices");
    co_return co_await m_tasks(invokeFlag(method, QVariant()));
}

Task<> MacDesktopSystem::showNotice(DesktopNotice notice)
{
    // The keys "answer" and "decline" are in the map even without a text, their value then being
    // invalid, so the native side finds the same seven keys for each notice.
    const QVariantMap arguments{
        {QStringLiteral("id"), notice.id},
        {QStringLiteral("kind"), kindName(notice.kind)},
        {QStringLiteral("title"), notice.title},
        {QStringLiteral("body"), notice.body},
        {QStringLiteral("answer"), variantOrNull(notice.answer)},
        {QStringLiteral("decline"), variantOrNull(notice.decline)},
        {QStringLiteral("silent"), notice.silent},
    };
    const QString method = QStringLiteral("showNotice");
    co_await m_tasks(m_channel->invoke(method, arguments));
}

Task<> MacDesktopSystem::closeNotice(QString id)
{
    const QString method = QStringLiteral("closeNotice");
    const QVariantMap arguments{{QStringLiteral("id"), id}};
    co_await m_tasks(m_channel->invoke(method, arguments));
}

Task<> MacDesktopSystem::requestAttention(bool on)
{
    const QString method = QStringLiteral("requestAttention");
    const QVariantMap arguments{{QStringLiteral("on"), on}};
    co_await m_tasks(m_channel->invoke(method, arguments));
}

void MacDesktopSystem::onCalled(const QString &method, const QVariant &arguments)
{
    // Other methods and arguments that are not a map are dropped without an error.
    if (method != QLatin1String("notice") || arguments.typeId() != QMetaType::QVariantMap)
        return;
    const QVariantMap map = arguments.toMap();
    const QVariant id = map.value(QStringLiteral("id"));
    // Without a string id the event could not be matched to a notice, so the call is ignored.
    if (id.typeId() != QMetaType::QString)
        return;
    const QVariant actionName = map.value(QStringLiteral("action"));
    // A missing, non-string or unknown action falls back to open, so such a click still reports
    // something.
    DesktopNoticeAction action = DesktopNoticeAction::open;
    if (actionName.typeId() == QMetaType::QString && actionName.toString() == QLatin1String("answer"))
        action = DesktopNoticeAction::answer;
    else if (actionName.typeId() == QMetaType::QString && actionName.toString() == QLatin1String("decline"))
        action = DesktopNoticeAction::decline;
    Q_EMIT noticeEvent({id.toString(), action});
}

} // namespace vq
