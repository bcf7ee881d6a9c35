/*
 * Turns a typed PBX address into one canonical base address and decides which hosts count as
 * local. normalizeApiAddress trims the text, adds a scheme when none was typed, lets QUrl split it
 * and checks the parts before joining them again. A refusal leaves as an ApiAddressException:
 * insecure for plain http to a host that isLocalApiHost does not accept, invalid otherwise. A
 * numeric host is taken back from the typed text before it is judged.
 */
#include "api_address.h"

#include <optional>

#include <QHostAddress>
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

// Needs at least two groups, since only the first two decide: 172.31.x.x is private, 172.32.x.x is
// not.
bool isIpv4Private(const QList<int> &groups)
{
    const int a = groups[0], b = groups[1];
    return a == 10 || a == 127 || (a == 192 && b == 168) || (a == 172 && b >= 16 && b <= 31)
        || (a == 169 && b == 254);
}

// The host as typed in an address that begins with a scheme and "://". QUrl reads old IPv4
// notations (octal or hex groups, fewer than four groups) as C's inet_aton does and rewrites them
// ("010.0.0.1" becomes "8.0.0.1"); these rules read every group as decimal and keep the host as it
// was typed. None when the typed host is not made of such digits alone.
std::optional<QString> typedNumericHost(const QString &text)
{
    // The text must contain "://"; without it, indexOf's -1 would make start 2.
    const qsizetype start = text.indexOf(QLatin1String("://")) + 3;
    static const QRegularExpression authorityEnd(QStringLiteral("[/?#]"));
    qsizetype end = text.indexOf(authorityEnd, start);
    if (end < 0)
        end = text.size();
    QString host = text.mid(start, end - start);
    const qsizetype colon = host.lastIndexOf(QLatin1Char(':'));
    if (colon >= 0)
        host.truncate(colon);
    static const QRegularExpression numeric(QStringLiteral("^[0-9a-fA-FxX.]+$"));
    if (!numeric.match(host).hasMatch())
        return std::nullopt;
    return host.toLower();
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
    // Without a scheme in front, QUrl would take the host in "pbx:8443" for one.
    if (!schemeTyped)
        text.prepend(QStringLiteral("https://"));

    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid())
        invalid();
    const QString scheme = url.scheme().toLower();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https"))
        invalid();
    QString host = url.host();
    if (host.isEmpty() || !url.userInfo().isEmpty() || url.hasQuery() || url.hasFragment())
        invalid();
    if (QHostAddress(host).protocol() == QAbstractSocket::IPv4Protocol) {
        if (const auto typed = typedNumericHost(text))
            host = *typed;
    }
    // "https://@host" parses with empty user information; it still carries some.
    if (url.authority(QUrl::FullyEncoded).contains(QLatin1Char('@')))
        invalid();

    const bool local = isLocalApiHost(host);
    if (scheme == QLatin1String("http") && !local)
        throw ApiAddressException(ApiAddressError::insecure);

    // A typed scheme stays; otherwise "pbx" gets http and "pbx.example.com" gets https.
    const QString resultScheme = schemeTyped ? scheme : (local ? QStringLiteral("http") : QStringLiteral("https"));

    QString path = url.path(QUrl::FullyEncoded);
    while (path.endsWith(QLatin1Char('/')))
        path.chop(1);
    // With trailing slashes gone, "/" and "/api/" pass, while "/api/v1" is refused.
    if (!path.isEmpty() && path != QLatin1String("/api"))
        invalid();

    const int defaultPort = scheme == QLatin1String("http") ? 80 : 443;
    const int port = url.port();

    QString result = resultScheme + QStringLiteral("://");
    // QUrl gives an IPv6 host without its brackets; they are put back, or its colons would run
    // into the port.
    result += host.contains(QLatin1Char(':')) ? QLatin1Char('[') + host + QLatin1Char(']') : host;
    if (port >= 0 && port != defaultPort)
        result += QLatin1Char(':') + QString::number(port);
    result += QStringLiteral("/api");
    return result;
}

} // namespace vq
