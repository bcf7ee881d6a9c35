#pragma once
// The one way the application talks to the PBX's REST API.
//
// Every request goes to the base address (which ends in "/api") followed by a path beginning with
// "/v1/", with "accept: application/json" and, when the token function yields one, a bearer token.
// Connect time-out 10 s, receive time-out 20 s (none for streamed GETs), redirects are not followed,
// nothing is retried. Every failure on the network or in decoding is one ApiException; a 401 answer
// and a rejected certificate are also reported to the owner through its callbacks, which are started
// on the next turn of the event loop and not awaited.
//
// Each request goes out once on a connection of its own (see http_transport.h).
//
// ApiClient is a cheap handle: copies share one transport and clock, and a request in flight keeps
// them alive.

#include "core/api_exception.h"
#include "core/cancel_token.h"
#include "core/clock.h"
#include "core/http_transport.h"
#include "core/ordered_json.h"

#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QUrlQuery>

#include "core/task.h"

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <variant>

namespace vq {

// Yields the access token to send, or none.
using TokenFunction = std::function<Task<std::optional<QString>>()>;

struct ApiClientOptions {
    // The API base address, for example "https://pbx.example.com/api".
    QString baseUrl;
    // Replaces the default transport (the network with the system's trust store), for example with
    // a pinned one.
    std::shared_ptr<HttpTransport> transport;
    TokenFunction token;
    // Run on a later turn of the event loop than the failure they report, so capture the owner
    // weakly (a QPointer) when it may be gone by then.
    std::function<void()> onUnauthorized;
    std::function<void()> onCertificateRejected;
    // Drives the connect and receive time-outs; a system clock of the client's own when unset. Shared:
    // a request in flight keeps it.
    std::shared_ptr<Clock> clock;
};

namespace detail {
struct ApiClientState;
struct ApiStreamState;
} // namespace detail

// The answer of a streamed GET: its status, its etag, and its body read chunk by chunk.
class ApiByteStream {
public:
    // An empty stream; streams come from ApiClient::openStream.
    ApiByteStream();
    int statusCode() const;
    const std::optional<QString> &etag() const;
    // A header of the answer by its name in any case (for example "content-length" or "content-range").
    std::optional<QByteArray> header(const QByteArray &name) const;
    // The next chunk of the body, or none once the body is complete. Throws ApiException when the
    // connection fails or the request is canceled.
    Task<std::optional<QByteArray>> next();
    // The rest of the body.
    Task<QByteArray> readAll();
    // Stops receiving; the next read fails with API_CANCELED.
    void cancel();

private:
    friend class ApiClient;
    explicit ApiByteStream(std::shared_ptr<detail::ApiStreamState> d);
    std::shared_ptr<detail::ApiStreamState> d;
};

// Result of getIfChanged when the resource changed.
template <typename T> struct ApiChanged {
    std::optional<QString> etag;
    T value;
};

// A decode function for answers that are not read.
inline std::monostate ignoreAnswer(const QJsonValue &) { return {}; }

// One path segment taken from outside (an id, a name), percent-encoded so that it cannot change the
// path: apiPath("/v1/mobile/devices/", id, "/revoke") is built as
// QStringLiteral("/v1/mobile/devices/") + pathSegment(id) + QStringLiteral("/revoke"). Safe as a query value too.
QString pathSegment(const QString &value);

class ApiClient {
public:
    template <typename T> using Decode = std::function<T(const QJsonValue &)>;
    using Headers = HttpHeaders;
    using SendProgress = std::function<void(qint64 sent, qint64 total)>;

    // What the client keeps of one answer, by kind: past it the exchange is aborted and the request
    // fails with API_RESPONSE_TOO_LARGE (and the answer's status). Generous: the largest answers, the
    // colleague directory and a page of 500 chat events, stay far below theirs; a voicemail recording
    // or a thumbnail below the bytes' one; error answers are a line of JSON.
    static constexpr qint64 maxJsonAnswerBytes = 32 * 1024 * 1024;
    static constexpr qint64 maxBytesAnswerBytes = 64 * 1024 * 1024;
    static constexpr qint64 maxErrorAnswerBytes = 1024 * 1024;
    // What a stream holds that its reader has not read: a server that sends faster than the stream is
    // read waits (TCP's flow control) instead of filling this process's memory.
    static constexpr qint64 streamHoldBytes = 256 * 1024;

    explicit ApiClient(ApiClientOptions options);
    ~ApiClient();
    ApiClient(const ApiClient &);
    ApiClient &operator=(const ApiClient &);

    const QString &baseUrl() const;

