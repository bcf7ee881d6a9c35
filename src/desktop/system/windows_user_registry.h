/*
 * Implements the registry port without holding a handle: every method opens its key anew, creating
 * it if missing, and throws when that fails.
 */
#pragma once
// Values under HKEY_CURRENT_USER (Windows only).

#include "desktop/system/user_registry.h"

namespace vq {

class WindowsUserRegistry final : public UserRegistry {
public:
    void openKey(const QString &key) override;
    std::optional<RegistryValue> read(const QString &key, const QString &name) override;
    void writeString(const QString &key, const QString &name, const QString &value) override;
    void remove(const QString &key, const QString &name) override;
};

} // namespace vq
