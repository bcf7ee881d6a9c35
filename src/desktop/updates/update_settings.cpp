#include "desktop/updates/update_settings.h"

#include <QStandardPaths>

namespace vq {

DesktopUpdateSettings DesktopUpdateSettings::ofBuild()
{
    DesktopUpdateSettings settings;
    settings.updateHost = QStringLiteral(VQ_UPDATE_HOST);
    settings.releasePublicKey = QByteArrayLiteral(VQ_UPDATE_PUBLIC_KEY);
    settings.installedVersion = QStringLiteral(VQ_VERSION);
    settings.installedBuild = VQ_BUILD_NUMBER;
    settings.supportFolder = QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
    return settings;
}

} // namespace vq
