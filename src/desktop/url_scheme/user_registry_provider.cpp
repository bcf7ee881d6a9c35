/*
 * Picks the user registry the scope hands out: the real one on Windows, a RecordingRegistry
 * elsewhere, so callers need no platform check.
 */
#include "desktop/url_scheme/url_scheme_registry.h"

#ifdef Q_OS_WIN
#include "desktop/url_scheme/windows_user_registry.h"
#endif

namespace vq {

std::shared_ptr<UserRegistry> makeUserRegistry()
{
#ifdef Q_OS_WIN
    return std::make_shared<WindowsUserRegistry>();
#else
    return std::make_shared<RecordingRegistry>();
#endif
}

const Provider<UserRegistry> userRegistryProvider{"userRegistryProvider", [](Scope &) { return makeUserRegistry(); }};

} // namespace vq
