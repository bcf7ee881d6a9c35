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

PresenceStyle presenceStyle(const AppLocalizations &l10n, const PbxColorSet &colors, TeamPresence presence)
{
    const auto style = [&](const char16_t *id, std::optional<PresenceShape> shape, PbxColors::Token token) {
        return PresenceStyle{l10n.text(id), shape, colors.color(token)};
    };
    switch (presence) {
    case TeamPresence::available:
        return style(u"presenceAvailable", PresenceShape::available, PbxColors::Token_success);
    case TeamPresence::ringing:
        return style(u"presenceRinging", PresenceShape::ringing, PbxColors::Token_primary);
    case TeamPresence::busy:
        return style(u"presenceBusy", PresenceShape::busy, PbxColors::Token_danger);
    case TeamPresence::onBreak:
        return style(u"presenceOnBreak", PresenceShape::away, PbxColors::Token_warning);
    case TeamPresence::doNotDisturb:
        return style(u"presenceDoNotDisturb", PresenceShape::doNotDisturb, PbxColors::Token_danger);
    case TeamPresence::unavailable:
        return style(u"presenceUnavailable", PresenceShape::unavailable, PbxColors::Token_textMuted);
    case TeamPresence::unknown:
        break;
    }
    return style(u"presenceUnknown", std::nullopt, PbxColors::Token_textMuted);
}

} // namespace vq
