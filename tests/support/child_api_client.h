#pragma once
// The API client options of a child program a test starts against the PBX simulator: the test hands
// over the API address, the file of the simulator's certificate authority and a token in one JSON
// argument, and the child trusts only that authority.

#include "core/api_client.h"
#include "core/http_transport.h"

#include <QFile>
#include <QJsonObject>
#include <QSslCertificate>
#include <QSslConfiguration>

#include <optional>

namespace vq::test {

// None when the authority's file cannot be read.
inline std::optional<ApiClientOptions> childApiClientOptions(const QJsonObject &config)
{
    QFile caFile(config.value("caFile").toString());
    if (!caFile.open(QIODevice::ReadOnly))
        return std::nullopt;
    auto ssl = QSslConfiguration::defaultConfiguration();
    ssl.setCaCertificates(QSslCertificate::fromData(caFile.readAll()));
    ssl.setPeerVerifyMode(QSslSocket::VerifyPeer);

    ApiClientOptions options;
    options.baseUrl = config.value("apiUrl").toString();
    options.transport = std::make_shared<NetworkTransport>(ssl);
    const QString token = config.value("token").toString();
    options.token = [token]() -> Task<std::optional<QString>> { co_return std::optional<QString>(token); };
    return options;
}

} // namespace vq::test
