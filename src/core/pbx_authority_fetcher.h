#pragma once
// Fetching a PBX's authority file "/velloquin-ca.crt" over HTTP.

#include "core/clock.h"
#include "core/pbx_link.h"

#include <QSslConfiguration>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <optional>

namespace vq {

// The addresses tried for an API address, in order, without duplicates: the API address's scheme,
// host and port; http on the default port; https on the default port.
QList<QUrl> pbxAuthorityCandidates(const QString &apiUrl);

// Reads the authority file from the PBX itself. Every server certificate is accepted here, because
// the file is judged by its pin and never by TLS; nothing but the file is fetched this way.
class HttpPbxAuthorityFetcher final : public PbxAuthorityFetcher {
public:
    explicit HttpPbxAuthorityFetcher(Clock &clock, milliseconds timeout = milliseconds(5000), int maxBytes = 16384);
    Task<PbxAuthorityResult> fetch(QString apiUrl) override;

private:
    Clock *m_clock;
    milliseconds m_timeout;
    int m_maxBytes;
};

// Reads a gateway host's authority from the gateway's support host, verified with the system's
// trust store (or the TLS configuration given).
class HttpPbxGatewayAuthorityFetcher final : public PbxGatewayAuthorityFetcher {
public:
    // Where a host's authority file is; gatewaySupportAuthorityUri unless told otherwise.
    using Address = std::function<QUrl(const QString &host)>;

    explicit HttpPbxGatewayAuthorityFetcher(Clock &clock, std::optional<QSslConfiguration> ssl = std::nullopt,
                                            Address address = {}, milliseconds timeout = milliseconds(5000),
                                            int maxBytes = 16384);
    Task<PbxAuthorityResult> fetch(QString host) override;

private:
    Clock *m_clock;
    std::optional<QSslConfiguration> m_ssl;
    Address m_address;
    milliseconds m_timeout;
    int m_maxBytes;
};

namespace detail {
enum class CandidateResult { found, missing, unreachable };
} // namespace detail

} // namespace vq
