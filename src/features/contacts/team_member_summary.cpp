/*
 * Builds the texts of a colleague's row from a directory member, settling the presence to show
 * before it is styled, unless a shared call overrides it.
 */
#include "features/contacts/team_member_summary.h"

#include "l10n/app_localizations.h"

namespace vq {

TeamPresence shownPresence(const TeamMember &member)
{
    // Busy and the other presences outlast a break: available with onBreak set gives onBreak, busy
    // with onBreak set stays busy.
    const bool breakShows = member.presence == TeamPresence::available || member.presence == TeamPresence::unknown;
    return member.onBreak && breakShows ? TeamPresence::onBreak : member.presence;
}

TeamMemberSummaryText teamMemberSummary(const AppLocalizations &l10n, const PbxColorSet &colors,
                                        const TeamMember &member, bool onThisCall)
{
    TeamMemberSummaryText out;
    out.name = member.displayName;
    if (member.self)
        out.ownMark = l10n.text(u"teamMemberOwnMark");
    if (onThisCall) {
        // The busy style is kept for its colour and shape; only its label is replaced.
        out.presence = presenceStyle(l10n, colors, TeamPresence::busy);
        out.presence.label = l10n.text(u"teamMemberOnThisCall");
    } else {
        out.presence = presenceStyle(l10n, colors, shownPresence(member));
    }
    out.detail = member.primaryNumber;
    if (member.departmentName && !member.departmentName->isEmpty())
        out.detail += QStringLiteral(", ") + *member.departmentName;
    return out;
}

} // namespace vq
