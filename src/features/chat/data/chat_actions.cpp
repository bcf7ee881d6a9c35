/*
 * Gives the provider a factory that can only throw, so reading it unbound ends in an error, not a
 * null pointer.
 */
#include "features/chat/data/chat_actions.h"

namespace vq {

const Provider<ChatActions> chatActionsProvider{"chatActionsProvider", [](Scope &) -> std::shared_ptr<ChatActions> {
                                                    throw ScopeError(
                                                        "chatActionsProvider is bound by the composition root");
                                                }};

} // namespace vq
