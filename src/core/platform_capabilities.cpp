#include "platform_capabilities.h"

namespace vq {

QString appOsName(AppOs os)
{
    switch (os) {
    case AppOs::android:
        return QStringLiteral("android");
    case AppOs::ios:
        return QStringLiteral("ios");
    case AppOs::macos:
        return QStringLiteral("macos");
    case AppOs::windows:
        return QStringLiteral("windows");
    }
    return {};
}

PlatformCapabilities PlatformCapabilities::current() { return PlatformCapabilities{AppOs::windows}; }

} // namespace vq
