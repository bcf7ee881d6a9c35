#pragma once
// Removes everything collaboration keeps on this computer: the local database and the upload and
// download folders. The auth controller runs it when a session ends. The folders belong to the shared
// files, which sit above the chat data, so their wipe comes in through a port the composition root binds
// to the file gateway.

#include "core/scope/scope.h"
#include "features/chat/data/collab_store.h"

namespace vq {

// Runs the wipe: the store's and the folders', both whatever the other did; the first failure
// (StoreError or the file gateway's error) propagates after both ran.
using CollaborationWipe = std::function<Task<>()>;

extern const Provider<CollaborationWipe> collaborationWipeProvider;

// The files wipe (the upload and download folders); bound by the composition root, unbound it throws
// ScopeError.
extern const Provider<FilesWipe> collabFilesWipeProvider;

} // namespace vq
