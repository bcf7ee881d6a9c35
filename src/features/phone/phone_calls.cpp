// The phone controller's single call: dialling (after the microphone is allowed, at once or queued until
// the line registers), the engine's call events, answering, rejecting and hanging up, the end of a call,
// hold, mute, loudspeaker, tones, video, and the events of the call UI.
//
// Rules of this file: the client handles one call; an incoming call while a call exists or a call
// status is shown is refused busy, and an outgoing session nobody waits for any more is ended. A dial
// waits for the microphone (the gateway's answer or microphoneWait, whichever is first) and, while the
// line is not registered, is queued for at most queuedDialLimit. Every end of the main call goes
// through finishCall: it ends the second leg, tells the call UI, and leaves the line ready, or in error
// with a reconnect when it is no longer registered; busy, failed and lost-media errors clear themselves
// after errorAutoClear. The engine's events of the second leg are handed to phone_second_leg.cpp first.

#include "features/phone/phone_controller.h"

#include "core/bidi_text.h"
#include "core/detached_task.h"
#include "features/phone/call_haptics.h"
#include "features/phone/phone_controller_p.h"
#include "features/phone/phone_engine.h"
#include "features/phone/push/lock_screen_gateway.h"

#include <QUuid>

#include <QCoro/QCoroSignal>

