#include "features/auth/disconnect_device.h"

#include "features/auth/auth_api.h"
#include "features/auth/auth_controller.h"

namespace vq {

Task<> disconnectThisDevice(AuthController &auth, ApiClient client)
{
    std::function<Task<>()> revoke = [client = std::move(client)]() -> Task<> {
        AccountApi api(client);
        co_await api.logout();
    };
    // Started outside the await: GCC 12 mishandles temporaries with destructors inside one.
    Task<> disconnecting = auth.disconnectByUser(std::move(revoke));
    co_await std::move(disconnecting);
}

} // namespace vq
