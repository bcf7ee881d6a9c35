/*
 * Buffers one answer's body between the connection that fills it and the reader that drains it.
 * Subclasses feed it through receiveHead(), receiveBody() and finish().
 */
#include "http_transport.h"

#include <algorithm>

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
    // Only a read that crosses below the limit asks for more: with limit 100 and 150 bytes held,
    // read(40) leaves 110 and does not; a second leaves 70 and does.
    const bool held = holding();
    QByteArray piece = m_body.left(maxSize);
    m_body.remove(0, piece.size());
    if (held && !holding())
        takeMore();
    return piece;
}

QByteArray HttpReply::readAll()
{
    const bool held = holding();
    QByteArray all = std::exchange(m_body, {});
    if (held)
        takeMore();
    return all;
}

void HttpReply::setHoldLimit(qint64 limit)
{
    m_holdLimit = std::max<qint64>(limit, 0);
    takeMore();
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
    // The first outcome stands, so finished() is emitted at most once.
    if (m_finished)
        return;
    m_finished = true;
    m_failure = failure;
    Q_EMIT finished();
}

} // namespace vq
