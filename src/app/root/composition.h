#pragma once
// The composition root's bindings: the ports a lower area declares, bound to what the higher areas
// provide. The application's scope is made with them; a test that needs the areas wired together as in
// the application makes its scope the same way, with its own overrides kept:
//
//     Scope scope(withApplicationBindings(std::move(overrides)));

#include "core/scope/scope.h"

namespace vq {

// overrides: what the caller puts in place; a port it overrides keeps the caller's factory.
Scope::Overrides withApplicationBindings(Scope::Overrides overrides = {});

} // namespace vq
