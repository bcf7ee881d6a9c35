#pragma once
// What the collaboration notice shows, for its view (CollaborationNoticeView.qml): whether a status is
// known, which of chat and shared files are on, how long chats are kept, what the administrator may
// do with files, and whether this device learned the PBX's certificate at first use. Confirming it
// records the notice's version as accepted. The chat list and the files screens show the view.

#include "core/scope/scope.h"

#include <QObject>
#include <QString>

namespace vq {

class CollaborationController;
class CollaborationLinkController;

class CollaborationNoticeModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool known READ known NOTIFY changed)
    Q_PROPERTY(bool chatEnabled READ chatEnabled NOTIFY changed)
    Q_PROPERTY(bool filesEnabled READ filesEnabled NOTIFY changed)
    // Months chats are kept; 0 for no limit.
    Q_PROPERTY(int retentionMonths READ retentionMonths NOTIFY changed)
    // "openWithReason", "namesAndMove" or "handoverOnly".
    Q_PROPERTY(QString adminFileAccess READ adminFileAccess NOTIFY changed)
    Q_PROPERTY(bool firstUseTrust READ firstUseTrust NOTIFY changed)
public:
    CollaborationNoticeModel(CollaborationController &collaboration, CollaborationLinkController &link);

    bool known() const;
    bool chatEnabled() const;
    bool filesEnabled() const;
    int retentionMonths() const;
    QString adminFileAccess() const;
    bool firstUseTrust() const;

    // "I understand": the notice's version becomes the accepted one, and is stored.
    Q_INVOKABLE void accept();

Q_SIGNALS:
    void changed();

private:
    CollaborationController &m_collaboration;
    CollaborationLinkController &m_link;
};

extern const Provider<CollaborationNoticeModel> collaborationNoticeProvider;

} // namespace vq
