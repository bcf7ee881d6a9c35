/*
 * Derives what the call views show from a PhoneState and a few flags, keeping no state of its own.
 * Layout, status lines and controls each read the state afresh, so a caller has to ask again after
 * a change, and again as time passes for the lines that take now. Most of the choices are ordered
 * checks in which the first match wins, so moving one changes which text or block appears. The
 * picker's rows combine the typed number with the team list and the number already on the call.
 */
#include "features/dialer/call_view_rules.h"

#include "app/text/phone_number_format.h"
#include "features/dialer/call_rules.h"
#include "l10n/app_localizations.h"

namespace vq {

namespace {

QString text(const AppLocalizations &l10n, QStringView id, const QString &key = {}, const QString &value = {})
{
    if (key.isEmpty())
        return l10n.text(id);
    return l10n.text(id, {{key, value}});
}

} // namespace

QString callPartyName(const AppLocalizations &l10n, const PhoneState &state)
{
    // An empty name counts as missing, as does an empty number below, so the view never shows a
    // blank party.
    if (state.remoteName && !state.remoteName->isEmpty())
        return *state.remoteName;
    if (state.remoteNumber && !state.remoteNumber->isEmpty())
        return formatPhoneNumber(*state.remoteNumber);
    return l10n.text(u"callUnknownNumber");
}

CallScreenLayout callScreenLayout(const PhoneState &state, bool desktop, bool keypadShown)
{
    CallScreenLayout out;
    out.incoming = state.status == PhoneStatus::Incoming;
    out.inCall = state.status == PhoneStatus::InCall;
    out.transferActive = state.transferStatus != TransferStatus::Idle;
    // The purpose counts only while a transfer is active, so one left in an idle state has no
    // effect. One purpose is held at a time, so addingPerson and inConsultation are never both
    // true.
    out.addingPerson = out.transferActive && state.consultationPurpose == ConsultationPurpose::Conference;
    out.inConsultation = out.transferActive && state.consultationPurpose == ConsultationPurpose::Transfer;
    out.canMinimise = !desktop && (state.status == PhoneStatus::InCall || state.status == PhoneStatus::Calling);
    const bool completing = state.transferStatus == TransferStatus::Completing;
    // The keypad hides the whole panel, cancel button included. While the target is still being
    // dialled, the panel offers cancel but not connect, which needs Consulting.
    const bool panel = out.inConsultation && !keypadShown && !completing;
    out.connectShown = panel && state.transferStatus == TransferStatus::Consulting;
    out.cancelConsultationShown = panel;
    out.cancelAddingShown = out.addingPerson && !completing;
    // A completing transfer shows no panel; End call stays so that a transfer that never reports back
    // can still be hung up.
    if (out.incoming)
        out.endCallShown = false;
    else if (out.inConsultation)
        out.endCallShown = completing;
    else
        out.endCallShown = true;
    return out;
}

CallStatusText callStatusLine(const AppLocalizations &l10n, const PhoneState &state, const QDateTime &now)
{
    // Checked before the status, so the answering text wins whatever the status says.
    if (state.answeringWake)
        return {l10n.text(u"callAnswering"), false};
    switch (state.status) {
    case PhoneStatus::Incoming:
        return {l10n.text(u"callProgressIncoming"), false};
    case PhoneStatus::Answering:
        return {l10n.text(u"callAnswering"), false};
    case PhoneStatus::Calling:
        return {l10n.text(u"callProgressConnecting"), false};
    default:
        break;
    }
    // Without a connection time there is nothing to count, so the line stays empty and not live.
    if (!state.connectedAt)
        return {};
    // A state that has left InCall but keeps its connection time still shows the duration, only
    // not as live.
    return {text(l10n, u"callConnectedFor", QStringLiteral("time"), elapsedText(*state.connectedAt, now)),
            state.status == PhoneStatus::InCall};
}

QString callStripStatus(const AppLocalizations &l10n, const PhoneState &state, const QDateTime &now)
{
    // Hold is tested first, so a held call shows no running time.
    if (state.isHeld)
        return l10n.text(u"callOnHold");
    if (!state.connectedAt)
        return l10n.text(u"callProgressConnecting");
    return elapsedText(*state.connectedAt, now);
}

CallStatusText consultationStatusLine(const AppLocalizations &l10n, const PhoneState &state, const QDateTime &now)
{
    switch (state.transferStatus) {
    case TransferStatus::Dialing:
        return {l10n.text(u"callProgressCalling"), false};
    case TransferStatus::Consulting: {
        // Until the consultation's start time is known, the line reads "00:00" and is already
        // live.
        const QString time =
            state.consultationConnectedAt ? elapsedText(*state.consultationConnectedAt, now) : QStringLiteral("00:00");
        return {text(l10n, u"callConnectedFor", QStringLiteral("time"), time), true};
    }
    // Every status but Dialing and Consulting ends here, Completing included.
    default:
        return {l10n.text(u"callTransferring"), false};
    }
}

QString addingStatusText(const AppLocalizations &l10n, const PhoneState &state)
{
    if (state.transferStatus == TransferStatus::Completing)
        return l10n.text(u"callMerging");
    // A missing target leaves the name in the sentence empty.
    return text(l10n, u"callAdding", QStringLiteral("name"), state.transferTarget.value_or(QString()));
}

QString transferErrorText(const AppLocalizations &l10n, TransferError error)
{
    switch (error) {
    case TransferError::HoldFailed:
        return l10n.text(u"callErrorHoldFailed");
    case TransferError::TransferFailed:
        return l10n.text(u"callErrorTransferFailed");
    case TransferError::AddFailed:
        return l10n.text(u"callErrorAddFailed");
    case TransferError::ConferenceFailed:
        return l10n.text(u"callErrorConferenceFailed");
    }
    // Reached only by a value outside the cases above. With no default in the switch, compilers
    // that check enum switches can report a newly added error.
    return {};
}

// Builds the row from left to right and returns early for the shorter sets: three controls in a
// consultation, four while a person is added, six otherwise. The order of the appends is therefore
// both the order of the list and what decides which controls each mode keeps.
QList<CallControl> callControls(const AppLocalizations &l10n, const PhoneState &state, bool mobile,
                                bool consultationMode, bool addingPerson)
{
    QList<CallControl> out;
    CallControl mute{QStringLiteral("mute"),
                     state.isMuted ? QStringLiteral("mic-off") : QStringLiteral("mic"),
                     l10n.text(state.isMuted ? u"callMuted" : u"callMute"),
                     {},
                     state.isMuted};
    // The visible label names the state once muted, so the accessible label names what pressing
    // does instead. The other controls leave theirs empty.
    if (state.isMuted)
        mute.accessibleLabel = l10n.text(u"callUnmute");
    out.append(mute);
    if (mobile)
        out.append(
            {QStringLiteral("speaker"), QStringLiteral("volume-2"), l10n.text(u"callSpeaker"), {}, state.isSpeakerOn});
    else
        out.append({QStringLiteral("sound"), QStringLiteral("settings-2"), l10n.text(u"callSound"), {}, false});
    out.append({QStringLiteral("keypad"), QStringLiteral("grid-3x3"), l10n.text(u"callKeypad"), {}, false});
    if (consultationMode)
        return out;
    out.append({QStringLiteral("hold"),
                state.isHeld ? QStringLiteral("play") : QStringLiteral("pause"),
                l10n.text(state.isHeld ? u"callResume" : u"callHold"),
                {},
                state.isHeld});
    if (addingPerson)
        return out;
    out.append({QStringLiteral("transfer"), QStringLiteral("arrow-right-left"), l10n.text(u"callTransfer"), {}, false});
    out.append({QStringLiteral("add"), QStringLiteral("user-plus"), l10n.text(u"callAddPerson"), {}, false});
    return out;
}

std::optional<QString> consultationTargetDetail(const QString &target, const QList<TeamMember> &team)
{
    if (target.isEmpty())
        return std::nullopt;
    for (const auto &member : team) {
        // The target may be a name or a number, compared exactly as stored. The first member that
        // matches supplies the detail.
        if (member.displayName != target && member.primaryNumber != target)
            continue;
        QString detail = member.primaryNumber;
        if (member.departmentName && !member.departmentName->isEmpty())
            detail += QStringLiteral(", ") + *member.departmentName;
        return detail;
    }
    return std::nullopt;
}

QString pickerQuery(const QString &typed) { return typed.trimmed().toLower(); }

// Lists a typed number first, then the matching colleagues in the team's order. The rows need the
// team's value, so even a number that could be dialled is not offered while the team is loading or
// has failed.
TargetList transferTargets(const AppLocalizations &l10n, const AsyncValue<QList<TeamMember>> &team,
                           const QString &query, const PhoneState &state, ConsultationPurpose purpose,
                           const std::optional<QString> &selectedNumber)
{
    TargetList out;
    // The value is tested before the error, so a team list that has both still gives rows.
    if (!team.hasValue()) {
        out.shows = team.hasError() ? TargetList::Shows::failed : TargetList::Shows::loading;
        return out;
    }
    out.shows = TargetList::Shows::rows;
    const std::optional<QString> direct = directNumber(query, state.remoteNumber);
    if (direct) {
        TargetRow row;
        row.number = *direct;
        // An empty selection equals no number, so nothing is marked until one is chosen.
        row.selected = selectedNumber == *direct;
        out.rows.append(row);
    }
    bool anyMember = false;
    for (const auto &member : *team.value) {
        // The user's own entry is skipped before anyMember is set, so a query that finds only the
        // user still counts as finding no colleague.
        if (member.self || !member.matches(query))
            continue;
        anyMember = true;
        TargetRow row;
        row.member = member;
        row.number = member.primaryNumber;
        row.name = member.displayName;
        row.busy = member.presence == TeamPresence::busy;
        // The numbers are compared as stored text, not by digits: "203" matches "203", but a
        // different notation of the same number does not.
        row.onThisCall = state.remoteNumber && member.primaryNumber == *state.remoteNumber;
        // The party already on the call is never marked, even when selectedNumber holds that
        // number.
        row.selected = !row.onThisCall && selectedNumber == member.primaryNumber;
        if (row.selected && row.busy && purpose == ConsultationPurpose::Conference) {
            // The note uses the first word of the name: "Anna Nowak" gives "Anna". A name without
            // a space is used whole.
            const QString firstWord = member.displayName.split(QLatin1Char(' ')).value(0);
            row.note = text(l10n, u"transferBusyNote", QStringLiteral("name"), firstWord);
        }
        out.rows.append(row);
    }
    // A dialable query counts as a result, so "555" with no matching colleague still gives one row
    // and leaves this false.
    out.noResults = !anyMember && !direct;
    return out;
}

QString transferHint(const AppLocalizations &l10n, ConsultationPurpose purpose, bool selectedBusy)
{
    // The purpose is checked first, so when adding a person selectedBusy makes no difference to
    // the hint.
    if (purpose == ConsultationPurpose::Conference)
        return l10n.text(u"transferAddHint");
    return l10n.text(selectedBusy ? u"transferBusyHint" : u"transferWaitHint");
}

} // namespace vq
