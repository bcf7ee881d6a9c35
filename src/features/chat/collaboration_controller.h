#pragma once
// The collaboration status as far as it is known, and the notice version the user has accepted.

#include "core/scope/observable.h"
#include "core/scope/scope.h"
#include "features/chat/collaboration_status.h"

#include <QObject>

#include <optional>

namespace vq {

struct CollaborationState : CopyWith<CollaborationState> {
    // None until the PBX has answered or a cached copy was restored: "not known yet".
    std::optional<CollaborationStatus> status;
    int acceptedNoticeVersion = 0;

    bool chatEnabled() const { return status && status->chat.value_or(false); }
    bool filesEnabled() const { return status && status->files.value_or(false); }
    // A status exists and carries a notice newer than the accepted one.
    bool noticeUnseen() const { return status && status->notice.version > acceptedNoticeVersion; }

    friend bool operator==(const CollaborationState &a, const CollaborationState &b)
    {
        return a.status == b.status && a.acceptedNoticeVersion == b.acceptedNoticeVersion;
    }
};

class CollaborationController : public QObject {
    Q_OBJECT
public:
    explicit CollaborationController(Scope &scope, QObject *parent = nullptr);

    const CollaborationState &state() const { return m_state; }

Q_SIGNALS:
    void stateChanged();

protected:
    // Replaces the state; emits stateChanged() only when it differs.
    void publish(CollaborationState next);

private:
    Scope &m_scope;
    CollaborationState m_state;
};

extern const Provider<CollaborationController> collaborationProvider;

} // namespace vq
