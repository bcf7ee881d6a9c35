#pragma once
// String values under HKEY_CURRENT_USER (Windows only).

#include "desktop/url_scheme/url_scheme_registry.h"

namespace vq {

class WindowsUserRegistry final : public UserRegistry {
public:
    std::optional<QString> readString(const QString &key, const QString &name) override;
    void writeString(const QString &key, const QString &name, const QString &value) override;
};

} // namespace vq
