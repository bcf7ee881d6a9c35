#include "features/phone/sip/session.h"

#include "core/detached_task.h"
#include "features/phone/sip/causes.h"
#include "features/phone/sip/session_p.h"

namespace vq::sip {

namespace {

const QString sdpType = QStringLiteral("application/sdp");

bool isSdp(const Message &m) { return m.header(u"Content-Type").trimmed().startsWith(sdpType, Qt::CaseInsensitive); }

EndInfo makeEnd(const QString &cause, Originator originator, int status = 0, const QString &reasonText = {},
                bool established = false)
{
    EndInfo info;
    info.cause = cause;
    info.originator = originator;
    info.statusCode = status;
    info.reasonText = reasonText;
    info.established = established;
    return info;
}

NameAddr withoutTag(NameAddr address)
{
    address.params.remove(u"tag");
    return address;
}

// The first Contact of a message, when it parses.
std::optional<NameAddr> firstContact(const Message &m)
{
    const auto contacts = m.values(u"Contact");
    return contacts.isEmpty() ? std::nullopt : NameAddr::parse(contacts.first());
}

// The dialog a 2xx to our INVITE creates: base with the answering side's tag, address, target (its
// Contact, else the request URI) and route set (the Record-Route in reverse).
Dialog answeredDialog(Dialog base, const Message &response, const QString &requestUri)
{
    const auto to = response.to();
    base.remoteTag = to->tag();
    base.remoteUri = withoutTag(*to);
    const auto contact = firstContact(response);
    base.remoteTarget = contact ? contact->uri.toString() : requestUri;
    base.routeSet.clear();
    const auto rr = response.values(u"Record-Route");
    for (auto it = rr.rbegin(); it != rr.rend(); ++it)
        base.routeSet.append(*it);
    return base;
}

} // namespace

// --- Replaces ---------------------------------------------------------------------------------------

QString Replaces::headerValue() const
{
    return callId + QStringLiteral(";to-tag=") + toTag + QStringLiteral(";from-tag=") + fromTag;
}

std::optional<Replaces> Replaces::parse(const QString &headerValue)
{
    const QString value = headerValue.trimmed();
    const qsizetype semi = value.indexOf(QLatin1Char(';'));
    if (semi <= 0)
        return std::nullopt;
    const auto params = Params::parse(QStringView(value).mid(semi + 1));
    if (!params)
        return std::nullopt;
    Replaces r{value.left(semi).trimmed(), params->value(u"to-tag").value_or(QString()),
               params->value(u"from-tag").value_or(QString())};
    if (r.callId.isEmpty() || r.callId.contains(QLatin1Char(' ')) || r.toTag.isEmpty() || r.fromTag.isEmpty())
        return std::nullopt;
    return r;
}

// --- Session ----------------------------------------------------------------------------------------

SessionPrivate::SessionPrivate(Session *q, UserAgent *ua, Direction direction)
    : q(q)
    , ua(ua)
    , id(randomToken(20))
    , direction(direction)
{
}

UserAgentPrivate *SessionPrivate::uad() const { return ua ? ua->d.get() : nullptr; }
Clock &SessionPrivate::clock() const { return ua->d->clock; }

Session::Session(UserAgent *ua, Direction direction)
    : QObject(ua)
    , d(std::make_unique<SessionPrivate>(this, ua, direction))
{
}

Session::~Session()
{
    if (d->ua && d->okTimer)
        d->clock().cancel(d->okTimer);
}

QString Session::id() const { return d->id; }
Direction Session::direction() const { return d->direction; }
SessionState Session::state() const { return d->state; }
bool Session::isEnded() const { return d->ended; }
bool Session::isEstablished() const { return d->state == SessionState::Confirmed; }
QVariantMap Session::data() const { return d->data; }
QString Session::remoteDisplayName() const { return d->remoteIdentity.displayName; }
QString Session::remoteUri() const { return d->remoteIdentity.uri.toString(); }
QString Session::remoteUser() const { return d->remoteIdentity.uri.userDecoded(); }
QString Session::callId() const { return d->dialog.callId; }
QString Session::localTag() const { return d->dialog.localTag; }
QString Session::remoteTag() const { return d->dialog.remoteTag; }
Replaces Session::replacesTarget() const { return Replaces{d->dialog.callId, d->dialog.remoteTag, d->dialog.localTag}; }
Session *Session::replacedSession() const
{
    return d->replaced && !d->replaced->isEnded() ? d->replaced.data() : nullptr;
}
void Session::setSdpProvider(std::shared_ptr<SdpProvider> provider) { d->provider = std::move(provider); }
std::shared_ptr<SdpProvider> Session::sdpProvider() const { return d->provider; }
void Session::setOfferConstraints(const QVariantMap &constraints) { d->offerConstraints = constraints; }
QVariantMap Session::offerConstraints() const { return d->offerConstraints; }
void Session::setInDialogOfferHook(OfferHook hook) { d->offerHook = std::move(hook); }
bool Session::isLocallyHeld() const { return d->localHold; }

void Session::answer()
{
    if (d->ended || d->direction != Direction::Incoming || d->state != SessionState::Ringing)
        throw Error("the call is not ringing");
    if (!d->provider)
        throw Error("the call has no SDP provider");
    d->state = SessionState::Answering;
    runDetached(d->answerIncoming(), "Answering the call");
}

void Session::terminate(int statusCode, const QString &reasonPhrase)
{
    if (d->ended || !d->ua)
        return;
    if (d->direction == Direction::Outgoing && d->hasDialog) {
        // Answered, with the answer still being applied: the dialog exists, so it is a BYE.
        d->bye(causes::terminated, Originator::Local);
        return;
    }
    switch (d->state) {
    case SessionState::Initial:
        d->locallyCanceled = true;
        d->end(makeEnd(causes::canceled, Originator::Local));
        break;
    case SessionState::InviteSent:
        // CANCEL may only follow a provisional answer: it goes out when one arrives.
        d->locallyCanceled = true;
        d->cancelPending = !d->provisionalReceived;
        if (d->provisionalReceived)
            d->sendCancel();
        d->end(makeEnd(causes::canceled, Originator::Local));
        break;
    case SessionState::Progress:
        d->locallyCanceled = true;
        d->sendCancel();
        d->end(makeEnd(causes::canceled, Originator::Local));
        break;
    case SessionState::Ringing:
    case SessionState::Answering: {
        const int status = statusCode >= 300 && statusCode < 700 ? statusCode : 480;
        Message response = d->uad()->responseTo(d->incomingInvite, status, reasonPhrase);
        NameAddr to = withoutTag(*d->incomingInvite.to());
        to.params.set(QStringLiteral("tag"), d->dialog.localTag);
        response.set(QStringLiteral("To"), to.toString());
        d->uad()->sendResponse(d->incomingInvite, response);
        d->end(makeEnd(status == 486 || status == 600 ? causes::busy : causes::rejected, Originator::Local, status));
        break;
    }
    case SessionState::WaitingForAck:
    case SessionState::Confirmed:
        d->bye(causes::terminated, Originator::Local);
        break;
    case SessionState::Canceled:
    case SessionState::Terminated:
        break;
    }
}

bool Session::renegotiate(const OfferOptions &options, std::function<void(bool)> done)
{
    OfferOptions o = options;
    if (o.offerConstraints.isEmpty())
        o.offerConstraints = d->offerConstraints;
    o.hold = o.hold || d->localHold;
    return d->reinvite(o, std::move(done), false, false);
}

bool Session::hold(std::function<void(bool)> done)
{
    return d->reinvite(OfferOptions{true, {}, d->offerConstraints}, std::move(done), true, true);
}

bool Session::unhold(std::function<void(bool)> done)
{
    return d->reinvite(OfferOptions{false, {}, d->offerConstraints}, std::move(done), true, false);
}

bool Session::sendMessage(const QByteArray &body, const QString &contentType, const QStringList &extraHeaders,
                          std::function<void(int)> done)
{
    if (d->ended || d->state != SessionState::Confirmed)
        return false;
    d->sendInDialog(QStringLiteral("MESSAGE"), extraHeaders, body, contentType,
                    [done = std::move(done)](const Message &response, bool) {
                        if (response.statusCode() >= 200 && done)
                            done(response.statusCode());
                    });
    return true;
}

ReferSubscription *Session::refer(const QString &target, const std::optional<Replaces> &replaces)
{
    if (d->ended || d->state != SessionState::Confirmed)
        throw Error("the call is not established");
    auto uri = Uri::parse(target);
    if (!uri || !uri->isSip())
        throw Error("the transfer target is not a SIP URI");
    uri->headers = Params();
    if (replaces)
        uri->headers.set(QStringLiteral("Replaces"), text::escape(replaces->headerValue()));
    auto *subscription = new ReferSubscription(this);
    d->refers.append(subscription);
    const quint32 cseq = ++d->dialog.localCSeq;
    subscription->m_cseq = int(cseq);
    Message request = d->uad()->dialogRequest(d->dialog, QStringLiteral("REFER"), cseq);
    request.add(QStringLiteral("Refer-To"), QLatin1Char('<') + uri->toString() + QLatin1Char('>'));
    request.add(QStringLiteral("Referred-By"), QLatin1Char('<') + d->uad()->aor.uri.toString() + QLatin1Char('>'));
    auto ar = std::make_shared<AuthenticatedRequest>();
    ar->request = request;
    QPointer<Session> self = this;
    ar->nextCSeq = [self] { return self ? ++self->d->dialog.localCSeq : 0; };
    QPointer<ReferSubscription> sub = subscription;
    ar->handler = [sub](const Message &response, bool) {
        if (!sub || sub->m_done)
            return;
        const int status = response.statusCode();
        if (status < 200)
            return;
        if (status < 300) {
            // The NOTIFY can overtake this answer; the subscription id is the REFER's CSeq either way.
            Q_EMIT sub->requestSucceeded();
        } else {
            sub->m_done = true;
            Q_EMIT sub->requestFailed(status);
        }
    };
    d->uad()->sendAuthenticated(ar);
    return subscription;
}

// --- outgoing call --------------------------------------------------------------------------------------

Task<void> SessionPrivate::startOutgoing(QString target, CallOptions options)
{
    QPointer<Session> self = q;
    auto provider = this->provider;
    OfferOptions offerOptions = options.offer;
    if (offerOptions.offerConstraints.isEmpty())
        offerOptions.offerConstraints = offerConstraints;
    const std::optional<QString> offer = co_await provider->createOffer(offerOptions);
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
    for (const QString &line : options.extraHeaders) {
        const qsizetype colon = line.indexOf(QLatin1Char(':'));
        if (colon > 0 && !line.contains(QLatin1Char('\r')) && !line.contains(QLatin1Char('\n')))
            request.add(line.left(colon).trimmed(), line.mid(colon + 1).trimmed());
    }
    request.setBody(offer->toUtf8(), sdpType);
    state = SessionState::InviteSent;
    sendInvite(request);
}

void SessionPrivate::sendInvite(Message request)
{
    auto ar = std::make_shared<AuthenticatedRequest>();
    ar->request = request;
    QPointer<Session> self = q;
    ar->nextCSeq = [self] { return self ? ++self->d->dialog.localCSeq : 0; };
    ar->handler = [self](const Message &response, bool local) {
        if (self)
            self->d->onInviteResponse(response, local);
    };
    invite = uad()->sendAuthenticated(ar);
}

void SessionPrivate::onInviteResponse(const Message &response, bool local)
{
    UserAgentPrivate *u = uad();
    if (!u)
        return;
    const int status = response.statusCode();
    // The INVITE as sent (with its Via), for CANCEL.
    if (auto via = response.topVia(); via && !local) {
        auto it = u->clientTransactions.find(via->branch() + QStringLiteral(" INVITE"));
        if (it != u->clientTransactions.end())
            invite = it->second.request;
    }
    if (status >= 200)
        finalReceived = true;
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
        if (cancelPending) {
            cancelPending = false;
            sendCancel();
            return;
        }
        if (ended || status == 100)
            return;
        state = SessionState::Progress;
        Q_EMIT q->progress(status, response.reasonPhrase());
        return;
    }
    const auto cseq = response.cseq();
    const auto to = response.to();
    if (status < 300) {
        if (ended || locallyCanceled || (hasDialog && to->tag() != dialog.remoteTag)) {
            // Answered after we gave up, or a second branch answered: acknowledge and hang up that dialog.
            const Dialog other = answeredDialog(dialog, response, invite.requestUri());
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
        createDialogAsUac(response);
        sendAck(response, cseq->number);
        Q_EMIT q->accepted();
        if (ended)
            return;
        if (!isSdp(response) || response.body().isEmpty()) {
            bye(causes::missingSdp, Originator::Remote);
            return;
        }
        QPointer<Session> self = q;
        auto provider = this->provider;
        const QString answer = QString::fromUtf8(response.body());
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
    if (ended)
        return;
    end(makeEnd(causes::forStatus(status), Originator::Remote, status, response.reasonPhrase()));
}

void SessionPrivate::createDialogAsUac(const Message &response)
{
    dialog = answeredDialog(dialog, response, invite.requestUri());
    if (const auto cseq = response.cseq())
        dialog.localCSeq = std::max(dialog.localCSeq, cseq->number);
    hasDialog = true;
}

void SessionPrivate::sendAck(const Message &, quint32 cseq)
{
    if (!uad())
        return;
    uad()->sendWithoutTransaction(uad()->dialogRequest(dialog, QStringLiteral("ACK"), cseq));
}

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
    dialog.localTag = randomToken(10);
    dialog.remoteUri = withoutTag(*from);
    dialog.localUri = withoutTag(*to);
    dialog.remoteCSeq = request.cseq()->number;
    dialog.localCSeq = 0;
    dialog.routeSet = request.values(u"Record-Route");
    remoteIdentity = dialog.remoteUri;
    replaced = replacedSession;
    const auto contacts = request.values(u"Contact");
    const auto contact = contacts.size() == 1 ? NameAddr::parse(contacts.first()) : std::nullopt;
    if (!contact || !contact->uri.isSip()) {
        u->respond(request, 400, QStringLiteral("Missing Contact"));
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
    for (const auto &rr : dialog.routeSet)
        ringing.add(QStringLiteral("Record-Route"), rr);
    ringing.add(QStringLiteral("Contact"), u->contact);
    u->sendResponse(request, ringing);
}

Task<SessionPrivate::OkSdp> SessionPrivate::sdpForOk(Message request, OfferOptions options, bool inDialog)
{
    QPointer<Session> self = q;
    auto provider = this->provider;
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
    state = SessionState::WaitingForAck;
}

void SessionPrivate::onCancel(const Message &cancel)
{
    if (ended || (state != SessionState::Ringing && state != SessionState::Answering))
        return;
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
    pendingOk = ok;
    pendingOkRequest = request;
    u->sendResponse(request, ok);
    // The 200 is sent again until its ACK arrives (the peer may sit behind an unreliable hop).
    stopOkTimer();
    okInterval = timerT1;
    okElapsed = std::chrono::milliseconds(0);
    okTimer = clock().schedule(okInterval, [this] { resendOk(); });
}

void SessionPrivate::resendOk()
{
    okTimer = 0;
    if (!pendingOk || ended)
        return;
    okElapsed += okInterval;
    if (okElapsed >= transactionTimeout) {
        onAckTimeout();
        return;
    }
    uad()->sendRaw(*pendingOk);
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
    pendingOk.reset();
    exchangeRunning = false;
    bye(causes::noAck, Originator::Remote);
}

void SessionPrivate::onAck(const Message &ack)
{
    if (ended || !pendingOk)
        return;
    const auto cseq = ack.cseq();
    if (!cseq || cseq->number != pendingOkRequest.cseq()->number)
        return;
    stopOkTimer();
    pendingOk.reset();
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
                self->d->exchangeRunning = false;
                if (!ok)
                    self->d->bye(causes::badMediaDescription, Originator::Local);
                else if (initial)
                    self->d->confirm();
            }(self, provider, QString::fromUtf8(ack.body()), initial),
            "Applying the answer of the ACK");
        return;
    }
    exchangeRunning = false;
    if (initial)
        confirm();
}

