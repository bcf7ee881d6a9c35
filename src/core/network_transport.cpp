// NetworkTransport: one HTTP/1.1 exchange per connection ("connection: close"). The request is
// written once; when the connection ends before the whole answer, the reply finishes without one and
// nothing is sent again. Answers are framed by content-length, by chunks, or by the end of the
// connection; 1xx heads are skipped.

#include "core/http_transport.h"
#include "core/open_replies.h"

#include <QPointer>
#include <QSslSocket>
#include <QTimer>

#include <algorithm>

namespace vq {

namespace {

// A head longer than this is not an HTTP answer we can use.
constexpr qsizetype maxHeadSize = 64 * 1024;

int defaultPort(const QUrl &url) { return url.scheme() == QLatin1String("https") ? 443 : 80; }

QByteArray hostHeader(const QUrl &url)
{
    QByteArray host = url.host(QUrl::FullyEncoded).toLatin1();
    if (host.contains(':'))
        host = '[' + host + ']';
    if (url.port() >= 0 && url.port() != defaultPort(url))
        host += ':' + QByteArray::number(url.port());
    return host;
}

QByteArray requestHead(const HttpRequest &request)
{
    QByteArray target = request.url.path(QUrl::FullyEncoded).toLatin1();
    if (target.isEmpty())
        target = "/";
    if (request.url.hasQuery())
        target += '?' + request.url.query(QUrl::FullyEncoded).toLatin1();

    QByteArray head = request.method + ' ' + target + " HTTP/1.1\r\n";
    head += "host: " + hostHeader(request.url) + "\r\n";
    for (const auto &[name, value] : request.headers)
        head += name + ": " + value + "\r\n";
    const bool mayHaveBody = request.method == "POST" || request.method == "PUT" || request.method == "PATCH";
    if (request.body || mayHaveBody)
        head += "content-length: " + QByteArray::number(request.body ? request.body->size() : 0) + "\r\n";
    head += "connection: close\r\n\r\n";
    return head;
}

// Made and ended on the UI thread only.
int openReplies = 0;
int openRequestReplies = 0;

// An event stream is read for as long as its reader wants: it is open, but no answer is awaited.
bool asksForAStream(const HttpRequest &request)
{
    return std::any_of(request.headers.begin(), request.headers.end(), [](const auto &header) {
        return header.first.compare("accept", Qt::CaseInsensitive) == 0
            && header.second.contains(QByteArrayLiteral("text/event-stream"));
    });
}

class SocketReply final : public HttpReply {
public:
    ~SocketReply() override
    {
        --openReplies;
        if (!m_stream)
            --openRequestReplies;
    }
    SocketReply(const HttpRequest &request, const QSslConfiguration &ssl)
        : m_out(requestHead(request))
        , m_bodySize(request.body ? request.body->size() : 0)
        , m_headOnly(request.method == "HEAD")
        , m_stream(asksForAStream(request))
    {
        ++openReplies;
        if (!m_stream)
            ++openRequestReplies;
        m_headSize = m_out.size();
        if (request.body)
            m_out += *request.body;

        const QString host = request.url.host();
        const auto port = quint16(request.url.port(defaultPort(request.url)));
        if (request.url.scheme() == QLatin1String("https")) {
            auto *socket = new QSslSocket(this);
            m_socket = socket;
            socket->setSslConfiguration(ssl);
            // Never ignored: the handshake fails and the reply ends as certificateRejected.
            connect(socket, &QSslSocket::sslErrors, this, [this] { m_certificateRejected = true; });
            connect(socket, &QSslSocket::encrypted, this, [this] { m_socket->write(m_out); });
            watchSocket();
            socket->connectToHostEncrypted(host, port);
        } else {
            m_socket = new QTcpSocket(this);
            connect(m_socket, &QTcpSocket::connected, this, [this] { m_socket->write(m_out); });
            watchSocket();
            m_socket->connectToHost(host, port);
        }
    }

protected:
    void stop() override { closeSocket(); }

