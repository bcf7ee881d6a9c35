#pragma once
// The updater of the Windows edition. It reads the update feed over HTTPS at start, every 6 hours and
// on the user's request, downloads the chosen installer into the application-support folder, holds
// the file so that nothing can change it, verifies its length and Ed25519 signature on a worker, and
// on request starts it silently and ends the application. Redirects are never followed, the feed is
// capped at 1 MiB while it is read, and only a file whose signature verified is ever started.

#include "core/clock.h"
#include "core/task_guard.h"
#include "desktop/updates/desktop_updater.h"
#include "desktop/updates/installer_ports.h"
#include "desktop/updates/update_settings.h"

#include <QNetworkAccessManager>
#include <QPointer>

#include <functional>
#include <memory>
#include <optional>

class QNetworkReply;

namespace vq {

// The largest feed that is read: 1 MiB.
inline constexpr qint64 maxAppcastBytes = 1'048'576;

// Whether the file is exactly sizeBytes long and signature is a valid Ed25519 signature of its
// contents under the release key (44 base64 characters). Reads and checks on a worker thread.
Task<bool> verifyWindowsInstaller(QString path, qint64 sizeBytes, QByteArray signature, QByteArray releasePublicKey);
// The same for the bytes an installer lock holds, read through the reader it gave (null: false); the
// worker owns the reader, so a release meanwhile does not pull the bytes from under it.
Task<bool> verifyHeldInstaller(std::unique_ptr<InstallerReader> reader, qint64 sizeBytes, QByteArray signature,
                               QByteArray releasePublicKey);

class WindowsDesktopUpdater final : public DesktopUpdater {
    Q_OBJECT
public:
    struct Wiring {
        DesktopUpdateSettings settings;
        // Holds the installer from before its verification until it starts, and starts it.
        std::unique_ptr<InstallerLock> lock;
        // Ends the application with exit code 0 (its store writes its pending changes first).
        std::function<Task<>()> exitApplication;
        // The language of the window ("pl"), which picks the release notes.
        std::function<QString()> language;
        // Runs the periodic check.
        std::shared_ptr<Clock> clock;
    };

    explicit WindowsDesktopUpdater(Wiring wiring, QObject *parent = nullptr);
    ~WindowsDesktopUpdater() override;

    bool supported() const override { return true; }
    // Throws std::invalid_argument "Invalid feed" unless the address is HTTPS without user information.
    Task<> start(QString feedUrl) override;
    // Without a feed address (none given, or start() refused it) a check the user asked for fails
    // with network at once; a background check does nothing.
    Task<> check(bool userInitiated) override;
    Task<> download() override;
    Task<> cancel() override;
    // Throws std::logic_error "No verified installer" before a verified download; the start's error
    // when the installer cannot be started.
    Task<> installAndRelaunch() override;

    // Where the installer is written: "updates/Velloquin-setup.exe" in the application-support folder.
    QString installerPath() const;

private:
    class Fetch;
    QNetworkRequest requestFor(const QUrl &url) const;
    Task<> runCheck();
    Task<> runDownload();
    void emitEvent(const DesktopUpdateEvent &event);
    void dropInstaller();
    void schedulePeriodicCheck();

    Wiring m_wiring;
    QNetworkAccessManager m_feedClient;
    // The client of the download in progress; it also identifies the current download.
    std::shared_ptr<QNetworkAccessManager> m_downloadClient;
    std::optional<Clock::TimerId> m_timer;
    std::optional<QUrl> m_feedUrl;
    std::optional<WindowsUpdatePackage> m_package;
    bool m_verified = false;
    bool m_checking = false;
    bool m_userInitiated = false;
    quint64 m_generation = 0;
    bool m_downloading = false;
    bool m_disposed = false;
    QPointer<QNetworkReply> m_feedReply;
    QPointer<QNetworkReply> m_downloadReply;
    TaskGuard m_tasks;
};

// The Windows updater over the scope's settings, the window's language and the window's quit.
std::shared_ptr<DesktopUpdater> makeWindowsDesktopUpdater(Scope &scope);

} // namespace vq
