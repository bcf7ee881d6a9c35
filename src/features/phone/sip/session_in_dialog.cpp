// The requests inside a session's dialog: the peer's (BYE, re-INVITE, MESSAGE, REFER, NOTIFY, OPTIONS)
// and ours (re-INVITE for a new offer or hold, in-dialog requests with their authentication, BYE), the
// NOTIFYs of our REFER's subscription, and the answer to a peer's re-INVITE.
//
// Rules of this file (RFC 3261 section 14, RFC 3515): a request of the peer with a CSeq not above the
// last one is answered 500. One offer/answer exchange runs at a time, ours or the peer's until its ACK:
// a re-INVITE of the peer meanwhile gets 491. A re-INVITE of ours that is refused (488, 491) keeps the
// call as it was; 481 or no answer at all ends it. A REFER nobody accepts during its signal is declined
// (603). The NOTIFYs of our REFER carry the status line of the call the peer placed: 2xx accepts the
// subscription, 300 and up fails it, and a subscription that ends without a final status fails too.

#include "features/phone/sip/session.h"

#include "core/detached_task.h"
#include "features/phone/sip/causes.h"
#include "features/phone/sip/session_helpers_p.h"
#include "features/phone/sip/session_p.h"

namespace vq::sip {

using namespace session_internal;

// --- in the dialog --------------------------------------------------------------------------------------

void SessionPrivate::onInDialogRequest(const Message &request)
{
    // Replies to the peer go through the user agent, while the state they change lives in this
    // session. The CSeq gate comes first, so that a late or repeated BYE or REFER is not carried
    // out.
    UserAgentPrivate *u = uad();
    const QString method = request.method();
    const auto cseq = request.cseq();
    // With 10 as the last number, 10 and 9 are answered 500, while 11 and 15 pass, since gaps are
    // allowed. While remoteCSeq is unset, any number is taken. ACK is exempt because it reuses the
    // number of its INVITE.
    if (dialog.remoteCSeq && cseq->number <= *dialog.remoteCSeq && method != QLatin1String("ACK")) {
        u->respond(request, 500, QStringLiteral("CSeq Out of Order"));
        return;
    }
    // Stored before the method is looked at, so a request that is refused below still uses up its
    // number.
    dialog.remoteCSeq = cseq->number;
    if (method == QLatin1String("BYE")) {
        u->respond(request, 200);
        // The 200 goes out before end(), while the session is still running. Several Reason
        // headers are joined into one text.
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

// Checks that a re-INVITE can be taken now, lets the listeners decide during the signal, then
// leaves the answer to answerReinvite(). Each early return has sent its own final response, except
// when the session ended during the signal.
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
    // An empty body passes: such a re-INVITE has no offer, and our 200 then carries one.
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
    // A listener may have ended or deleted the session during the signal. The pointer is tested
    // first, because ended is a member of the object that may be gone.
    if (!self || ended)
        return;
    if (event->decided() && !event->accepted()) {
        // An event nobody decided falls through this test and is accepted with default options.
        u->respond(request, event->rejectStatus(), event->rejectReason());
        return;
    }
    OfferOptions options = event->options();
    // A local hold outlasts the peer's re-INVITE: with localHold set and options.hold false, the
    // answer is still made as held.
    options.hold = options.hold || localHold;
    if (options.offerConstraints.isEmpty())
        options.offerConstraints = offerConstraints;
    // Set before the coroutine starts, so that reinvite() returns false and another re-INVITE of
    // the peer gets 491 while the answer is being built.
    exchangeRunning = true;
    runDetached(answerReinvite(request, options), "Answering the re-INVITE");
}

// Both arguments are taken by value: the coroutine outlives the caller, whose references would be
// dead after the first suspension.
Task<void> SessionPrivate::answerReinvite(Message request, OfferOptions options)
{
    const OkSdp made = co_await sdpForOk(request, options, true);
    // Gone has to be tested before any member is touched.
    if (made.outcome == OkSdp::Gone)
        co_return;
    // A refusal becomes 488 and any other failure 500. This path clears exchangeRunning itself; on
    // success it is still set when sendOk() is called.
    if (made.outcome != OkSdp::Made) {
        exchangeRunning = false;
        // The peer's offer, applied or not, is set aside: the call goes on with what was agreed before.
        if (!request.body().isEmpty())
            provider->offerRejected();
        uad()->respond(request, made.outcome == OkSdp::Refused ? 488 : 500);
        co_return;
    }
    // Recorded before the 200 is sent, because an offer in our 200 is answered by the SDP in the
    // peer's ACK.
    okCarriesOffer = made.carriesOffer;
    sendOk(request, made.sdp);
}

// Starts our own re-INVITE, or returns false without ever calling done. holdChange says that the
// request is meant to set localHold to newHold once it succeeds.
bool SessionPrivate::reinvite(const OfferOptions &options, std::function<void(bool)> done, bool holdChange,
                              bool newHold)
{
    if (ended || state != SessionState::Confirmed || exchangeRunning || pendingOk || !provider)
        return false;
    // Taken before the offer is made, so a second call during createOffer() is turned away instead
    // of starting a competing offer.
    exchangeRunning = true;
    runDetached(runReinvite(options, std::move(done), holdChange, newHold), "Sending a re-INVITE");
    return true;
}

Task<void> SessionPrivate::runReinvite(OfferOptions options, std::function<void(bool)> done, bool holdChange,
                                       bool newHold)
{
    QPointer<Session> self = q;
    // A copy of its own keeps the provider alive over the suspensions, even if the session is
    // deleted or given another one.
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
    // The number is drawn after the wait for the offer. A MESSAGE sent meanwhile may have taken 6,
    // and this INVITE then gets 7 and stays in order.
    const quint32 cseq = ++dialog.localCSeq;
    Message request = uad()->dialogRequest(dialog, QStringLiteral("INVITE"), cseq);
    request.add(QStringLiteral("Allow"), uad()->allowHeader());
    request.add(QStringLiteral("Supported"), QStringLiteral("replaces"));
    request.setBody(offer->toUtf8(), sdpType);
    auto ar = std::make_shared<AuthenticatedRequest>();
    ar->request = request;
    // A repeated request needs a fresh number from the same counter, so later in-dialog requests
    // stay above it.
    ar->nextCSeq = [self] { return self ? ++self->d->dialog.localCSeq : 0; };
    ar->handler = [self, provider, done, holdChange, newHold](const Message &response, bool local) {
        if (!self || self->d->ended)
            return;
        SessionPrivate *d = self->d.get();
        const int status = response.statusCode();
        if (status < 200)
            return;
        if (!local && status < 300) {
            // The ACK takes its number from the response, not from cseq above: if the INVITE was
            // sent again with a new number, the two differ. It goes out before the answer is
            // applied, because the peer repeats its 2xx until it arrives.
            d->sendAck(response, response.cseq()->number);
            if (const auto contact = firstContact(response))
                d->dialog.remoteTarget = contact->uri.toString();
            const QString answer = QString::fromUtf8(response.body());
            // The lambda captures nothing and gets its values as parameters. Parameters are copied
            // into the coroutine, whereas captures would die with the temporary lambda at the
            // first suspension.
            runDetached(
                [](QPointer<Session> self, std::shared_ptr<SdpProvider> provider, QString answer,
                   std::function<void(bool)> done, bool holdChange, bool newHold) -> Task<void> {
                    // A 2xx without a body counts as a failure, and the provider is then not
                    // asked.
                    const bool ok = !answer.isEmpty() && co_await provider->applyRemoteAnswer(answer);
                    if (!self || self->d->ended)
                        co_return;
                    // Cleared before the signal and done, so that either may start the next
                    // exchange.
                    self->d->exchangeRunning = false;
                    // localHold changes only here, once the answer is applied; a refused hold
                    // leaves it alone and emits no holdChanged().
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
        // From here on the re-INVITE has failed. The exchange is closed and the provider told to
        // drop its offer before done runs, so the callback finds the session ready for another
        // attempt.
        d->exchangeRunning = false;
        provider->offerRejected();
        if (status == 481 && !local) {
            // The peer no longer knows the dialog.
            if (done)
                done(false);
            // done may have ended or deleted the session, so self is checked again and d is no
            // longer used.
            if (self && !self->d->ended)
                self->d->end(makeEnd(causes::dialogError, Originator::Remote, status, response.reasonPhrase(), true));
            return;
        }
        // The local flag tells a timeout noticed on this side from a 408 the peer sent. Here the
        // peer may still hold the dialog, so a BYE is sent, unlike for 481.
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
        // Each line has the form "Name: value". In "X-Foo: bar" the colon is at 5, giving the name
        // X-Foo and the value bar. A line with nothing before its colon is left out and the others
        // are still added.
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
    // Without a body, no content type is set either.
    if (!body.isEmpty())
        request.setBody(body, type);
    auto ar = std::make_shared<AuthenticatedRequest>();
    ar->request = request;
    QPointer<Session> self = q;
    ar->nextCSeq = [self] { return self ? ++self->d->dialog.localCSeq : 0; };
    ar->handler = std::move(handler);
    u->sendAuthenticated(ar);
}

void SessionPrivate::bye(const QString &cause, Originator originator)
{
    if (ended)
        return;
    // The user agent may already be gone; the call then ends on this side without a BYE.
    if (uad()) {
        Message request = uad()->dialogRequest(dialog, QStringLiteral("BYE"), ++dialog.localCSeq);
        uad()->sendRequest(request, {});
    }
    // Does not wait for the response to the BYE. established is set to true whatever the state, so
    // this is meant for calls that were confirmed.
    end(EndInfo{cause, originator, 0, {}, true});
}

// --- REFER and its NOTIFY --------------------------------------------------------------------------------

void SessionPrivate::onRefer(const Message &request)
{
    UserAgentPrivate *u = uad();
    const QStringList referTo = request.values(u"Refer-To");
    // Exactly one Refer-To is required; none, or two, gives 400.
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
    // The dialog to replace travels inside the target URI as an escaped header:
    // Replaces=abc%3Bto-tag%3D1%3Bfrom-tag%3D2 decodes to abc;to-tag=1;from-tag=2. An unreadable
    // value is refused, as dropping it would turn a replacement into an extra call.
    if (auto replaces = uri.headers.value(u"Replaces")) {
        const auto decoded = text::unescape(*replaces);
        refer->m_replaces = decoded ? Replaces::parse(*decoded) : std::nullopt;
        if (!refer->m_replaces) {
            u->respond(request, 400, QStringLiteral("Bad Replaces"));
            return;
        }
    }
    // The headers are taken off the copy, so m_target is the bare address to call.
    uri.headers = Params();
    refer->m_target = uri.toString();
    refer->m_session = q;
    // The CSeq of the REFER identifies its subscription, as the id parameter of the Event header
    // in the NOTIFYs.
    refer->m_eventId = int(request.cseq()->number);
    QPointer<Session> self = q;
    // Holds its own copy of the request, so the response can still be built after this method
    // returns. Once the session is deleted it does nothing.
    refer->m_respond = [self, request](int status, const QString &reason) {
        if (self && self->d->uad())
            self->d->uad()->respond(request, status, reason);
    };
    Q_EMIT q->referReceived(refer);
    // The local shared pointer keeps refer valid here, even if a listener deleted the session.
    if (!refer->m_decided)
        refer->reject(603);
}

void SessionPrivate::onNotify(const Message &request)
{
    UserAgentPrivate *u = uad();
    const QString event = request.header(u"Event").trimmed();
    // For "refer;id=7" the semicolon is at 5, the package is refer and the id 7.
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
    // Finished subscriptions are passed over, so a NOTIFY after the final result gets 481. Without
    // an id, the first unfinished one in the list is taken.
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
    // In "SIP/2.0 200 OK" the code starts at position 8 and is three characters long. A body
    // without such a line leaves status at 0, which matches none of the branches below.
    const QString firstLine = frag.section(QLatin1Char('\n'), 0, 0).trimmed();
    int status = 0;
    if (firstLine.startsWith(QLatin1String("SIP/2.0 ")))
        status = firstLine.mid(8, 3).toInt();
    const bool terminated =
        request.header(u"Subscription-State").trimmed().startsWith(QLatin1String("terminated"), Qt::CaseInsensitive);
    // A listener of trying() may delete the subscription, so it is checked again before the last
    // step.
    QPointer<ReferSubscription> sub = subscription;
    if (status >= 100 && status < 200) {
        Q_EMIT sub->trying(status);
    } else if (status >= 200 && status < 300) {
        // Set before the signal, so a NOTIFY handled during it cannot report a second result.
        sub->m_done = true;
        Q_EMIT sub->accepted();
        return;
    } else if (status >= 300) {
        sub->m_done = true;
        Q_EMIT sub->failed(status);
        return;
    }
    // Reached with a provisional status or none. "100 Trying" in a terminated subscription gives
    // trying(100), then failed(0), where 0 means that no final status came.
    if (sub && terminated && !sub->m_done) {
        sub->m_done = true;
        Q_EMIT sub->failed(0);
    }
}

void IncomingReinvite::accept(const OfferOptions &options)
{
    // The first decision stands; a later accept() or reject() changes nothing. onReinvite() reads
    // the result right after the signal.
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
    // Only 300 to 699 can refuse a request: 486 is kept, while 200 or 0 becomes 488.
    m_status = statusCode >= 300 && statusCode < 700 ? statusCode : 488;
    m_reason = reasonPhrase;
}

} // namespace vq::sip
