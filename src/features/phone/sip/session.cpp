// A session's face and its dialog state: the Replaces header, what the session tells about its call
// and dialog, the user's operations (answer, terminate, re-INVITE and hold, MESSAGE, REFER), and the
// states every path ends in (confirmed, ended). The transaction paths have files of their own: the
// INVITE transactions, ours and the peer's (session_invite.cpp), and the requests inside the dialog,
// re-INVITE, BYE, MESSAGE, REFER and NOTIFY (session_in_dialog.cpp).
//
// Rules of this file: everything runs on the user agent's thread (the UI thread). A session ends once:
// end() emits ended() a single time, fails the REFER subscriptions still open, leaves the user agent's
// table and frees the session, unless a cancelled outgoing INVITE still has to see its transaction
// through (CANCEL after the first provisional answer, ACK and BYE for a late 200). terminate() sends
// what the state requires: BYE once a dialog exists, CANCEL once a provisional answer came (deferred
// until one comes), a rejection of a ringing call.

#include "features/phone/sip/session.h"

#include "core/detached_task.h"
#include "features/phone/sip/causes.h"
#include "features/phone/sip/session_helpers_p.h"
#include "features/phone/sip/session_p.h"

namespace vq::sip {

using namespace session_internal;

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

void SessionPrivate::confirm()
{
    if (ended)
        return;
    state = SessionState::Confirmed;
    Q_EMIT q->confirmed();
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

} // namespace vq::sip
