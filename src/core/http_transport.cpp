#include "http_transport.h"

namespace vq {

std::optional<QByteArray> HttpReply::header(const QByteArray &name) const
{
    for (const auto &[key, value] : m_headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return std::nullopt;
}

QByteArray HttpReply::read(qint64 maxSize)
{
    QByteArray piece = m_body.left(maxSize);
    m_body.remove(0, piece.size());
    return piece;
}

void HttpReply::abort()
{
    if (m_finished)
        return;
    stop();
    finish(Failure::aborted);
}

void HttpReply::receiveHead(int status, HttpHeaders headers)
{
    m_status = status;
    m_headers = std::move(headers);
    Q_EMIT headReceived();
}

void HttpReply::receiveBody(const QByteArray &bytes)
{
    if (bytes.isEmpty())
        return;
    m_body += bytes;
    Q_EMIT readyRead();
}

void HttpReply::finish(Failure failure)
{
    if (m_finished)
        return;
    m_finished = true;
    m_failure = failure;
    Q_EMIT finished();
}

} // namespace vq