// --- in the dialog --------------------------------------------------------------------------------------

void SessionPrivate::onInDialogRequest(const Message &request)
{
    UserAgentPrivate *u = uad();
    const QString method = request.method();
    const auto cseq = request.cseq();
    if (dialog.remoteCSeq && cseq->number <= *dialog.remoteCSeq && method != QLatin1String("ACK")) {
        u->respond(request, 500, QStringLiteral("CSeq Out of Order"));
        return;
    }
    dialog.remoteCSeq = cseq->number;
    if (method == QLatin1String("BYE")) {
        u->respond(request, 200);
        end(makeEnd(causes::terminated, Originator::Remote, 0, request.values(u"Reason").join(QStringLiteral(", "))));
    } else if (method == QLatin1String("INVITE")) {
        onReinvite(request);
    } else if (method == QLatin1String("MESSAGE")) {
        u->respond(request, 200);
        Q_EMIT q->messageReceived(request.header(u"Content-Type").trimmed(), request.body());
    } else if (method == QLatin1String("REFER")) {
        onRefer(request);
    } else if (method == QLatin1String("NOTIFY")) {
        onNotify(request);
    } else if (method == QLatin1String("OPTIONS")) {
        u->respond(request, 200, {}, {QStringLiteral("Allow: ") + u->allowHeader()});
    } else {
        u->respond(request, 405, {}, {QStringLiteral("Allow: ") + u->allowHeader()});
    }
}

