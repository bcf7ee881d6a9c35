#pragma once
// The updater of the macOS edition: every operation goes over the message channel
// "<application id>/updates" to native code, which reports its progress by calling back on it.

#include "core/task_guard.h"
#include "desktop/system/mac_desktop_system.h"
#include "desktop/updates/desktop_updater.h"

namespace vq {

// The "/updates" channel; bound by the macOS edition, unbound it throws ScopeError.
extern const Provider<NativeChannel> nativeUpdatesChannelProvider;

class MacDesktopUpdater final : public DesktopUpdater {
    Q_OBJECT
public:
    explicit MacDesktopUpdater(std::shared_ptr<NativeChannel> channel, QObject *parent = nullptr);

    bool supported() const override { return true; }
    Task<> start(QString feedUrl) override;
    Task<> check(bool userInitiated) override;
    Task<> download() override;
    Task<> cancel() override;
    Task<> installAndRelaunch() override;

private:
    Task<> invoke(QString method, QVariant arguments);
    void onCalled(const QString &method, const QVariant &arguments);

    std::shared_ptr<NativeChannel> m_channel;
    TaskGuard m_tasks;
};

} // namespace vq
