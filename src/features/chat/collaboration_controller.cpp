#include "features/chat/collaboration_controller.h"

namespace vq {

CollaborationController::CollaborationController(Scope &scope, QObject *parent)
    : QObject(parent)
    , m_scope(scope)
{
}

void CollaborationController::publish(CollaborationState next)
{
    if (next == m_state)
        return;
    m_state = std::move(next);
    Q_EMIT stateChanged();
}

const Provider<CollaborationController> collaborationProvider{
    "collaborationProvider", [](Scope &scope) { return std::make_shared<CollaborationController>(scope); }};

} // namespace vq
