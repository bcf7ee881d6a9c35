#pragma once
// Certificate pins, private and gateway hosts, and TLS that trusts only a PBX's own authority.

#include "core/http_transport.h"

#include <QSslConfiguration>
#include <QString>
#include <QUrl>

#include <optional>

namespace vq {

// The lower-case hex SHA-256 of the DER of the one CERTIFICATE block in a PEM text; none when the text
// holds no block, more than one, or one that is not valid base64.
std::optional<QString> certificatePin(const QString &pemText);

// Local hosts (isLocalApiHost) and names under .internal, .lan or .home.arpa.
bool isPrivateTlsHost(const QString &host);

// A public host of at least three labels whose first label is twelve base32 characters.
bool isGatewayMobileHost(const QString &host);

// https://support-<host>/velloquin-ca.crt
QUrl gatewaySupportAuthorityUri(const QString &host);

// The same address forced to https; the port stays only when the address was already https with an
// explicit port.
QString secureApiUrl(const QString &url);

// TLS whose only trusted roots are the certificates of pem, with the peer and its host name verified.
QSslConfiguration pinnedSecurityContext(const QString &pem);

// A transport whose connections use pinnedSecurityContext(pem).
std::shared_ptr<NetworkTransport> pinnedHttpAdapter(const QString &pem);

} // namespace vq
