/*
 * Turns certificate text into pins, sorts host names into private and gateway hosts, and builds
 * the addresses and TLS settings used with them. The functions keep no state between calls apart
 * from compiled patterns and make no network requests themselves. pinnedHttpAdapter wraps the
 * settings of pinnedSecurityContext in a transport.
 */
#include "pbx_tls.h"

#include "core/api_address.h"

#include <QCryptographicHash>
#include <QRegularExpression>
#include <QSslCertificate>

namespace vq {

std::optional<QString> certificatePin(const QString &pemText)
{
    // The lazy group ends at the nearest END line, so two certificates count as two blocks; a
    // greedy one would join them into one.
    static const QRegularExpression block(QStringLiteral("-----BEGIN CERTIFICATE-----(.*?)-----END CERTIFICATE-----"),
                                          QRegularExpression::DotMatchesEverythingOption);
    auto it = block.globalMatch(pemText);
    QString body;
    int count = 0;
    while (it.hasNext()) {
        body = it.next().captured(1);
        ++count;
    }
    if (count != 1)
        return std::nullopt;
    QByteArray base64;
    for (const QChar c : body) {
        if (!c.isSpace())
            base64.append(c.toLatin1());
    }
    // Anything outside the standard base64 alphabet, or not padded to whole groups of four, means no
    // pin. (Qt's decoder alone would take a missing padding.)
    static const QRegularExpression standardBase64(QRegularExpression::anchoredPattern(
        QStringLiteral("(?:[A-Za-z0-9+/]{4})*(?:[A-Za-z0-9+/]{2}==|[A-Za-z0-9+/]{3}=)?")));
    if (!standardBase64.match(QString::fromLatin1(base64)).hasMatch())
        return std::nullopt;
    const auto decoded = QByteArray::fromBase64Encoding(base64, QByteArray::AbortOnBase64DecodingErrors);
    // An empty block passes the pattern above, so it is refused here; otherwise it would get the
    // hash of no data as its pin.
    if (!decoded || decoded.decoded.isEmpty())
        return std::nullopt;
    return QString::fromLatin1(QCryptographicHash::hash(decoded.decoded, QCryptographicHash::Sha256).toHex());
}

bool isPrivateTlsHost(const QString &host)
{
    if (isLocalApiHost(host))
        return true;
    const QString lower = host.toLower();
    // The leading dot keeps a name such as mylan from matching these endings.
    return lower.endsWith(QLatin1String(".internal")) || lower.endsWith(QLatin1String(".lan"))
        || lower.endsWith(QLatin1String(".home.arpa"));
}

bool isGatewayMobileHost(const QString &host)
{
    const QStringList labels = host.toLower().split(QLatin1Char('.'));
    if (labels.size() < 3)
        return false;
    // abcdefghij23 fits; a label with 0, 1, 8 or 9, or of another length, does not.
    static const QRegularExpression first(QStringLiteral("^[a-z2-7]{12}$"));
    if (!first.match(labels.first()).hasMatch())
        return false;
    return !isPrivateTlsHost(host);
}

QUrl gatewaySupportAuthorityUri(const QString &host)
{
    QUrl url;
    url.setScheme(QStringLiteral("https"));
    url.setHost(QStringLiteral("support-") + host);
    url.setPath(QStringLiteral("/velloquin-ca.crt"));
    return url;
}

QString secureApiUrl(const QString &text)
{
    QUrl url(text);
    // Decided before the scheme is changed: http on port 8080 becomes https on the default port,
    // while https on 8443 keeps 8443.
    const bool keepPort = url.scheme() == QLatin1String("https") && url.port() >= 0;
    url.setScheme(QStringLiteral("https"));
    if (!keepPort)
        url.setPort(-1);
    return url.toString(QUrl::FullyEncoded);
}

QSslConfiguration pinnedSecurityContext(const QString &pem)
{
    QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
    // Replaces the system roots and switches off loading them on demand: only these are trusted.
    ssl.setCaCertificates(QSslCertificate::fromData(pem.toUtf8(), QSsl::Pem));
    ssl.setPeerVerifyMode(QSslSocket::VerifyPeer);
    return ssl;
}

std::shared_ptr<NetworkTransport> pinnedHttpAdapter(const QString &pem)
{
    return std::make_shared<NetworkTransport>(pinnedSecurityContext(pem));
}

} // namespace vq
