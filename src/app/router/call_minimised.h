#pragma once
// Whether the call screen has been minimised into the call strip (phone layouts; the desktop never
// minimises it this way).

#include "core/scope/observable.h"
#include "core/scope/scope.h"

namespace vq {

inline const Provider<Observable<bool>> callMinimisedProvider{
    "callMinimisedProvider", [](Scope &) { return std::make_shared<Observable<bool>>(false); }};

} // namespace vq
