/*
 * Listens on a loopback port and answers HTTP/1.1 requests from a table of scripted responses;
 * without TLS it accepts connections and leaves whatever arrives unread. Bytes from a socket
 * gather in m_buffers until a whole request is there, which is then recorded in requests, answered
 * and announced through requestReceived(). Streamed answers leave their socket in m_streams, the
 * list that push(), unsent() and finish() work on. A route has to be set with on() before its
 * request arrives, or the client gets the 404.
 */
#include "test_https_server.h"

#include <QSslConfiguration>

namespace vq::test {

namespace {

QSslConfiguration serverConfiguration(const TestAuthority &authority)
{
    QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
    ssl.setLocalCertificate(authority.server);
    ssl.setPrivateKey(authority.serverKey);
    ssl.setPeerVerifyMode(QSslSocket::VerifyNone);
    return ssl;
}

QByteArray reason(int status)
{
    switch (status) {
    case 200:
        return "OK";
    case 302:
        return "Found";
    case 304:
        return "Not Modified";
    case 401:
        return "Unauthorized";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 502:
        return "Bad Gateway";
    default:
        return "Status";
    }
}

} // namespace

TestHttpsServer::TestHttpsServer(const TestAuthority &authority, bool tls)
{
    if (tls) {
        auto *server = new QSslServer(this);
        server->setSslConfiguration(serverConfiguration(authority));
        // Handshake failures on purpose (a client that rejects us) are part of the tests.
        server->setHandshakeTimeout(60000);
        m_server = server;
    } else {
        m_server = new QTcpServer(this);
    }
    // Port 0 lets the system pick a free port, so port() has a useful value only after this call.
    m_server->listen(QHostAddress::LocalHost, 0);
    // One signal may stand for several waiting connections, hence the loop until none is left.
    // Without TLS the socket stays open but gets no handlers, so a client's handshake waits.
    auto take = [this, tls] {
        while (auto *socket = m_server->nextPendingConnection()) {
            socket->setParent(this);
            if (tls)
                serve(socket);
        }
    };
    // A TLS server offers a connection once its handshake is done.
    if (tls)
        connect(m_server, &QTcpServer::pendingConnectionAvailable, this, take);
    else
        connect(m_server, &QTcpServer::newConnection, this, take);
}

TestHttpsServer::~TestHttpsServer() = default;

quint16 TestHttpsServer::port() const { return m_server->serverPort(); }

QString TestHttpsServer::baseUrl() const { return QStringLiteral("https://127.0.0.1:%1").arg(port()); }

QString TestHttpsServer::apiUrl() const { return baseUrl() + QStringLiteral("/api"); }

void TestHttpsServer::on(const QByteArray &method, const QByteArray &path, TestResponse response)
{
    m_routes.insert(method + ' ' + path, std::move(response));
}

void TestHttpsServer::useAuthority(const TestAuthority &authority)
{
    if (auto *server = qobject_cast<QSslServer *>(m_server))
        server->setSslConfiguration(serverConfiguration(authority));
}

void TestHttpsServer::push(const QByteArray &chunk)
{
    for (const auto &socket : std::as_const(m_streams)) {
        if (socket) {
            // The size goes out in hexadecimal: 26 bytes are announced as 1a. An empty chunk would
            // be sent with size 0 and so end the body, which is the job of finish().
            socket->write(QByteArray::number(chunk.size(), 16) + "\r\n" + chunk + "\r\n");
            socket->flush();
        }
    }
}

qint64 TestHttpsServer::unsent() const
{
    qint64 bytes = 0;
    for (const auto &socket : m_streams) {
        if (!socket)
            continue;
        // For a TLS socket bytesToWrite() counts plain bytes not yet encrypted and
        // encryptedBytesToWrite() the encrypted ones still waiting, so both are added.
        bytes += socket->bytesToWrite();
        if (const auto *tls = qobject_cast<const QSslSocket *>(socket.data()))
            bytes += tls->encryptedBytesToWrite();
    }
    return bytes;
}

void TestHttpsServer::finish()
{
    for (const auto &socket : std::as_const(m_streams)) {
        if (socket) {
            socket->write("0\r\n\r\n");
            socket->disconnectFromHost();
        }
    }
    // Emptied so that a later push() does not write to answers that have ended.
    m_streams.clear();
}

void TestHttpsServer::serve(QTcpSocket *socket)
{
    connect(socket, &QTcpSocket::readyRead, this, [this, socket] {
        QByteArray &buffer = m_buffers[socket];
        buffer += socket->readAll();
        const int headEnd = buffer.indexOf("\r\n\r\n");
        if (headEnd < 0)
            return;
        const QList<QByteArray> lines = buffer.left(headEnd).split('\n');
        TestRequest request;
        const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
        request.method = first.value(0);
        request.target = first.value(1);
        for (int i = 1; i < lines.size(); ++i) {
            const int colon = lines[i].indexOf(':');
            if (colon > 0)
                request.headers.insert(lines[i].left(colon).trimmed().toLower(), lines[i].mid(colon + 1).trimmed());
        }
        const int length = request.headers.value("content-length", "0").toInt();
        // The 4 is the blank line after the head. With headEnd 100 and a length of 20 the request
        // is complete at 124 bytes; until then the buffer waits for the next readyRead.
        if (buffer.size() < headEnd + 4 + length)
            return;
        request.body = buffer.mid(headEnd + 4, length);
        buffer.remove(0, headEnd + 4 + length);
        requests.append(request);
        // The request is already recorded here, so a listener of requestReceived() finds it in
        // requests. The buffer reference must not be used after this call, since closing the
        // socket can remove its entry.
        answer(socket, request);
        Q_EMIT requestReceived();
    });
    connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
        m_buffers.remove(socket);
        socket->deleteLater();
    });
}

void TestHttpsServer::answer(QTcpSocket *socket, const TestRequest &request)
{
    const QByteArray path =
        request.target.left(request.target.indexOf('?') >= 0 ? request.target.indexOf('?') : request.target.size());
    TestResponse response =
        m_routes.value(request.method + ' ' + path, TestResponse{404, QByteArray(), {}, false, false});
    if (response.silent)
        return;
    QByteArray head = "HTTP/1.1 " + QByteArray::number(response.status) + ' ' + reason(response.status) + "\r\n";
    for (const auto &[name, value] : std::as_const(response.headers))
        head += name + ": " + value + "\r\n";
    if (response.streamed) {
        head += "Transfer-Encoding: chunked\r\nConnection: close\r\n\r\n";
        socket->write(head);
        socket->flush();
        m_streams.append(socket);
        return;
    }
    head += "Content-Length: " + QByteArray::number(response.body.size()) + "\r\nConnection: close\r\n\r\n";
    socket->write(head + response.body);
    socket->disconnectFromHost();
}

} // namespace vq::test
