#include "api_client.h"

#include "core/reply_watch.h"

#include <QCoreApplication>
#include <QFuture>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QPromise>
#include <QThreadPool>
#include <QTimer>
#include <QUrl>

#include <QCoro/QCoroFuture>

namespace vq {

namespace detail {

struct ApiClientState {
    explicit ApiClientState(ApiClientOptions o)
        : options(std::move(o))
    {
        if (!options.clock)
            options.clock = std::make_shared<SystemClock>();
        if (!options.transport)
            options.transport = std::make_shared<NetworkTransport>();
    }
    ApiClientOptions options;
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
    std::optional<QByteArray> retryAfter;
};

bool isSuccess(int status) { return status >= 200 && status < 300; }

// Parses any JSON value, scalars at the top level included. Empty text is null. An object or an array,
// nearly every answer, is parsed from the body as it is; only a scalar is wrapped (copied) first.
std::optional<QJsonValue> parseJson(const QByteArray &body)
{
    const QByteArrayView text = QByteArrayView(body).trimmed();
    if (text.isEmpty())
        return QJsonValue(QJsonValue::Null);
    QJsonParseError error{};
    if (text.front() == '{' || text.front() == '[') {
        const auto document = QJsonDocument::fromJson(body, &error);
        if (error.error != QJsonParseError::NoError)
            return std::nullopt;
        if (document.isObject())
            return QJsonValue(document.object());
        return QJsonValue(document.array());
    }
    const auto document = QJsonDocument::fromJson(QByteArray("[") + body + QByteArray("]"), &error);
    if (error.error != QJsonParseError::NoError || !document.isArray() || document.array().size() != 1)
        return std::nullopt;
    return document.array().first();
}

// Keeps at most limit bytes of an answer's body (at most maxErrorAnswerBytes of an error answer): a body
// past it, or a Content-Length that says it will be, aborts the exchange as too large. Connected before
// the reply's first signal, or after its head (then what it announced and holds is looked at now).
void capBody(ReplyWatch &watch, HttpReply *reply, qint64 limit)
{
    const auto limitNow = [reply, limit] {
        return isSuccess(reply->statusCode()) ? limit : std::min(limit, ApiClient::maxErrorAnswerBytes);
    };
    const auto checkLength = [&watch, reply, limitNow] {
        bool ok = false;
        const std::optional<QByteArray> length = reply->header("content-length");
        const qint64 announced = length ? length->trimmed().toLongLong(&ok) : 0;
        if (ok && announced > limitNow())
            watch.abort(ReplyWatch::Abort::tooLarge);
    };
    const auto checkBody = [&watch, reply, limitNow] {
        if (reply->bytesAvailable() > limitNow())
            watch.abort(ReplyWatch::Abort::tooLarge);
    };
    QObject::connect(reply, &HttpReply::headReceived, &watch, checkLength);
    QObject::connect(reply, &HttpReply::readyRead, &watch, checkBody);
    if (reply->hasHead()) {
        checkLength();
        checkBody();
    }
}

// An answer that is not accepted: the server's error when its body is a well-formed error object,
// otherwise API_RESPONSE_INVALID with the answer's status.
ApiException errorAnswerOf(const Raw &raw)
{
    // Malformed UTF-8 is replaced as the whole client does (error answers are small: the copy is cheap).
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

// The refusal with the answer's Retry-After, which a caller that tries again honours.
ApiException errorAnswer(const Raw &raw)
{
    ApiException error = errorAnswerOf(raw);
    error.setRetryAfter(raw.retryAfter);
    return error;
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

// A reply that ended without an answer from the PBX, or whose answer broke off.
ApiException noAnswer(const ReplyWatch &watch, const HttpReply &reply)
{
    if (watch.aborted() == ReplyWatch::Abort::canceled)
        return ApiException::canceledError();
    if (reply.failure() == HttpReply::Failure::certificateRejected)
        return ApiException::certificateRejectedError();
    return ApiException::unavailableError();
}

bool answered(const HttpReply &reply) { return reply.hasHead() && reply.failure() == HttpReply::Failure::none; }

HttpRequest makeRequest(const ApiClientState &d, QByteArray method, const QString &path, const QUrlQuery &query)
{
    HttpRequest request{std::move(method), QUrl(d.options.baseUrl + path), {{"accept", "application/json"}}, {}};
    if (!query.isEmpty())
        request.url.setQuery(query);
    return request;
}

void setHeader(HttpRequest &request, const QByteArray &name, const QByteArray &value)
{
    for (auto &header : request.headers) {
        if (header.first.compare(name, Qt::CaseInsensitive) == 0) {
            header.second = value;
            return;
        }
    }
    request.headers.append({name, value});
}

Task<> authorize(const ApiClientState &d, HttpRequest &request)
{
    if (!d.options.token)
        co_return;
    const auto token = co_await d.options.token();
    if (token && !token->isEmpty())
        setHeader(request, "authorization", "Bearer " + token->toUtf8());
}

std::optional<QString> etagOf(const HttpReply &reply)
{
    const auto etag = reply.header("etag");
    if (!etag)
        return std::nullopt;
    return QString::fromLatin1(*etag);
}

// Sends one request and waits for the whole answer, keeping at most maxBody bytes of it. Fails (after
// reporting) when no answer came or it was too large.
Task<Raw> perform(std::shared_ptr<ApiClientState> d, HttpRequest request, qint64 maxBody,
                  std::shared_ptr<CancelToken> cancel = {}, ApiClient::SendProgress onSendProgress = {})
{
    if (cancel && cancel->isCanceled())
        throw ApiException::canceledError();
    co_await authorize(*d, request);
    if (cancel && cancel->isCanceled())
        throw ApiException::canceledError();
    detail::ReplyPtr reply(d->options.transport->send(request));
    ReplyWatch watch(reply.get(), d->options.clock, connectTimeout, receiveTimeout, cancel);
    if (onSendProgress)
        QObject::connect(reply.get(), &HttpReply::uploadProgress, &watch, onSendProgress);
    capBody(watch, reply.get(), maxBody);
    co_await watch.waitForFinished();

    if (watch.aborted() == ReplyWatch::Abort::tooLarge) {
        const bool success = isSuccess(reply->statusCode());
        fail(d,
             ApiException::responseTooLargeError(
                 reply->statusCode(), success ? maxBody : std::min(maxBody, ApiClient::maxErrorAnswerBytes)));
    }
    if (!answered(*reply))
        fail(d, noAnswer(watch, *reply));
    co_return Raw{reply->statusCode(), reply->readAll(), etagOf(*reply), reply->header("retry-after")};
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
    HttpRequest request = makeRequest(*state, std::move(method), path, query);
    if (body) {
        request.headers.append({QByteArrayLiteral("content-type"), QByteArrayLiteral("application/json")});
        request.body = jsonBody(*body);
    }
    const Raw raw = co_await perform(state, std::move(request), maxJsonAnswerBytes);
    co_return Answer{raw.statusCode, acceptedJson(state, raw), raw.etag};
}

Task<ApiClient::Answer> ApiClient::sendJsonText(QByteArray method, QString path, QByteArray body)
{
    auto state = d;
    HttpRequest request = makeRequest(*state, std::move(method), path, {});
    request.headers.append({QByteArrayLiteral("content-type"), QByteArrayLiteral("application/json")});
    request.body = std::move(body);
    const Raw raw = co_await perform(state, std::move(request), maxJsonAnswerBytes);
    co_return Answer{raw.statusCode, acceptedJson(state, raw), raw.etag};
}

Task<ApiClient::Answer> ApiClient::sendConditional(QString path, std::optional<QString> etag)
{
    auto state = d;
    HttpRequest request = makeRequest(*state, QByteArrayLiteral("GET"), path, {});
    if (etag)
        request.headers.append({"if-none-match", etag->toUtf8()});
    const Raw raw = co_await perform(state, std::move(request), maxJsonAnswerBytes);
    if (raw.statusCode == 304)
        co_return Answer{304, QJsonValue(), raw.etag};
    co_return Answer{raw.statusCode, acceptedJson(state, raw), raw.etag};
}

Task<std::shared_ptr<void>> ApiClient::sendDecodedAside(QByteArray method, QString path, QUrlQuery query,
                                                        std::function<std::shared_ptr<void>(const QJsonValue &)> decode)
{
    auto state = d;
    const Raw raw = co_await perform(state, makeRequest(*state, std::move(method), path, query), maxJsonAnswerBytes);
    if (!isSuccess(raw.statusCode))
        fail(state, errorAnswer(raw));
    // What the worker made: the value, or none when the body is not JSON (reported, as get() does) or
    // decode refused its form (not reported).
    struct Decoded {
        std::shared_ptr<void> value;
        bool parsed = false;
    };
    // The worker holds what it reads (the body, the decoder) and its promise, so that a request
    // cancelled meanwhile leaves it nothing freed to touch. What decode throws besides a format error
    // comes back as it was.
    auto promise = std::make_shared<QPromise<Decoded>>();
    QFuture<Decoded> decoded = promise->future();
    promise->start();
    QThreadPool::globalInstance()->start([promise, body = raw.body, decode = std::move(decode)] {
        Decoded out;
        try {
            if (const std::optional<QJsonValue> json = parseJson(body)) {
                out.parsed = true;
                out.value = decode(*json);
            }
            promise->addResult(out);
        } catch (const JsonFormatError &) {
            promise->addResult(out);
        } catch (...) {
            promise->setException(std::current_exception());
        }
        promise->finish();
    });
    const Decoded out = co_await decoded;
    if (!out.parsed)
        fail(state, ApiException::responseInvalidError(raw.statusCode));
    if (!out.value)
        throw ApiException::responseInvalidError(raw.statusCode);
    co_return out.value;
}

Task<QByteArray> ApiClient::getBytes(QString path)
{
    auto state = d;
    const Raw raw =
        co_await perform(state, makeRequest(*state, QByteArrayLiteral("GET"), path, {}), maxBytesAnswerBytes);
    if (!isSuccess(raw.statusCode))
        fail(state, errorAnswer(raw));
    co_return raw.body;
}

Task<> ApiClient::putBytes(QString path, QByteArray bytes, QString contentType,
                           std::shared_ptr<CancelToken> cancelToken, SendProgress onSendProgress)
{
    auto state = d;
    HttpRequest request = makeRequest(*state, QByteArrayLiteral("PUT"), path, {});
    request.headers.append({"content-type", contentType.toUtf8()});
    request.body = std::move(bytes);
    const Raw raw = co_await perform(state, std::move(request), maxErrorAnswerBytes, cancelToken, onSendProgress);
    if (!isSuccess(raw.statusCode))
        fail(state, errorAnswer(raw));
}

Task<ApiByteStream> ApiClient::openStream(QString path, std::shared_ptr<CancelToken> cancelToken, Headers headers)
{
    auto state = d;
    if (cancelToken && cancelToken->isCanceled())
        throw ApiException::canceledError();
    HttpRequest request = makeRequest(*state, QByteArrayLiteral("GET"), path, {});
    for (const auto &[name, value] : headers)
        setHeader(request, name, value);
    co_await authorize(*state, request);

    auto stream = std::make_shared<detail::ApiStreamState>();
    stream->client = state;
    stream->reply.reset(state->options.transport->send(request));
    // Only the connection is limited in time: a stream may stay quiet for as long as it likes.
    stream->watch = std::make_unique<ReplyWatch>(stream->reply.get(), state->options.clock, connectTimeout,
                                                 std::nullopt, cancelToken);
    co_await stream->watch->waitForHead();

    auto &reply = *stream->reply;
    if (!reply.hasHead() || reply.failure() != HttpReply::Failure::none)
        fail(state, noAnswer(*stream->watch, reply));
    stream->statusCode = reply.statusCode();
    stream->etag = etagOf(reply);
    if (!isSuccess(stream->statusCode)) {
        // An error answer is read to its end, up to the error answers' limit, and mapped like any other.
        capBody(*stream->watch, stream->reply.get(), maxErrorAnswerBytes);
        co_await stream->watch->waitForFinished();
        if (stream->watch->aborted() == ReplyWatch::Abort::tooLarge)
            fail(state, ApiException::responseTooLargeError(stream->statusCode, maxErrorAnswerBytes));
        fail(state, errorAnswer(Raw{stream->statusCode, reply.readAll(), stream->etag, reply.header("retry-after")}));
    }
    reply.setHoldLimit(ApiClient::streamHoldBytes);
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

std::optional<QByteArray> ApiByteStream::header(const QByteArray &name) const
{
    if (!d || !d->reply)
        return std::nullopt;
    return d->reply->header(name);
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
            if (!answered(reply))
                fail(state->client, noAnswer(*state->watch, reply));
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
