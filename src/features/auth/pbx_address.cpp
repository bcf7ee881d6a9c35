/*
 * Compares two addresses part by part, from the cheapest check to the path, and answers false at
 * the first difference or unreadable input.
 */
#include "pbx_address.h"

#include <QUrl>

namespace vq {

namespace {

int defaultPort(const QString &scheme)
{
    if (scheme == QLatin1String("https") || scheme == QLatin1String("wss"))
        return 443;
    if (scheme == QLatin1String("http") || scheme == QLatin1String("ws"))
        return 80;
    return -1;
}

// A lone "/" becomes empty, so it equals an address with no path.
QString pathWithoutTrailingSlashes(const QUrl &url)
{
    QString path = url.path(QUrl::FullyEncoded);
    while (path.endsWith(QLatin1Char('/')))
        path.chop(1);
    return path;
}

} // namespace

bool isSamePbxAddress(const QString &a, const QString &b)
{
    const QUrl first(a.trimmed(), QUrl::StrictMode);
    const QUrl second(b.trimmed(), QUrl::StrictMode);
    if (!first.isValid() || !second.isValid() || first.authority().isEmpty())
        return false;
    const QString scheme = first.scheme().toLower();
    if (scheme != second.scheme().toLower())
        return false;
    if (first.host().compare(second.host(), Qt::CaseInsensitive) != 0)
        return false;
    // An https address without a port and one ending in :443 both give 443 here.
    if (first.port(defaultPort(scheme)) != second.port(defaultPort(scheme)))
        return false;
    return pathWithoutTrailingSlashes(first) == pathWithoutTrailingSlashes(second);
}

} // namespace vq
