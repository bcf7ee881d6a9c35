#pragma once
// The presence words of the PBX: how a colleague can be reached right now. The chat's people list,
// the directory and the event stream's presence changes all speak them.

#include <QColor>
#include <QString>
#include <QStringView>

#include <optional>

namespace vq {

class AppLocalizations;
struct PbxColorSet;

enum class TeamPresence { available, ringing, busy, onBreak, doNotDisturb, unavailable, unknown };

// "available", "ringing", "busy" and "in_call", "break", "do_not_disturb", "unavailable"; anything else
// (the empty text included) is unknown.
TeamPresence parseTeamPresence(QStringView wire);

// The mark drawn beside a colleague for a presence.
enum class PresenceShape { available, ringing, busy, away, doNotDisturb, unavailable };

// How a presence is drawn: its label in the active language, its mark (none for unknown) and the
// colour that mark and label share.
struct PresenceStyle {
    QString label;
    std::optional<PresenceShape> shape;
    QColor color;
};

PresenceStyle presenceStyle(const AppLocalizations &l10n, const PbxColorSet &colors, TeamPresence presence);

// The mark of a presence: onBreak is away; none for unknown (no mark is drawn).
std::optional<PresenceShape> presenceShape(TeamPresence presence);

// The mark's name as QML's PresenceMark takes it ("available", "away", ...); empty for none.
QString presenceShapeName(const std::optional<PresenceShape> &shape);

// The label and colour of a presence, as presenceStyle gives them.
struct PresenceInfo {
    QString label;
    QColor color;
};
PresenceInfo presenceInfo(const AppLocalizations &l10n, const PbxColorSet &colors, TeamPresence presence);

} // namespace vq