void SessionPrivate::onReinvite(const Message &request)
{
    UserAgentPrivate *u = uad();
    if (state != SessionState::Confirmed && state != SessionState::WaitingForAck) {
        u->respond(request, 491);
        return;
    }
    if (exchangeRunning || pendingOk) {
        // Our own offer is out (glare) or the previous exchange is not finished.
        u->respond(request, 491);
        return;
    }
    if (!request.body().isEmpty() && !isSdp(request)) {
        u->respond(request, 415, {}, {QStringLiteral("Accept: application/sdp")});
        return;
    }
    if (!provider) {
        u->respond(request, 488);
        return;
    }
    if (const auto contact = firstContact(request))
        dialog.remoteTarget = contact->uri.toString();
    auto event = std::make_shared<IncomingReinvite>(!request.body().isEmpty());
    QPointer<Session> self = q;
    Q_EMIT q->reinviteReceived(event);
    if (!self || ended)
        return;
    if (event->decided() && !event->accepted()) {
        u->respond(request, event->rejectStatus(), event->rejectReason());
        return;
    }
    OfferOptions options = event->options();
    options.hold = options.hold || localHold;
    if (options.offerConstraints.isEmpty())
        options.offerConstraints = offerConstraints;
    exchangeRunning = true;
    runDetached(answerReinvite(request, options), "Answering the re-INVITE");
}

