/*
 * Turns the collaboration state and the link into plain properties for the notice view. It keeps
 * no copy: each getter reads the two controllers afresh, and a change of either one is passed on
 * as the single changed() signal.
 */
#include "features/chat/data/collaboration_notice.h"

#include "core/detached_task.h"
#include "features/chat/data/collaboration_controller.h"
#include "features/chat/data/collaboration_link.h"

namespace vq {

CollaborationNoticeModel::CollaborationNoticeModel(CollaborationController &collaboration,
                                                   CollaborationLinkController &link)
    : m_collaboration(collaboration)
    , m_link(link)
{
    connect(&m_collaboration, &CollaborationController::stateChanged, this, &CollaborationNoticeModel::changed);
    connect(&m_link, &ObservableBase::changed, this, &CollaborationNoticeModel::changed);
}

bool CollaborationNoticeModel::known() const { return m_collaboration.state().status.has_value(); }

bool CollaborationNoticeModel::chatEnabled() const { return m_collaboration.state().chatEnabled(); }

bool CollaborationNoticeModel::filesEnabled() const { return m_collaboration.state().filesEnabled(); }

int CollaborationNoticeModel::retentionMonths() const
{
    const auto &status = m_collaboration.state().status;
    if (!status)
        return 0;
    // 0 stands both for no status and for a retention without a number of months; known() tells
    // the two apart.
    return monthsOf(status->notice.chatRetention).value_or(0);
}

QString CollaborationNoticeModel::adminFileAccess() const
{
    const auto &status = m_collaboration.state().status;
    // Before a status is known this reads as openWithReason, so the view gets one of the three
    // names in that case too.
    switch (status ? status->notice.adminFileAccess : AdminFileAccess::openWithReason) {
    case AdminFileAccess::openWithReason:
        return QStringLiteral("openWithReason");
    case AdminFileAccess::namesAndMove:
        return QStringLiteral("namesAndMove");
    case AdminFileAccess::handoverOnly:
        return QStringLiteral("handoverOnly");
    }
    return QStringLiteral("openWithReason");
}

bool CollaborationNoticeModel::firstUseTrust() const
{
    // Pending and unavailable links give false, so the hint shows only while a client is in use.
    const auto *ready = std::get_if<LinkReady>(&m_link.value());
    return ready && ready->firstUse;
}

// Returns without waiting; the view learns of the acceptance through stateChanged() of the
// controller. Without a status nothing is recorded.
void CollaborationNoticeModel::accept() { runDetached(m_collaboration.acceptNotice(), "Accepting the notice"); }

const Provider<CollaborationNoticeModel> collaborationNoticeProvider{
    "collaborationNoticeProvider", [](Scope &scope) {
        return std::make_shared<CollaborationNoticeModel>(scope.read(collaborationProvider),
                                                          scope.read(collaborationLinkProvider));
    }};

} // namespace vq
