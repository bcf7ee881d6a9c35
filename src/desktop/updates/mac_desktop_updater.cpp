/*
 * Passes each updater operation to native code as a named call on a message channel, and turns the
 * calls that come back into event signals. The two directions are separate: the task of an
 * operation carries no result, and what happened arrives through the channel's signal instead.
 * Method names and argument keys form a contract with the native side.
 */
#include "desktop/updates/mac_desktop_updater.h"

#include "core/ui_thread.h"

#include <QLoggingCategory>
#include <QVariantMap>

#include <exception>

namespace vq {

Q_LOGGING_CATEGORY(lcMacUpdater, "vq.desktop.updates")

const Provider<NativeChannel> nativeUpdatesChannelProvider{
    "nativeUpdatesChannelProvider", [](Scope &) -> std::shared_ptr<NativeChannel> {
        throw ScopeError("nativeUpdatesChannelProvider is bound by the macOS edition");
    }};

MacDesktopUpdater::MacDesktopUpdater(std::shared_ptr<NativeChannel> channel, QObject *parent)
    : DesktopUpdater(parent)
    , m_channel(std::move(channel))
{
    VQ_ASSERT_UI_THREAD();
    // Connected before an operation can be invoked, so no event that answers one is missed.
    connect(m_channel.get(), &NativeChannel::called, this, &MacDesktopUpdater::onCalled);
}

// Both parameters are taken by value so that they live in the coroutine's own frame.
Task<> MacDesktopUpdater::invoke(QString method, QVariant arguments)
{
    co_await m_tasks(m_channel->invoke(std::move(method), std::move(arguments)));
}

Task<> MacDesktopUpdater::start(QString feedUrl)
{
    return invoke(QStringLiteral("start"), QVariantMap{{QStringLiteral("feedUrl"), feedUrl}});
}

Task<> MacDesktopUpdater::check(bool userInitiated)
{
    return invoke(QStringLiteral("check"), QVariantMap{{QStringLiteral("userInitiated"), userInitiated}});
}

Task<> MacDesktopUpdater::download() { return invoke(QStringLiteral("download"), {}); }
Task<> MacDesktopUpdater::cancel() { return invoke(QStringLiteral("cancel"), {}); }
// The channel's method is "relaunch", unlike the name of this operation.
Task<> MacDesktopUpdater::installAndRelaunch() { return invoke(QStringLiteral("relaunch"), {}); }

void MacDesktopUpdater::onCalled(const QString &method, const QVariant &arguments)
{
    // The parser throws on a "found" with a non-text version or notes; an exception must not leave
    // a slot, so the call is logged and dropped. An unknown method is dropped silently.
    try {
        if (const std::optional<DesktopUpdateEvent> parsed = parseDesktopUpdateEvent(method, arguments))
            Q_EMIT event(*parsed);
    } catch (const std::exception &e) {
        qCWarning(lcMacUpdater) << "Unreadable update call" << method << e.what();
    }
}

} // namespace vq
