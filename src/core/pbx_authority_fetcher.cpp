/*
 * Downloads a PBX's authority file and sorts the outcome into found, missing or unreachable. Both
 * fetchers go through readCandidate, which makes one GET request and checks the answer: one
 * fetcher tries several addresses on the PBX until a file is found, the other asks a single
 * address with the server verified. Each fetch uses a network client of its own.
 */
#include "pbx_authority_fetcher.h"

#include "core/pbx_tls.h"
#include "core/reply_watch.h"

#include <QNetworkAccessManager>
#include <QNetworkRequest>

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
Task<PbxAuthorityResult> readCandidate(QNetworkAccessManager &nam, QUrl url, QSslConfiguration ssl,
                                              Clock &clock, milliseconds timeout, int maxBytes)
{
    QNetworkRequest request(url);
    // A 3xx answer is not followed; its status is not 200, so it counts as missing.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    if (url.scheme() == QLatin1String("https"))
        request.setSslConfiguration(ssl);
    detail::ReplyPtr reply(nam.get(request));
    detail::ReplyWatch watch(reply.get(), clock, timeout, timeout);

    QByteArray body;
    for (;;) {
        if (reply->bytesAvailable() > 0) {
            // Asks for at most one byte over the limit: with maxBytes 16384 and 16000 bytes read,
            // 385 more. That extra byte tells a file that is too large from one that just fits.
            body += reply->read(maxBytes + 1 - body.size());
            if (body.size() > maxBytes) {
                watch.abort(detail::ReplyWatch::Abort::tooLarge);
                co_return PbxAuthorityResult::missing();
            }
            continue;
        }
        // Checked only after the buffer is empty, since a finished reply can still hold unread
        // bytes.
        if (reply->isFinished())
            break;
        co_await watch.waitForProgress();
    }

    const int error = reply->error();
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // Qt numbers connection and proxy errors below 200 and errors the server answered with, such
    // as 404, above, so a 404 is missing while a refused connection is unreachable.
    if (watch.aborted() == detail::ReplyWatch::Abort::timedOut || (error > 0 && error < 200) || !status.isValid())
        co_return PbxAuthorityResult::unreachable();
    if (status.toInt() != 200)
        co_return PbxAuthorityResult::missing();
    const QString text = QString::fromUtf8(body);
    if (!certificatePin(text))
        co_return PbxAuthorityResult::missing();
    co_return PbxAuthorityResult::found(text);
}

} // namespace

// For an https API address on port 8443 this gives https on 8443, plain http, then https on the
// default port; on port 443 the first and last become equal once the port is dropped, and two
// remain.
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

HttpPbxAuthorityFetcher::HttpPbxAuthorityFetcher(Clock &clock, milliseconds timeout, int maxBytes)
    : m_clock(&clock)
    , m_timeout(timeout)
    , m_maxBytes(maxBytes)
{
}

Task<PbxAuthorityResult> HttpPbxAuthorityFetcher::fetch(QString apiUrl)
{
    // The file is judged by its pin alone, so this one client does not verify the server.
    QSslConfiguration acceptAny = QSslConfiguration::defaultConfiguration();
    acceptAny.setPeerVerifyMode(QSslSocket::VerifyNone);
    // A client of its own, closed (with every connection it opened) when the fetch ends.
    QNetworkAccessManager nam;
    auto result = PbxAuthorityResult::unreachable();
    for (const QUrl &candidate : pbxAuthorityCandidates(apiUrl)) {
        auto read = co_await readCandidate(nam, candidate, acceptAny, *m_clock, m_timeout, m_maxBytes);
        if (read.isFound())
            co_return read;
        // One answer without a usable file outweighs any number of silent addresses, and a later
        // unreachable does not overwrite it.
        if (read.kind == PbxAuthorityResult::Kind::missing)
            result = read;
    }
    co_return result;
}

HttpPbxGatewayAuthorityFetcher::HttpPbxGatewayAuthorityFetcher(Clock &clock, std::optional<QSslConfiguration> ssl,
                                                               Address address, milliseconds timeout, int maxBytes)
    : m_clock(&clock)
    , m_ssl(std::move(ssl))
    , m_address(address ? std::move(address) : Address(gatewaySupportAuthorityUri))
    , m_timeout(timeout)
    , m_maxBytes(maxBytes)
{
}

Task<PbxAuthorityResult> HttpPbxGatewayAuthorityFetcher::fetch(QString host)
{
    QNetworkAccessManager nam;
    QSslConfiguration ssl = m_ssl.value_or(QSslConfiguration::defaultConfiguration());
    // Set after the given configuration is taken, so verification is on even if that configuration
    // had it off.
    ssl.setPeerVerifyMode(QSslSocket::VerifyPeer);
    co_return co_await readCandidate(nam, m_address(host), ssl, *m_clock, m_timeout, m_maxBytes);
}

} // namespace vq
