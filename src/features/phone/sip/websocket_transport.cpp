/*
 * Carries SIP messages over one WebSocket at a time, one text frame for each message sent, and
 * reports the loss of a connection once. open() builds a fresh socket whose handlers feed
 * receive() and lost(); receive() parses a frame and emits a message, an unreadable but answerable
 * request, or nothing. m_connected gates send(), and m_reported keeps a loss from being told
 * twice. Nothing here reconnects: after disconnected() it takes another open().
 */
#include "features/phone/sip/websocket_transport.h"

#include <QLoggingCategory>
#include <QNetworkRequest>
#include <QWebSocket>
#include <QWebSocketHandshakeOptions>

Q_LOGGING_CATEGORY(lcSipTransport, "vq.sip.transport", QtWarningMsg)

namespace vq::sip {

WebSocketTransport::WebSocketTransport(QObject *parent)
    : QObject(parent)
{
}

WebSocketTransport::~WebSocketTransport()
{
    // The handlers are cut first, because abort() can emit disconnected() and would run lost() on
    // an object being destroyed.
    if (m_socket) {
        m_socket->disconnect(this);
        m_socket->abort();
        delete m_socket;
    }
}

void WebSocketTransport::open(const QUrl &url, const std::optional<QSslConfiguration> &ssl)
{
    // The earlier socket goes without a disconnected() of its own. It is freed with deleteLater()
    // because open() can be called from inside one of that socket's signals.
    if (m_socket) {
        m_socket->disconnect(this);
        m_socket->abort();
        m_socket->deleteLater();
    }
    m_connected = false;
    // Arms the one disconnected() that this attempt may emit.
    m_reported = false;
    auto *socket = new QWebSocket(QString(), QWebSocketProtocol::VersionLatest, this);
    m_socket = socket;
    // Bounded buffering: a frame somewhat larger than any SIP message we accept is still read (and
    // dropped by the parser); a huge one closes the connection.
    socket->setMaxAllowedIncomingMessageSize(quint64(16 * Message::maxSize));
    socket->setMaxAllowedIncomingFrameSize(quint64(16 * Message::maxSize));
    if (ssl) {
        QSslConfiguration config = *ssl;
        // The peer is always checked, whatever the caller's configuration says.
        if (config.peerVerifyMode() == QSslSocket::VerifyNone || config.peerVerifyMode() == QSslSocket::QueryPeer)
            config.setPeerVerifyMode(QSslSocket::VerifyPeer);
        socket->setSslConfiguration(config);
    }
    connect(socket, &QWebSocket::connected, this, [this, socket] {
        if (socket != m_socket)
            return;
        // A server can complete the handshake without choosing a subprotocol. That counts as a
        // loss, and connected() is not emitted for it.
        if (socket->subprotocol() != QLatin1String("sip")) {
            lost(QStringLiteral("server did not accept the sip subprotocol"));
            return;
        }
        m_connected = true;
        Q_EMIT connected();
    });
    connect(socket, &QWebSocket::disconnected, this, [this, socket] {
        if (socket == m_socket)
            lost(socket->closeReason().isEmpty() ? socket->errorString() : socket->closeReason());
    });
    // Before the connection is up, an error means the attempt failed. Once connected, errors are
    // left to the disconnected handler above, which prefers the server's close reason to the error
    // text.
    connect(socket, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), this, [this, socket](QAbstractSocket::SocketError) {
        if (socket == m_socket && !m_connected)
            lost(socket->errorString());
    });
    connect(socket, &QWebSocket::sslErrors, this, [this, socket](const QList<QSslError> &) {
        // Never ignored: the connection fails.
        if (socket == m_socket)
            lost(QStringLiteral("TLS certificate rejected"));
    });
    connect(socket, &QWebSocket::textMessageReceived, this,
            [this](const QString &text) { receive(text.toUtf8()); });
    connect(socket, &QWebSocket::binaryMessageReceived, this, [this](const QByteArray &data) { receive(data); });
    QWebSocketHandshakeOptions options;
    options.setSubprotocols({QStringLiteral("sip")});
    socket->open(QNetworkRequest(url), options);
}

void WebSocketTransport::close()
{
    // Closing on request is not a loss: lost() stays silent until the next open() clears this
    // flag.
    m_reported = true;
    m_connected = false;
    if (m_socket) {
        QWebSocket *socket = m_socket;
        m_socket = nullptr;
        socket->disconnect(this);
        // Let what was written go out with the close frame, then free the socket.
        connect(socket, &QWebSocket::disconnected, socket, &QObject::deleteLater);
        socket->close();
        // A socket that is already unconnected emits no further disconnected(), so the
        // deleteLater() connected above would not run for it.
        if (socket->state() == QAbstractSocket::UnconnectedState)
            socket->deleteLater();
    }
}

bool WebSocketTransport::send(const Message &message)
{
    if (!m_connected || !m_socket)
        return false;
    m_socket->sendTextMessage(QString::fromUtf8(message.serialize()));
    return true;
}

void WebSocketTransport::receive(const QByteArray &data)
{
    // Keep-alive frames carry only line breaks.
    if (data.trimmed().isEmpty())
        return;
    QString error;
    auto message = Message::parse(data, &error);
    if (!message) {
        if (const auto unreadable = unreadableRequest(data)) {
            qCDebug(lcSipTransport) << "a malformed request is answered with" << unreadable->status << ":" << error;
            Q_EMIT unreadableRequestReceived(*unreadable);
            return;
        }
        qCDebug(lcSipTransport) << "dropped a malformed message:" << error;
        return;
    }
    if (message->isResponse() && message->values(u"Via").size() != 1) {
        // A response for us carries only our own Via.
        qCDebug(lcSipTransport) << "dropped a response with several Via headers";
        return;
    }
    Q_EMIT messageReceived(*message);
}

void WebSocketTransport::lost(const QString &reason)
{
    m_connected = false;
    if (m_socket) {
        QWebSocket *socket = m_socket;
        // Cleared before abort(), so that isConnected(), send() and the handlers' comparison with
        // m_socket already see no connection.
        m_socket = nullptr;
        socket->disconnect(this);
        socket->abort();
        socket->deleteLater();
    }
    if (m_reported)
        return;
    m_reported = true;
    // Emitted last: a receiver may call open() at once, which replaces m_socket and clears
    // m_reported, and nothing after this line may undo that.
    Q_EMIT disconnected(reason);
}

} // namespace vq::sip