    void takeMore() override
    {
        if (!m_socket)
            return;
        // The socket itself reads no more from the system than the reply may hold.
        m_socket->setReadBufferSize(holdLimit());
        if (!holding() && m_socket->bytesAvailable() > 0)
            QMetaObject::invokeMethod(this, &SocketReply::onReadable, Qt::QueuedConnection);
    }

private:
    enum class Framing { length, chunked, untilClose };
    enum class Stage { head, body, chunkSize, chunkData, chunkEnd, trailer, done };

    void watchSocket()
    {
        connect(m_socket, &QTcpSocket::bytesWritten, this, &SocketReply::onWritten);
        connect(m_socket, &QTcpSocket::readyRead, this, &SocketReply::onReadable);
        // A connection that failed or closed: whatever arrived before is read first. Handled on a
        // later turn, so that the socket is never dropped inside its own signal.
        // Only sslErrors (our check refused the certificate) makes a failure certificateRejected: a
        // handshake broken off for any other reason (a peer that is not TLS, a TLS stack that gave up
        // under load) is a connection that did not answer, retried as such, not a PBX whose identity
        // could not be verified.
        connect(m_socket, &QTcpSocket::errorOccurred, this, [this](QAbstractSocket::SocketError) {
            QMetaObject::invokeMethod(this, &SocketReply::onClosed, Qt::QueuedConnection);
        });
        connect(m_socket, &QTcpSocket::disconnected, this, &SocketReply::onClosed, Qt::QueuedConnection);
    }

    void onWritten(qint64 bytes)
    {
        m_written += bytes;
        if (m_bodySize > 0 && m_written > m_headSize)
            Q_EMIT uploadProgress(qMin(m_written - m_headSize, m_bodySize), m_bodySize);
        if (m_written >= m_out.size() && !m_sent) {
            m_sent = true;
            m_out.clear();
            Q_EMIT requestSent();
        }
    }

    void onReadable()
    {
        // A reply that holds its limit takes nothing: the rest waits in the connection.
        if (!m_socket || holding())
            return;
        m_in += m_socket->readAll();
        parse();
    }

    void onClosed()
    {
        if (isFinished())
            return;
        // What arrived before the end is taken whole, held or not: the connection has nothing more.
        if (m_socket) {
            m_in += m_socket->readAll();
            parse();
        }
        if (isFinished())
            return;
        closeSocket();
        if (hasHead() && m_framing == Framing::untilClose) {
            finish(Failure::none);
            return;
        }
        finish(m_certificateRejected && !hasHead() ? Failure::certificateRejected : Failure::noAnswer);
    }

    // Reads what m_in holds as far as it goes.
    void parse()
    {
        // Stops (keeping what is left) when a stage needs more bytes than have arrived.
        while (!isFinished()) {
            switch (m_stage) {
            case Stage::head:
                if (!parseHead())
                    return;
                break;
            case Stage::body: {
                if (m_in.isEmpty())
                    return;
                QByteArray piece = m_in;
                if (m_framing == Framing::length)
                    piece = m_in.left(m_remaining);
                m_in.remove(0, piece.size());
                m_remaining -= piece.size();
                receiveBody(piece);
                if (m_framing == Framing::length && m_remaining == 0)
                    m_stage = Stage::done;
                break;
            }
            case Stage::chunkSize: {
                const auto line = takeLine();
                if (!line)
                    return;
                bool ok = false;
                const QByteArray size = line->split(';').first().trimmed();
                m_remaining = size.toLongLong(&ok, 16);
                if (!ok || m_remaining < 0)
                    return fail();
                m_stage = m_remaining == 0 ? Stage::trailer : Stage::chunkData;
                break;
            }
            case Stage::chunkData: {
                if (m_in.isEmpty())
                    return;
                const QByteArray piece = m_in.left(m_remaining);
                m_in.remove(0, piece.size());
                m_remaining -= piece.size();
                receiveBody(piece);
                if (m_remaining == 0)
                    m_stage = Stage::chunkEnd;
                break;
            }
            case Stage::chunkEnd: {
                const auto line = takeLine();
                if (!line)
                    return;
                if (!line->isEmpty())
                    return fail();
                m_stage = Stage::chunkSize;
                break;
            }
            case Stage::trailer: {
                const auto line = takeLine();
                if (!line)
                    return;
                if (line->isEmpty())
                    m_stage = Stage::done;
                break;
            }
            case Stage::done:
                closeSocket();
                finish(Failure::none);
                return;
            }
        }
    }

