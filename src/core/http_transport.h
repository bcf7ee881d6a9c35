#pragma once
// What opens a client's connections and performs its TLS. A client without a transport uses the
// system's trust store.

#include "core/scope/scope.h"

#include <QSslConfiguration>

#include <optional>

namespace vq {

class HttpTransport {
public:
    explicit HttpTransport(QSslConfiguration ssl)
        : m_ssl(std::move(ssl))
    {
    }
    // The TLS configuration every connection of this transport uses.
    const QSslConfiguration &sslConfiguration() const { return m_ssl; }

private:
    QSslConfiguration m_ssl;
};

// Whether plain http API addresses and plain ws SIP addresses may be used at all. False in this
// edition.
inline const Provider<bool> plainHttpAllowedProvider{"plainHttpAllowedProvider",
                                                     [](Scope &) { return std::make_shared<bool>(false); }};

// When set, the transport of every PBX client the application builds, taking precedence over
// pinning. None in this edition.
inline const Provider<std::optional<HttpTransport>> httpClientAdapterProvider{
    "httpClientAdapterProvider", [](Scope &) { return std::make_shared<std::optional<HttpTransport>>(); }};

} // namespace vq
