#pragma once
// Removes everything collaboration keeps on this computer: the local database and the upload and
// download folders. The auth controller runs it when a session ends.

#include "core/scope/scope.h"

#include <QString>

#include "core/task.h"

#include <functional>

namespace vq {

// The file of the local collaboration database ("collab-cache.sqlite" in the application's support
// folder).
QString collabDatabasePath();

// Runs the wipe. Errors propagate (FileGatewayException, or std::runtime_error when the database file
// cannot be deleted).
using CollaborationWipe = std::function<Task<>()>;

extern const Provider<CollaborationWipe> collaborationWipeProvider;

} // namespace vq
