#pragma once
// The presence marks as QML reads them (Presence.shape("onBreak") is "away"): views that are handed a
// colleague's presence by name draw the mark the C++ side would draw.

#include "core/scope/scope.h"
#include "features/presence/team_presence.h"

#include <QObject>
#include <QString>

namespace vq {

// A presence by its name in code ("available", "ringing", "busy", "onBreak", "doNotDisturb",
// "unavailable"); anything else, the empty text included, is unknown.
TeamPresence teamPresenceNamed(QStringView name);

class PresenceMarks : public QObject {
    Q_OBJECT
public:
    // The PresenceMark shape of a presence named as teamPresenceNamed reads it; empty for no mark.
    Q_INVOKABLE QString shape(const QString &presence) const;
};

extern const Provider<PresenceMarks> presenceMarksProvider;

} // namespace vq
