#include "api_client.h"

#include "core/reply_watch.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QTimer>
#include <QUrl>

namespace vq {

namespace detail {

struct ApiClientState {
    explicit ApiClientState(ApiClientOptions o)
        : options(std::move(o))
    {
        if (!options.clock) {
            ownClock = std::make_unique<SystemClock>();
            options.clock = ownClock.get();
        }
    }
    ApiClientOptions options;
    std::unique_ptr<SystemClock> ownClock;
    QNetworkAccessManager nam;
};

struct ApiStreamState {
    std::shared_ptr<ApiClientState> client;
    ReplyPtr reply;
    std::unique_ptr<ReplyWatch> watch;
    int statusCode = 0;
    std::optional<QString> etag;
};

} // namespace detail

using detail::ApiClientState;
using detail::ReplyWatch;

namespace {

constexpr milliseconds connectTimeout(10000);
constexpr milliseconds receiveTimeout(20000);

// The response of one request: present when the PBX answered.
struct Raw {
    int statusCode = 0;
    QByteArray body;
    std::optional<QString> etag;
};

bool isSuccess(int status) { return status >= 200 && status < 300; }

// Parses any JSON value, scalars at the top level included. Empty text is null.
std::optional<QJsonValue> parseJson(const QByteArray &body)
{
    if (body.trimmed().isEmpty())
        return QJsonValue(QJsonValue::Null);
    QJsonParseError error{};
    const auto document = QJsonDocument::fromJson(QByteArray("[") + body + QByteArray("]"), &error);
    if (error.error != QJsonParseError::NoError || !document.isArray() || document.array().size() != 1)
        return std::nullopt;
    return document.array().first();
}

// An answer that is not accepted: the server's error when its body is a well-formed error object,
// otherwise API_RESPONSE_INVALID with the answer's status.
ApiException errorAnswer(const Raw &raw)
{
    const auto json = parseJson(QString::fromUtf8(raw.body).toUtf8());
    if (json && json->isObject()) {
        const QJsonObject object = json->toObject();
        const QJsonValue code = object.value(QStringLiteral("code"));
        const QJsonValue message = object.value(QStringLiteral("message"));
        if (code.isString() && !code.toString().isEmpty() && message.isString() && !message.toString().isEmpty()) {
            std::optional<QJsonValue> details;
            if (object.contains(QStringLiteral("details")))
                details = object.value(QStringLiteral("details"));
            return ApiException(raw.statusCode, code.toString(), message.toString(), details);
        }
    }
    return ApiException::responseInvalidError(raw.statusCode);
}

// Tells the owner about a 401 or a rejected certificate on the next turn of the event loop, so that
// an owner that drops this client in reaction does so outside the failing request.
void report(const std::shared_ptr<ApiClientState> &d, const ApiException &error)
{
    auto post = [](std::function<void()> fn) {
        if (fn)
            QTimer::singleShot(0, QCoreApplication::instance(), std::move(fn));
    };
    if (error.statusCode() == 401)
        post(d->options.onUnauthorized);
    if (error.isCertificateRejected())
        post(d->options.onCertificateRejected);
}

[[noreturn]] void fail(const std::shared_ptr<ApiClientState> &d, const ApiException &error)
{
    report(d, error);
    throw error;
}

// A reply that ended without an answer from the PBX.
ApiException noAnswer(const ReplyWatch &watch, QNetworkReply::NetworkError error)
{
    if (watch.aborted() == ReplyWatch::Abort::canceled)
        return ApiException::canceledError();
    if (watch.aborted() == ReplyWatch::Abort::timedOut)
        return ApiException::unavailableError();
    if (watch.certificateRejected() || error == QNetworkReply::SslHandshakeFailedError)
        return ApiException::certificateRejectedError();
    return ApiException::unavailableError();
}

// Network-level failures (connection, TLS, time-out, cancel, proxy) carry no answer even when a
// status line had already arrived.
bool isTransportError(QNetworkReply::NetworkError error) { return error > 0 && error < 200; }

QNetworkRequest makeRequest(const ApiClientState &d, const QString &path, const QUrlQuery &query)
{
    QUrl url(d.options.baseUrl + path);
    if (!query.isEmpty())
        url.setQuery(query);
    QNetworkRequest request(url);
    request.setRawHeader("accept", "application/json");
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    if (d.options.transport)
        request.setSslConfiguration(d.options.transport->sslConfiguration());
    return request;
}

Task<> authorize(const ApiClientState &d, QNetworkRequest &request)
{
    if (!d.options.token)
        co_return;
    const auto token = co_await d.options.token();
    if (token && !token->isEmpty())
        request.setRawHeader("authorization", "Bearer " + token->toUtf8());
}

std::optional<QString> etagOf(QNetworkReply &reply)
{
    if (!reply.hasRawHeader("etag"))
        return std::nullopt;
    return QString::fromLatin1(reply.rawHeader("etag"));
}

// Sends one request and waits for the whole answer. Fails (after reporting) when no answer came.
Task<Raw> perform(std::shared_ptr<ApiClientState> d, QByteArray method, QNetworkRequest request,
                         std::optional<QByteArray> body, std::shared_ptr<CancelToken> cancel = {},
                         ApiClient::SendProgress onSendProgress = {})
{
    if (cancel && cancel->isCanceled())
        throw ApiException::canceledError();
    co_await authorize(*d, request);
    if (onSendProgress)
        request.setAttribute(QNetworkRequest::EmitAllUploadProgressSignalsAttribute, true);
    if (cancel && cancel->isCanceled())
        throw ApiException::canceledError();
    detail::ReplyPtr reply(body ? d->nam.sendCustomRequest(request, method, *body)
                                : d->nam.sendCustomRequest(request, method));
    ReplyWatch watch(reply.get(), *d->options.clock, connectTimeout, receiveTimeout, cancel);
    if (onSendProgress) {
        QObject::connect(reply.get(), &QNetworkReply::uploadProgress, &watch,
                         [onSendProgress](qint64 sent, qint64 total) {
                             // The reply ends with a (0, 0) report that says nothing about the upload.
                             if (total > 0)
                                 onSendProgress(sent, total);
                         });
    }
    co_await watch.waitForFinished();

    const auto error = reply->error();
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (isTransportError(error) || !status.isValid())
        fail(d, noAnswer(watch, error));
    co_return Raw{status.toInt(), reply->readAll(), etagOf(*reply)};
}

QByteArray jsonBody(const QJsonObject &object) { return QJsonDocument(object).toJson(QJsonDocument::Compact); }

// The JSON body of an accepted answer; throws the error answer otherwise. An accepted answer whose body
// cannot be parsed keeps its status: a status of 0 would read as "no answer at all" to callers that
// retry on that.
QJsonValue acceptedJson(const std::shared_ptr<ApiClientState> &state, const Raw &raw)
{
    if (!isSuccess(raw.statusCode))
        fail(state, errorAnswer(raw));
    const auto json = parseJson(raw.body);
    if (!json)
        fail(state, ApiException::responseInvalidError(raw.statusCode));
    return *json;
}

} // namespace

QString pathSegment(const QString &value) { return QString::fromLatin1(QUrl::toPercentEncoding(value)); }

ApiClient::ApiClient(ApiClientOptions options)
    : d(std::make_shared<ApiClientState>(std::move(options)))
{
}

ApiClient::~ApiClient() = default;
ApiClient::ApiClient(const ApiClient &) = default;
ApiClient &ApiClient::operator=(const ApiClient &) = default;

const QString &ApiClient::baseUrl() const { return d->options.baseUrl; }

Task<ApiClient::Answer> ApiClient::sendJson(QByteArray method, QString path, QUrlQuery query,
                                                   std::optional<QJsonObject> body)
{
    auto state = d;
    QNetworkRequest request = makeRequest(*state, path, query);
    std::optional<QByteArray> bytes;
    if (body) {
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
        bytes = jsonBody(*body);
    }
    const Raw raw = co_await perform(state, method, request, bytes);
    co_return Answer{raw.statusCode, acceptedJson(state, raw), raw.etag};
}

Task<ApiClient::Answer> ApiClient::sendConditional(QString path, std::optional<QString> etag)
{
    auto state = d;
    QNetworkRequest request = makeRequest(*state, path, {});
    if (etag)
        request.setRawHeader("if-none-match", etag->toUtf8());
    const Raw raw = co_await perform(state, QByteArrayLiteral("GET"), request, std::nullopt);
    if (raw.statusCode == 304)
        co_return Answer{304, QJsonValue(), raw.etag};
    co_return Answer{raw.statusCode, acceptedJson(state, raw), raw.etag};
}

Task<QByteArray> ApiClient::getBytes(QString path)
{
    auto state = d;
    const Raw raw = co_await perform(state, QByteArrayLiteral("GET"), makeRequest(*state, path, {}), std::nullopt);
    if (!isSuccess(raw.statusCode))
        fail(state, errorAnswer(raw));
    co_return raw.body;
}

Task<> ApiClient::putBytes(QString path, QByteArray bytes, QString contentType,
                                  std::shared_ptr<CancelToken> cancelToken, SendProgress onSendProgress)
{
    auto state = d;
    QNetworkRequest request = makeRequest(*state, path, {});
    request.setHeader(QNetworkRequest::ContentTypeHeader, contentType.toUtf8());
    request.setHeader(QNetworkRequest::ContentLengthHeader, bytes.size());
    const Raw raw = co_await perform(state, QByteArrayLiteral("PUT"), request, bytes, cancelToken, onSendProgress);
    if (!isSuccess(raw.statusCode))
        fail(state, errorAnswer(raw));
}

Task<ApiByteStream> ApiClient::openStream(QString path, std::shared_ptr<CancelToken> cancelToken, Headers headers)
{
    auto state = d;
    if (cancelToken && cancelToken->isCanceled())
        throw ApiException::canceledError();
    QNetworkRequest request = makeRequest(*state, path, {});
    for (const auto &[name, value] : headers)
        request.setRawHeader(name, value);
    co_await authorize(*state, request);

    auto stream = std::make_shared<detail::ApiStreamState>();
    stream->client = state;
    stream->reply.reset(state->nam.get(request));
    // Only the connection is limited in time: a stream may stay quiet for as long as it likes.
    stream->watch = std::make_unique<ReplyWatch>(stream->reply.get(), *state->options.clock, connectTimeout,
                                                 std::nullopt, cancelToken);
    co_await stream->watch->waitForHead();

    auto &reply = *stream->reply;
    const auto error = reply.error();
    const QVariant status = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (isTransportError(error) || !status.isValid())
        fail(state, noAnswer(*stream->watch, error));
    stream->statusCode = status.toInt();
    stream->etag = etagOf(reply);
    if (!isSuccess(stream->statusCode)) {
        // An error answer is read to its end and mapped like any other.
        co_await stream->watch->waitForFinished();
        fail(state, errorAnswer(Raw{stream->statusCode, reply.readAll(), stream->etag}));
    }
    co_return ApiByteStream(stream);
}

ApiByteStream::ApiByteStream() = default;

ApiByteStream::ApiByteStream(std::shared_ptr<detail::ApiStreamState> state)
    : d(std::move(state))
{
}

int ApiByteStream::statusCode() const { return d ? d->statusCode : 0; }

const std::optional<QString> &ApiByteStream::etag() const
{
    static const std::optional<QString> none;
    return d ? d->etag : none;
}

Task<std::optional<QByteArray>> ApiByteStream::next()
{
    auto state = d;
    if (!state)
        co_return std::nullopt;
    for (;;) {
        auto &reply = *state->reply;
        if (reply.bytesAvailable() > 0)
            co_return reply.readAll();
        if (reply.isFinished()) {
            const auto error = reply.error();
            if (isTransportError(error) || state->watch->aborted() != ReplyWatch::Abort::none)
                fail(state->client, noAnswer(*state->watch, error));
            co_return std::nullopt;
        }
        co_await state->watch->waitForProgress();
    }
}

Task<QByteArray> ApiByteStream::readAll()
{
    QByteArray all;
    while (auto chunk = co_await next())
        all += *chunk;
    co_return all;
}

void ApiByteStream::cancel()
{
    if (d)
        d->watch->abort(ReplyWatch::Abort::canceled);
}

} // namespace vq
