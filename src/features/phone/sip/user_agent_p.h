#pragma once
// Inside the user agent: transactions, dialogs and the state shared by UserAgent, Session and the
// REFER classes. Not part of the interface.

#include "core/clock.h"
#include "features/phone/sip/digest.h"
#include "features/phone/sip/message.h"
#include "features/phone/sip/refer.h"
#include "features/phone/sip/user_agent.h"
#include "features/phone/sip/websocket_transport.h"

#include <QHash>
#include <QPointer>

#include <functional>
#include <map>

namespace vq::sip {

// T1 of RFC 3261 and the derived time-outs (64 * T1 for transactions).
inline constexpr std::chrono::milliseconds timerT1{500};
inline constexpr std::chrono::milliseconds timerT2{4000};
inline constexpr std::chrono::milliseconds transactionTimeout{32000};
inline constexpr std::chrono::milliseconds connectTimeout{10000};

QString randomToken(int length = 10);

// The final or provisional answer to a request; `local` marks one made up here (408 when no answer
// came in time, 503 when the connection was gone).
using ResponseHandler = std::function<void(const Message &response, bool local)>;

struct ClientTransaction {
    Message request;
    ResponseHandler handler;
    Clock::TimerId timer = 0;
    bool finalReceived = false;
};

struct ServerTransaction {
    QString method;
    Message request;
    std::optional<Message> lastResponse;
    QPointer<Session> session;
    Clock::TimerId timer = 0;
};

struct Dialog {
    QString callId;
    QString localTag;
    QString remoteTag;
    NameAddr localUri;
    NameAddr remoteUri;
    QString remoteTarget;
    QStringList routeSet;
    quint32 localCSeq = 0;
    std::optional<quint32> remoteCSeq;
};

// An outgoing request that answers digest challenges by itself: on 401/407 it is sent again with
// credentials (CSeq from nextCSeq) once per nonce.
struct AuthenticatedRequest {
    Message request;
    ResponseHandler handler;
    std::function<quint32()> nextCSeq;
    int attempts = 0;
    // Told of every challenge answered, to answer the next one ahead (REGISTER).
    std::function<void(const DigestChallenge &challenge)> onChallenge;
};

struct UserAgentPrivate {
    UserAgentPrivate(UserAgent *q, Clock &clock)
        : q(q)
        , clock(clock)
    {
    }

    UserAgent *q;
    Clock &clock;
    UserAgentSettings settings;
    bool running = false;
    QPointer<WebSocketTransport> transport;
    // Replaces the WebSocket for what is sent (the fuzz target's user agent has none).
    std::function<bool(const Message &)> sendHook;
    TransportState transportState = TransportState::Disconnected;
    RegistrationState registrationState = RegistrationState::Unregistered;
    std::map<QString, ClientTransaction> clientTransactions; // key: branch + " " + method
    std::map<QString, ServerTransaction> serverTransactions; // key: branch + " " + method
    QList<QPointer<Session>> sessions;
    QString viaHost; // "<random>.invalid"
    QString contact; // bracketed Contact value
    NameAddr aor;
    QString domain;
    quint32 nonceCount = 0;

    // Registration
    QString registerCallId;
    QString registerFromTag;
    quint32 registerCSeq = 0;
    Clock::TimerId refreshTimer = 0;
    bool wantRegistered = false;
    quint64 registerGeneration = 0;
    // The registrar's last challenge: later REGISTERs carry credentials for it from the start, so that
    // a refresh or the unregistration at stop needs no further round trip.
    std::optional<DigestChallenge> registerChallenge;

    // Reconnection
    Clock::TimerId reconnectTimer = 0;
    // Ends a connection attempt whose TCP, TLS or WebSocket handshake never completes (a server that
    // accepts and then says nothing): it counts as lost, and the next attempt follows the reconnect delay.
    Clock::TimerId connectTimer = 0;
    std::chrono::milliseconds nextReconnectDelay{0};

    // Transport
    void openTransport();
    void onConnected();
    void onDisconnected();
    void onMessage(const Message &message);
    // A request that could not be read is answered (400, or 513 over the limits), never dropped
    // silently: its sender would wait for its time-out.
    void onUnreadableRequest(const UnreadableRequest &unreadable);
    bool sendRaw(const Message &message);

    // Client side: sends a request in a new transaction (adds Via, Max-Forwards, User-Agent).
    // Returns the request as sent.
    Message sendRequest(Message request, ResponseHandler handler);
    // Sends a request outside any transaction (the ACK of a 2xx), with a Via of its own.
    void sendWithoutTransaction(Message request);
    Message sendAuthenticated(std::shared_ptr<AuthenticatedRequest> request);
    void onResponse(const Message &response);
    // (Re)starts the time-out of a client transaction: without a final answer by then it fails with 408.
    void armTimeout(const QString &key);
    void failAllClientTransactions();

    // Server side
    void onRequest(const Message &request);
    Message responseTo(const Message &request, int status, const QString &reason = {}) const;
    // The same, with our tag added to the To of a final answer that has none.
    Message taggedResponseTo(const Message &request, int status, const QString &reason = {}) const;
    void respond(const Message &request, int status, const QString &reason = {}, const QStringList &extraHeaders = {},
                 const QByteArray &body = {}, const QString &contentType = {});
    void sendResponse(const Message &request, const Message &response);

    // Registration
    void sendRegister(bool unregister);
    void setRegistrationState(RegistrationState state);

    // Sessions
    Session *findDialog(const QString &callId, const QString &localTag, const QString &remoteTag) const;
    void addSession(Session *session);
    void removeSession(Session *session);
    Message dialogRequest(const Dialog &dialog, const QString &method, quint32 cseq) const;
    QString allowHeader() const;
    void applyCommonHeaders(Message &request) const;
};

} // namespace vq::sip
