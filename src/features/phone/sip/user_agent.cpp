/*
 * Drives a SIP endpoint over one WebSocket: it keeps the connection up, registers the address of
 * record and carries requests and responses between the wire and the sessions. Outgoing requests
 * go through sendAuthenticated() or sendRequest(), which file a client transaction under branch
 * and method; onResponse() finds it again and calls its handler. Incoming requests pass through
 * onRequest(), which remembers answers in server transactions and hands dialog traffic to the
 * matching session. start() must have succeeded before calls or registration do anything, and
 * stop() clears the shared transactions, timers and session list. Signals may run listeners that
 * call back in, so state is checked again after many of them.
 */
#include "features/phone/sip/user_agent.h"

#include "core/detached_task.h"
#include "features/phone/sip/causes.h"
#include "features/phone/sip/session_p.h"

#include <QLoggingCategory>
#include <QRandomGenerator>

Q_LOGGING_CATEGORY(lcSip, "vq.sip", QtWarningMsg)

namespace vq::sip {

namespace {
constexpr auto allowedMethods = "INVITE, ACK, CANCEL, BYE, OPTIONS, MESSAGE, REFER, NOTIFY";

// The method is part of the key because an INVITE and its CANCEL share one branch, yet are
// separate transactions with separate answers.
QString key(const QString &branch, const QString &method) { return branch + QLatin1Char(' ') + method; }
} // namespace

// Draws from the system generator, since tags, branches and client nonces must be both unique and
// hard to predict. The alphabet is lower case only, which lets a host made from a token compare
// equal to a parsed, lower-cased one.
QString randomToken(int length)
{
    static const char alphabet[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    QString out;
    out.reserve(length);
    // sizeof counts the terminating NUL, so one is subtracted; bounded() excludes its upper limit,
    // which gives indexes 0 to 35.
    for (int i = 0; i < length; ++i)
        out += QLatin1Char(alphabet[QRandomGenerator::system()->bounded(int(sizeof(alphabet) - 1))]);
    return out;
}

// Builds a SIP URI from a dialled number, or returns none when either part is unusable. With
// number "#31#" and domain "pbx" the result is "sip:%2331%23@pbx".
std::optional<QString> sipUriForNumber(const QString &number, const QString &domain)
{
    if (number.isEmpty() || number.size() > 64)
        return std::nullopt;
    for (QChar c : number)
        if (!((c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('*') || c == QLatin1Char('#')
              || c == QLatin1Char('+')))
            return std::nullopt;
    // Parsing the domain as a URI of its own exposes extra parts: "x@pbx" would yield a user and
    // "pbx;a=b" a parameter, and both are refused. The text is later appended as given, so it must
    // hold nothing beyond the host part.
    auto host = Uri::parse(QStringLiteral("sip:") + domain);
    if (domain.isEmpty() || !host || !host->user.isEmpty() || !host->params.isEmpty() || !host->headers.isEmpty())
        return std::nullopt;
    QString user = number;
    // Of the accepted characters '#' is the one a SIP user part may not contain unescaped; '*' and
    // '+' may stay.
    user.replace(QLatin1Char('#'), QLatin1String("%23"));
    return QStringLiteral("sip:") + user + QLatin1Char('@') + domain;
}

// ---------------------------------------------------------------------------------------------------

UserAgent::UserAgent(Clock &clock, QObject *parent)
    : QObject(parent)
    , d(std::make_unique<UserAgentPrivate>(this, clock))
{
    // Queued signal connections can copy these argument types only once they are registered.
    qRegisterMetaType<vq::sip::EndInfo>();
    qRegisterMetaType<vq::sip::TransportState>();
    qRegisterMetaType<vq::sip::RegistrationState>();
}

UserAgent::~UserAgent()
{
    // The calls still end properly on the wire, but nobody hears of it any more: whoever listened may
    // be half destroyed already.
    blockSignals(true);
    // Blocking the agent's signals does not cover its sessions, which are objects with signals of
    // their own. Both must be silent before stop() terminates the calls.
    for (const auto &s : d->sessions)
        if (s)
            s->blockSignals(true);
    stop();
    for (const auto &s : d->sessions)
        delete s.data();
}

// Ends any earlier run first, then checks the settings before storing them. An Error therefore
// leaves the agent stopped, with the previous settings still in place.
void UserAgent::start(const UserAgentSettings &settings)
{
    stop();
    const QString scheme = settings.webSocketUrl.scheme();
    if (!settings.webSocketUrl.isValid() || (scheme != QLatin1String("wss") && scheme != QLatin1String("ws"))
        || settings.webSocketUrl.host().isEmpty())
        throw Error("the SIP WebSocket address must be a ws or wss URL");
    auto aor = Uri::parse(settings.addressOfRecord);
    if (!aor || !aor->isSip() || aor->user.isEmpty() || !aor->headers.isEmpty())
        throw Error("the address of record is not a SIP URI");
    // Only the user part of this URI is used further down; the host advertised to others is the
    // generated one.
    auto contact = Uri::parse(settings.contactUri.isEmpty() ? settings.addressOfRecord : settings.contactUri);
    if (!contact || !contact->isSip() || contact->user.isEmpty())
        throw Error("the contact is not a SIP URI");
    if (settings.registerExpires.count() < 0)
        throw Error("negative registration expiry");

    d->settings = settings;
    d->aor = NameAddr{settings.displayName, *aor, {}};
    d->domain = aor->host;
    // A WebSocket client has no address others could connect to, so it names itself with a random
    // host under the reserved "invalid" domain. sendRegister() also uses this name to recognise
    // our own binding among those the registrar returns.
    d->viaHost = randomToken(12) + QStringLiteral(".invalid");
    Uri contactUri;
    contactUri.scheme = QStringLiteral("sip");
    contactUri.user = contact->user;
    contactUri.host = d->viaHost;
    // The URI parameter is "ws" for secure connections too; the difference between WS and WSS
    // shows in the Via header.
    contactUri.params.set(QStringLiteral("transport"), QStringLiteral("ws"));
    d->contact = QLatin1Char('<') + contactUri.toString() + QLatin1Char('>');
    // Call-ID, From tag and the CSeq counter last for the whole run, so the registrar sees
    // successive REGISTERs as one ordered series.
    d->registerCallId = randomToken(22);
    d->registerFromTag = randomToken(10);
    d->registerCSeq = 0;
    d->registerChallenge.reset();
    d->wantRegistered = settings.registerOnStart;
    d->nextReconnectDelay = settings.reconnectDelay;
    // Set before the transport opens, because the connection callbacks and timers do nothing while
    // the agent is not running.
    d->running = true;
    d->openTransport();
}

// The order matters: BYEs and the final REGISTER need the open transport, so they are written
// before the timers, transactions and connection are taken down. Does nothing when the agent is
// not running.
void UserAgent::stop()
{
    if (!d->running)
        return;
    // End every call the way its state requires, then unregister, and close the connection once what
    // was written has gone out.
    const auto sessions = d->sessions;
    // Walks a copy, because a session that ends may be taken out of the original list by
    // removeSession() during the loop.
    for (const auto &s : sessions)
        if (s)
            s->terminate();
    // The answer is not waited for: its transaction is dropped a few lines below.
    if (d->registrationState == RegistrationState::Registered && d->transport && d->transport->isConnected())
        d->sendRegister(true);
    d->running = false;
    d->wantRegistered = false;
    d->clock.cancel(d->refreshTimer);
    d->clock.cancel(d->reconnectTimer);
    d->clock.cancel(d->connectTimer);
    d->refreshTimer = d->reconnectTimer = d->connectTimer = 0;
    // The timer ids live in the entries, so they are cancelled before the maps are cleared.
    // Handlers of pending requests are not called here, unlike on a lost connection.
    for (auto &[k, tx] : d->clientTransactions)
        d->clock.cancel(tx.timer);
    for (auto &[k, tx] : d->serverTransactions)
        d->clock.cancel(tx.timer);
    d->clientTransactions.clear();
    d->serverTransactions.clear();
    if (d->transport) {
        // Signals are disconnected before close(), so that closing cannot reach onDisconnected().
        // The null pointer makes the next openTransport() create and connect a new object.
        d->transport->disconnect(this);
        d->transport->close();
        d->transport->deleteLater();
        d->transport = nullptr;
    }
    // Deleted from the event loop, since stop() may have been called from a slot of one of these
    // sessions.
    for (const auto &s : d->sessions)
        if (s)
            s->deleteLater();
    d->sessions.clear();
    // Both states are assigned directly, so neither of these changes emits a state signal.
    d->registrationState = RegistrationState::Unregistered;
    d->transportState = TransportState::Disconnected;
}

bool UserAgent::isRunning() const { return d->running; }
TransportState UserAgent::transportState() const { return d->transportState; }
bool UserAgent::isConnected() const { return d->transportState == TransportState::Connected; }
RegistrationState UserAgent::registrationState() const { return d->registrationState; }
bool UserAgent::isRegistered() const { return d->registrationState == RegistrationState::Registered; }
const UserAgentSettings &UserAgent::settings() const { return d->settings; }
Clock &UserAgent::clock() const { return d->clock; }

// Sends nothing by itself. The values are read whenever a digest is computed, so they apply from
// the next authenticated request on.
void UserAgent::setCredentials(const QString &authorizationUser, const QString &password)
{
    d->settings.authorizationUser = authorizationUser;
    d->settings.password = password;
}

// Without a connection this only records the wish, and onConnected() sends the REGISTER later.
void UserAgent::registerNow()
{
    if (!d->running)
        return;
    d->wantRegistered = true;
    if (d->transportState == TransportState::Connected)
        d->sendRegister(false);
}

void UserAgent::unregister()
{
    if (!d->running)
        return;
    // Cleared first, so that a reconnect does not register again. When offline no REGISTER can be
    // sent and the state changes at once; otherwise it changes with the final answer.
    d->wantRegistered = false;
    d->clock.cancel(d->refreshTimer);
    d->refreshTimer = 0;
    if (d->transportState == TransportState::Connected)
        d->sendRegister(true);
    else
        d->setRegistrationState(RegistrationState::Unregistered);
}

// Returns null when the agent is stopped, the options lack an SDP provider, or the target is not a
// plain SIP URI. A returned session may already have ended.
Session *UserAgent::call(const QString &target, CallOptions options)
{
    if (!d->running || !options.sdpProvider)
        return nullptr;
    auto uri = Uri::parse(target);
    if (!uri || !uri->isSip() || !uri->headers.isEmpty())
        return nullptr;
    auto *session = new Session(this, Direction::Outgoing);
    // Data, provider and remote identity are filled in before newSession, so that its listeners
    // find them set; options itself is moved away afterwards.
    session->d->data = options.data;
    session->d->provider = options.sdpProvider;
    session->d->remoteIdentity = NameAddr{{}, *uri, {}};
    d->addSession(session);
    Q_EMIT newSession(session);
    // A listener of newSession may have ended the call already, in which case no INVITE must go
    // out.
    if (!session->d->ended)
        runDetached(session->d->startOutgoing(uri->toString(), std::move(options)), "Placing the call");
    return session;
}

QList<Session *> UserAgent::sessions() const
{
    QList<Session *> out;
    // The list holds guarded pointers that turn null when a session is deleted elsewhere, hence
    // the test here and in the other loops.
    for (const auto &s : d->sessions)
        if (s)
            out.append(s);
    return out;
}

Session *UserAgent::session(const QString &id) const
{
    for (const auto &s : d->sessions)
        if (s && s->id() == id)
            return s;
    return nullptr;
}

// --- transport --------------------------------------------------------------------------------------

void UserAgentPrivate::openTransport()
{
    // One transport object serves all reconnects of a run, so its signals are connected only when
    // it is created; connecting on each attempt would deliver every message several times.
    if (!transport) {
        transport = new WebSocketTransport(q);
        QObject::connect(transport, &WebSocketTransport::connected, q, [this] { onConnected(); });
        QObject::connect(transport, &WebSocketTransport::disconnected, q, [this] { onDisconnected(); });
        QObject::connect(transport, &WebSocketTransport::messageReceived, q,
                         [this](const Message &m) { onMessage(m); });
        QObject::connect(transport, &WebSocketTransport::unreadableRequestReceived, q,
                         [this](const UnreadableRequest &r) { onUnreadableRequest(r); });
    }
    transportState = TransportState::Connecting;
    Q_EMIT q->transportStateChanged(transportState);
    transport->open(settings.webSocketUrl, settings.sslConfiguration);
    clock.cancel(connectTimer);
    // Bounds an attempt that neither succeeds nor fails. The callback closes the socket and calls
    // onDisconnected() itself, which schedules the next attempt.
    connectTimer = clock.schedule(connectTimeout, [this] {
        connectTimer = 0;
        if (!running || transportState != TransportState::Connecting)
            return;
        transport->close();
        onDisconnected();
    });
}

void UserAgentPrivate::onConnected()
{
    clock.cancel(connectTimer);
    connectTimer = 0;
    transportState = TransportState::Connected;
    // A successful connection resets the back-off, so the next loss starts again with the short
    // delay.
    nextReconnectDelay = settings.reconnectDelay;
    Q_EMIT q->transportStateChanged(transportState);
    Q_EMIT q->connected();
    // Covers the first registration, a registerNow() made while offline, and registering again
    // after a lost connection.
    if (wantRegistered)
        sendRegister(false);
}

void UserAgentPrivate::onDisconnected()
{
    if (!running)
        return;
    clock.cancel(connectTimer);
    connectTimer = 0;
    transportState = TransportState::Disconnected;
    clock.cancel(refreshTimer);
    refreshTimer = 0;
    Q_EMIT q->transportStateChanged(transportState);
    Q_EMIT q->disconnected();
    // A listener may have called stop() during the signals; going on would schedule a reconnect
    // for a stopped agent.
    if (!running)
        return;
    // A Failed state is left as it is, because losing the connection does not undo a refusal.
    if (registrationState == RegistrationState::Registered || registrationState == RegistrationState::Registering)
        setRegistrationState(RegistrationState::Unregistered);
    // A REGISTER lost with the connection is not a refusal: it is sent again once reconnected.
    ++registerGeneration;
    // Must follow the new generation number: the REGISTER handler also gets the local 503, finds
    // its generation outdated and ignores it instead of reporting a failed registration.
    failAllClientTransactions();
    if (!running)
        return;
    // Reconnect with a growing delay.
    clock.cancel(reconnectTimer);
    // The delay doubles up to the maximum: with 2 s and a limit of 30 s the waits are 2, 4, 8, 16,
    // 30 and 30 s.
    const auto delay = nextReconnectDelay;
    nextReconnectDelay = std::min(nextReconnectDelay * 2, settings.reconnectMaxDelay);
    reconnectTimer = clock.schedule(delay, [this] {
        reconnectTimer = 0;
        if (running && transportState == TransportState::Disconnected)
            openTransport();
    });
}

// When a hook is set it replaces the transport. messageSent is emitted only for messages that were
// accepted, and the result tells sendRequest() whether to fail the request.
bool UserAgentPrivate::sendRaw(const Message &message)
{
    const bool sent = sendHook ? sendHook(message) : transport && transport->send(message);
    if (sent)
        Q_EMIT q->messageSent(message);
    return sent;
}

// Answered outside any transaction: the request never became one, and a retransmission is answered
// the same way again.
void UserAgentPrivate::onUnreadableRequest(const UnreadableRequest &unreadable)
{
    if (running)
        sendRaw(taggedResponseTo(unreadable.request, unreadable.status));
}

void UserAgentPrivate::onMessage(const Message &message)
{
    if (!running)
        return;
    if (message.isResponse())
        onResponse(message);
    else
        onRequest(message);
}

// --- client transactions ------------------------------------------------------------------------------

void UserAgentPrivate::applyCommonHeaders(Message &request) const
{
    // Headers already present win, so a caller can set its own values and a repeated request does
    // not collect duplicates.
    if (!request.has(u"Max-Forwards"))
        request.add(QStringLiteral("Max-Forwards"), QStringLiteral("70"));
    if (!settings.userAgent.isEmpty() && !request.has(u"User-Agent"))
        request.add(QStringLiteral("User-Agent"), settings.userAgent);
}

// Returns the request as sent, including its Via. The handler can run several times: for
// provisional answers, for the final one and for repeated 2xx to an INVITE. Its second argument is
// true when the answer was made up locally.
Message UserAgentPrivate::sendRequest(Message request, ResponseHandler handler)
{
    const QString method = request.method();
    QString branch;
    // A Via supplied by the caller is kept, since a CANCEL, for example, must carry the branch of
    // the INVITE it cancels.
    if (auto via = request.topVia(); via && request.has(u"Via")) {
        branch = via->branch();
    } else {
        branch = QStringLiteral("z9hG4bK") + randomToken(16);
        const QString proto =
            settings.webSocketUrl.scheme() == QLatin1String("wss") ? QStringLiteral("WSS") : QStringLiteral("WS");
        request.prepend(QStringLiteral("Via"), QStringLiteral("SIP/2.0/%1 %2;branch=%3").arg(proto, viaHost, branch));
    }
    applyCommonHeaders(request);
    const QString k = key(branch, method);
    ClientTransaction tx;
    tx.request = request;
    tx.handler = std::move(handler);
    // Stored and timed before sending, because sendRaw() runs a hook or messageSent listeners that
    // may already lead back to this transaction.
    clientTransactions[k] = std::move(tx);
    armTimeout(k);
    if (!sendRaw(request)) {
        // No connection: the request fails with 503, delivered from the event loop like any answer.
        QMetaObject::invokeMethod(
            q,
            [this, k] {
                // Looked up again by key: stop() or a disconnect may have removed the entry before
                // the event loop got here, and then there is nothing left to report.
                auto it = clientTransactions.find(k);
                if (it == clientTransactions.end())
                    return;
                clock.cancel(it->second.timer);
                auto handler = it->second.handler;
                const Message request = it->second.request;
                clientTransactions.erase(it);
                if (handler)
                    handler(responseTo(request, 503, QStringLiteral("Connection Error")), true);
            },
            Qt::QueuedConnection);
    }
    return request;
}

// For requests that get no answer, such as the ACK of a 2xx. A new Via with its own branch
// replaces any old one, and no timer or handler is kept.
void UserAgentPrivate::sendWithoutTransaction(Message request)
{
    const QString proto =
        settings.webSocketUrl.scheme() == QLatin1String("wss") ? QStringLiteral("WSS") : QStringLiteral("WS");
    request.remove(u"Via");
    request.prepend(QStringLiteral("Via"),
                    QStringLiteral("SIP/2.0/%1 %2;branch=z9hG4bK%3").arg(proto, viaHost, randomToken(16)));
    applyCommonHeaders(request);
    sendRaw(request);
}

// Sends a request and answers digest challenges by calling itself with the amended copy. The
// shared state is held by the handler and carries the attempt count: a first 401 raises it to 1, a
// stale one to 2, and a third goes to the caller.
Message UserAgentPrivate::sendAuthenticated(std::shared_ptr<AuthenticatedRequest> ar)
{
    return sendRequest(ar->request, [this, ar](const Message &response, bool local) {
        const int status = response.statusCode();
        if (!local && (status == 401 || status == 407) && ar->attempts < 2 && running) {
            const QString challengeHeader =
                status == 401 ? QStringLiteral("WWW-Authenticate") : QStringLiteral("Proxy-Authenticate");
            std::optional<DigestChallenge> challenge;
            // A server may offer several challenges; the first one that can be parsed is used.
            for (const QString &value : response.values(challengeHeader)) {
                if ((challenge = DigestChallenge::parse(value)))
                    break;
            }
            // A second challenge is answered only when it says our nonce was stale.
            if (challenge && (ar->attempts == 0 || challenge->stale)) {
                ++ar->attempts;
                if (ar->onChallenge)
                    ar->onChallenge(*challenge);
                Message next = ar->request;
                // With a Via left in place sendRequest() would reuse its branch, but the retry is
                // a new transaction and needs a new one.
                next.remove(u"Via");
                const auto cseq = next.cseq();
                // The owner's counter is asked when there is one, so that its later requests do
                // not repeat the number used by this retry. Otherwise the old number plus one is
                // taken.
                const quint32 number = ar->nextCSeq ? ar->nextCSeq() : (cseq ? cseq->number + 1 : 1);
                next.set(QStringLiteral("CSeq"), QStringLiteral("%1 %2").arg(number).arg(next.method()));
                const QString authHeader =
                    status == 401 ? QStringLiteral("Authorization") : QStringLiteral("Proxy-Authorization");
                const QString value =
                    digestAuthorization(*challenge, DigestCredentials{settings.authorizationUser, settings.password},
                                        next.method(), next.requestUri(), ++nonceCount, randomToken(16));
                next.set(authHeader, value);
                ar->request = next;
                // The caller never sees a challenge that is answered here, only the outcome of the
                // retry.
                sendAuthenticated(ar);
                return;
            }
        }
        // Everything else is passed on, including provisional answers and local 408 or 503
        // results.
        if (ar->handler)
            ar->handler(response, local);
    });
}

// Matches an answer to its request by the branch of the top Via and the method in CSeq; an answer
// lacking either is dropped.
void UserAgentPrivate::onResponse(const Message &response)
{
    const auto via = response.topVia();
    const auto cseq = response.cseq();
    if (!via || !cseq)
        return;
    const QString k = key(via->branch(), cseq->method);
    auto it = clientTransactions.find(k);
    if (it == clientTransactions.end()) {
        // A 2xx to an INVITE after its transaction is over: the dialog acknowledges it again.
        if (cseq->method == QLatin1String("INVITE") && response.statusCode() >= 200 && response.statusCode() < 300) {
            // We sent this INVITE, so From holds our tag and To the peer's. In an incoming request
            // the two roles are swapped.
            const auto from = response.from();
            const auto to = response.to();
            if (from && to)
                if (Session *s = findDialog(response.callId(), from->tag(), to->tag()))
                    s->d->sendAck(response, cseq->number);
        }
        return;
    }
    ClientTransaction &tx = it->second;
    const int status = response.statusCode();
    const bool invite = cseq->method == QLatin1String("INVITE");
    // Copied because the entry may be erased before the handler runs, and the handler itself may
    // change the map by sending further requests.
    auto handler = tx.handler;
    if (status < 200) {
        if (tx.finalReceived)
            return;
        // An INVITE may ring far longer than a transaction lasts, so its first provisional answer
        // ends the timeout. Other methods keep theirs.
        if (invite) {
            clock.cancel(tx.timer);
            tx.timer = 0;
        }
        if (handler)
            handler(response, false);
        return;
    }
    if (invite && status >= 300) {
        // Acknowledge a failure of our INVITE in its transaction.
        Message ack = Message::request(QStringLiteral("ACK"), tx.request.requestUri());
        // The ACK repeats the Via and CSeq number of the INVITE so that the server can match it,
        // while To comes from the response because that one bears the peer's tag.
        ack.add(QStringLiteral("Via"), tx.request.values(u"Via").value(0));
        for (const auto &route : tx.request.values(u"Route"))
            ack.add(QStringLiteral("Route"), route);
        ack.add(QStringLiteral("From"), tx.request.header(u"From"));
        ack.add(QStringLiteral("To"), response.header(u"To"));
        ack.add(QStringLiteral("Call-ID"), tx.request.callId());
        ack.add(QStringLiteral("CSeq"), QStringLiteral("%1 ACK").arg(cseq->number));
        ack.add(QStringLiteral("Max-Forwards"), QStringLiteral("70"));
        sendRaw(ack);
        // A failure arriving after a 2xx is still acknowledged, but the handler has its result
        // already and is not told.
        if (tx.finalReceived)
            return;
    }
    if (tx.finalReceived && !(invite && status < 300))
        return;
    const bool first = !tx.finalReceived;
    tx.finalReceived = true;
    clock.cancel(tx.timer);
    if (invite && status < 300) {
        // Keep the transaction a while for further 2xx (retransmissions, forks).
        if (first)
            tx.timer = clock.schedule(transactionTimeout, [this, k] { clientTransactions.erase(k); });
    } else {
        clientTransactions.erase(it);
    }
    if (handler)
        handler(response, false);
}

// Restarts the timeout of a transaction. If it runs out with no final answer, the entry is removed
// first and the handler then gets a local 408.
void UserAgentPrivate::armTimeout(const QString &k)
{
    auto found = clientTransactions.find(k);
    if (found == clientTransactions.end())
        return;
    clock.cancel(found->second.timer);
    found->second.timer = clock.schedule(transactionTimeout, [this, k] {
        auto it = clientTransactions.find(k);
        if (it == clientTransactions.end())
            return;
        auto handler = it->second.handler;
        const Message request = it->second.request;
        const bool answered = it->second.finalReceived;
        clientTransactions.erase(it);
        if (!answered && handler)
            handler(responseTo(request, 408, QStringLiteral("Request Timeout")), true);
    });
}

void UserAgentPrivate::failAllClientTransactions()
{
    // Handlers are collected first and called after the map is empty. They may send new requests,
    // which would disturb the loop and then be wiped by clear().
    std::vector<std::pair<ResponseHandler, Message>> failed;
    for (auto &[k, tx] : clientTransactions) {
        clock.cancel(tx.timer);
        if (!tx.finalReceived)
            failed.emplace_back(tx.handler, tx.request);
    }
    clientTransactions.clear();
    for (auto &[handler, request] : failed)
        if (handler)
            handler(responseTo(request, 503, QStringLiteral("Connection Error")), true);
}

// --- server side -------------------------------------------------------------------------------------

Message UserAgentPrivate::responseTo(const Message &request, int status, const QString &reason) const
{
    // Copies the headers that tie an answer to its request, with all Via values in order because
    // the response travels back along them. It also builds the local 408 and 503, so handlers see
    // the same form as for real answers.
    Message r = Message::response(status, reason);
    for (const auto &via : request.values(u"Via"))
        r.add(QStringLiteral("Via"), via);
    r.add(QStringLiteral("From"), request.header(u"From"));
    r.add(QStringLiteral("To"), request.header(u"To"));
    r.add(QStringLiteral("Call-ID"), request.callId());
    r.add(QStringLiteral("CSeq"), request.header(u"CSeq"));
    return r;
}

Message UserAgentPrivate::taggedResponseTo(const Message &request, int status, const QString &reason) const
{
    Message r = responseTo(request, status, reason);
    // A 100 needs no tag, and a tag already present belongs to a dialog and stays. A new one is
    // random on each call, so retransmissions are answered from the stored response rather than a
    // rebuilt one.
    if (status > 100) {
        auto to = request.to();
        if (to && to->tag().isEmpty()) {
            to->params.set(QStringLiteral("tag"), randomToken(10));
            r.set(QStringLiteral("To"), to->toString());
        }
    }
    return r;
}

void UserAgentPrivate::respond(const Message &request, int status, const QString &reason,
                               const QStringList &extraHeaders, const QByteArray &body, const QString &contentType)
{
    Message r = taggedResponseTo(request, status, reason);
    for (const QString &line : extraHeaders) {
        // Each extra line has the form "Name: value" and is cut at its first colon, so the value
        // may contain more of them. Lines without a name before the colon are skipped.
        const qsizetype colon = line.indexOf(QLatin1Char(':'));
        if (colon > 0)
            r.add(line.left(colon).trimmed(), line.mid(colon + 1).trimmed());
    }
    if (!body.isEmpty())
        r.setBody(body, contentType);
    sendResponse(request, r);
}

void UserAgentPrivate::sendResponse(const Message &request, const Message &response)
{
    sendRaw(response);
    const auto via = request.topVia();
    if (!via)
        return;
    const QString k = key(via->branch(), request.method());
    auto it = serverTransactions.find(k);
    if (it == serverTransactions.end())
        return;
    // Kept so that onRequest() can repeat it for a retransmission, even if sending has just
    // failed.
    it->second.lastResponse = response;
    // An INVITE gets its clean-up timer here, with its first final answer; other methods have had
    // one since they arrived.
    if (response.statusCode() >= 200 && !it->second.timer)
        it->second.timer = clock.schedule(transactionTimeout, [this, k] { serverTransactions.erase(k); });
}

QString UserAgentPrivate::allowHeader() const { return QString::fromLatin1(allowedMethods); }

// The order of the tests is essential: ACK and CANCEL refer to an earlier INVITE, then
// retransmissions are caught, then requests inside a dialog, and only what remains may start
// something new.
void UserAgentPrivate::onRequest(const Message &request)
{
    const auto via = request.topVia();
    const auto to = request.to();
    const auto from = request.from();
    // Without these headers no answer could be routed or matched, so the request is dropped.
    if (!via || !to || !from)
        return;
    const QString method = request.method();
    const QString branch = via->branch();

    if (method == QLatin1String("ACK")) {
        // The ACK of a failure carries the branch of its INVITE, whereas the ACK of a 2xx has its
        // own and is found by dialog. Neither is ever answered.
        auto it = serverTransactions.find(key(branch, QStringLiteral("INVITE")));
        if (it != serverTransactions.end() && it->second.lastResponse && it->second.lastResponse->statusCode() >= 300)
            return; // acknowledges our failure response
        if (Session *s = findDialog(request.callId(), to->tag(), from->tag()))
            s->d->onAck(request);
        return;
    }
    if (method == QLatin1String("CANCEL")) {
        auto it = serverTransactions.find(key(branch, QStringLiteral("INVITE")));
        // The session is null when the INVITE was refused before one was made, or when it has
        // since been deleted.
        if (it == serverTransactions.end() || !it->second.session) {
            respond(request, 481);
            return;
        }
        // This 200 answers only the CANCEL; the INVITE is a separate transaction and is left to
        // the session.
        respond(request, 200);
        it->second.session->d->onCancel(request);
        return;
    }
    // A retransmission gets the last answer again.
    const QString k = key(branch, method);
    // Must precede the INVITE checks, or a resent INVITE would be mistaken for a second copy and
    // refused with 482. While no answer exists yet, the repeat is absorbed.
    if (auto it = serverTransactions.find(k); it != serverTransactions.end()) {
        if (it->second.lastResponse)
            sendRaw(*it->second.lastResponse);
        return;
    }
    ServerTransaction tx;
    tx.method = method;
    tx.request = request;
    // An INVITE may wait for the user for any length of time, so its timer starts in
    // sendResponse() instead.
    if (method != QLatin1String("INVITE"))
        tx.timer = clock.schedule(transactionTimeout, [this, k] { serverTransactions.erase(k); });
    // Stored before any answer is given, because sendResponse() can record the response only in an
    // existing entry.
    serverTransactions[k] = tx;

    if (!to->tag().isEmpty()) {
        Session *s = findDialog(request.callId(), to->tag(), from->tag());
        if (!s) {
            respond(request, 481);
            return;
        }
        // Lets a later CANCEL of an INVITE inside the dialog find its session.
        serverTransactions[k].session = s;
        s->d->onInDialogRequest(request);
        return;
    }

    if (method == QLatin1String("INVITE")) {
        // The same request reaching us twice over different paths.
        const auto cseq = request.cseq();
        for (const auto &s : sessions) {
            // Such a copy has a different branch and so passed the retransmission test; Call-ID,
            // From tag and CSeq number still give it away, and one call does not ring twice.
            if (s && s->d->direction == Direction::Incoming && s->d->dialog.callId == request.callId()
                && s->d->dialog.remoteTag == from->tag() && s->d->incomingInvite.cseq()
                && s->d->incomingInvite.cseq()->number == cseq->number) {
                respond(request, 482, QStringLiteral("Loop Detected"));
                return;
            }
        }
        for (const QString &required : request.values(u"Require")) {
            if (required.compare(QLatin1String("replaces"), Qt::CaseInsensitive) != 0) {
                respond(request, 420, {}, {QStringLiteral("Unsupported: ") + required});
                return;
            }
        }
        // An INVITE without a body is fine, as the offer then follows later. Only the start of the
        // type is compared, which admits parameters after it.
        if (!request.body().isEmpty()
            && !request.header(u"Content-Type")
                    .trimmed()
                    .startsWith(QLatin1String("application/sdp"), Qt::CaseInsensitive)) {
            respond(request, 415, {}, {QStringLiteral("Accept: application/sdp")});
            return;
        }
        Session *replaced = nullptr;
        if (request.has(u"Replaces")) {
            const auto replaces = Replaces::parse(request.header(u"Replaces"));
            if (!replaces) {
                respond(request, 400, QStringLiteral("Bad Replaces"));
                return;
            }
            // The tags are named from our side: the to-tag is our own and the from-tag the peer's.
            replaced = findDialog(replaces->callId, replaces->toTag, replaces->fromTag);
            if (!replaced || replaced->isEnded()) {
                respond(request, 481);
                return;
            }
        }
        if (!running || transportState != TransportState::Connected) {
            respond(request, 480);
            return;
        }
        auto *session = new Session(q, Direction::Incoming);
        // Linked before the session starts work, so that a CANCEL can reach it from the beginning.
        serverTransactions[k].session = session;
        addSession(session);
        session->d->initIncoming(request, replaced);
        // initIncoming() may already have ended the call, and such a session is never announced.
        if (!session->d->ended)
            Q_EMIT q->newSession(session);
        return;
    }
    if (method == QLatin1String("OPTIONS")) {
        respond(request, 200, {},
                {QStringLiteral("Allow: ") + allowHeader(), QStringLiteral("Accept: application/sdp")});
        return;
    }
    // These make sense only inside a dialog, and a request without a To tag belongs to none.
    if (method == QLatin1String("BYE") || method == QLatin1String("NOTIFY") || method == QLatin1String("REFER")
        || method == QLatin1String("INFO") || method == QLatin1String("UPDATE") || method == QLatin1String("PRACK")) {
        respond(request, 481);
        return;
    }
    if (method == QLatin1String("MESSAGE") || method == QLatin1String("SUBSCRIBE") || method == QLatin1String("PUBLISH")
        || method == QLatin1String("REGISTER")) {
        respond(request, 405, {}, {QStringLiteral("Allow: ") + allowHeader()});
        return;
    }
    respond(request, 501);
}

// --- registration -------------------------------------------------------------------------------------

void UserAgentPrivate::setRegistrationState(RegistrationState state)
{
    // Repeating the current state is silent, so a successful refresh does not emit registered()
    // again.
    if (registrationState == state)
        return;
    registrationState = state;
    Q_EMIT q->registrationStateChanged(state);
    if (state == RegistrationState::Registered)
        Q_EMIT q->registered();
    else if (state == RegistrationState::Unregistered)
        Q_EMIT q->unregistered();
}

// Sends a REGISTER, or with unregister set one that expires at once. Raising the generation makes
// the handlers of earlier REGISTERs ignore their answers.
void UserAgentPrivate::sendRegister(bool unregister)
{
    clock.cancel(refreshTimer);
    refreshTimer = 0;
    const quint64 generation = ++registerGeneration;
    Uri registrar;
    // The registrar is addressed by the address of record without its user: "sip:100@pbx" becomes
    // "sip:pbx".
    registrar.scheme = aor.uri.scheme;
    registrar.host = aor.uri.host;
    registrar.port = aor.uri.port;
    Message request = Message::request(QStringLiteral("REGISTER"), registrar.toString());
    NameAddr from{settings.displayName, aor.uri, {}};
    from.params.set(QStringLiteral("tag"), registerFromTag);
    request.add(QStringLiteral("From"), from.toString());
    request.add(QStringLiteral("To"), NameAddr{settings.displayName, aor.uri, {}}.toString());
    request.add(QStringLiteral("Call-ID"), registerCallId);
    request.add(QStringLiteral("CSeq"), QStringLiteral("%1 REGISTER").arg(++registerCSeq));
    request.add(QStringLiteral("Contact"), contact);
    const qint64 expires = unregister ? 0 : settings.registerExpires.count();
    request.add(QStringLiteral("Expires"), QString::number(expires));
    request.add(QStringLiteral("Allow"), allowHeader());
    request.add(QStringLiteral("Supported"), QStringLiteral("path, replaces"));
    // A refresh keeps the Registered state while it waits, so listeners see no interruption.
    if (!unregister && registrationState != RegistrationState::Registered)
        setRegistrationState(RegistrationState::Registering);

    // Answering the last known challenge in advance saves a round trip. If the nonce is no longer
    // accepted, the new challenge is handled as a first attempt.
    if (registerChallenge) {
        request.add(QStringLiteral("Authorization"),
                    digestAuthorization(*registerChallenge,
                                        DigestCredentials{settings.authorizationUser, settings.password},
                                        request.method(), request.requestUri(), ++nonceCount, randomToken(16)));
    }
    auto ar = std::make_shared<AuthenticatedRequest>();
    ar->request = request;
    // Retries draw from the same counter, which keeps the numbers rising from one REGISTER to the
    // next.
    ar->nextCSeq = [this] { return ++registerCSeq; };
    ar->onChallenge = [this](const DigestChallenge &challenge) { registerChallenge = challenge; };
    ar->handler = [this, unregister, generation, expires](const Message &response, bool local) {
        if (generation != registerGeneration || !running)
            return;
        const int status = response.statusCode();
        if (status < 200)
            return;
        // Any final answer counts, even an error: the agent no longer regards itself as
        // registered.
        if (unregister) {
            setRegistrationState(RegistrationState::Unregistered);
            return;
        }
        if (status >= 200 && status < 300) {
            // The expiry the registrar granted for our contact.
            qint64 granted = -1;
            // The registrar may list bindings of other devices, so ours is picked by its generated
            // host. Its own expires parameter wins over the Expires header; with neither, or with
            // zero, the requested time is assumed.
            for (const QString &value : response.values(u"Contact")) {
                const auto c = NameAddr::parse(value);
                if (c && c->uri.host == viaHost) {
                    if (auto e = c->params.value(u"expires"))
                        granted = e->toLongLong();
                }
            }
            if (granted < 0 && response.has(u"Expires"))
                granted = response.header(u"Expires").toLongLong();
            if (granted <= 0)
                granted = expires;
            // Refresh ahead of the expiry: a tenth early, at least 5 s (half-way for very short ones).
            qint64 refreshMs = granted * 1000 - std::max<qint64>(5000, granted * 100);
            // For 600 s the refresh comes after 540 s and for 30 s after 25 s. For 8 s the margin
            // would leave 3 s, so half the time, 4 s, is used.
            if (refreshMs < granted * 500)
                refreshMs = granted * 500;
            refreshTimer = clock.schedule(std::chrono::milliseconds(refreshMs), [this] {
                refreshTimer = 0;
                if (running && wantRegistered && transportState == TransportState::Connected)
                    sendRegister(false);
            });
            setRegistrationState(RegistrationState::Registered);
            return;
        }
        // The registrar wants a longer expiry. It is adopted for later refreshes too, but only if
        // it exceeds the one requested and stays under an hour; since each retry must raise the
        // value, this cannot go on forever.
        if (status == 423 && response.has(u"Min-Expires")) {
            const qint64 minimum = response.header(u"Min-Expires").toLongLong();
            if (minimum > settings.registerExpires.count() && minimum < 3600) {
                settings.registerExpires = std::chrono::seconds(minimum);
                sendRegister(false);
                return;
            }
        }
        // A local failure has no status from the server, so its own phrase, such as "Connection
        // Error", serves as the cause. No retry is scheduled here: the next attempt comes from
        // registerNow() or a reconnect.
        const QString cause = local ? response.reasonPhrase() : causes::forStatus(status);
        registrationState = RegistrationState::Failed;
        Q_EMIT q->registrationStateChanged(registrationState);
        Q_EMIT q->registrationFailed(status, cause);
    };
    sendAuthenticated(ar);
}

// --- sessions -----------------------------------------------------------------------------------------

Session *UserAgentPrivate::findDialog(const QString &callId, const QString &localTag, const QString &remoteTag) const
{
    // Call-ID and both tags must match. Sessions that have no dialog yet or have ended are passed
    // over, so late requests for them get a 481.
    for (const auto &s : sessions) {
        if (!s || !s->d->hasDialog || s->d->ended)
            continue;
        const Dialog &dlg = s->d->dialog;
        if (dlg.callId == callId && dlg.localTag == localTag && dlg.remoteTag == remoteTag)
            return s;
    }
    return nullptr;
}

void UserAgentPrivate::addSession(Session *session) { sessions.append(session); }

void UserAgentPrivate::removeSession(Session *session)
{
    // Also clears out entries whose session has already been deleted.
    sessions.removeIf([session](const QPointer<Session> &s) { return !s || s == session; });
}

// Builds a request inside a dialog without changing the dialog; the caller supplies the CSeq
// number and has to keep it rising.
Message UserAgentPrivate::dialogRequest(const Dialog &dialog, const QString &method, quint32 cseq) const
{
    QString requestUri = dialog.remoteTarget;
    QStringList routes = dialog.routeSet;
    // A strict router first in the set becomes the request URI.
    if (!routes.isEmpty()) {
        // A router without "lr" expects its own address as request URI. With target T and routes
        // S, P, where S is strict, the request goes to S with the routes P, T, so the real target
        // comes last.
        const auto first = NameAddr::parse(routes.first());
        if (first && !first->uri.params.has(u"lr")) {
            requestUri = first->uri.toString();
            routes.removeFirst();
            routes.append(QLatin1Char('<') + dialog.remoteTarget + QLatin1Char('>'));
        }
    }
    Message request = Message::request(method, requestUri);
    for (const QString &route : routes)
        request.add(QStringLiteral("Route"), route);
    NameAddr from = dialog.localUri;
    from.params.set(QStringLiteral("tag"), dialog.localTag);
    NameAddr to = dialog.remoteUri;
    // The peer's tag is empty until it has answered with one, and an empty tag parameter must not
    // be sent.
    if (!dialog.remoteTag.isEmpty())
        to.params.set(QStringLiteral("tag"), dialog.remoteTag);
    request.add(QStringLiteral("From"), from.toString());
    request.add(QStringLiteral("To"), to.toString());
    request.add(QStringLiteral("Call-ID"), dialog.callId);
    request.add(QStringLiteral("CSeq"), QStringLiteral("%1 %2").arg(cseq).arg(method));
    if (method == QLatin1String("INVITE") || method == QLatin1String("REFER") || method == QLatin1String("NOTIFY")
        || method == QLatin1String("UPDATE"))
        request.add(QStringLiteral("Contact"), contact);
    return request;
}

} // namespace vq::sip