    template <typename T> Task<T> get(QString path, Decode<T> decode, QUrlQuery query = {})
    {
        auto answer = co_await sendJson(QByteArrayLiteral("GET"), std::move(path), std::move(query), std::nullopt);
        co_return decodeAnswer(answer, decode);
    }
    // As get(), with the answer parsed and decoded on a worker thread: for a large answer (a page of
    // hundreds of conversations) the UI thread then only hands the body over and takes the value back,
    // so that what else it is doing meanwhile (a view opening) does not wait behind the decoding. decode
    // runs off the UI thread: it reads nothing but its argument.
    template <typename T> Task<T> getDecodedAside(QString path, Decode<T> decode, QUrlQuery query = {})
    {
        std::shared_ptr<void> value =
            co_await sendDecodedAside(QByteArrayLiteral("GET"), std::move(path), std::move(query),
                                      [decode = std::move(decode)](const QJsonValue &json) -> std::shared_ptr<void> {
                                          return std::make_shared<T>(decode(json));
                                      });
        co_return std::move(*std::static_pointer_cast<T>(value));
    }
    // A request without a body: no content type and a length of 0. An empty JSON object is a body
    // (two bytes), and the PBX refuses one where a path takes none.
    template <typename T> Task<T> post(QString path, Decode<T> decode)
    {
        auto answer = co_await sendJson(QByteArrayLiteral("POST"), std::move(path), {}, std::nullopt);
        co_return decodeAnswer(answer, decode);
    }
    template <typename T> Task<T> post(QString path, Decode<T> decode, QJsonObject body)
    {
        auto answer = co_await sendJson(QByteArrayLiteral("POST"), std::move(path), {}, std::move(body));
        co_return decodeAnswer(answer, decode);
    }
    // A body whose keys go out in the order they were added.
    template <typename T> Task<T> post(QString path, Decode<T> decode, OrderedJsonObject body)
    {
        auto answer = co_await sendJsonText(QByteArrayLiteral("POST"), std::move(path), body.toJson());
        co_return decodeAnswer(answer, decode);
    }
    // A request without a body, as post() without one.
    template <typename T> Task<T> put(QString path, Decode<T> decode)
    {
        auto answer = co_await sendJson(QByteArrayLiteral("PUT"), std::move(path), {}, std::nullopt);
        co_return decodeAnswer(answer, decode);
    }
    template <typename T> Task<T> put(QString path, Decode<T> decode, QJsonObject body)
    {
        auto answer = co_await sendJson(QByteArrayLiteral("PUT"), std::move(path), {}, std::move(body));
        co_return decodeAnswer(answer, decode);
    }
    // A body whose keys go out in the order they were added.
    template <typename T> Task<T> put(QString path, Decode<T> decode, OrderedJsonObject body)
    {
        auto answer = co_await sendJsonText(QByteArrayLiteral("PUT"), std::move(path), body.toJson());
        co_return decodeAnswer(answer, decode);
    }
    // A request without a body, as post() without one.
    template <typename T> Task<T> patch(QString path, Decode<T> decode)
    {
        auto answer = co_await sendJson(QByteArrayLiteral("PATCH"), std::move(path), {}, std::nullopt);
        co_return decodeAnswer(answer, decode);
    }
    template <typename T> Task<T> patch(QString path, Decode<T> decode, QJsonObject body)
    {
        auto answer = co_await sendJson(QByteArrayLiteral("PATCH"), std::move(path), {}, std::move(body));
        co_return decodeAnswer(answer, decode);
    }
    // A body whose keys go out in the order they were added.
    template <typename T> Task<T> patch(QString path, Decode<T> decode, OrderedJsonObject body)
    {
        auto answer = co_await sendJsonText(QByteArrayLiteral("PATCH"), std::move(path), body.toJson());
        co_return decodeAnswer(answer, decode);
    }
    // DELETE ("delete" itself is a C++ keyword).
    template <typename T> Task<T> del(QString path, Decode<T> decode)
    {
        auto answer = co_await sendJson(QByteArrayLiteral("DELETE"), std::move(path), {}, std::nullopt);
        co_return decodeAnswer(answer, decode);
    }

    // The raw answer body; empty when the answer has none. At most maxBytesAnswerBytes.
    Task<QByteArray> getBytes(QString path);

    // Uploads bytes as one chunk; the answer is not read.
    Task<> putBytes(QString path, QByteArray bytes, QString contentType = QStringLiteral("application/octet-stream"),
                    std::shared_ptr<CancelToken> cancelToken = {}, SendProgress onSendProgress = {});

    // A GET whose answer is read as it arrives, without receive time-out, and taken from the connection
    // only as fast as it is read (streamHoldBytes at most held). Fails with ApiException when the answer
    // is not 2xx (the error body is read and mapped).
    Task<ApiByteStream> openStream(QString path, std::shared_ptr<CancelToken> cancelToken = {}, Headers headers = {});

    // A GET with "If-None-Match" when an etag is given: none on 304, otherwise the answer's etag
    // (absent when the answer has none) and the decoded value.
    template <typename T>
    Task<std::optional<ApiChanged<T>>> getIfChanged(QString path, std::optional<QString> etag, Decode<T> decode)
    {
        auto answer = co_await sendConditional(std::move(path), std::move(etag));
        if (answer.statusCode == 304)
            co_return std::nullopt;
        co_return ApiChanged<T>{answer.etag, decodeAnswer(answer, decode)};
    }

private:
    struct Answer {
        int statusCode = 0;
        QJsonValue json;
        std::optional<QString> etag;
    };

    Task<Answer> sendJson(QByteArray method, QString path, QUrlQuery query, std::optional<QJsonObject> body);
    // body: JSON text, sent as it is.
    Task<Answer> sendJsonText(QByteArray method, QString path, QByteArray body);
    Task<Answer> sendConditional(QString path, std::optional<QString> etag);
    // The accepted answer's JSON parsed and given to decode on a worker thread; the value it made.
    Task<std::shared_ptr<void>> sendDecodedAside(QByteArray method, QString path, QUrlQuery query,
                                                 std::function<std::shared_ptr<void>(const QJsonValue &)> decode);

    template <typename T> static T decodeAnswer(const Answer &answer, const Decode<T> &decode)
    {
        try {
            return decode(answer.json);
        } catch (const JsonFormatError &) {
            throw ApiException::responseInvalidError(answer.statusCode);
        }
    }

    std::shared_ptr<detail::ApiClientState> d;
};

} // namespace vq
