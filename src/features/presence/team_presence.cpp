#include "features/presence/team_presence.h"

namespace vq {

TeamPresence parseTeamPresence(QStringView wire)
{
    if (wire == u"available")
        return TeamPresence::available;
    if (wire == u"ringing")
        return TeamPresence::ringing;
    if (wire == u"busy" || wire == u"in_call")
        return TeamPresence::busy;
    if (wire == u"break")
        return TeamPresence::onBreak;
    if (wire == u"do_not_disturb")
        return TeamPresence::doNotDisturb;
    if (wire == u"unavailable")
        return TeamPresence::unavailable;
    return TeamPresence::unknown;
}

} // namespace vq
