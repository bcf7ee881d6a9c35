#include "pbx_authority_fetcher.h"

#include "core/pbx_tls.h"
#include "core/reply_watch.h"


namespace vq {

namespace {

const QString authorityPath = QStringLiteral("/velloquin-ca.crt");

QUrl withoutDefaultPort(QUrl url)
{
    const int defaultPort = url.scheme() == QLatin1String("http") ? 80 : 443;
    if (url.port() == defaultPort)
        url.setPort(-1);
    return url;
}

// Reads one candidate address: found (with the whole text) only for a 200 answer of at most maxBytes
// whose text holds exactly one well-formed certificate.
QCoro::Task<PbxAuthorityResult> readCandidate(QUrl url, QSslConfiguration ssl, std::shared_ptr<Clock> clock,
                                              milliseconds timeout, int maxBytes)
{
    NetworkTransport transport(ssl);
    detail::ReplyPtr reply(transport.send(HttpRequest{QByteArrayLiteral("GET"), url, {}, std::nullopt}));
    detail::ReplyWatch watch(reply.get(), std::move(clock), timeout, timeout);

    QByteArray body;
    for (;;) {
        if (reply->bytesAvailable() > 0) {
            body += reply->read(maxBytes + 1 - body.size());
            if (body.size() > maxBytes) {
                watch.abort(detail::ReplyWatch::Abort::tooLarge);
                co_return PbxAuthorityResult::missing();
            }
            continue;
        }
        if (reply->isFinished())
            break;
        co_await watch.waitForProgress();
    }

    if (!reply->hasHead() || reply->failure() != HttpReply::Failure::none)
        co_return PbxAuthorityResult::unreachable();
    if (reply->statusCode() != 200)
        co_return PbxAuthorityResult::missing();
    const QString text = QString::fromUtf8(body);
    if (!certificatePin(text))
        co_return PbxAuthorityResult::missing();
    co_return PbxAuthorityResult::found(text);
}

} // namespace

QList<QUrl> pbxAuthorityCandidates(const QString &apiUrl)
{
    const QUrl api(apiUrl);
    QUrl first;
    first.setScheme(api.scheme());
    first.setHost(api.host());
    first.setPort(api.port());
    first.setPath(authorityPath);
    QUrl plain;
    plain.setScheme(QStringLiteral("http"));
    plain.setHost(api.host());
    plain.setPath(authorityPath);
    QUrl secure = plain;
    secure.setScheme(QStringLiteral("https"));

    QList<QUrl> candidates;
    for (const QUrl &candidate : {withoutDefaultPort(first), plain, secure}) {
        if (!candidates.contains(candidate))
            candidates.append(candidate);
    }
    return candidates;
}

HttpPbxAuthorityFetcher::HttpPbxAuthorityFetcher(std::shared_ptr<Clock> clock, milliseconds timeout, int maxBytes)
    : m_clock(std::move(clock))
    , m_timeout(timeout)
    , m_maxBytes(maxBytes)
{
}

QCoro::Task<PbxAuthorityResult> HttpPbxAuthorityFetcher::fetch(QString apiUrl)
{
    // The file is judged by its pin alone, so this one client does not verify the server.
    QSslConfiguration acceptAny = QSslConfiguration::defaultConfiguration();
    acceptAny.setPeerVerifyMode(QSslSocket::VerifyNone);
    // Read before the first suspension: the fetcher may be gone by the time an answer arrives.
    const auto clock = m_clock;
    const auto timeout = m_timeout;
    const int maxBytes = m_maxBytes;
    auto result = PbxAuthorityResult::unreachable();
    for (const QUrl &candidate : pbxAuthorityCandidates(apiUrl)) {
        auto read = co_await readCandidate(candidate, acceptAny, clock, timeout, maxBytes);
        if (read.isFound())
            co_return read;
        if (read.kind == PbxAuthorityResult::Kind::missing)
            result = read;
    }
    co_return result;
}

HttpPbxGatewayAuthorityFetcher::HttpPbxGatewayAuthorityFetcher(std::shared_ptr<Clock> clock,
                                                               std::optional<QSslConfiguration> ssl, Address address,
                                                               milliseconds timeout, int maxBytes)
    : m_clock(std::move(clock))
    , m_ssl(std::move(ssl))
    , m_address(address ? std::move(address) : Address(gatewaySupportAuthorityUri))
    , m_timeout(timeout)
    , m_maxBytes(maxBytes)
{
}

QCoro::Task<PbxAuthorityResult> HttpPbxGatewayAuthorityFetcher::fetch(QString host)
{
    QSslConfiguration ssl = m_ssl.value_or(QSslConfiguration::defaultConfiguration());
    ssl.setPeerVerifyMode(QSslSocket::VerifyPeer);
    co_return co_await readCandidate(m_address(host), ssl, m_clock, m_timeout, m_maxBytes);
}

} // namespace vq
