/*
 * Answers requests from scripted replies held in memory. send() records the request, picks its
 * answer by method and path, and returns a reply that delivers it on a later event-loop turn.
 * Replies share one counter with their transport, so a reply can still count itself after the
 * transport is gone.
 */
#include "canned_transport.h"

#include <QJsonObject>

namespace vq::testing {

namespace {

class CannedReply final : public HttpReply {
public:
    CannedReply(CannedAnswer answer, std::shared_ptr<int> answered)
        : m_answered(std::move(answered))
    {
        // Queued so the caller can connect to the reply's signals before any fire; with this as
        // context, deleting the reply first drops the call.
        QMetaObject::invokeMethod(
            this, [this, answer = std::move(answer)] { deliver(answer); }, Qt::QueuedConnection);
    }

private:
    void deliver(const CannedAnswer &answer)
    {
        // A reply that finished before its turn came, or a silent one, emits nothing and is not
        // counted in answered().
        if (isFinished() || answer.silent)
            return;
        Q_EMIT requestSent();
        ++*m_answered;
        if (answer.dropped) {
            finish(Failure::noAnswer);
            return;
        }
        receiveHead(answer.status, answer.headers);
        receiveBody(answer.body);
        finish(Failure::none);
    }

    std::shared_ptr<int> m_answered;
};

} // namespace

QString CannedTransport::route(const QByteArray &method, const QString &path)
{
    return QString::fromLatin1(method) + QLatin1Char(' ') + path;
}

void CannedTransport::on(const QByteArray &method, const QString &path, CannedAnswer answer)
{
    on(method, path, [answer](const HttpRequest &) { return answer; });
}

void CannedTransport::on(const QByteArray &method, const QString &path, Handler handler)
{
    m_routes.insert(route(method, path), std::move(handler));
}

void CannedTransport::once(const QByteArray &method, const QString &path, CannedAnswer answer)
{
    m_once[route(method, path)].append(std::move(answer));
}

QList<HttpRequest> CannedTransport::sent(const QByteArray &method, const QString &path) const
{
    QList<HttpRequest> matching;
    for (const auto &request : requests) {
        if (request.method == method && request.url.path() == path)
            matching.append(request);
    }
    return matching;
}

HttpReply *CannedTransport::send(const HttpRequest &request)
{
    requests.append(request);
    const QString key = route(request.method, request.url.path());
    CannedAnswer answer = CannedAnswer::error(404, QStringLiteral("NOT_FOUND"), QStringLiteral("Not found: ") + key);
    // One-time answers go first, in the order added: once() with 500, then 503, over on() with 200
    // gives 500, 503, 200, 200. A used-up list stays in the hash, so it must be checked for
    // emptiness before takeFirst().
    if (auto it = m_once.find(key); it != m_once.end() && !it->isEmpty())
        answer = it->takeFirst();
    else if (auto route = m_routes.find(key); route != m_routes.end())
        answer = (*route)(request);
    return new CannedReply(std::move(answer), m_answered);
}

} // namespace vq::testing