    // The next line without its end, once it arrived whole.
    std::optional<QByteArray> takeLine()
    {
        const auto end = m_in.indexOf('\n');
        if (end < 0) {
            if (m_in.size() > maxHeadSize)
                fail();
            return std::nullopt;
        }
        QByteArray line = m_in.left(end);
        m_in.remove(0, end + 1);
        if (line.endsWith('\r'))
            line.chop(1);
        return line;
    }

    // Reads a whole head when it arrived; false while more is needed.
    bool parseHead()
    {
        auto end = m_in.indexOf("\r\n\r\n");
        if (end < 0) {
            if (m_in.size() > maxHeadSize)
                fail();
            return false;
        }
        const QByteArray head = m_in.left(end);
        m_in.remove(0, end + 4);

        const QList<QByteArray> lines = head.split('\n');
        const QList<QByteArray> statusLine = lines.first().trimmed().split(' ');
        bool ok = false;
        const int status = statusLine.size() >= 2 ? statusLine.at(1).toInt(&ok) : 0;
        if (!statusLine.first().startsWith("HTTP/1.") || !ok || status < 100 || status > 999) {
            fail();
            return false;
        }
        if (status < 200)
            return true; // an interim answer; the real one follows

        HttpHeaders headers;
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const QByteArray line = lines.at(i).trimmed();
            const auto colon = line.indexOf(':');
            if (colon <= 0)
                continue;
            headers.append({line.left(colon).trimmed(), line.mid(colon + 1).trimmed()});
        }
        receiveHead(status, headers);
        if (isFinished())
            return false;

        const auto encoding = header("transfer-encoding");
        const auto length = header("content-length");
        m_stage = Stage::body;
        if (m_headOnly || status == 204 || status == 304) {
            m_stage = Stage::done;
        } else if (encoding && encoding->toLower().contains("chunked")) {
            m_framing = Framing::chunked;
            m_stage = Stage::chunkSize;
        } else if (length) {
            m_framing = Framing::length;
            m_remaining = length->toLongLong(&ok);
            if (!ok || m_remaining < 0) {
                fail();
                return false;
            }
            if (m_remaining == 0)
                m_stage = Stage::done;
        } else {
            m_framing = Framing::untilClose;
        }
        return true;
    }

    // An answer that is not HTTP we can read: as good as none.
    void fail()
    {
        closeSocket();
        finish(Failure::noAnswer);
    }

    void closeSocket()
    {
        if (!m_socket)
            return;
        m_socket->disconnect(this);
        m_socket->abort();
        m_socket->deleteLater();
        m_socket = nullptr;
    }

    QTcpSocket *m_socket = nullptr;
    QByteArray m_out;
    qint64 m_headSize = 0;
    qint64 m_bodySize = 0;
    qint64 m_written = 0;
    bool m_sent = false;
    bool m_headOnly = false;
    bool m_stream = false;
    bool m_certificateRejected = false;

    QByteArray m_in;
    Stage m_stage = Stage::head;
    Framing m_framing = Framing::untilClose;
    qint64 m_remaining = 0;
};

} // namespace

NetworkTransport::NetworkTransport(std::optional<QSslConfiguration> ssl)
    : m_ssl(ssl.value_or(QSslConfiguration::defaultConfiguration()))
{
}

HttpReply *NetworkTransport::send(const HttpRequest &request) { return new SocketReply(request, m_ssl); }

int openNetworkReplies() { return openReplies; }

int openNetworkRequests() { return openRequestReplies; }

} // namespace vq