Task<void> SessionPrivate::answerReinvite(Message request, OfferOptions options)
{
    const OkSdp made = co_await sdpForOk(request, options, true);
    if (made.outcome == OkSdp::Gone)
        co_return;
    if (made.outcome != OkSdp::Made) {
        exchangeRunning = false;
        // The peer's offer, applied or not, is set aside: the call goes on with what was agreed before.
        if (!request.body().isEmpty())
            provider->offerRejected();
        uad()->respond(request, made.outcome == OkSdp::Refused ? 488 : 500);
        co_return;
    }
    okCarriesOffer = made.carriesOffer;
    sendOk(request, made.sdp);
}

bool SessionPrivate::reinvite(const OfferOptions &options, std::function<void(bool)> done, bool holdChange,
                              bool newHold)
{
    if (ended || state != SessionState::Confirmed || exchangeRunning || pendingOk || !provider)
        return false;
    exchangeRunning = true;
    runDetached(runReinvite(options, std::move(done), holdChange, newHold), "Sending a re-INVITE");
    return true;
}

Task<void> SessionPrivate::runReinvite(OfferOptions options, std::function<void(bool)> done, bool holdChange,
                                       bool newHold)
{
    QPointer<Session> self = q;
    auto provider = this->provider;
    const auto offer = co_await provider->createOffer(options);
    if (!self || ended)
        co_return;
    if (!offer) {
        exchangeRunning = false;
        if (done)
            done(false);
        co_return;
    }
    const quint32 cseq = ++dialog.localCSeq;
    Message request = uad()->dialogRequest(dialog, QStringLiteral("INVITE"), cseq);
    request.add(QStringLiteral("Allow"), uad()->allowHeader());
    request.add(QStringLiteral("Supported"), QStringLiteral("replaces"));
    request.setBody(offer->toUtf8(), sdpType);
    auto ar = std::make_shared<AuthenticatedRequest>();
    ar->request = request;
    ar->nextCSeq = [self] { return self ? ++self->d->dialog.localCSeq : 0; };
    ar->handler = [self, provider, done, holdChange, newHold](const Message &response, bool local) {
        if (!self || self->d->ended)
            return;
        SessionPrivate *d = self->d.get();
        const int status = response.statusCode();
        if (status < 200)
            return;
        if (!local && status < 300) {
            d->sendAck(response, response.cseq()->number);
            if (const auto contact = firstContact(response))
                d->dialog.remoteTarget = contact->uri.toString();
            const QString answer = QString::fromUtf8(response.body());
            runDetached(
                [](QPointer<Session> self, std::shared_ptr<SdpProvider> provider, QString answer,
                   std::function<void(bool)> done, bool holdChange, bool newHold) -> Task<void> {
                    const bool ok = !answer.isEmpty() && co_await provider->applyRemoteAnswer(answer);
                    if (!self || self->d->ended)
                        co_return;
                    self->d->exchangeRunning = false;
                    if (ok && holdChange && self->d->localHold != newHold) {
                        self->d->localHold = newHold;
                        Q_EMIT self->holdChanged();
                    }
                    if (done)
                        done(ok);
                }(self, provider, answer, done, holdChange, newHold),
                "Applying the re-INVITE answer");
            return;
        }
        d->exchangeRunning = false;
        provider->offerRejected();
        if (status == 481 && !local) {
            // The peer no longer knows the dialog.
            if (done)
                done(false);
            if (self && !self->d->ended)
                self->d->end(makeEnd(causes::dialogError, Originator::Remote, status, response.reasonPhrase(), true));
            return;
        }
        if (local && status == 408) {
            if (done)
                done(false);
            if (self && !self->d->ended)
                self->d->bye(causes::requestTimeout, Originator::System);
            return;
        }
        // Refused (488, 491, ...) or the connection failed: the call goes on as it was.
        if (done)
            done(false);
    };
    uad()->sendAuthenticated(ar);
}

