/*
 * Works out the address and trust for reaching a PBX and gives failures of such a link a meaning.
 * PbxLinkResolver::resolve first asks known, which uses stored data alone, and then fetches the
 * authority from the gateway's support host or the PBX, accepting it only if its pin agrees with a
 * trust already held. The link's adapter gives the transport for its calls, rethrowOverPbxLink
 * translates their failures, and sipSocketClient applies similar host and pin rules to the call
 * socket.
 */
#include "pbx_link.h"

#include "core/clock.h"
#include "core/pbx_authority_fetcher.h"
#include "core/pbx_tls.h"

namespace vq {

QString pbxLinkFailureName(PbxLinkFailure failure)
{
    switch (failure) {
    case PbxLinkFailure::unreachable:
        return QStringLiteral("unreachable");
    case PbxLinkFailure::noCertificate:
        return QStringLiteral("noCertificate");
    case PbxLinkFailure::certificateChanged:
        return QStringLiteral("certificateChanged");
    case PbxLinkFailure::certificateRejected:
        return QStringLiteral("certificateRejected");
    case PbxLinkFailure::httpsUnreachable:
        return QStringLiteral("httpsUnreachable");
    case PbxLinkFailure::insecureAddress:
        return QStringLiteral("insecureAddress");
    case PbxLinkFailure::gatewayCertificateRejected:
        return QStringLiteral("gatewayCertificateRejected");
    }
    return {};
}

PbxLinkException::PbxLinkException(PbxLinkFailure failure)
    : std::runtime_error(QStringLiteral("PbxLinkException(%1)").arg(pbxLinkFailureName(failure)).toStdString())
    , m_failure(failure)
{
}

QString PbxLinkException::toString() const { return QString::fromUtf8(what()); }

QString PbxLink::host() const { return QUrl(url).host(); }

bool PbxLink::isPlain() const { return QUrl(url).scheme() == QLatin1String("http"); }

bool PbxLink::isPinned() const { return !isPlain() && trust && trust->authority; }

bool PbxLink::isGatewayPinned() const { return isPinned() && !isPrivateTlsHost(host()); }

std::optional<HttpTransport> PbxLink::adapter() const
{
    if (!isPinned())
        return std::nullopt;
    return pinnedHttpAdapter(*trust->authority);
}

PbxLinkResolver::PbxLinkResolver(std::shared_ptr<PbxAuthorityFetcher> fetcher, bool plainHttpAllowed,
                                 std::shared_ptr<PbxGatewayAuthorityFetcher> gatewayFetcher)
    : m_fetcher(std::move(fetcher))
    , m_plainHttpAllowed(plainHttpAllowed)
    , m_gatewayFetcher(std::move(gatewayFetcher))
{
}

std::optional<PbxLink> PbxLinkResolver::known(const QString &url, const std::optional<PbxTrust> &trust) const
{
    const QUrl parsed(url);
    const QString scheme = parsed.scheme();
    const QString host = parsed.host();
    if (scheme == QLatin1String("http") && m_plainHttpAllowed)
        return PbxLink{url, trust};
    const bool isPrivate = isPrivateTlsHost(host);
    // A private http address goes on, because secureApiUrl can turn it into https below; a public
    // one must be resolved anew.
    if (!isPrivate && scheme != QLatin1String("https"))
        return std::nullopt;
    // This link relies on the system's trust store. It is neither pinned nor plain, so resolve
    // does not stop at it and goes on to look for an authority.
    if (!isPrivate && (!trust || !trust->pins(host)))
        return PbxLink{url, std::nullopt};
    // The pin is computed again from the stored text, so an authority that no longer matches, or a
    // pairing code's trust that has none yet, does not give a link.
    if (trust && trust->authority && certificatePin(*trust->authority) == trust->tlsPin)
        return PbxLink{secureApiUrl(url), trust};
    return std::nullopt;
}

Task<PbxLink> PbxLinkResolver::resolve(QString url, std::optional<PbxTrust> trust)
{
    if (auto link = known(url, trust); link && (link->isPinned() || link->isPlain()))
        co_return *link;
    const QString host = QUrl(url).host();
    const bool isPrivate = isPrivateTlsHost(host);
    // Here only a public host with no trust at all may end on the system's trust store; with a
    // trust, even one bound to another host, the file must come from the PBX and match.
    if (!isPrivate && !trust) {
        if (auto gateway = co_await learnGatewayLink(url))
            co_return *gateway;
        co_return PbxLink{secureApiUrl(url), std::nullopt};
    }
    const auto result = co_await m_fetcher->fetch(url);
    if (result.kind == PbxAuthorityResult::Kind::unreachable)
        throw PbxLinkException(PbxLinkFailure::unreachable);
    const auto pin = certificatePin(result.pem);
    if (result.kind == PbxAuthorityResult::Kind::missing || !pin)
        throw PbxLinkException(PbxLinkFailure::noCertificate);
    // With a trust held, a different pin is an error and does not replace the old one; without
    // one, the first pin served is taken.
    if (trust && trust->tlsPin != *pin)
        throw PbxLinkException(PbxLinkFailure::certificateChanged);
    // firstUse is carried over from a held trust and is true otherwise. The host is recorded for a
    // public name only, because known compares it through pins for those alone.
    PbxTrust learned{*pin, result.pem, trust ? trust->firstUse : true,
                     isPrivate ? std::nullopt : std::optional<QString>(host)};
    co_return PbxLink{secureApiUrl(url), learned};
}

Task<std::optional<PbxLink>> PbxLinkResolver::learnGatewayLink(QString url)
{
    const QString host = QUrl(url).host();
    if (!m_gatewayFetcher || !isGatewayMobileHost(host))
        co_return std::nullopt;
    PbxAuthorityResult result;
    bool failed = false;
    try {
        result = co_await m_gatewayFetcher->fetch(host);
    } catch (...) {
        failed = true;
    }
    // An unanswered question must not look like a gateway without an authority: returning none
    // here would make resolve fall back to the system's trust store.
    if (failed || result.kind == PbxAuthorityResult::Kind::unreachable)
        throw PbxLinkException(PbxLinkFailure::unreachable);
    const auto pin = certificatePin(result.pem);
    if (result.kind == PbxAuthorityResult::Kind::missing || !pin)
        co_return std::nullopt;
    co_return PbxLink{secureApiUrl(url), PbxTrust{*pin, result.pem, true, host}};
}

void rethrowOverPbxLink(const PbxLink &link, const ApiException &error)
{
    if (link.isPinned() && error.statusCode() == 0 && !error.isCanceled()) {
        if (error.isCertificateRejected())
            throw PbxLinkException(link.isGatewayPinned() ? PbxLinkFailure::gatewayCertificateRejected
                                                          : PbxLinkFailure::certificateRejected);
        throw PbxLinkException(PbxLinkFailure::httpsUnreachable);
    }
    // overPbxLink calls this after its catch block has ended, so no exception is active there and
    // a bare throw would terminate the program.
    throw error;
}

std::optional<QSslConfiguration> sipSocketClient(const QUrl &url, const std::optional<PbxTrust> &trust,
                                                 bool plainHttpAllowed)
{
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("wss")) {
        const QString host = url.host();
        // The socket's own host is compared, so a public call address on another host than the
        // pinned one uses the system's trust store.
        if (!isPrivateTlsHost(host) && (!trust || !trust->pins(host)))
            return std::nullopt;
        if (trust && trust->authority)
            return pinnedSecurityContext(*trust->authority);
        if (plainHttpAllowed)
            return std::nullopt;
        throw PbxLinkException(PbxLinkFailure::noCertificate);
    }
    if (scheme == QLatin1String("ws") && plainHttpAllowed)
        return std::nullopt;
    throw PbxLinkException(PbxLinkFailure::insecureAddress);
}

