/*
 * Checks each server URL against one strict pattern and rebuilds the accepted ones with "//" and,
 * for TURN, the escaped login in front of the host. Servers are handled in list order, and one
 * that can't be used is noted and skipped without stopping the rest.
 */
#include "features/phone/media/ice_urls.h"

#include <QRegularExpression>
#include <QUrl>

namespace vq::media {

namespace {

// hostPort keeps the colon and port as written, or is the host alone when no port was given;
// transport is empty when the URL names none.
struct Parsed {
    QString scheme;
    QString hostPort;
    QString transport;
};

// "scheme:host[:port][?transport=udp|tcp]", host a name, an IPv4 address or a bracketed IPv6 address.
bool parse(const QString &url, Parsed *out)
{
    static const QRegularExpression pattern(QStringLiteral(
        R"(^(stun|stuns|turn|turns):(\[[0-9A-Fa-f:.]+\]|[A-Za-z0-9.-]+)(:([0-9]{1,5}))?(\?transport=(udp|tcp))?$)"));
    const auto match = pattern.match(url.trimmed());
    if (!match.hasMatch())
        return false;
    // The pattern allows five digits, so 65536 to 99999 have to be refused here.
    if (match.hasCaptured(4) && match.captured(4).toInt() > 65535)
        return false;
    out->scheme = match.captured(1).toLower();
    out->hostPort = match.captured(2) + match.captured(3);
    out->transport = match.captured(6).toLower();
    return true;
}

// Keeps separators inside a name or credential from being read as part of the URL: "a:b@c" becomes
// "a%3Ab%40c".
QString escaped(const QString &part)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(part));
}

} // namespace

IceUrls iceUrls(const IceServers &servers)
{
    IceUrls result;
    for (const IceServer &server : servers) {
        Parsed parsed;
        if (!parse(server.url, &parsed)) {
            result.rejected.append(server.url.left(200));
            continue;
        }
        if (parsed.scheme == QLatin1String("stun")) {
            // Later STUN servers are passed over without being listed as rejected.
            if (result.stun.isEmpty())
                result.stun = QStringLiteral("stun://") + parsed.hostPort;
            continue;
        }
        if (parsed.scheme == QLatin1String("stuns") || server.username.isEmpty()) {
            result.rejected.append(server.url);
            continue;
        }
        QString turn = parsed.scheme + QStringLiteral("://") + escaped(server.username) + QLatin1Char(':')
            + escaped(server.credential) + QLatin1Char('@') + parsed.hostPort;
        if (!parsed.transport.isEmpty())
            turn += QStringLiteral("?transport=") + parsed.transport;
        result.turns.append(turn);
    }
    return result;
}

} // namespace vq::media
