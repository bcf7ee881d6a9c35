/*
 * Builds the identity of this computer from a platform flag, a name source and a version.
 */
#include "desktop/desktop_device_identity.h"

#include <QCoreApplication>
#include <QSysInfo>

namespace vq {

QString systemComputerName() { return QSysInfo::machineHostName(); }

Task<DeviceIdentity> desktopDeviceIdentity(bool isMac, std::function<QString()> computerName, QString appVersion)
{
    // Only a null version falls back to the application's own; an empty but non-null string is
    // kept as given.
    const QString name = computerName();
    co_return DeviceIdentity{deviceNameOr(name, isMac ? QStringLiteral("Mac") : QStringLiteral("Windows")),
                             isMac ? DevicePlatform::macos : DevicePlatform::windows,
                             appVersion.isNull() ? QCoreApplication::applicationVersion() : appVersion};
}

} // namespace vq
