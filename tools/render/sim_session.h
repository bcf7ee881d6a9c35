#pragma once
// Drawing against a running PBX simulator (tools/pbx-sim started with --state-dir): the renderer pairs
// like a device of the simulator's number (a session the simulator issues through its control API)
// and keeps the session in memory only, trusting the simulator's authority by its pin as a paired
// device would. The simulator's own data (team, chat, files, history) then fills the screens.

#include "core/scope/scope.h"

#include <QString>

namespace vq::render {

// Reads <stateDir>/ready.json, asks the simulator for a session and adds storage holding it. False
// with the reason in error when the folder or the simulator cannot be used.
bool addSimSession(Scope::Overrides &overrides, const QString &stateDir, QString &error);

} // namespace vq::render
