#include "scripted_peer.h"

#include <QCoroSignal>
#include <QTest>

namespace vq::sip::test {

const QString ScriptedPeer::peerTag = QStringLiteral("peer");

ScriptedPeer::ScriptedPeer()
    : m_server(QStringLiteral("peer"), QWebSocketServer::NonSecureMode)
{
    m_server.setSupportedSubprotocols({QStringLiteral("sip")});
    // With no port given the system picks a free one, which url() reads back from the server.
    m_server.listen(QHostAddress::LocalHost);
    connect(&m_server, &QWebSocketServer::newConnection, this, [this] {
        while (auto *socket = m_server.nextPendingConnection()) {
            // The server hands its sockets over unowned: the peer keeps them until it ends.
            socket->setParent(this);
            ++m_connections;
            // Sending and drop() use the newest connection; text from earlier sockets still lands
            // in the same inbox.
            m_socket = socket;
            connect(socket, &QWebSocket::textMessageReceived, this, [this](const QString &text) {
                // Text that does not parse leaves no entry, so a test waiting for it runs into its
                // timeout.
                if (auto m = Message::parse(text.toUtf8()))
                    m_inbox.append(*m);
            });
        }
    });
}

QUrl ScriptedPeer::url() const { return QUrl(QStringLiteral("ws://127.0.0.1:%1/").arg(m_server.serverPort())); }

bool ScriptedPeer::waitConnected(int timeoutMs)
{
    return QTest::qWaitFor([this] { return m_socket && m_socket->state() == QAbstractSocket::ConnectedState; },
                           timeoutMs);
}

std::optional<Message> ScriptedPeer::takeArrived(const Match &match)
{
    // Oldest first: of two matches the earlier is returned and the later stays for the next call.
    for (qsizetype i = 0; i < m_inbox.size(); ++i) {
        if (match(m_inbox[i]))
            return m_inbox.takeAt(i);
    }
    return std::nullopt;
}

std::optional<Message> ScriptedPeer::take(const Match &match, int timeoutMs)
{
    std::optional<Message> found;
    // Whether it came is what found says.
    static_cast<void>(QTest::qWaitFor(
        [&] {
            // The check itself takes the message out, so a message already in the inbox is
            // returned without waiting.
            found = takeArrived(match);
            return found.has_value();
        },
        timeoutMs));
    return found;
}

ScriptedPeer::Match ScriptedPeer::requestOf(const QString &method)
{
    // Captured by copy, because the predicate outlives the reference it was made from.
    return [method](const Message &m) { return m.isRequest() && m.method() == method; };
}

ScriptedPeer::Match ScriptedPeer::responseOf(int status, const QString &method)
{
    return [status, method](const Message &m) {
        // The status alone is ambiguous, as a 200 may answer an INVITE or a BYE; the CSeq method
        // tells them apart.
        return m.isResponse() && m.statusCode() == status && m.cseq()->method == method;
    };
}

std::optional<Message> ScriptedPeer::request(const QString &method, int timeoutMs)
{
    return take(requestOf(method), timeoutMs);
}

std::optional<Message> ScriptedPeer::response(int status, const QString &method, int timeoutMs)
{
    return take(responseOf(status, method), timeoutMs);
}

// Also false when the round trip gets no answer, so true means both that it completed and that
// nothing matched. A match found here is removed.
bool ScriptedPeer::noRequest(const QString &method) { return roundTrip() && !takeArrived(requestOf(method)); }

bool ScriptedPeer::noResponse(int status, const QString &method)
{
    return roundTrip() && !takeArrived(responseOf(status, method));
}

bool ScriptedPeer::roundTrip(int timeoutMs)
{
    // make() increments the same counter, so each round trip has its own Call-ID: from 4,
    // round-trip-5 goes with branch peer5.
    const QString callId = QStringLiteral("round-trip-%1").arg(m_branch + 1);
    send(make(QStringLiteral("OPTIONS"), callId, QStringLiteral("rt"), {}, 1));
    return take([&](const Message &m) { return m.isResponse() && m.callId() == callId; }, timeoutMs).has_value();
}

void ScriptedPeer::send(const Message &message) { sendRaw(message.serialize()); }

void ScriptedPeer::sendRaw(const QByteArray &data)
{
    if (!m_socket)
        return;
    // A text frame must be UTF-8; other bytes go as they are in a binary frame.
    const QString text = QString::fromUtf8(data);
    // Invalid bytes decode to U+FFFD and so do not encode back to themselves: FF would return as
    // EF BF BD.
    if (text.toUtf8() == data)
        m_socket->sendTextMessage(text);
    else
        m_socket->sendBinaryMessage(data);
}

void ScriptedPeer::drop()
{
    // Cuts the connection without a closing handshake, as a network loss would.
    if (m_socket)
        m_socket->abort();
}

Message ScriptedPeer::reply(const Message &request, int status, const QStringList &headers, const QByteArray &body)
{
    Message r = Message::response(status, {});
    for (const auto &via : request.values(u"Via"))
        r.add(QStringLiteral("Via"), via);
    r.add(QStringLiteral("From"), request.header(u"From"));
    QString to = request.header(u"To");
    // A 100 gets no tag, while a 180 to an untagged To does. A To that has one, as within a
    // dialog, is kept.
    if (status > 100 && !to.contains(QLatin1String(";tag=")))
        to += QStringLiteral(";tag=") + peerTag;
    r.add(QStringLiteral("To"), to);
    r.add(QStringLiteral("Call-ID"), request.callId());
    r.add(QStringLiteral("CSeq"), request.header(u"CSeq"));
    for (const QString &h : headers) {
        // Only the first colon splits, so "Contact: <sip:a@b>" keeps the colon in its value.
        const qsizetype colon = h.indexOf(QLatin1Char(':'));
        r.add(h.left(colon).trimmed(), h.mid(colon + 1).trimmed());
    }
    if (!body.isEmpty())
        r.setBody(body, QStringLiteral("application/sdp"));
    return *Message::parse(r.serialize()); // as it reads on the wire
}

Message ScriptedPeer::make(const QString &method, const QString &callId, const QString &fromTag, const QString &toTag,
                           int cseq, const QStringList &headers, const QByteArray &body)
{
    Message m = Message::request(method, QStringLiteral("sip:100@ua.invalid;transport=ws"));
    // A new branch makes each request a new transaction; z9hG4bK is the prefix RFC 3261 requires.
    m.add(QStringLiteral("Via"), QStringLiteral("SIP/2.0/WSS proxy.invalid;branch=z9hG4bKpeer%1").arg(++m_branch));
    m.add(QStringLiteral("Max-Forwards"), QStringLiteral("70"));
    m.add(QStringLiteral("From"), QStringLiteral("\"Bob\" <sip:101@pbx.test>;tag=") + fromTag);
    // An empty toTag makes a request outside any dialog, such as a first INVITE.
    m.add(QStringLiteral("To"),
          QStringLiteral("<sip:100@pbx.test>") + (toTag.isEmpty() ? QString() : QStringLiteral(";tag=") + toTag));
    m.add(QStringLiteral("Call-ID"), callId);
    m.add(QStringLiteral("CSeq"), QStringLiteral("%1 %2").arg(cseq).arg(method));
    m.add(QStringLiteral("Contact"), QStringLiteral("<sip:101@peer.invalid;transport=ws>"));
    for (const QString &h : headers) {
        const qsizetype colon = h.indexOf(QLatin1Char(':'));
        m.add(h.left(colon).trimmed(), h.mid(colon + 1).trimmed());
    }
    if (!body.isEmpty())
        m.setBody(body,
                  method == QLatin1String("INVITE") || method == QLatin1String("ACK")
                      ? QStringLiteral("application/sdp")
                      : QStringLiteral("text/plain"));
    return *Message::parse(m.serialize()); // as it reads on the wire
}

vq::Task<std::optional<QString>> FakeSdp::createOffer(OfferOptions options)
{
    log << QStringLiteral("offer hold=%1").arg(options.hold);
    if (refuseOffers)
        co_return std::nullopt;
    // The differing text lets a test recognize a hold offer in the other side's log.
    co_return options.hold ? QStringLiteral("v=0 offer sendonly") : QStringLiteral("v=0 offer");
}

vq::Task<bool> FakeSdp::applyRemoteOffer(QString sdp)
{
    log << QStringLiteral("remote-offer ") + sdp;
    co_return !refuseRemoteOffers;
}

vq::Task<std::optional<QString>> FakeSdp::createAnswer(OfferOptions options)
{
    log << QStringLiteral("answer hold=%1").arg(options.hold);
    if (failAnswers)
        co_return std::nullopt;
    co_return QStringLiteral("v=0 answer");
}

vq::Task<bool> FakeSdp::applyRemoteAnswer(QString sdp)
{
    log << QStringLiteral("remote-answer ") + sdp;
    if (answerGate) {
        // Waits for the next emission, so the gate must be opened after the "remote-answer" entry
        // appears, not before.
        co_await qCoro(answerGate.data(), &Gate::opened);
        log << QStringLiteral("gate passed");
    }
    co_return true;
}

} // namespace vq::sip::test
