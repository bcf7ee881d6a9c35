/*
 * Fills the update settings from values compiled into the build, the installed package's version
 * and build number, and the user's local data folder.
 */
#include "desktop/updates/update_settings.h"

#include "desktop/updates/package_info.h"

#include <QStandardPaths>

namespace vq {

DesktopUpdateSettings DesktopUpdateSettings::ofBuild()
{
    DesktopUpdateSettings settings;
    settings.updateHost = QStringLiteral(VQ_UPDATE_HOST);
    settings.releasePublicKey = QByteArrayLiteral(VQ_UPDATE_PUBLIC_KEY);
    settings.installedVersion = installedPackage().version;
    settings.installedBuild = installedPackage().buildNumber;
    // This path contains the application's name, which has to be set before the call.
    settings.supportFolder = QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
    return settings;
}

} // namespace vq
