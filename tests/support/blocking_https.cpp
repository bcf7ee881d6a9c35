/*
 * Performs one HTTPS exchange on the calling thread with the socket's waitFor calls, from TLS
 * handshake through request to parsed reply. A single deadline covers all the phases, so time
 * spent in the handshake shortens what is left for writing and reading. Failing before a full
 * header block arrives gives status 0 and an error text.
 */
#include "blocking_https.h"

#include <QDeadlineTimer>
#include <QSslConfiguration>
#include <QSslSocket>

namespace vq::test {

BlockingReply blockingHttps(const QString &host, quint16 port, const QList<QSslCertificate> &trust,
                            const QByteArray &verb, const QByteArray &target, const QByteArray &body,
                            const QList<QPair<QByteArray, QByteArray>> &headers, int timeoutMs)
{
    BlockingReply reply;
    QDeadlineTimer deadline(timeoutMs);
    QSslSocket socket;
    auto config = QSslConfiguration::defaultConfiguration();
    config.setCaCertificates(trust);
    config.setPeerVerifyMode(QSslSocket::VerifyPeer);
    socket.setSslConfiguration(config);
    socket.connectToHostEncrypted(host, port);
    if (!socket.waitForEncrypted(int(deadline.remainingTime()))) {
        reply.error = socket.errorString();
        return reply;
    }
    // An IPv6 literal needs brackets so that its colons stay apart from the port's: "::1" with
    // port 8443 becomes "[::1]:8443".
    const QByteArray hostName = host.contains(QLatin1Char(':')) ? '[' + host.toUtf8() + ']' : host.toUtf8();
    QByteArray request = verb + ' ' + target + " HTTP/1.1\r\nHost: " + hostName + ':' + QByteArray::number(port) +
                         "\r\nConnection: close\r\n";
    for (const auto &[name, value] : headers)
        request += name + ": " + value + "\r\n";
    request += "Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body;
    socket.write(request);
    // write() only queues the bytes; without an event loop, these waits push them out.
    while (socket.bytesToWrite() > 0 && socket.waitForBytesWritten(int(deadline.remainingTime()))) {
    }

    QByteArray raw;
    qsizetype headEnd = -1;
    qsizetype contentLength = -1;
    for (;;) {
        raw += socket.readAll();
        // Headers are parsed once, when the blank line has arrived, even if it came split over
        // several reads.
        if (headEnd < 0 && (headEnd = raw.indexOf("\r\n\r\n")) >= 0) {
            const auto lines = raw.left(headEnd).split('\n');
            const auto statusLine = lines.value(0).trimmed().split(' ');
            reply.status = statusLine.value(1).toInt();
            for (qsizetype i = 1; i < lines.size(); ++i) {
                const auto colon = lines[i].indexOf(':');
                if (colon <= 0)
                    continue;
                const QByteArray name = lines[i].left(colon).trimmed().toLower();
                const QByteArray value = lines[i].mid(colon + 1).trimmed();
                reply.headers.append({name, value});
                if (name == "content-length")
                    contentLength = value.toLongLong();
            }
        }
        // The 4 is the length of the blank-line separator: with headEnd 100 and a length of 20,
        // reading stops at 124 bytes. Without Content-Length, it goes on until the peer closes or
        // time runs out.
        if (headEnd >= 0 && contentLength >= 0 && raw.size() - headEnd - 4 >= contentLength)
            break;
        if (deadline.hasExpired() || !socket.waitForReadyRead(int(deadline.remainingTime())))
            break;
    }
    if (headEnd < 0) {
        reply.status = 0;
        reply.error = QStringLiteral("no complete answer: %1").arg(socket.errorString());
        return reply;
    }
    reply.body = raw.mid(headEnd + 4);
    if (contentLength >= 0)
        reply.body.truncate(contentLength);
    return reply;
}

} // namespace vq::test
