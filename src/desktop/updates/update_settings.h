#pragma once
// The update settings of this build: the update host, the release public key and the installed
// version and build number are settings of the build; tests replace the whole record through the
// scope (with short time-outs and the simulator's authority as the only trusted one).

#include "core/scope/scope.h"

#include <QByteArray>
#include <QList>
#include <QSslCertificate>
#include <QString>

#include <chrono>

namespace vq {

struct DesktopUpdateSettings {
    // HTTPS endpoint of the update feeds; empty when the build has none (then nothing is checked).
    QString updateHost;
    // The Ed25519 key the releases are signed with, as 44 base64 characters; with none nothing verifies.
    QByteArray releasePublicKey;
    QString installedVersion;
    qint64 installedBuild = 0;
    // The current user's application-support folder; the installer goes to "updates/" in it.
    QString supportFolder;
    // Longest wait for a connection, an answer or the next bytes of a body.
    std::chrono::milliseconds transferTimeout = std::chrono::seconds(45);
    std::chrono::milliseconds checkInterval = std::chrono::hours(6);
    // Empty in the product, which trusts the system's roots; a test names its own authority here.
    QList<QSslCertificate> trustOverride;

    // The values this build was made with.
    static DesktopUpdateSettings ofBuild();
};

inline const Provider<DesktopUpdateSettings> desktopUpdateSettingsProvider{
    "desktopUpdateSettingsProvider",
    [](Scope &) { return std::make_shared<DesktopUpdateSettings>(DesktopUpdateSettings::ofBuild()); }};

} // namespace vq
