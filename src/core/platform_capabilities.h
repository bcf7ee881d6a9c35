#pragma once
// Which operating system the client runs on, and with it whether the desktop or the phone form of a
// feature is used.

#include "core/scope/scope.h"

#include <QString>

namespace vq {

enum class AppOs { android, ios, macos, windows };

struct PlatformCapabilities {
    AppOs os = AppOs::windows;

    // macOS and Windows are desktops; iOS and Android are phones.
    bool isDesktop() const { return os == AppOs::macos || os == AppOs::windows; }
    bool isPhone() const { return !isDesktop(); }

    // The capabilities of the running system. This build is the Windows desktop edition, whatever the
    // host it is tested on.
    static PlatformCapabilities current();

    friend bool operator==(const PlatformCapabilities &, const PlatformCapabilities &) = default;
};

inline const Provider<PlatformCapabilities> platformCapabilitiesProvider{
    "platformCapabilitiesProvider",
    [](Scope &) { return std::make_shared<PlatformCapabilities>(PlatformCapabilities::current()); }};

} // namespace vq
