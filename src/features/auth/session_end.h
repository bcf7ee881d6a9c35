#pragma once
// The port through which the auth controller reaches what other areas keep of a session: when a
// session ends, or before another is accepted, the chat push registration is forgotten and the local
// collaboration data is wiped. The auth area knows neither; the composition root binds the port.

#include "core/scope/scope.h"

#include "core/task.h"

#include <functional>

namespace vq {

struct SessionEndHooks {
    // Forgets this device's registration for chat pushes. Storage errors propagate.
    std::function<Task<>()> forgetChatPush;
    // Removes everything collaboration keeps on this computer. Errors propagate.
    std::function<Task<>()> wipeCollaboration;
};

// Unbound by default: reading it without the composition root's binding throws ScopeError.
extern const Provider<SessionEndHooks> sessionEndHooksProvider;

} // namespace vq
