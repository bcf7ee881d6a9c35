#pragma once
// A SIP peer for the user agent's tests: a WebSocket server (subprotocol "sip") on loopback that
// records what the user agent sends and answers as the test scripts it.

#include "features/phone/sip/message.h"
#include "features/phone/sip/sdp_provider.h"

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QUrl>
#include <QWebSocket>
#include <QWebSocketServer>

#include <optional>

namespace vq::sip::test {

class ScriptedPeer : public QObject {
    Q_OBJECT
public:
    ScriptedPeer();
    QUrl url() const;
    bool waitConnected(int timeoutMs = 5000);
    int connections() const { return m_connections; }

    // The next request of that method (removed from what arrived), waiting for it when needed.
    std::optional<Message> request(const QString &method, int timeoutMs = 5000);
    // The next response with that status to a request of that method.
    std::optional<Message> response(int status, const QString &method, int timeoutMs = 5000);
    // Nothing of that kind has arrived: checked after a round trip, so that whatever the user agent
    // sent for what came before is in.
    bool noRequest(const QString &method);
    bool noResponse(int status, const QString &method);
    // Sends an OPTIONS and waits for its answer: the user agent has handled all that was sent before
    // (it handles messages in order, and what it sends goes out in order on the one connection).
    bool roundTrip(int timeoutMs = 5000);

    void send(const Message &message);
    // Sends the bytes as they are: in a text frame, or in a binary frame when they are not UTF-8.
    void sendRaw(const QByteArray &data);
    void drop();

    // A response to a request of the user agent; the To gets the peer's tag when it has none.
    Message reply(const Message &request, int status, const QStringList &headers = {}, const QByteArray &body = {});
    // A request from the peer's side ("Bob", sip:101@pbx.test) to the user agent ("sip:100@pbx.test").
    Message make(const QString &method, const QString &callId, const QString &fromTag, const QString &toTag, int cseq,
                 const QStringList &headers = {}, const QByteArray &body = {});

    static const QString peerTag;

private:
    using Match = std::function<bool(const Message &)>;
    std::optional<Message> take(const Match &match, int timeoutMs);
    std::optional<Message> takeArrived(const Match &match);
    static Match requestOf(const QString &method);
    static Match responseOf(int status, const QString &method);
    QWebSocketServer m_server;
    QPointer<QWebSocket> m_socket;
    QList<Message> m_inbox;
    int m_connections = 0;
    int m_branch = 0;
};

// Holds an operation of FakeSdp until opened.
class Gate : public QObject {
    Q_OBJECT
Q_SIGNALS:
    void opened();
};

// The media side of a test call: fixed SDP texts, and a log of what the user agent asked for.
class FakeSdp : public SdpProvider {
public:
    QStringList log;
    bool refuseOffers = false;
    // Offers from the peer are refused (488), or applied and then not answered (500).
    bool refuseRemoteOffers = false;
    bool failAnswers = false;
    // When set, applying a remote answer waits for the gate to open (and logs "gate passed" then; the
    // opening reaches it on a later turn of the event loop).
    QPointer<Gate> answerGate;
    vq::Task<std::optional<QString>> createOffer(OfferOptions options) override;
    vq::Task<bool> applyRemoteOffer(QString sdp) override;
    vq::Task<std::optional<QString>> createAnswer(OfferOptions options) override;
    vq::Task<bool> applyRemoteAnswer(QString sdp) override;
    void offerRejected() override { log << QStringLiteral("rejected"); }
    void close() override { log << QStringLiteral("close"); }
};

} // namespace vq::sip::test
