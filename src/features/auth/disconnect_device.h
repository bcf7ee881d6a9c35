#pragma once
// Disconnecting this device, as both account screens offer it: the logout request run by the auth
// controller, so that while it runs the PBX's rejections of the session's other requests do not read
// as a session the PBX ended.

#include "core/api_client.h"
#include "core/task.h"

namespace vq {

class AuthController;

// Ends the session at the PBX with `client`, then erases everything. Throws on as
// AuthController::disconnectByUser does when the PBX did not end the session.
Task<> disconnectThisDevice(AuthController &auth, ApiClient client);

} // namespace vq
