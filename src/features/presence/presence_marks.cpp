/*
 * Gives QML the mark name for a presence name by chaining the name lookup, presenceShape and
 * presenceShapeName; it keeps no state.
 */
#include "features/presence/presence_marks.h"

namespace vq {

const Provider<PresenceMarks> presenceMarksProvider{"presenceMarksProvider",
                                                    [](Scope &) { return std::make_shared<PresenceMarks>(); }};

// Reads the names used in code, not the wire words: "onBreak" matches here, while the wire's
// "break" gives unknown.
TeamPresence teamPresenceNamed(QStringView name)
{
    if (name == u"available")
        return TeamPresence::available;
    if (name == u"ringing")
        return TeamPresence::ringing;
    if (name == u"busy")
        return TeamPresence::busy;
    if (name == u"onBreak")
        return TeamPresence::onBreak;
    if (name == u"doNotDisturb")
        return TeamPresence::doNotDisturb;
    if (name == u"unavailable")
        return TeamPresence::unavailable;
    return TeamPresence::unknown;
}

QString PresenceMarks::shape(const QString &presence) const
{
    return presenceShapeName(presenceShape(teamPresenceNamed(presence)));
}

} // namespace vq
