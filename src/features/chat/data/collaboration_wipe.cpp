#include "features/chat/data/collaboration_wipe.h"

#include "features/chat/data/collab_store_provider.h"

namespace vq {

const Provider<FilesWipe> collabFilesWipeProvider{"collabFilesWipeProvider", [](Scope &) -> std::shared_ptr<FilesWipe> {
                                                      throw ScopeError(
                                                          "collabFilesWipeProvider is bound by the composition root");
                                                  }};

const Provider<CollaborationWipe> collaborationWipeProvider{
    "collaborationWipeProvider", [](Scope &scope) {
        std::shared_ptr<CollabStore> store = scope.share(collabStoreProvider);
        FilesWipe filesWipe = scope.read(collabFilesWipeProvider);
        // The store's wipe closes the database and deletes it with its journals whether or not it ever
        // opened; the folders go in every case too.
        return std::make_shared<CollaborationWipe>(
            [store, filesWipe]() -> Task<> { co_await wipeCollaboration(*store, filesWipe); });
    }};

} // namespace vq
