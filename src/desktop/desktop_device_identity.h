#pragma once
// The name, platform and version under which this computer signs in and pairs with the PBX: the
// computer's name cleaned (falling back to "Mac" or "Windows"), macOS or Windows, and the installed
// application's version.

#include "core/task.h"
#include "features/auth/device_identity.h"

#include <QString>

#include <functional>

namespace vq {

// The computer's name as the system reports it.
QString systemComputerName();

// computerName: asked each time; what it throws reaches the caller.
Task<DeviceIdentity> desktopDeviceIdentity(bool isMac, std::function<QString()> computerName = systemComputerName,
                                           QString appVersion = QString());

} // namespace vq