namespace vq {

namespace {

constexpr milliseconds queuedDialLimit{10000};
constexpr milliseconds errorAutoClear{8000};
constexpr milliseconds microphoneWait{30000};

// The first answer to "may the microphone be used?" wins.
class MicrophoneDecision : public QObject {
    Q_OBJECT
public:
    // Empty until the first decision, which then stays.
    std::optional<bool> value;
    void decide(bool allowed)
    {
        if (value)
            return;
        // The value is stored before the signal goes out, because the coroutine woken by it reads
        // the value.
        value = allowed;
        Q_EMIT decided();
    }
Q_SIGNALS:
    void decided();
};

// Waits for the decision and returns it. The shared pointer in the coroutine keeps the decision
// alive for the length of the wait.
Task<bool> decided(std::shared_ptr<MicrophoneDecision> decision)
{
    // A decision made earlier has already sent its signal, and waiting for it now would never end.
    if (!decision->value)
        co_await qCoro(decision.get(), &MicrophoneDecision::decided);
    co_return *decision->value;
}

// Puts the gateway's answer into the decision. An exception counts as a refusal, so the waiting
// side does not have to sit out the time limit. If the limit came first, the late answer is
// ignored by decide().
Task<> askForMicrophone(CallUiGateway &gateway, std::shared_ptr<MicrophoneDecision> decision)
{
    bool allowed = false;
    try {
        allowed = co_await gateway.requestMicrophone();
    } catch (const std::exception &e) {
        qCWarning(lcPhone) << "the microphone request failed:" << e.what();
    }
    decision->decide(allowed);
}

// Asks the call UI to show the call as answered elsewhere, and falls back to a plain end when it
// declines or throws, so the call does not stay on its screen.
Task<> endRemotelyOrEnd(CallUiGateway &gateway, QString id)
{
    bool taken = false;
    try {
        taken = co_await gateway.endRemotely(id, RemoteEndReason::AnsweredElsewhere);
    } catch (const std::exception &e) {
        qCInfo(lcPhone) << "the call UI did not end the call remotely:" << e.what();
    }
    if (!taken)
        co_await gateway.end(id);
}

} // namespace

// A microphone request being waited for, with its time limit.
struct PhoneController::MicrophoneWait {
    std::shared_ptr<MicrophoneDecision> decision = std::make_shared<MicrophoneDecision>();
    Clock::TimerId timer = 0;
};

// ---------------------------------------------------------------------------------------------
// Calls

Task<bool> PhoneController::microphoneAllowed(RequestTicket dial)
{
    // The gateway's answer or the time limit, whichever comes first; a hang-up or stop ends the wait
    // (cancelPendingDial).
    auto wait = std::make_shared<MicrophoneWait>();
    // Stored before the gateway is asked, so that endMicrophoneWait can find this wait from the
    // start.
    m_microphone = wait;
    runDetached(askForMicrophone(m_callUi, wait->decision), "Asking for the microphone");
    // The gateway may have answered already during the call above; then no timer is needed.
    if (!wait->decision->value) {
        const auto decision = wait->decision;
        // The timer holds the decision alone, not the controller or the wait. Running out of time
        // counts as a refusal.
        wait->timer = m_clock.schedule(microphoneWait, [decision] { decision->decide(false); });
    }
    const bool allowed = co_await dial(decided(wait->decision));
    cancelTimer(wait->timer);
    m_microphone.reset();
    co_return allowed;
}

// Strips white space and the usual separators and leaves all other characters alone, letters and a
// plus sign included: "(01) 23-45.6" becomes "0123456".
QString dialString(const QString &number)
{
    QString out;
    out.reserve(number.size());
    for (const QChar c : number) {
        if (c.isSpace() || c == u'.' || c == u'-' || c == u'(' || c == u')' || c == u'[' || c == u']')
            continue;
        out.append(c);
    }
    return out;
}

Task<> PhoneController::call(QString number, std::optional<QString> name, std::optional<CallConference> conference)
{
    // Cleaned before the check, so that input made of separators only, such as "( - )", counts as
    // empty and places no call.
    number = dialString(number);
    if (number.isEmpty() || !m_state.canDial() || hasCall() || m_queuedNumber)
        co_return;
    // Remembered now because the update below replaces Connecting with Calling, and a refused
    // microphone has to bring it back.
    const bool wasConnecting = m_state.status == PhoneStatus::Connecting;
    // The status changes before the first wait, so the dial is on screen while the microphone is
    // being asked for, and onCallStarted sees Calling when the session arrives.
    update([&](PhoneState &s) {
        s.status = PhoneStatus::Calling;
        s.error = std::nullopt;
        s.remoteName = name;
        s.remoteNumber = number;
        s.conference = conference;
    });

    const RequestTicket dial = m_dial.next();
    const bool allowed = co_await microphoneAllowed(dial);
    if (!allowed) {
        // The line may have changed during the wait, so the state to return to is chosen from how
        // it stands now: registered gives Ready, a line still connecting goes back to Connecting.
        if (m_engine.isRegistered()) {
            publish(PhoneState::withoutCall(PhoneError::Microphone, PhoneStatus::Ready));
        } else if (wasConnecting && m_state.status != PhoneStatus::Error) {
            publish(PhoneState::withoutCall(PhoneError::Microphone, PhoneStatus::Connecting));
        } else {
            // The line dropped meanwhile: its error stays on screen and its restart is scheduled.
            publish(PhoneState::withoutCall(m_state.error, m_state.status));
        }
        co_return;
    }
    // The call UI hears of the call only after the microphone is allowed; a refused dial needs no
    // end there. The number stands in for a missing name.
    m_callUiId = QUuid::createUuid().toString(QUuid::WithoutBraces);
    runDetached(m_callUi.startOutgoing(*m_callUiId, name.value_or(number), number),
                "Announcing the call to the call UI");
    if (m_engine.isRegistered()) {
        co_await dialNow(number, dial);
        co_return;
    }
    // From here the number waits for registration. While it is set, call() refuses a second dial.
    m_queuedNumber = number;
    cancelTimer(m_queuedDialTimer);
    m_queuedDialTimer = m_clock.schedule(queuedDialLimit, [this, number] {
        // The timer has fired, so its id is cleared first and no later cancelTimer is given a
        // spent one.
        m_queuedDialTimer = 0;
        if (m_queuedNumber == number) {
            m_queuedNumber.reset();
            finishCall(PhoneError::CallFailed);
        }
    });
}

// Hands the number to the engine. A dial it does not place ends as a failed call; one it does
// place goes on in onCallStarted.
Task<> PhoneController::dialNow(QString number, RequestTicket dial)
{
    const bool placed = co_await dial(m_engine.dial(number));
    if (!placed)
        finishCall(PhoneError::CallFailed);
}

void PhoneController::dropQueue()
{
    cancelTimer(m_queuedDialTimer);
    m_queuedNumber.reset();
}

void PhoneController::cancelPendingDial()
{
    dropQueue();
    // The ticket is superseded before the microphone wait ends, because ending it decides false
    // and wakes the waiting coroutine, which should then hold an outdated ticket.
    m_dial.supersede();
    endMicrophoneWait();
}

void PhoneController::endMicrophoneWait()
{
    // The wait is taken out of the member before it is decided, so code woken by the decision no
    // longer finds it there.
    if (const auto wait = std::exchange(m_microphone, nullptr)) {
        cancelTimer(wait->timer);
        wait->decision->decide(false);
    }
}

// Decides what a new engine session becomes: the second leg, the main call, or one to be ended at
// once. The order of the checks matters, since a leg being dialled would otherwise fall under the
// outgoing sessions nobody waits for.
void PhoneController::onCallStarted(const EngineCallStarted &started)
{
    // A pending leg dial claims the next outgoing session and is used up by it.
    if (!started.incoming && m_legDialPending) {
        m_leg = started.callId;
        m_legDialPending = false;
        m_legEndExpected = false;
        return;
    }
    if (!started.incoming && (m_mainCall || m_state.status != PhoneStatus::Calling)) {
        // An outgoing session nobody waits for any more (a dial or a leg cancelled while the engine
        // placed it) must not become the call.
        m_engine.terminate(started.callId);
        return;
    }
    const bool taken = !started.incoming || (!hasCall() && !m_state.hasCallStatus());
    if (!taken) {
        m_engine.terminate(started.callId, true);
        return;
    }
    // The user declined this call in the call UI when only its push had arrived. The flag is spent
    // on one incoming session, so the next call rings again.
    if (started.incoming && m_wakeDeclined) {
        m_wakeDeclined = false;
        m_engine.terminate(started.callId, true);
        return;
    }
    m_mainCall = started.callId;
    // Cleared for the new call, so that its end is judged by the engine's reason.
    m_endingLocally = false;
    // An outgoing call already has its call UI id and its state from call().
    if (!started.incoming)
        return;
    m_callUiId = QUuid::createUuid().toString(QUuid::WithoutBraces);
    // The caller chose the display name: no control of it may reorder what the card and notice read.
    std::optional<QString> displayName = started.name ? started.name : started.number;
    if (displayName)
        displayName = withoutBidiControls(*displayName);
    update([&](PhoneState &s) {
        s.status = PhoneStatus::Incoming;
        s.error = std::nullopt;
        s.remoteName = displayName;
        s.remoteNumber = started.number;
    });
    runDetached(m_callUi.showIncoming(*m_callUiId, displayName.value_or(QString()), started.number.value_or(QString())),
                "Showing the incoming call");
}

// Handles the answer of either session. An answered conference leg leads straight to the merge, an
// answered consultation starts its own clock, and the main call becomes InCall.
void PhoneController::onCallConfirmed(const EngineCallConfirmed &confirmed)
{
    if (m_leg && confirmed.callId == *m_leg) {
        if (m_state.consultationPurpose == ConsultationPurpose::Conference) {
            // Merging needs a main call and a leg still marked as dialling; otherwise the answer
            // changes nothing.
            if (m_mainCall && m_state.transferStatus == TransferStatus::Dialing)
                runDetached(merge(m_legAttempt.current()), "Merging the calls into a conference");
            return;
        }
        // The leg takes over a mute set while it was still ringing, so that the person consulted
        // does not hear a muted user.
        if (m_state.isMuted)
            m_engine.setMuted(*m_leg, true);
        update([&](PhoneState &s) {
            s.transferStatus = TransferStatus::Consulting;
            s.consultationConnectedAt = m_clock.now();
        });
        return;
    }
    // With no main call the optional is empty and equals no id, so events of sessions already
    // dropped end here.
    if (confirmed.callId != m_mainCall)
        return;
    update([&](PhoneState &s) {
        s.status = PhoneStatus::InCall;
        s.connectedAt = m_clock.now();
    });
    m_haptics.play(CallHaptic::Connected);
    if (m_callUiId)
        runDetached(m_callUi.setConnected(*m_callUiId), "Telling the call UI the call connected");
}

void PhoneController::onCallEnded(const EngineCallEnded &ended)
{
    if (m_leg && ended.callId == *m_leg) {
        // A merge is working with this leg. Its end is only noted, and m_leg stays set, so that
        // the merge can take it into account.
        if (m_mergeInFlight == m_leg) {
            m_mergeLegEnded = true;
            return;
        }
        // Worked out before the leg is reset and before recoverMainCall can touch the transfer
        // state.
        const bool replacedByTheTransfer = m_state.consultationPurpose == ConsultationPurpose::Transfer
            && m_state.transferStatus == TransferStatus::Completing;
        m_leg.reset();
        if (replacedByTheTransfer) {
            // The person consulted takes the client's call in its place and ends this leg, often before
            // the transfer's outcome arrives: the outcome decides.
            return;
        }
        // The flag is false only when the leg ended normally and was not meant for a conference;
        // every other end passes true.
        recoverMainCall(ended.reason != CallEndReason::Normal
                        || m_state.consultationPurpose == ConsultationPurpose::Conference);
        return;
    }
    if (ended.callId != m_mainCall)
        return;
    std::optional<PhoneError> error;
    // An end asked for here is no error, whatever reason the engine gives. The exception is the
    // microphone refusal that answerSipCall left in the state, which is carried over to the final
    // state.
    if (m_endingLocally) {
        if (m_state.error == PhoneError::Microphone)
            error = PhoneError::Microphone;
    } else {
        switch (ended.reason) {
        // These three ends carry no error of their own, though finishCall still reports a lost
        // connection when the line is no longer registered.
        case CallEndReason::Normal:
        case CallEndReason::Canceled:
        case CallEndReason::AnsweredElsewhere:
            break;
        case CallEndReason::Busy:
            error = PhoneError::Busy;
            break;
        case CallEndReason::Microphone:
            error = PhoneError::Microphone;
            break;
        case CallEndReason::Media:
            error = PhoneError::MediaLost;
            break;
        case CallEndReason::AudioDevice:
            error = PhoneError::AudioDevice;
            break;
        case CallEndReason::Connection:
            error = PhoneError::ConnectionLost;
            break;
        case CallEndReason::Failed:
            error = PhoneError::CallFailed;
            break;
        }
    }
    finishCall(error, ended.reason == CallEndReason::AnsweredElsewhere);
}

// Answers by way of the call UI instead of the engine. The gateway replies with CallUiAccepted,
// onCallUiEvent starts answerSipCall, and there the session is answered, so a tap in the app and
// one in a system UI take the same path.
Task<> PhoneController::answer()
{
    if (!m_callUiId || m_state.status != PhoneStatus::Incoming)
        co_return;
    co_await m_tasks(m_callUi.answer(*m_callUiId));
}

void PhoneController::answerCall() { runDetached(answer(), "Answering the call"); }

void PhoneController::placeCall(const QString &number, const QString &name)
{
    // An empty name becomes no name, so that call() falls back to the number for the call UI.
    std::optional<QString> given;
    if (!name.isEmpty())
        given = name;
    runDetached(call(number, given), "Placing a call");
}

Task<> PhoneController::answerSipCall()
{
    if (!m_mainCall || m_state.status != PhoneStatus::Incoming)
        co_return;
    // Leaving Incoming before the wait makes a second accept return at the check above.
    update([](PhoneState &s) { s.status = PhoneStatus::Answering; });
    const bool allowed = co_await microphoneAllowed(m_dial.next());
    // The caller may have given up while the microphone was being asked for.
    if (!m_mainCall)
        co_return;
    // A copy, because the end of the call resets m_mainCall while the key may still be in use.
    const QString key = *m_mainCall;
    if (!allowed) {
        // The call is not finished here: the end event reaches onCallEnded, which sees the local
        // end and keeps the microphone error.
        m_endingLocally = true;
        m_engine.terminate(key, true);
        update([](PhoneState &s) { s.error = PhoneError::Microphone; });
        co_return;
    }
    try {
        m_engine.answer(key);
    } catch (const std::exception &e) {
        qCWarning(lcPhone) << "answer failed:" << e.what();
        finishCall(PhoneError::CallFailed);
    }
}

void PhoneController::reject()
{
    if (!m_mainCall)
        return;
    // Marked first, so that the end event counts as the user's own wish. finishCall then runs from
    // onCallEnded.
    m_endingLocally = true;
    m_engine.terminate(*m_mainCall, true);
}

void PhoneController::hangUp()
{
    // No session exists yet, so no end event would come and the call is finished directly. Should
    // the engine still deliver the session, onCallStarted ends it, because the status is no longer
    // Calling.
    if (!m_mainCall && (m_queuedNumber || m_microphone || m_state.status == PhoneStatus::Calling)) {
        cancelPendingDial();
        finishCall(std::nullopt);
        return;
    }
    if (!m_mainCall)
        return;
    m_endingLocally = true;
    // The second leg goes first; the main call then ends through its engine event.
    dropSecondLeg();
    m_engine.terminate(*m_mainCall);
}

// Brings everything about the call back to rest. The steps read the old state and ids before they
// are replaced, so the publish has to stay behind the haptics, the call UI and the loudspeaker.
void PhoneController::finishCall(std::optional<PhoneError> error, bool answeredElsewhere)
{
    // A dial that never got a session or a call UI id, such as one hung up during the microphone
    // wait, ends without a haptic.
    if (m_mainCall || m_callUiId)
        m_haptics.play(error ? CallHaptic::Failed : CallHaptic::Ended);
    dropSecondLeg();
    m_conferenceName.clear();
    m_mainCall.reset();
    m_endingLocally = false;
    m_autoHeldNativeCall.reset();
    // The id is cleared before the call UI is told, so an ended event it sends back for this call
    // no longer matches in onCallUiEvent.
    if (const auto id = std::exchange(m_callUiId, std::nullopt)) {
        // Only a call still ringing here can be shown as answered elsewhere. The status is the old
        // one, as the new state is published further down.
        if (answeredElsewhere && m_state.status == PhoneStatus::Incoming)
            runDetached(endRemotelyOrEnd(m_callUi, *id), "Ending the call answered elsewhere in the call UI");
        else
            runDetached(m_callUi.end(*id), "Ending the call in the call UI");
    }
    if (m_state.isSpeakerOn)
        m_engine.setSpeaker(false);
    const bool registered = m_engine.isRegistered();
    // A more specific error is kept; a lost line is named only when there is none.
    if (!error && !registered)
        error = PhoneError::ConnectionLost;
    publish(PhoneState::withoutCall(error, registered ? PhoneStatus::Ready : PhoneStatus::Error));
    // A timer left from an earlier call could otherwise clear this call's error too soon.
    cancelTimer(m_autoClearTimer);
    if (registered
        && (error == PhoneError::Busy || error == PhoneError::CallFailed || error == PhoneError::MediaLost)) {
        const PhoneError shown = *error;
        m_autoClearTimer = m_clock.schedule(errorAutoClear, [this, shown] {
            m_autoClearTimer = 0;
            // Clears only the error it was set for, and only while the line is idle; a new call or
            // another error is left alone.
            if (m_state.status == PhoneStatus::Ready && m_state.error == shown)
                update([](PhoneState &s) { s.error = std::nullopt; });
        });
    }
    if (!registered)
        scheduleReconnect();
}

void PhoneController::toggleHold() { setHeld(!m_state.isHeld, false); }

void PhoneController::setHeld(bool held, bool fromGateway, std::function<void()> onHeld)
{
    // Any request to resume forgets the automatic hold, even when the call turns out not to be
    // held.
    if (!held)
        m_autoHeldNativeCall.reset();
    if (!m_mainCall || held == m_state.isHeld)
        return;
    // The engine may refuse, and then the state and the call UI stay as they were. The callback
    // goes along with a hold only.
    const bool accepted = held ? m_engine.hold(*m_mainCall, std::move(onHeld)) : m_engine.unhold(*m_mainCall);
    if (!accepted)
        return;
    update([&](PhoneState &s) { s.isHeld = held; });
    m_haptics.play(CallHaptic::Changed);
    // A change that came from the call UI is not sent back to it, which would echo the event.
    if (!fromGateway && m_callUiId)
        runDetached(m_callUi.setHeld(*m_callUiId, held), "Telling the call UI about the hold");
}

void PhoneController::toggleMute() { setMuted(!m_state.isMuted, false); }

void PhoneController::setMuted(bool muted, bool fromGateway)
{
    if (!m_mainCall || muted == m_state.isMuted)
        return;
    m_engine.setMuted(*m_mainCall, muted);
    // A consultation leg follows the mute of the main call; a conference leg is left as it is.
    if (m_leg && m_state.consultationPurpose == ConsultationPurpose::Transfer)
        m_engine.setMuted(*m_leg, muted);
    update([&](PhoneState &s) { s.isMuted = muted; });
    if (!fromGateway && m_callUiId)
        runDetached(m_callUi.setMuted(*m_callUiId, muted), "Telling the call UI about the microphone");
}

void PhoneController::toggleSpeaker()
{
    const bool on = !m_state.isSpeakerOn;
    m_engine.setSpeaker(on);
    update([&](PhoneState &s) { s.isSpeakerOn = on; });
}

void PhoneController::sendDtmf(const QString &tones)
{
    // During a consultation the tones go to the person consulted.
    const bool toLeg = m_leg && m_state.transferStatus == TransferStatus::Consulting
        && m_state.consultationPurpose == ConsultationPurpose::Transfer;
    // While the leg is still dialling, or is meant for a conference, the tones go to the main
    // call.
    const auto target = toLeg ? m_leg : m_mainCall;
    if (!target)
        return;
    m_engine.sendDtmf(*target, tones);
    m_haptics.play(CallHaptic::Key);
}

// Only tells the call UI; neither the engine nor the phone state changes here.
void PhoneController::setCallVideo(bool video)
{
    if (m_callUiId)
        runDetached(m_callUi.setVideo(*m_callUiId, video), "Telling the call UI about the video");
}

void PhoneController::onCallUiEvent(const CallUiEvent &event)
{
    // Every kind of event carries an optional id, so it is read once before the kinds are told
    // apart.
    const auto id = std::visit([](const auto &e) { return e.id; }, event);
    if (!id) {
        // A call announced by push (phones only).
        if (std::holds_alternative<CallUiEnded>(event) || std::holds_alternative<CallUiDeclined>(event)) {
            forgetWakeData();
            m_lockScreen.release();
            if (m_state.answeringWake)
                update([](PhoneState &s) { s.answeringWake = false; });
            // The SIP session of this call may still be on its way; onCallStarted refuses it by
            // this flag.
            m_wakeDeclined = true;
        }
        return;
    }
    // Late events of a call that is already over must not act on the current one.
    if (id != m_callUiId)
        return;
    if (const auto *e = std::get_if<CallUiDtmf>(&event))
        sendDtmf(e->tones);
    else if (const auto *e = std::get_if<CallUiHeld>(&event))
        setHeld(e->on, true);
    else if (const auto *e = std::get_if<CallUiMuted>(&event))
        setMuted(e->on, true);
    else if (std::holds_alternative<CallUiEnded>(event)) {
        // When the app is already ending the call, the call UI's report of that end needs no
        // second hang-up.
        if (!m_endingLocally)
            hangUp();
    } else if (std::holds_alternative<CallUiDeclined>(event))
        reject();
    else if (std::holds_alternative<CallUiAccepted>(event))
        runDetached(answerSipCall(), "Answering the call");
}

} // namespace vq

#include "phone_calls.moc"
