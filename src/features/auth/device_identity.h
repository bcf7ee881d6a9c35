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

// The name trimmed, without characters of the Unicode general category C (control, format, private use,
// unassigned, surrogate), cut to 80 UTF-16 code units and trimmed again at the end; the fallback when
// nothing is left.
QString deviceNameOr(const QString &name, const QString &fallback);

// The identity of a phone from its model name (its brand when the model is blank), cleaned like every
// device name, with the fallback "Telefon".
DeviceIdentity phoneDeviceIdentity(const QString &model, const QString &brand, const QString &appVersion);

// The builder for the running system: the phone builder, unless the composition root binds the
// desktop's on macOS and Windows.
extern const Provider<DeviceIdentityBuilder> deviceIdentityProvider;

} // namespace vq