void SessionPrivate::sendInDialog(const QString &method, const QStringList &headers, const QByteArray &body,
                                  const QString &contentType, ResponseHandler handler)
{
    UserAgentPrivate *u = uad();
    if (!u)
        return;
    Message request = u->dialogRequest(dialog, method, ++dialog.localCSeq);
    for (const QString &line : headers) {
        const qsizetype colon = line.indexOf(QLatin1Char(':'));
        if (colon <= 0 || line.contains(QLatin1Char('\r')) || line.contains(QLatin1Char('\n')))
            continue;
        const QString name = line.left(colon).trimmed();
        if (name.compare(QLatin1String("Content-Type"), Qt::CaseInsensitive) == 0)
            continue; // given separately
        request.add(name, line.mid(colon + 1).trimmed());
    }
    QString type = contentType;
    for (const QString &line : headers)
        if (line.startsWith(QLatin1String("Content-Type:"), Qt::CaseInsensitive))
            type = line.mid(13).trimmed();
    if (!body.isEmpty())
        request.setBody(body, type);
    auto ar = std::make_shared<AuthenticatedRequest>();
    ar->request = request;
    QPointer<Session> self = q;
    ar->nextCSeq = [self] { return self ? ++self->d->dialog.localCSeq : 0; };
    ar->handler = std::move(handler);
    u->sendAuthenticated(ar);
}

