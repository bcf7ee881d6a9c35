#include "desktop/url_scheme/url_scheme_registry.h"

#ifdef Q_OS_WIN
#include "desktop/url_scheme/windows_user_registry.h"
#endif

namespace vq {

const Provider<UserRegistry> userRegistryProvider{"userRegistryProvider", [](Scope &) -> std::shared_ptr<UserRegistry> {
#ifdef Q_OS_WIN
    return std::make_shared<WindowsUserRegistry>();
#else
    return std::make_shared<RecordingRegistry>();
#endif
}};

} // namespace vq
