/*
 * Maps the wire's presence words to TeamPresence, and a TeamPresence to what is drawn for it.
 * presenceStyle gives the full answer: it takes the mark from presenceShape and adds label and
 * colour, and presenceInfo passes on just those two. No state is kept, and an unrecognised word
 * ends as unknown, which has a label and a colour but no mark.
 */
#include "features/presence/team_presence.h"

#include "app/theme/pbx_colors.h"
#include "l10n/app_localizations.h"

namespace vq {

TeamPresence parseTeamPresence(QStringView wire)
{
    if (wire == u"available")
        return TeamPresence::available;
    if (wire == u"ringing")
        return TeamPresence::ringing;
    // Both words become busy, so later code cannot tell them apart.
    if (wire == u"busy" || wire == u"in_call")
        return TeamPresence::busy;
    // The wire word differs from the name in code, so this parser and teamPresenceNamed cannot
    // stand in for each other.
    if (wire == u"break")
        return TeamPresence::onBreak;
    if (wire == u"do_not_disturb")
        return TeamPresence::doNotDisturb;
    if (wire == u"unavailable")
        return TeamPresence::unavailable;
    return TeamPresence::unknown;
}

PresenceStyle presenceStyle(const AppLocalizations &l10n, const PbxColorSet &colors, TeamPresence presence)
{
    // Captures the presence, so the mark always belongs to the same presence as the label and
    // colour chosen below.
    const auto style = [&](const char16_t *id, PbxColors::Token token) {
        return PresenceStyle{l10n.text(id), presenceShape(presence), colors.color(token)};
    };
    switch (presence) {
    case TeamPresence::available:
        return style(u"presenceAvailable", PbxColors::Token_success);
    case TeamPresence::ringing:
        return style(u"presenceRinging", PbxColors::Token_primary);
    case TeamPresence::busy:
        return style(u"presenceBusy", PbxColors::Token_danger);
    case TeamPresence::onBreak:
        return style(u"presenceOnBreak", PbxColors::Token_warning);
    case TeamPresence::doNotDisturb:
        // Shares its colour with busy; only the label and the mark set the two apart.
        return style(u"presenceDoNotDisturb", PbxColors::Token_danger);
    case TeamPresence::unavailable:
        return style(u"presenceUnavailable", PbxColors::Token_textMuted);
    case TeamPresence::unknown:
        break;
    }
    // Reached for unknown and also for a value outside the enumeration, so a caller gets a usable
    // style in either case.
    return style(u"presenceUnknown", PbxColors::Token_textMuted);
}

std::optional<PresenceShape> presenceShape(TeamPresence presence)
{
    switch (presence) {
    case TeamPresence::available:
        return PresenceShape::available;
    case TeamPresence::ringing:
        return PresenceShape::ringing;
    case TeamPresence::busy:
        return PresenceShape::busy;
    case TeamPresence::onBreak:
        return PresenceShape::away;
    case TeamPresence::doNotDisturb:
        return PresenceShape::doNotDisturb;
    case TeamPresence::unavailable:
        return PresenceShape::unavailable;
    case TeamPresence::unknown:
        break;
    }
    return std::nullopt;
}

PresenceInfo presenceInfo(const AppLocalizations &l10n, const PbxColorSet &colors, TeamPresence presence)
{
    const PresenceStyle style = presenceStyle(l10n, colors, presence);
    return PresenceInfo{style.label, style.color};
}

QString presenceShapeName(const std::optional<PresenceShape> &shape)
{
    if (!shape)
        return {};
    // These names follow PresenceShape, not TeamPresence: a colleague on a break arrives here as
    // away.
    switch (*shape) {
    case PresenceShape::available:
        return QStringLiteral("available");
    case PresenceShape::ringing:
        return QStringLiteral("ringing");
    case PresenceShape::busy:
        return QStringLiteral("busy");
    case PresenceShape::away:
        return QStringLiteral("away");
    case PresenceShape::doNotDisturb:
        return QStringLiteral("doNotDisturb");
    case PresenceShape::unavailable:
        return QStringLiteral("unavailable");
    }
    return {};
}

} // namespace vq
