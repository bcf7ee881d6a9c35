#pragma once
// Inside the phone controller: what its four files share (the wiring in phone_controller.cpp, the line
// in phone_line.cpp, the single call in phone_calls.cpp, the second leg in phone_second_leg.cpp). Not
// part of the interface.

#include "features/auth/auth_state.h"

#include <QLoggingCategory>

#include <variant>

Q_DECLARE_LOGGING_CATEGORY(lcPhone)

namespace vq {

inline const AuthSignedIn *signedIn(const AuthState &state) { return std::get_if<AuthSignedIn>(&state); }

} // namespace vq
