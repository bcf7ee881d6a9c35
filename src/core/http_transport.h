#pragma once
// The seam under the REST client and the authority fetchers: what sends one HTTP request and hands
// back its answer as it arrives. NetworkTransport (network_transport.cpp) is the real one: our own
// small HTTP/1.1 client, one connection per request, which sends each request exactly once, never
// again when the connection closes before an answer (a sign-in or a one-time pairing token must not
// go out twice). Tests of controllers may answer from a canned transport instead
// (core/testing/canned_transport.h).

#include "core/scope/scope.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QSslConfiguration>
#include <QUrl>

#include <memory>
#include <optional>
#include <utility>

namespace vq {

using HttpHeaders = QList<std::pair<QByteArray, QByteArray>>;

struct HttpRequest {
    QByteArray method;
    QUrl url;
    // Sent as given; Host, Content-Length and Connection are the transport's.
    HttpHeaders headers;
    std::optional<QByteArray> body;
};

// One request's answer as it arrives: its head (status and headers), its body piece by piece, then
// its end. Signals are emitted on the UI thread, never from inside HttpTransport::send().
class HttpReply : public QObject {
    Q_OBJECT
public:
    enum class Failure {
        none,
        // The connection failed or closed before the whole answer arrived.
        noAnswer,
        // TLS refused the server's certificate.
        certificateRejected,
        // abort() ended it.
        aborted,
    };

    // 0 until the head arrived.
    int statusCode() const { return m_status; }
    bool hasHead() const { return m_status != 0; }
    // The value of a header of the answer, by its name in any case.
    std::optional<QByteArray> header(const QByteArray &name) const;
    const HttpHeaders &headers() const { return m_headers; }

    qint64 bytesAvailable() const { return m_body.size(); }
    // Reading makes room: a reply that held its limit takes from its connection again.
    QByteArray read(qint64 maxSize);
    QByteArray readAll();

    // For an answer read as it arrives (a stream, a download): while the reply holds limit unread
    // bytes of its body it takes nothing more from its connection, and the server's sending waits (TCP's
    // flow control) until the reader reads. What is held then stays within about twice the limit. 0 (the
    // default): the whole answer is taken as it comes, for readers that wait for its end.
    void setHoldLimit(qint64 limit);

    bool isFinished() const { return m_finished; }
    Failure failure() const { return m_failure; }
    // Ends the exchange at once (closing its connection); a finished reply stays as it is.
    void abort();

Q_SIGNALS:
    // The whole request went out.
    void requestSent();
    // How much of the request body went out; only for requests with a body.
    void uploadProgress(qint64 sent, qint64 total);
    void headReceived();
    void readyRead();
    void finished();

protected:
    void receiveHead(int status, HttpHeaders headers);
    void receiveBody(const QByteArray &bytes);
    void finish(Failure failure);
    // Drops whatever the exchange holds open; finish() follows.
    virtual void stop() { }
    // The hold limit was set, or the reader made room below it: take what the connection has.
    virtual void takeMore() { }
    qint64 holdLimit() const { return m_holdLimit; }
    bool holding() const { return m_holdLimit > 0 && m_body.size() >= m_holdLimit; }

private:
    int m_status = 0;
    HttpHeaders m_headers;
    QByteArray m_body;
    qint64 m_holdLimit = 0;
    bool m_finished = false;
    Failure m_failure = Failure::none;
};

class HttpTransport {
public:
    virtual ~HttpTransport() = default;
    // Sends the request once. The caller owns the reply (delete it with detail::ReplyDeleter).
    virtual HttpReply *send(const HttpRequest &request) = 0;
};

// HTTP/1.1 over TCP, and over TLS with the given configuration (the system's trust store when none)
// for https. Redirects are answers like any other; nothing is cached, compressed or retried.
class NetworkTransport final : public HttpTransport {
public:
    explicit NetworkTransport(std::optional<QSslConfiguration> ssl = std::nullopt);
    // The TLS configuration every connection of this transport uses.
    const QSslConfiguration &sslConfiguration() const { return m_ssl; }
    HttpReply *send(const HttpRequest &request) override;

private:
    QSslConfiguration m_ssl;
};

// Whether plain http API addresses and plain ws SIP addresses may be used at all. False in this
// edition.
inline const Provider<bool> plainHttpAllowedProvider{"plainHttpAllowedProvider",
                                                     [](Scope &) { return std::make_shared<bool>(false); }};

// When set, the transport of every PBX client the application builds, taking precedence over
// pinning. None in this edition.
inline const Provider<std::shared_ptr<HttpTransport>> httpClientAdapterProvider{
    "httpClientAdapterProvider", [](Scope &) { return std::make_shared<std::shared_ptr<HttpTransport>>(); }};

} // namespace vq
