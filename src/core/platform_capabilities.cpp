/*
 * Names Windows as the running system, without asking the host.
 */
#include "platform_capabilities.h"

namespace vq {

PlatformCapabilities PlatformCapabilities::current() { return PlatformCapabilities{AppOs::windows}; }

} // namespace vq