const Provider<PbxAuthorityFetcher> pbxAuthorityFetcherProvider{
    "pbxAuthorityFetcherProvider",
    [](Scope &scope) { return std::make_shared<HttpPbxAuthorityFetcher>(scope.read(clockProvider)); }};

const Provider<std::shared_ptr<PbxGatewayAuthorityFetcher>> pbxGatewayAuthorityFetcherProvider{
    "pbxGatewayAuthorityFetcherProvider", [](Scope &scope) {
        // The provider's value is itself a shared pointer, hence the two layers; a null inner one
        // makes learnGatewayLink return none.
        return std::make_shared<std::shared_ptr<PbxGatewayAuthorityFetcher>>(
            std::make_shared<HttpPbxGatewayAuthorityFetcher>(scope.read(clockProvider)));
    }};

const Provider<PbxLinkResolver> pbxLinkResolverProvider{"pbxLinkResolverProvider", [](Scope &scope) {
    // The fetcher stays alive as long as the resolver holds it.
    auto watch = scope.watch(pbxAuthorityFetcherProvider);
    std::shared_ptr<PbxAuthorityFetcher> fetcher(watch.get(), [watch](PbxAuthorityFetcher *) {});
    return std::make_shared<PbxLinkResolver>(fetcher, scope.read(plainHttpAllowedProvider),
                                             scope.read(pbxGatewayAuthorityFetcherProvider));
}};

} // namespace vq
