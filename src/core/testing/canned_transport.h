#pragma once
// An HttpTransport that answers from a script instead of the network, so that the rules of
// controllers test in milliseconds. Every request is recorded; answers arrive on a later turn of the
// event loop, as from a server. The simulator tests stay as the end-to-end checks.

#include "core/http_transport.h"

#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>

#include <functional>

namespace vq::testing {

struct CannedAnswer {
    int status = 200;
    QByteArray body;
    HttpHeaders headers;
    // The connection closes without an answer (the client reports API_UNAVAILABLE).
    bool dropped = false;
    // Never answers: the request waits for its time-out or cancellation.
    bool silent = false;

    static CannedAnswer json(int status, const QJsonDocument &body)
    {
        return CannedAnswer{status, body.toJson(QJsonDocument::Compact), {{"content-type", "application/json"}}};
    }
    static CannedAnswer json(int status, const QJsonObject &body) { return json(status, QJsonDocument(body)); }
    // An error answer with the server's {"code", "message"}.
    static CannedAnswer error(int status, const QString &code, const QString &message = QStringLiteral("Refused."))
    {
        return json(status, QJsonObject{{QStringLiteral("code"), code}, {QStringLiteral("message"), message}});
    }
    static CannedAnswer noAnswer() { return CannedAnswer{0, {}, {}, true}; }
    static CannedAnswer never() { return CannedAnswer{0, {}, {}, false, true}; }
};

class CannedTransport final : public HttpTransport {
public:
    using Handler = std::function<CannedAnswer(const HttpRequest &)>;

    // Answers every request of that method to that path (the address's path, without the query);
    // a later call for the same route replaces the earlier one. Unknown routes get a 404.
    void on(const QByteArray &method, const QString &path, CannedAnswer answer);
    void on(const QByteArray &method, const QString &path, Handler handler);
    // Answers the next request of that route only, before what on() says.
    void once(const QByteArray &method, const QString &path, CannedAnswer answer);

    // The requests sent so far, in order, and those of one route.
    QList<HttpRequest> requests;
    QList<HttpRequest> sent(const QByteArray &method, const QString &path) const;
    // How many answers (or failures) have been delivered in full. The client that sent the request
    // goes on with it on the next turn of the event loop.
    int answered() const { return *m_answered; }

    HttpReply *send(const HttpRequest &request) override;

private:
    static QString route(const QByteArray &method, const QString &path);
    QHash<QString, Handler> m_routes;
    QHash<QString, QList<CannedAnswer>> m_once;
    std::shared_ptr<int> m_answered = std::make_shared<int>(0);
};

// Sends through another transport (the network, say) and counts the requests sent and the replies
// that ended, so that a test can wait for a request's end instead of for a while. Several watchers
// may share their counts.
class WatchedTransport final : public HttpTransport {
public:
    struct Counts {
        int sent = 0;
        int finished = 0;
        // Replies let go by whoever sent them: the request's frame has ended.
        int released = 0;
    };

    explicit WatchedTransport(std::shared_ptr<HttpTransport> inner,
                              std::shared_ptr<Counts> counts = std::make_shared<Counts>())
        : m_inner(std::move(inner))
        , m_counts(std::move(counts))
    {
    }
    int sent() const { return m_counts->sent; }
    int finished() const { return m_counts->finished; }
    HttpReply *send(const HttpRequest &request) override
    {
        ++m_counts->sent;
        HttpReply *reply = m_inner->send(request);
        QObject::connect(reply, &HttpReply::finished, [counts = m_counts] { ++counts->finished; });
        QObject::connect(reply, &QObject::destroyed, [counts = m_counts] { ++counts->released; });
        return reply;
    }

private:
    std::shared_ptr<HttpTransport> m_inner;
    std::shared_ptr<Counts> m_counts;
};

} // namespace vq::testing
