#pragma once
// Showing the call screen above the lock screen. Phones do that; on a desktop there is nothing to
// unlock, so every operation is a no-op and an unlock is granted at once.

#include "core/scope/scope.h"

#include "core/task.h"

namespace vq {

class LockScreenGateway {
public:
    virtual ~LockScreenGateway() = default;
    // Follows whether the call screen is shown.
    virtual void setCallScreenShown(bool shown) = 0;
    // Gives the lock screen back (sign-out, a pushed call declined or ended).
    virtual void release() = 0;
    // Asks the user to unlock; true when the caller may go on.
    virtual Task<bool> requestUnlock() = 0;
};

class NativeLockScreenGateway final : public LockScreenGateway {
public:
    void setCallScreenShown(bool) override {}
    void release() override {}
    Task<bool> requestUnlock() override;
};

extern const Provider<LockScreenGateway> lockScreenGatewayProvider;

} // namespace vq
