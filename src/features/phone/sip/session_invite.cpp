// The INVITE transactions of a session: ours for an outgoing call (the offer, the INVITE with its
// authentication, the provisional and final answers, ACK and CANCEL) and the peer's for an incoming
// call (ringing, the answer, CANCEL, our 200 repeated until its ACK comes).
//
// Rules of this file (RFC 3261, sections 13 and 17): a CANCEL goes out only after a provisional answer.
// A 2xx makes the dialog (the answering side's tag, its Contact as target, the Record-Route reversed as
// route set) and is acknowledged; a 2xx that comes after we gave up, or from a second branch, is
// acknowledged and that dialog hung up at once. Our 200 to an INVITE is sent again at intervals
// doubling from T1 up to T2 until its ACK arrives; without an ACK the call ends with a BYE. An incoming
// call whose offer cannot be applied is rejected with 488. The SDP of our 200 (sdpForOk) is shared with
// the answer to a re-INVITE in session_in_dialog.cpp.

#include "features/phone/sip/session.h"

#include "core/detached_task.h"
#include "features/phone/sip/causes.h"
#include "features/phone/sip/session_helpers_p.h"
#include "features/phone/sip/session_p.h"

namespace vq::sip {

using namespace session_internal;

// --- outgoing call --------------------------------------------------------------------------------------

Task<void> SessionPrivate::startOutgoing(QString target, CallOptions options)
{
    // While the offer is being made the session can be deleted, so self watches it and the local
    // provider pointer keeps the provider alive through the wait.
    QPointer<Session> self = q;
    auto provider = this->provider;
    OfferOptions offerOptions = options.offer;
    if (offerOptions.offerConstraints.isEmpty())
        offerOptions.offerConstraints = offerConstraints;
    const std::optional<QString> offer = co_await provider->createOffer(offerOptions);
    // self is tested first because ended and ua belong to the session and may not be read once it
    // is gone.
    if (!self || ended || !ua || !uad()->running)
        co_return;
    if (!offer) {
        end(makeEnd(causes::webRtcError, Originator::Local));
        co_return;
    }
    UserAgentPrivate *u = uad();
    dialog.callId = randomToken(24);
    dialog.localTag = randomToken(10);
    dialog.localUri = NameAddr{u->settings.displayName, u->aor.uri, {}};
    dialog.remoteUri = NameAddr{{}, *Uri::parse(target), {}};
    // This must agree with the literal "1 INVITE" below. nextCSeq in sendInvite counts on from
    // here, so the first repeat with credentials carries 2.
    dialog.localCSeq = 1;
    Message request = Message::request(QStringLiteral("INVITE"), target);
    NameAddr from = dialog.localUri;
    from.params.set(QStringLiteral("tag"), dialog.localTag);
    request.add(QStringLiteral("From"), from.toString());
    request.add(QStringLiteral("To"), dialog.remoteUri.toString());
    request.add(QStringLiteral("Call-ID"), dialog.callId);
    request.add(QStringLiteral("CSeq"), QStringLiteral("1 INVITE"));
    request.add(QStringLiteral("Contact"), u->contact);
    request.add(QStringLiteral("Allow"), u->allowHeader());
    request.add(QStringLiteral("Supported"), QStringLiteral("replaces"));
    if (options.replaces)
        request.add(QStringLiteral("Replaces"), options.replaces->headerValue());
    // Each entry is a whole "Name: value" line. "X-Id: 7" has its colon at 4 and gives the name
    // "X-Id" and the value "7"; ":7" has no name and is skipped. A line with CR or LF is skipped
    // too, because it would break into further header lines.
    for (const QString &line : options.extraHeaders) {
        const qsizetype colon = line.indexOf(QLatin1Char(':'));
        if (colon > 0 && !line.contains(QLatin1Char('\r')) && !line.contains(QLatin1Char('\n')))
            request.add(line.left(colon).trimmed(), line.mid(colon + 1).trimmed());
    }
    request.setBody(offer->toUtf8(), sdpType);
    state = SessionState::InviteSent;
    sendInvite(request);
}

// The callbacks hold a QPointer instead of this, since the request may outlive the session;
// nextCSeq then returns 0 and the handler does nothing.
void SessionPrivate::sendInvite(Message request)
{
    auto ar = std::make_shared<AuthenticatedRequest>();
    ar->request = request;
    QPointer<Session> self = q;
    // Repeats draw from the dialog's own counter, so later requests in the dialog continue above
    // the numbers used here.
    ar->nextCSeq = [self] { return self ? ++self->d->dialog.localCSeq : 0; };
    ar->handler = [self](const Message &response, bool local) {
        if (self)
            self->d->onInviteResponse(response, local);
    };
    invite = uad()->sendAuthenticated(ar);
}

// Takes each answer to our INVITE, with local marking a failure reported on our side instead of by
// the peer. The bookkeeping above the branches also runs for a session that has ended, because its
// INVITE may still be answered.
void SessionPrivate::onInviteResponse(const Message &response, bool local)
{
    UserAgentPrivate *u = uad();
    if (!u)
        return;
    const int status = response.statusCode();
    // The INVITE as sent (with its Via), for CANCEL.
    if (auto via = response.topVia(); via && !local) {
        // Transactions are keyed by branch and method, so the branch in the answer's top Via finds
        // the request it belongs to. After a repeat with credentials this moves invite on to the
        // newer request; without a match the earlier copy stays.
        auto it = u->clientTransactions.find(via->branch() + QStringLiteral(" INVITE"));
        if (it != u->clientTransactions.end())
            invite = it->second.request;
    }
    if (status >= 200)
        finalReceived = true;
    // An ended session was kept only until this final answer. deleteLater() waits for the event
    // loop, so the code below can still use the members, for instance to hang up a late 200.
    if (ended && inviteOutstanding && status >= 200) {
        inviteOutstanding = false;
        q->deleteLater();
    }
    if (local) {
        if (!ended)
            end(makeEnd(status == 408 ? causes::requestTimeout : causes::connectionError, Originator::System, status,
                        response.reasonPhrase()));
        return;
    }
    if (status < 200) {
        provisionalReceived = true;
        // Any provisional answer, 100 included, releases a CANCEL that had to wait. The flag is
        // cleared first so that a second provisional does not send another one.
        if (cancelPending) {
            cancelPending = false;
            sendCancel();
            return;
        }
        // A 100 only says that the next hop has the request, so it is not reported as progress.
        if (ended || status == 100)
            return;
        state = SessionState::Progress;
        Q_EMIT q->progress(status, response.reasonPhrase());
        return;
    }
    const auto cseq = response.cseq();
    const auto to = response.to();
    if (status < 300) {
        // The tag of the answering side tells the branches apart: a 200 with the known tag is a
        // repeat, one with another tag comes from a second branch.
        if (ended || locallyCanceled || (hasDialog && to->tag() != dialog.remoteTag)) {
            // Answered after we gave up, or a second branch answered: acknowledge and hang up that dialog.
            const Dialog other = answeredDialog(dialog, response, invite.requestUri());
            // The ACK repeats the INVITE's number and the BYE takes the next: an INVITE with CSeq
            // 2 gives ACK 2 and BYE 3. Both use the separate dialog built from this response, so
            // the session's own dialog stays as it is.
            Message ack = u->dialogRequest(other, QStringLiteral("ACK"), cseq->number);
            u->sendWithoutTransaction(ack);
            Message bye = u->dialogRequest(other, QStringLiteral("BYE"), cseq->number + 1);
            u->sendRequest(bye, {});
            return;
        }
        if (hasDialog) {
            sendAck(response, cseq->number); // retransmission
            return;
        }
        // The dialog has to exist before the ACK, which is addressed with the target and route set
        // learned from this response.
        createDialogAsUac(response);
        sendAck(response, cseq->number);
        Q_EMIT q->accepted();
        // A slot connected to accepted() may have ended the call.
        if (ended)
            return;
        // The 200 is already acknowledged, so a call without usable SDP can only be closed with a
        // BYE.
        if (!isSdp(response) || response.body().isEmpty()) {
            bye(causes::missingSdp, Originator::Remote);
            return;
        }
        QPointer<Session> self = q;
        auto provider = this->provider;
        const QString answer = QString::fromUtf8(response.body());
        // The lambda captures nothing and takes everything as parameters. Parameters are copied
        // into the coroutine frame, while captures would die with the temporary closure at the
        // first suspension.
        runDetached(
            [](QPointer<Session> self, std::shared_ptr<SdpProvider> provider, QString answer) -> Task<void> {
                const bool ok = co_await provider->applyRemoteAnswer(answer);
                if (!self || self->d->ended)
                    co_return;
                if (!ok)
                    self->d->bye(causes::badMediaDescription, Originator::Local);
                else
                    self->d->confirm();
            }(self, provider, answer),
            "Applying the remote answer");
        return;
    }
    // The 487 that follows our own CANCEL arrives here after the session has ended and needs no
    // second end().
    if (ended)
        return;
    end(makeEnd(causes::forStatus(status), Originator::Remote, status, response.reasonPhrase()));
}

void SessionPrivate::createDialogAsUac(const Message &response)
{
    dialog = answeredDialog(dialog, response, invite.requestUri());
    // The next request in the dialog must be numbered above the INVITE that was answered; max()
    // keeps the counter from going backwards.
    if (const auto cseq = response.cseq())
        dialog.localCSeq = std::max(dialog.localCSeq, cseq->number);
    hasDialog = true;
}

// The ACK of a 2xx is sent outside any transaction. If it is lost, the peer repeats its 200 and
// onInviteResponse calls this again with the same number.
void SessionPrivate::sendAck(const Message &, quint32 cseq)
{
    if (!uad())
        return;
    uad()->sendWithoutTransaction(uad()->dialogRequest(dialog, QStringLiteral("ACK"), cseq));
}

// The CANCEL is matched to the INVITE by its Via branch, so the URI, top Via, Route, From, To,
// Call-ID and CSeq number are copied from the request as sent; only the method differs. An invite
// without a Via has not been sent and leaves nothing to cancel.
void SessionPrivate::sendCancel()
{
    UserAgentPrivate *u = uad();
    if (!u || invite.values(u"Via").isEmpty())
        return;
    Message cancel = Message::request(QStringLiteral("CANCEL"), invite.requestUri());
    cancel.add(QStringLiteral("Via"), invite.values(u"Via").first());
    for (const auto &route : invite.values(u"Route"))
        cancel.add(QStringLiteral("Route"), route);
    cancel.add(QStringLiteral("From"), invite.header(u"From"));
    cancel.add(QStringLiteral("To"), invite.header(u"To"));
    cancel.add(QStringLiteral("Call-ID"), invite.callId());
    cancel.add(QStringLiteral("CSeq"), QStringLiteral("%1 CANCEL").arg(invite.cseq()->number));
    u->sendRequest(cancel, {});
    // The INVITE must end (487) within the transaction time-out once cancelled.
    u->armTimeout(invite.topVia()->branch() + QStringLiteral(" INVITE"));
}

// --- incoming call --------------------------------------------------------------------------------------

void SessionPrivate::initIncoming(const Message &request, Session *replacedSession)
{
    UserAgentPrivate *u = uad();
    incomingInvite = request;
    const auto from = request.from();
    const auto to = request.to();
    dialog.callId = request.callId();
    dialog.remoteTag = from->tag();
    // This tag is chosen once and reused in the 180, the 200 and the 487, so the caller sees one
    // dialog throughout.
    dialog.localTag = randomToken(10);
    dialog.remoteUri = withoutTag(*from);
    dialog.localUri = withoutTag(*to);
    dialog.remoteCSeq = request.cseq()->number;
    dialog.localCSeq = 0;
    // The called side keeps Record-Route in the order received, unlike the calling side, which
    // reverses it.
    dialog.routeSet = request.values(u"Record-Route");
    remoteIdentity = dialog.remoteUri;
    replaced = replacedSession;
    const auto contacts = request.values(u"Contact");
    // The Contact becomes the target of our later requests, so exactly one is accepted; with none
    // or two the call is refused with 400.
    const auto contact = contacts.size() == 1 ? NameAddr::parse(contacts.first()) : std::nullopt;
    if (!contact || !contact->uri.isSip()) {
        u->respond(request, 400, QStringLiteral("Missing Contact"));
        // The session is closed by hand here, without end(), and deleted later because the caller
        // is still working with it.
        ended = true;
        u->removeSession(q);
        q->deleteLater();
        return;
    }
    dialog.remoteTarget = contact->uri.toString();
    hasDialog = true;
    state = SessionState::Ringing;
    Message ringing = u->responseTo(request, 180);
    NameAddr toTagged = dialog.localUri;
    toTagged.params.set(QStringLiteral("tag"), dialog.localTag);
    ringing.set(QStringLiteral("To"), toTagged.toString());
    // The caller can build its route set from this response only if the Record-Route headers come
    // back to it.
    for (const auto &rr : dialog.routeSet)
        ringing.add(QStringLiteral("Record-Route"), rr);
    ringing.add(QStringLiteral("Contact"), u->contact);
    u->sendResponse(request, ringing);
}

// Request and options are taken by value so that the coroutine frame owns them across the waits.
// After each wait the session is checked again; on Gone the caller must not touch it.
Task<SessionPrivate::OkSdp> SessionPrivate::sdpForOk(Message request, OfferOptions options, bool inDialog)
{
    QPointer<Session> self = q;
    auto provider = this->provider;
    // An INVITE without a body asks us for the offer. carriesOffer then tells onAck to expect the
    // answer in the ACK.
    if (request.body().isEmpty()) {
        const auto offer = co_await provider->createOffer(options);
        if (!self || ended)
            co_return OkSdp{OkSdp::Gone, {}, false};
        if (!offer)
            co_return OkSdp{OkSdp::Failed, {}, false};
        co_return OkSdp{OkSdp::Made, offer->toUtf8(), true};
    }
    const bool applied = co_await provider->applyRemoteOffer(QString::fromUtf8(request.body()));
    if (!self || ended)
        co_return OkSdp{OkSdp::Gone, {}, false};
    if (!applied)
        co_return OkSdp{OkSdp::Refused, {}, false};
    if (inDialog && offerHook) {
        // The copy keeps the hook alive while it runs, even if the session and its offerHook go
        // away.
        auto hook = offerHook;
        try {
            co_await hook();
        } catch (...) {
            // The answer is made anyway.
        }
        if (!self || ended)
            co_return OkSdp{OkSdp::Gone, {}, false};
    }
    const auto answer = co_await provider->createAnswer(options);
    if (!self || ended)
        co_return OkSdp{OkSdp::Gone, {}, false};
    if (!answer)
        co_return OkSdp{OkSdp::Failed, {}, false};
    co_return OkSdp{OkSdp::Made, answer->toUtf8(), false};
}

Task<void> SessionPrivate::answerIncoming()
{
    const Message request = incomingInvite;
    // The options are a named local: GCC 12 destroys a braced temporary inside a co_await expression
    // that it never built, which frees the maps it shares.
    const OfferOptions options{localHold, {}, offerConstraints};
    const OkSdp made = co_await sdpForOk(request, options, false);
    switch (made.outcome) {
    case OkSdp::Gone:
        co_return;
    case OkSdp::Refused: {
        // The guard is taken before terminate(), so end() runs only if the session still exists
        // afterwards.
        QPointer<Session> self = q;
        q->terminate(488);
        if (self)
            end(makeEnd(causes::badMediaDescription, Originator::Local, 488));
        co_return;
    }
    case OkSdp::Failed:
        q->terminate(500);
        co_return;
    case OkSdp::Made:
        break;
    }
    okCarriesOffer = made.carriesOffer;
    sendOk(request, made.sdp);
    // onAck compares against this state to tell the first answer from the answer to a re-INVITE.
    state = SessionState::WaitingForAck;
}

// Once our 200 is out the state is WaitingForAck and a CANCEL has no effect here.
void SessionPrivate::onCancel(const Message &cancel)
{
    if (ended || (state != SessionState::Ringing && state != SessionState::Answering))
        return;
    // The 487 answers the INVITE, not the CANCEL, and carries the tag already given in the 180.
    Message terminated = uad()->responseTo(incomingInvite, 487);
    NameAddr to = dialog.localUri;
    to.params.set(QStringLiteral("tag"), dialog.localTag);
    terminated.set(QStringLiteral("To"), to.toString());
    uad()->sendResponse(incomingInvite, terminated);
    end(makeEnd(causes::canceled, Originator::Remote, 487, cancel.values(u"Reason").join(QStringLiteral(", "))));
}

void SessionPrivate::sendOk(const Message &request, const QByteArray &sdp)
{
    UserAgentPrivate *u = uad();
    Message ok = u->responseTo(request, 200);
    NameAddr to = withoutTag(*request.to());
    to.params.set(QStringLiteral("tag"), dialog.localTag);
    ok.set(QStringLiteral("To"), to.toString());
    for (const auto &rr : request.values(u"Record-Route"))
        ok.add(QStringLiteral("Record-Route"), rr);
    ok.add(QStringLiteral("Contact"), u->contact);
    ok.add(QStringLiteral("Allow"), u->allowHeader());
    ok.add(QStringLiteral("Supported"), QStringLiteral("replaces"));
    ok.setBody(sdp, sdpType);
    // Both are kept until the ACK: the response to be repeated, and the request whose CSeq number
    // the ACK must match.
    pendingOk = ok;
    pendingOkRequest = request;
    u->sendResponse(request, ok);
    // The 200 is sent again until its ACK arrives (the peer may sit behind an unreliable hop).
    stopOkTimer();
    okInterval = timerT1;
    okElapsed = std::chrono::milliseconds(0);
    // The callback holds a plain this, so the timer has to be stopped before the session is
    // destroyed.
    okTimer = clock().schedule(okInterval, [this] { resendOk(); });
}

void SessionPrivate::resendOk()
{
    // The timer has fired and its id is spent; clearing it keeps stopOkTimer from cancelling an
    // old id.
    okTimer = 0;
    if (!pendingOk || ended)
        return;
    okElapsed += okInterval;
    if (okElapsed >= transactionTimeout) {
        onAckTimeout();
        return;
    }
    uad()->sendRaw(*pendingOk);
    // The last wait is cut so that the time-out is met exactly. With T1 at 500 ms, T2 at 4 s and a
    // limit of 32 s, the waits would be 0.5, 1, 2, then 4 s each up to 31.5 s elapsed, and a final
    // 0.5 s.
    okInterval = std::min({okInterval * 2, std::chrono::milliseconds(timerT2), transactionTimeout - okElapsed});
    okTimer = clock().schedule(okInterval, [this] { resendOk(); });
}

void SessionPrivate::stopOkTimer()
{
    if (okTimer && ua)
        clock().cancel(okTimer);
    okTimer = 0;
}

void SessionPrivate::onAckTimeout()
{
    // With pendingOk empty, an ACK that still arrives is ignored by onAck.
    pendingOk.reset();
    exchangeRunning = false;
    bye(causes::noAck, Originator::Remote);
}

void SessionPrivate::onAck(const Message &ack)
{
    if (ended || !pendingOk)
        return;
    const auto cseq = ack.cseq();
    // An ACK left over from an earlier INVITE has another number and must not stop the repetition
    // of this 200.
    if (!cseq || cseq->number != pendingOkRequest.cseq()->number)
        return;
    stopOkTimer();
    pendingOk.reset();
    // Read now and handed to the coroutine, because the state may change while the answer is
    // applied.
    const bool initial = state == SessionState::WaitingForAck;
    if (okCarriesOffer) {
        okCarriesOffer = false;
        if (ack.body().isEmpty()) {
            exchangeRunning = false;
            bye(causes::missingSdp, Originator::Remote);
            return;
        }
        QPointer<Session> self = q;
        runDetached(
            [](QPointer<Session> self, std::shared_ptr<SdpProvider> provider, QString answer,
               bool initial) -> Task<void> {
                const bool ok = co_await provider->applyRemoteAnswer(answer);
                if (!self || self->d->ended)
                    co_return;
                // Until this point the exchange counts as running, which holds back a re-INVITE of
                // ours while the answer is being applied.
                self->d->exchangeRunning = false;
                if (!ok)
                    self->d->bye(causes::badMediaDescription, Originator::Local);
                else if (initial)
                    self->d->confirm();
            }(self, provider, QString::fromUtf8(ack.body()), initial),
            "Applying the answer of the ACK");
        return;
    }
    // Our 200 held the answer, so the ACK completes the exchange. After a re-INVITE the call is
    // confirmed already and nothing more happens.
    exchangeRunning = false;
    if (initial)
        confirm();
}

} // namespace vq::sip
