#include "api_address.h"

#include <QRegularExpression>
#include <QUrl>

namespace vq {

ApiAddressException::ApiAddressException(ApiAddressError error)
    : std::runtime_error(error == ApiAddressError::invalid ? "ApiAddressException(invalid)"
                                                           : "ApiAddressException(insecure)")
    , m_error(error)
{
}

QString ApiAddressException::toString() const { return QString::fromUtf8(what()); }

namespace {

[[noreturn]] void invalid() { throw ApiAddressException(ApiAddressError::invalid); }

bool isIpv4Private(const QList<int> &groups)
{
    const int a = groups[0], b = groups[1];
    return a == 10 || a == 127 || (a == 192 && b == 168) || (a == 172 && b >= 16 && b <= 31)
        || (a == 169 && b == 254);
}

} // namespace

bool isLocalApiHost(const QString &hostText)
{
    const QString host = hostText.toLower();
    if (host.endsWith(QLatin1String(".local")))
        return true;
    if (!host.contains(QLatin1Char('.')))
        return true;
    static const QRegularExpression ipv4(QStringLiteral("^(\\d{1,3})\\.(\\d{1,3})\\.(\\d{1,3})\\.(\\d{1,3})$"));
    const auto match = ipv4.match(host);
    if (!match.hasMatch())
        return false;
    QList<int> groups;
    for (int i = 1; i <= 4; ++i) {
        const int value = match.captured(i).toInt();
        if (value > 255)
            return false;
        groups.append(value);
    }
    return isIpv4Private(groups);
}

QString normalizeApiAddress(const QString &input)
{
    QString text = input.trimmed();
    if (text.isEmpty())
        invalid();
    for (const QChar c : text) {
        if (c.isSpace())
            invalid();
    }
    static const QRegularExpression schemePrefix(QStringLiteral("^[a-zA-Z][a-zA-Z0-9+.-]*://"));
    const bool schemeTyped = schemePrefix.match(text).hasMatch();
    if (!schemeTyped)
        text.prepend(QStringLiteral("https://"));

    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid())
        invalid();
    const QString scheme = url.scheme().toLower();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https"))
        invalid();
    const QString host = url.host();
    if (host.isEmpty() || !url.userInfo().isEmpty() || url.hasQuery() || url.hasFragment())
        invalid();
    // "https://@host" parses with empty user information; it still carries some.
    if (url.authority(QUrl::FullyEncoded).contains(QLatin1Char('@')))
        invalid();

    const bool local = isLocalApiHost(host);
    if (scheme == QLatin1String("http") && !local)
        throw ApiAddressException(ApiAddressError::insecure);

    const QString resultScheme = schemeTyped ? scheme : (local ? QStringLiteral("http") : QStringLiteral("https"));

    QString path = url.path(QUrl::FullyEncoded);
    while (path.endsWith(QLatin1Char('/')))
        path.chop(1);
    if (!path.isEmpty() && path != QLatin1String("/api"))
        invalid();

    const int defaultPort = scheme == QLatin1String("http") ? 80 : 443;
    const int port = url.port();

    QString result = resultScheme + QStringLiteral("://");
    result += host.contains(QLatin1Char(':')) ? QLatin1Char('[') + host + QLatin1Char(']') : host;
    if (port >= 0 && port != defaultPort)
        result += QLatin1Char(':') + QString::number(port);
    result += QStringLiteral("/api");
    return result;
}

} // namespace vq