void SessionPrivate::confirm()
{
    if (ended)
        return;
    state = SessionState::Confirmed;
    Q_EMIT q->confirmed();
}

void SessionPrivate::bye(const QString &cause, Originator originator)
{
    if (ended)
        return;
    if (uad()) {
        Message request = uad()->dialogRequest(dialog, QStringLiteral("BYE"), ++dialog.localCSeq);
        uad()->sendRequest(request, {});
    }
    end(EndInfo{cause, originator, 0, {}, true});
}

void SessionPrivate::end(EndInfo info)
{
    if (ended)
        return;
    ended = true;
    info.established = info.established || state == SessionState::Confirmed;
    state = info.established ? SessionState::Terminated : SessionState::Canceled;
    stopOkTimer();
    pendingOk.reset();
    if (provider)
        provider->close();
    const auto refersNow = refers;
    for (const auto &sub : refersNow) {
        if (sub && !sub->m_done) {
            sub->m_done = true;
            Q_EMIT sub->failed(0);
        }
    }
    if (uad())
        uad()->removeSession(q);
    // A cancelled outgoing call still has to see its INVITE through (CANCEL after the first provisional
    // answer, ACK and BYE for a late 200): it is freed once that transaction is over.
    inviteOutstanding = direction == Direction::Outgoing && (state == SessionState::Canceled)
        && (cancelPending || locallyCanceled) && !invite.values(u"Via").isEmpty() && !finalReceived;
    Q_EMIT q->ended(info);
    if (!inviteOutstanding)
        q->deleteLater();
}

