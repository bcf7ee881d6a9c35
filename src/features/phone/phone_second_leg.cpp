// The phone controller's second leg: a consultation before a transfer, the blind transfer, adding a
// person and merging the two calls into a conference, an ad-hoc conference, and the way back to the
// main call when the leg fails or ends.
//
// Rules of this file: one second leg at a time, and only beside a main call. Each attempt holds its own
// ticket (m_legAttempt) and acts on an answer only while the same main call is still running, is not
// being ended, and the transfer status is the one the attempt left it in. A consultation holds the main
// call first and dials once the hold took; a failed or ended leg resumes it (a person being added whose
// leg ends counts as a failure even on a normal hang-up). The merge request is the only asynchronous
// step: an end of the added leg during it is noted, not acted on, so the leg is not ended twice. Errors
// stay in transferError until cleared or the next attempt.

#include "features/phone/phone_controller.h"

#include "core/detached_task.h"
#include "features/auth/authenticated_client.h"
#include "features/phone/call_haptics.h"
#include "features/phone/phone_api.h"
#include "features/phone/phone_controller_p.h"
#include "features/phone/phone_engine.h"

#include <QRandomGenerator>

namespace vq {

// ---------------------------------------------------------------------------------------------
// The second leg: transfer and adding a person

bool PhoneController::canStartSecondLeg(const QString &target) const
{
    return !target.isEmpty() && m_mainCall && !m_leg && !m_legDialPending;
}

bool PhoneController::attemptHolds(const RequestTicket &attempt, const QString &mainCall, TransferStatus status) const
{
    // The ticket first: it is the one thing that may be read after the controller is gone.
    return attempt.isCurrent() && m_mainCall == mainCall && !m_endingLocally && m_state.transferStatus == status;
}

void PhoneController::beginConsultation(const QString &number, const QString &label)
{
    const QString target = number.trimmed();
    if (!canStartSecondLeg(target))
        return;
    const RequestTicket attempt = m_legAttempt.next();
    update([&](PhoneState &s) {
        s.transferStatus = TransferStatus::Dialing;
        s.transferError = std::nullopt;
        s.transferTarget = label.isEmpty() ? target : label;
        s.consultationPurpose = ConsultationPurpose::Transfer;
        s.consultationStartedAt = m_clock.now();
        s.consultationConnectedAt = std::nullopt;
    });
    m_legTarget = target;
    m_legEndExpected = false;
    if (m_state.isHeld) {
        dialLeg(attempt, false);
        return;
    }
    const QString mainCall = *m_mainCall;
    const bool accepted = m_engine.hold(mainCall, [this, attempt, mainCall] {
        if (!attemptHolds(attempt, mainCall, TransferStatus::Dialing) || m_leg || m_legDialPending)
            return;
        update([](PhoneState &s) { s.isHeld = true; });
        dialLeg(attempt, false);
    });
    if (!accepted) {
        m_legAttempt.supersede();
        m_legTarget.clear();
        backToRest(TransferError::HoldFailed);
    }
}

void PhoneController::dialLeg(RequestTicket attempt, bool silent)
{
    m_legDialPending = true;
    runDetached(dialLegNow(m_legTarget, silent, std::move(attempt)), "Dialling the second leg");
}

Task<> PhoneController::dialLegNow(QString number, bool silent, RequestTicket attempt)
{
    const bool placed = co_await attempt(m_engine.dial(number, silent));
    if (!placed) {
        m_legDialPending = false;
        recoverMainCall(true);
    }
}

void PhoneController::completeConsultation()
{
    if (!m_mainCall || !m_leg || m_legTarget.isEmpty())
        return;
    const RequestTicket attempt = m_legAttempt.current();
    const QString mainCall = *m_mainCall;
    const QString leg = *m_leg;
    update([](PhoneState &s) { s.transferStatus = TransferStatus::Completing; });
    m_engine.transfer(
        mainCall,
        [this, attempt, mainCall, leg] {
            if (!attemptHolds(attempt, mainCall, TransferStatus::Completing))
                return;
            m_legEndExpected = true;
            m_endingLocally = true;
            m_leg.reset();
            m_legTarget.clear();
            m_engine.terminate(leg);
            m_engine.terminate(mainCall);
        },
        [this, attempt, mainCall] {
            if (attemptHolds(attempt, mainCall, TransferStatus::Completing))
                recoverMainCall(true);
        },
        m_legTarget, leg);
}

void PhoneController::cancelConsultation()
{
    if (m_state.transferStatus == TransferStatus::Idle)
        return;
    const bool adding = m_state.consultationPurpose == ConsultationPurpose::Conference;
    if (adding && m_state.transferStatus == TransferStatus::Completing)
        return;
    dropSecondLeg();
    if (!adding)
        resumeMainCall();
    backToRest(std::nullopt);
}

void PhoneController::transferNow(const QString &number)
{
    const QString target = number.trimmed();
    if (!canStartSecondLeg(target))
        return;
    const RequestTicket attempt = m_legAttempt.next();
    const QString mainCall = *m_mainCall;
    update([&](PhoneState &s) {
        s.transferStatus = TransferStatus::Completing;
        s.transferError = std::nullopt;
        s.transferTarget = target;
    });
    m_engine.transfer(
        mainCall,
        [this, attempt, mainCall] {
            if (!attemptHolds(attempt, mainCall, TransferStatus::Completing))
                return;
            m_haptics.play(CallHaptic::Changed);
            m_endingLocally = true;
            m_engine.terminate(mainCall);
        },
        [this, attempt, mainCall] {
            if (!attemptHolds(attempt, mainCall, TransferStatus::Completing))
                return;
            m_legAttempt.supersede();
            backToRest(TransferError::TransferFailed);
        },
        target);
}

void PhoneController::addPerson(const QString &number, const QString &label, const QString &conferenceName)
{
    const QString target = number.trimmed();
    if (!canStartSecondLeg(target))
        return;
    const RequestTicket attempt = m_legAttempt.next();
    update([&](PhoneState &s) {
        s.transferStatus = TransferStatus::Dialing;
        s.transferError = std::nullopt;
        s.transferTarget = label.isEmpty() ? target : label;
        s.consultationPurpose = ConsultationPurpose::Conference;
    });
    m_legTarget = target;
    m_conferenceName = conferenceName;
    m_legEndExpected = false;
    // The main call is not held; the new leg neither sends nor plays sound.
    dialLeg(attempt, true);
}

bool PhoneController::mergeWanted(const QString &mainCall) const { return m_mainCall == mainCall && !m_endingLocally; }

Task<> PhoneController::merge(RequestTicket attempt)
{
    const QString mainCall = *m_mainCall;
    const QString added = *m_leg;
    m_mergeLegEnded = false;
    update([](PhoneState &s) {
        s.transferStatus = TransferStatus::Completing;
        s.transferError = std::nullopt;
    });
    const auto client = m_session.client();
    const auto heldCallId = m_engine.sipCallId(mainCall);
    const auto addedCallId = m_engine.sipCallId(added);
    if (!client || !heldCallId || !addedCallId) {
        mergeFailed(mainCall, added);
        co_return;
    }
    m_mergeInFlight = added;
    std::optional<CallMergeResult> merged;
    try {
        CallMergeApi api(*client);
        Task<CallMergeResult> request = api.merge(*heldCallId, *addedCallId);
        merged = co_await attempt(std::move(request));
    } catch (const ApiException &e) {
        qCInfo(lcPhone) << "merge failed:" << e.toString();
    }
    if (!merged) {
        mergeFailed(mainCall, added);
        co_return;
    }
    m_mergeInFlight.reset();
    if (!mergeWanted(mainCall))
        co_return;
    m_legEndExpected = true;
    if (!std::exchange(m_mergeLegEnded, false) && m_leg == added)
        m_engine.terminate(added);
    m_leg.reset();
    m_legTarget.clear();
    m_legAttempt.supersede();
    m_haptics.play(CallHaptic::Changed);
    if (merged->adHocCode) {
        const QString number = QStringLiteral("*88") + *merged->adHocCode;
        update([&](PhoneState &s) {
            s.remoteName = m_conferenceName;
            s.remoteNumber = number;
            s.conference = CallConference{number, false};
        });
    }
    backToRest(std::nullopt);
}

void PhoneController::mergeFailed(const QString &mainCall, const QString &added)
{
    const bool legEnded = std::exchange(m_mergeLegEnded, false);
    m_mergeInFlight.reset();
    if (!mergeWanted(mainCall))
        return;
    if (!legEnded && m_leg == added) {
        m_legEndExpected = true;
        m_engine.terminate(added);
    }
    m_leg.reset();
    m_legTarget.clear();
    m_legAttempt.supersede();
    backToRest(TransferError::ConferenceFailed);
}

void PhoneController::recoverMainCall(bool failed)
{
    if (std::exchange(m_legEndExpected, false))
        return;
    dropSecondLeg();
    const bool adding = m_state.consultationPurpose == ConsultationPurpose::Conference;
    if (!adding)
        resumeMainCall();
    std::optional<TransferError> error;
    if (failed)
        error = adding ? TransferError::AddFailed : TransferError::TransferFailed;
    backToRest(error);
}

void PhoneController::resumeMainCall()
{
    if (m_mainCall && m_engine.isLocallyHeld(*m_mainCall) && m_engine.unhold(*m_mainCall))
        update([](PhoneState &s) { s.isHeld = false; });
}

void PhoneController::dropSecondLeg()
{
    m_legAttempt.supersede();
    m_legEndExpected = true;
    if (const auto leg = std::exchange(m_leg, std::nullopt))
        m_engine.terminate(*leg);
    m_legDialPending = false;
    m_legTarget.clear();
    m_mergeInFlight.reset();
    m_mergeLegEnded = false;
}

void PhoneController::backToRest(std::optional<TransferError> error)
{
    update([&](PhoneState &s) {
        s.transferStatus = TransferStatus::Idle;
        s.transferError = error;
        s.transferTarget = std::nullopt;
        s.consultationStartedAt = std::nullopt;
        s.consultationConnectedAt = std::nullopt;
        s.consultationPurpose = ConsultationPurpose::Transfer;
    });
}

// ---------------------------------------------------------------------------------------------
// An ad-hoc conference and the transfer error

void PhoneController::startAdHocConference(const QString &name)
{
    const QString number = QStringLiteral("*88") + newAdHocConferenceCode(*QRandomGenerator::system());
    runDetached(call(number, name, CallConference{number, false}), "Starting a conference");
}

void PhoneController::clearTransferError()
{
    if (m_state.transferError)
        update([](PhoneState &s) { s.transferError = std::nullopt; });
}

} // namespace vq
