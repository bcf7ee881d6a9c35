#pragma once
// What a colleague row says: the name (with the user's own mark), the presence label in its colour
// with its mark, and the number and department. The row's drawing (avatar, lines) uses these.

#include "features/contacts/directory_records.h"

namespace vq {

class AppLocalizations;
struct PbxColorSet;

struct TeamMemberSummaryText {
    QString name;
    // " (you)" after the user's own entry, else empty.
    QString ownMark;
    // The presence label (or "On this call with you"), drawn in presence.color with presence.shape.
    PresenceStyle presence;
    // The primary number as stored, and ", " and the department when there is one.
    QString detail;
};

// The presence a row shows: a declared break outranks available and unknown, nothing else.
TeamPresence shownPresence(const TeamMember &member);

// onThisCall: the colleague is in the user's current call.
TeamMemberSummaryText teamMemberSummary(const AppLocalizations &l10n, const PbxColorSet &colors,
                                        const TeamMember &member, bool onThisCall);

} // namespace vq
