#pragma once
// What the client says about itself when it signs in or pairs.

#include "core/scope/scope.h"
#include "features/auth/auth_models.h"

#include <QJsonObject>
#include <QString>

#include "core/task.h"

#include <functional>

namespace vq {

struct DeviceIdentity {
    QString deviceName;
    DevicePlatform platform = DevicePlatform::windows;
    QString appVersion;

    // {"deviceName", "platform" (wire name), "appVersion"}
    QJsonObject toJson() const;
    bool operator==(const DeviceIdentity &) const = default;
};

// Builds the identity of this device when asked.
using DeviceIdentityBuilder = std::function<Task<DeviceIdentity>()>;

// The identity of a phone from its model name (its brand when the model is blank), cleaned like every
// device name, with the fallback "Telefon".
DeviceIdentity phoneDeviceIdentity(const QString &model, const QString &brand, const QString &appVersion);

// The builder for the running system: the desktop builder on macOS and Windows, the phone builder
// otherwise.
extern const Provider<DeviceIdentityBuilder> deviceIdentityProvider;

} // namespace vq
