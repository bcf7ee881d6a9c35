#pragma once
// What the call screen, the call strip and the transfer picker show for a phone state: which blocks and
// controls appear, the status and progress texts, and the picker's rows. Pure functions of their
// inputs, so that each case is checked without drawing anything.

#include "features/contacts/async_value.h"
#include "features/contacts/directory_records.h"
#include "features/phone/phone_state.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

namespace vq {

class AppLocalizations;

// The other party as the screen names it: the name, else the formatted number, else "Unknown number".
QString callPartyName(const AppLocalizations &l10n, const PhoneState &state);

// Which blocks of the call screen show.
struct CallScreenLayout {
    bool incoming = false;
    bool inCall = false;
    bool transferActive = false;
    // A person is being added to the call (the second leg is for a conference).
    bool addingPerson = false;
    // A transfer's second leg is under way (consultation, or a blind transfer completing).
    bool inConsultation = false;
    bool canMinimise = false;
    // "Connect to the client" (the consulted person answered).
    bool connectShown = false;
    // "End the consultation and return to the caller".
    bool cancelConsultationShown = false;
    // Cancel beside the adding status, until the merge is under way.
    bool cancelAddingShown = false;
    // End call under everything else. Also while a transfer completes, which may never report back.
    bool endCallShown = false;
};

// desktop: macOS or Windows (never minimised). keypadShown: the in-call keypad replaces the controls.
CallScreenLayout callScreenLayout(const PhoneState &state, bool desktop, bool keypadShown);

// The line under the party's name; live: the call is connected and counting.
struct CallStatusText {
    QString text;
    bool live = false;
};
CallStatusText callStatusLine(const AppLocalizations &l10n, const PhoneState &state, const QDateTime &now);

// The status of the call strip: on hold, connecting, or the talk time.
QString callStripStatus(const AppLocalizations &l10n, const PhoneState &state, const QDateTime &now);

// The line of the consultation header under the target's name; live while the target is connected.
CallStatusText consultationStatusLine(const AppLocalizations &l10n, const PhoneState &state, const QDateTime &now);

// The text under the controls while a person is added: "Adding Anna Nowak..." or the merge.
QString addingStatusText(const AppLocalizations &l10n, const PhoneState &state);

QString transferErrorText(const AppLocalizations &l10n, TransferError error);

// One round control of the call screen.
struct CallControl {
    // "mute", "speaker", "sound", "keypad", "hold", "transfer", "add"
    QString id;
    QString icon;
    QString label;
    QString accessibleLabel;
    bool active = false;
};

// mobile: iOS or Android (Speaker); every other system has Sound. consultationMode: only the controls
// that make sense while the caller waits.
QList<CallControl> callControls(const AppLocalizations &l10n, const PhoneState &state, bool mobile,
                                bool consultationMode, bool addingPerson);

// The directory member whose display name or primary number is the target, as its number and
// department ("203, Support"); none when no member matches.
std::optional<QString> consultationTargetDetail(const QString &target, const QList<TeamMember> &team);

// The picker's query as typed: surrounding white space removed, lower case.
QString pickerQuery(const QString &typed);

// One row of the transfer picker.
struct TargetRow {
    // A typed number (no member) or a colleague.
    std::optional<TeamMember> member;
    QString number;
    QString name;
    bool busy = false;
    // The colleague is the party already on the call: shown, but not chosen.
    bool onThisCall = false;
    bool selected = false;
    // Under a selected busy colleague that is being added.
    QString note;
};

struct TargetList {
    enum class Shows { failed, loading, rows };
    Shows shows = Shows::loading;
    QList<TargetRow> rows;
    // No colleague matches and the query is no number.
    bool noResults = false;
};

// query: as pickerQuery made it. The note of a busy colleague is for adding a person only.
TargetList transferTargets(const AppLocalizations &l10n, const AsyncValue<QList<TeamMember>> &team,
                           const QString &query, const PhoneState &state, ConsultationPurpose purpose,
                           const std::optional<QString> &selectedNumber);

// The hint under the picker's buttons.
QString transferHint(const AppLocalizations &l10n, ConsultationPurpose purpose, bool selectedBusy);

} // namespace vq
