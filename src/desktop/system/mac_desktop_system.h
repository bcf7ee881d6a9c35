#pragma once
// The desktop system of the macOS edition: every operation goes over one named message channel to
// native code of that edition ("<application id>/desktop"), which calls back with "notice" when a
// notice is clicked.

#include "core/task_guard.h"
#include "desktop/system/desktop_system.h"

#include <QVariant>

namespace vq {

// The message channel to native code: calls with a method name and arguments, and calls coming back.
class NativeChannel : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    // The native side's answer; an invalid QVariant when it sent none.
    virtual Task<QVariant> invoke(QString method, QVariant arguments) = 0;

Q_SIGNALS:
    // A call from native code.
    void called(const QString &method, const QVariant &arguments);
};

// Bound by the macOS edition; unbound it throws ScopeError.
extern const Provider<NativeChannel> nativeChannelProvider;

class MacDesktopSystem final : public DesktopSystem {
    Q_OBJECT
public:
    explicit MacDesktopSystem(std::shared_ptr<NativeChannel> channel, QObject *parent = nullptr);

    Task<std::optional<bool>> launchAtLogin() override;
    Task<bool> setLaunchAtLogin(bool enabled) override;
    Task<bool> openFile(QString path, QString mimeType) override;
    Task<bool> prepareNotices() override;
    Task<> showNotice(DesktopNotice notice) override;
    Task<> closeNotice(QString id) override;
    Task<> requestAttention(bool on) override;

private:
    // The answer as a boolean; none counts as false.
    Task<bool> invokeFlag(QString method, QVariant arguments);
    void onCalled(const QString &method, const QVariant &arguments);

    std::shared_ptr<NativeChannel> m_channel;
    TaskGuard m_tasks;
};

} // namespace vq
