#pragma once
// The one WebSocket (subprotocol "sip") that carries every SIP message of the user agent.

#include "features/phone/sip/message.h"

#include <QObject>
#include <QPointer>
#include <QSslConfiguration>
#include <QUrl>

#include <optional>

class QWebSocket;

namespace vq::sip {

class WebSocketTransport : public QObject {
    Q_OBJECT
public:
    explicit WebSocketTransport(QObject *parent = nullptr);
    ~WebSocketTransport() override;

    // Opens a new connection (closing any earlier one). ssl: the TLS configuration to use, none for
    // Qt's default (the system's trust store). Host names are always verified.
    void open(const QUrl &url, const std::optional<QSslConfiguration> &ssl);
    void close();
    bool isConnected() const { return m_connected; }
    // Sends one message in one frame; false when there is no connection.
    bool send(const Message &message);

Q_SIGNALS:
    void connected();
    // The connection was closed, lost or could not be opened. Emitted once per open().
    void disconnected(const QString &reason);
    // A well-formed message arrived.
    void messageReceived(const vq::sip::Message &message);
    // A malformed request arrived that can still be answered; other malformed messages are dropped.
    void unreadableRequestReceived(const vq::sip::UnreadableRequest &request);

private:
    void receive(const QByteArray &data);
    void lost(const QString &reason);

    QPointer<QWebSocket> m_socket;
    bool m_connected = false;
    bool m_reported = true;
};

} // namespace vq::sip
