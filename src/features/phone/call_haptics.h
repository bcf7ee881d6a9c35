#pragma once
// Tactile feedback for call events. Desktop computers have none: playing does nothing.

#include "core/scope/scope.h"

namespace vq {

enum class CallHaptic {
    Connected, // the call was confirmed
    Ended, // a call ended without error
    Failed, // a call ended with an error
    Changed, // hold changed, blind transfer accepted, merge done
    Key, // DTMF sent
};

class CallHaptics {
public:
    virtual ~CallHaptics() = default;
    // Fire and forget.
    virtual void play(CallHaptic haptic) = 0;
};

class SystemCallHaptics final : public CallHaptics {
public:
    void play(CallHaptic) override {}
};

inline const Provider<CallHaptics> callHapticsProvider{"callHapticsProvider",
                                                       [](Scope &) { return std::make_shared<SystemCallHaptics>(); }};

} // namespace vq
