#pragma once
// The updater port: checks the update feed, downloads and verifies the installer and starts it. The
// update controller drives it and follows its events. Windows has its own updater, macOS forwards to
// native code, every other system gets the inert one.

#include "core/scope/scope.h"
#include "desktop/updates/desktop_update_offer.h"

#include <QObject>
#include <QVariant>

#include "core/task.h"

#include <optional>
#include <variant>

namespace vq {

enum class DesktopUpdateFailure { network, signature, other };

struct DesktopUpdateChecking { };
struct DesktopUpdateFound {
    DesktopUpdateOffer offer;
};
struct DesktopUpdateNotFound { };
struct DesktopUpdateDownloadStarted { };
struct DesktopUpdateProgress {
    qint64 received = 0;
    std::optional<qint64> expected;
};
struct DesktopUpdateReady { };
struct DesktopUpdateInstalling { };
struct DesktopUpdateFailed {
    DesktopUpdateFailure failure = DesktopUpdateFailure::other;
};
struct DesktopUpdateDismissed { };

using DesktopUpdateEvent = std::variant<DesktopUpdateChecking, DesktopUpdateFound, DesktopUpdateNotFound,
                                        DesktopUpdateDownloadStarted, DesktopUpdateProgress, DesktopUpdateReady,
                                        DesktopUpdateInstalling, DesktopUpdateFailed, DesktopUpdateDismissed>;

class DesktopUpdater : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    virtual bool supported() const = 0;
    // Begins watching the feed at that address.
    virtual Task<> start(QString feedUrl) = 0;
    // userInitiated: report "nothing new" and failures.
    virtual Task<> check(bool userInitiated) = 0;
    // Downloads and verifies the installer of the last offer found.
    virtual Task<> download() = 0;
    virtual Task<> cancel() = 0;
    // Starts the verified installer and ends the application.
    virtual Task<> installAndRelaunch() = 0;

Q_SIGNALS:
    void event(const vq::DesktopUpdateEvent &event);
};

// Every system but Windows and macOS: never emits, every operation does nothing.
class UnsupportedDesktopUpdater final : public DesktopUpdater {
    Q_OBJECT
public:
    using DesktopUpdater::DesktopUpdater;
    bool supported() const override { return false; }
    Task<> start(QString feedUrl) override;
    Task<> check(bool userInitiated) override;
    Task<> download() override;
    Task<> cancel() override;
    Task<> installAndRelaunch() override;
};

// The event for a call native code made on the updates channel, or none for another method. Throws
// std::invalid_argument when "version" or "notes" of "found" is neither text nor absent.
std::optional<DesktopUpdateEvent> parseDesktopUpdateEvent(const QString &method, const QVariant &arguments);

} // namespace vq

Q_DECLARE_METATYPE(vq::DesktopUpdateEvent)
