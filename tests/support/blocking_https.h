#pragma once
// A one-shot HTTPS request over a blocking QSslSocket, for fixtures that must not run the event loop.

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QSslCertificate>
#include <QString>

namespace vq::test {

struct BlockingReply {
    int status = 0;   // 0: no answer (see error)
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;
    QString error;
};

// Sends one request with "Connection: close" to host:port, trusting only `trust` (host name verified).
BlockingReply blockingHttps(const QString &host, quint16 port, const QList<QSslCertificate> &trust,
                            const QByteArray &verb, const QByteArray &target, const QByteArray &body = {},
                            const QList<QPair<QByteArray, QByteArray>> &headers = {}, int timeoutMs = 10000);

} // namespace vq::test