// --- REFER and its NOTIFY --------------------------------------------------------------------------------

void SessionPrivate::onRefer(const Message &request)
{
    UserAgentPrivate *u = uad();
    const QStringList referTo = request.values(u"Refer-To");
    const auto target = referTo.size() == 1 ? NameAddr::parse(referTo.first()) : std::nullopt;
    if (!target || !target->uri.isSip()) {
        u->respond(request, 400, QStringLiteral("Bad Refer-To"));
        return;
    }
    if (state != SessionState::Confirmed) {
        u->respond(request, 491);
        return;
    }
    auto refer = std::shared_ptr<IncomingRefer>(new IncomingRefer());
    Uri uri = target->uri;
    if (auto replaces = uri.headers.value(u"Replaces")) {
        const auto decoded = text::unescape(*replaces);
        refer->m_replaces = decoded ? Replaces::parse(*decoded) : std::nullopt;
        if (!refer->m_replaces) {
            u->respond(request, 400, QStringLiteral("Bad Replaces"));
            return;
        }
    }
    uri.headers = Params();
    refer->m_target = uri.toString();
    refer->m_session = q;
    refer->m_eventId = int(request.cseq()->number);
    QPointer<Session> self = q;
    refer->m_respond = [self, request](int status, const QString &reason) {
        if (self && self->d->uad())
            self->d->uad()->respond(request, status, reason);
    };
    Q_EMIT q->referReceived(refer);
    if (!refer->m_decided)
        refer->reject(603);
}

void SessionPrivate::onNotify(const Message &request)
{
    UserAgentPrivate *u = uad();
    const QString event = request.header(u"Event").trimmed();
    const qsizetype semi = event.indexOf(QLatin1Char(';'));
    const QString package = (semi < 0 ? event : event.left(semi)).trimmed();
    if (package.compare(QLatin1String("refer"), Qt::CaseInsensitive) != 0) {
        u->respond(request, 489);
        return;
    }
    std::optional<int> id;
    if (semi >= 0) {
        const auto params = Params::parse(QStringView(event).mid(semi + 1));
        if (params && params->value(u"id"))
            id = params->value(u"id")->toInt();
    }
    ReferSubscription *subscription = nullptr;
    for (const auto &sub : refers) {
        if (sub && !sub->m_done && (!id || sub->m_cseq == *id)) {
            subscription = sub;
            break;
        }
    }
    if (!subscription) {
        u->respond(request, 481);
        return;
    }
    u->respond(request, 200);
    // The body is a status line of the call the peer placed: "SIP/2.0 200 OK".
    const QString frag = QString::fromUtf8(request.body()).trimmed();
    const QString firstLine = frag.section(QLatin1Char('\n'), 0, 0).trimmed();
    int status = 0;
    if (firstLine.startsWith(QLatin1String("SIP/2.0 ")))
        status = firstLine.mid(8, 3).toInt();
    const bool terminated =
        request.header(u"Subscription-State").trimmed().startsWith(QLatin1String("terminated"), Qt::CaseInsensitive);
    QPointer<ReferSubscription> sub = subscription;
    if (status >= 100 && status < 200) {
        Q_EMIT sub->trying(status);
    } else if (status >= 200 && status < 300) {
        sub->m_done = true;
        Q_EMIT sub->accepted();
        return;
    } else if (status >= 300) {
        sub->m_done = true;
        Q_EMIT sub->failed(status);
        return;
    }
    if (sub && terminated && !sub->m_done) {
        sub->m_done = true;
        Q_EMIT sub->failed(0);
    }
}

} // namespace vq::sip

namespace vq::sip {

void IncomingReinvite::accept(const OfferOptions &options)
{
    if (m_decided)
        return;
    m_decided = true;
    m_accepted = true;
    m_options = options;
}

void IncomingReinvite::reject(int statusCode, const QString &reasonPhrase)
{
    if (m_decided)
        return;
    m_decided = true;
    m_status = statusCode >= 300 && statusCode < 700 ? statusCode : 488;
    m_reason = reasonPhrase;
}

} // namespace vq::sip
