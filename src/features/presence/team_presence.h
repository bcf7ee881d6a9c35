#pragma once
// The presence words of the PBX: how a colleague can be reached right now. The chat's people list,
// the directory and the event stream's presence changes all speak them.

#include <QStringView>

namespace vq {

enum class TeamPresence { available, ringing, busy, onBreak, doNotDisturb, unavailable, unknown };

// "available", "ringing", "busy" and "in_call", "break", "do_not_disturb", "unavailable"; anything else
// (the empty text included) is unknown.
TeamPresence parseTeamPresence(QStringView wire);

} // namespace vq
