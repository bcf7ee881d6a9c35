#pragma once
// How the client reaches one PBX: the API address plus the trust to use with it, how that link is
// found for an address (pinned to the PBX's own authority, pinned through the gateway, public on the
// system's trust store, or plain), and what a failure of such a link means.

#include "core/scope/scope.h"
#include "core/api_exception.h"
#include "core/http_transport.h"
#include "core/pbx_trust.h"

#include <QSslConfiguration>
#include <QString>
#include <QUrl>

#include "core/task.h"

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

namespace vq {

enum class PbxLinkFailure {
    unreachable,
    noCertificate,
    certificateChanged,
    certificateRejected,
    httpsUnreachable,
    insecureAddress,
    gatewayCertificateRejected,
};

QString pbxLinkFailureName(PbxLinkFailure failure);

class PbxLinkException : public std::runtime_error {
public:
    explicit PbxLinkException(PbxLinkFailure failure);
    PbxLinkFailure failure() const { return m_failure; }
    // "PbxLinkException(<failure>)"
    QString toString() const;

private:
    PbxLinkFailure m_failure;
};

struct PbxLink {
    QString url;
    std::optional<PbxTrust> trust;

    QString host() const;
    // The address is plain http.
    bool isPlain() const;
    // Not plain, and the trust holds an authority.
    bool isPinned() const;
    // Pinned, and the host is public (pinned through the gateway).
    bool isGatewayPinned() const;
    // A pinned transport for a pinned link; none (the system's trust store) otherwise.
    std::optional<HttpTransport> adapter() const;

    friend bool operator==(const PbxLink &, const PbxLink &) = default;
};

// What fetching an authority file gave.
struct PbxAuthorityResult {
    enum class Kind { found, missing, unreachable };
    Kind kind = Kind::unreachable;
    // The whole fetched text, when found.
    QString pem;

    static PbxAuthorityResult found(QString pem) { return {Kind::found, std::move(pem)}; }
    static PbxAuthorityResult missing() { return {Kind::missing, {}}; }
    static PbxAuthorityResult unreachable() { return {Kind::unreachable, {}}; }
    bool isFound() const { return kind == Kind::found; }
};

// Fetches "/velloquin-ca.crt" from the PBX itself.
class PbxAuthorityFetcher {
public:
    virtual ~PbxAuthorityFetcher() = default;
    virtual Task<PbxAuthorityResult> fetch(QString apiUrl) = 0;
};

// Fetches the authority of a gateway host from the gateway's support host.
class PbxGatewayAuthorityFetcher {
public:
    virtual ~PbxGatewayAuthorityFetcher() = default;
    virtual Task<PbxAuthorityResult> fetch(QString host) = 0;
};

class PbxLinkResolver {
public:
    PbxLinkResolver(std::shared_ptr<PbxAuthorityFetcher> fetcher, bool plainHttpAllowed,
                    std::shared_ptr<PbxGatewayAuthorityFetcher> gatewayFetcher = {});

    // The link for what is stored, without network access; none when the address must be resolved
    // anew.
    std::optional<PbxLink> known(const QString &url, const std::optional<PbxTrust> &trust) const;
    // The link for an address, fetching the PBX's authority when needed. trust is the stored trust
    // when re-validating, the pin of a pairing code when pairing, or none. Throws PbxLinkException.
    Task<PbxLink> resolve(QString url, std::optional<PbxTrust> trust);
    // The gateway-pinned link for a gateway host, or none. Throws PbxLinkException.
    Task<std::optional<PbxLink>> learnGatewayLink(QString url);

    bool plainHttpAllowed() const { return m_plainHttpAllowed; }

private:
    std::shared_ptr<PbxAuthorityFetcher> m_fetcher;
    bool m_plainHttpAllowed;
    std::shared_ptr<PbxGatewayAuthorityFetcher> m_gatewayFetcher;
};

// Throws the PbxLinkException that a failure of a call over this link stands for, when it stands for
// one: an ApiException with status 0 (and not canceled) on a pinned link.
[[noreturn]] void rethrowOverPbxLink(const PbxLink &link, const ApiException &error);

// Runs call; on a pinned link a failure without an answer becomes certificateRejected,
// gatewayCertificateRejected or httpsUnreachable. Everything else passes through.
template <typename T>
Task<T> overPbxLink(PbxLink link, std::function<Task<T>()> call)
{
    std::optional<ApiException> failure;
    try {
        co_return co_await call();
    } catch (const ApiException &error) {
        failure = error;
    }
    rethrowOverPbxLink(link, *failure);
}

// The TLS for the SIP WebSocket at url (the address the PBX gave for calls): the pinned configuration
// (only the PBX's authority trusted, host name verified) for a pinned PBX, none when the system's
// trust store is to be used. Throws PbxLinkException (insecureAddress for ws or another scheme
// unless plain is allowed, noCertificate for a private host without a stored authority).
std::optional<QSslConfiguration> sipSocketClient(const QUrl &url, const std::optional<PbxTrust> &trust,
                                                 bool plainHttpAllowed);

extern const Provider<PbxAuthorityFetcher> pbxAuthorityFetcherProvider;
// Holds none to switch the gateway step off.
extern const Provider<std::shared_ptr<PbxGatewayAuthorityFetcher>> pbxGatewayAuthorityFetcherProvider;
extern const Provider<PbxLinkResolver> pbxLinkResolverProvider;

} // namespace vq
