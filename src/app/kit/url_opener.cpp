/*
 * Builds the privacy policy address and passes addresses to the desktop's own handler.
 */
#include "app/kit/url_opener.h"

#include <QDesktopServices>

namespace vq {

bool DesktopUrlOpener::open(const QUrl &url) { return QDesktopServices::openUrl(url); }

QUrl privacyPolicyUrl(const QString &language)
{
    QUrl url;
    url.setScheme(QStringLiteral("https"));
    url.setHost(privacyPolicyHost);
    url.setPath(QStringLiteral("/privacy/"));
    // Exact match: "en" gets the fragment, "en-GB" does not.
    if (language == QLatin1String("en"))
        url.setFragment(QStringLiteral("english"));
    return url;
}

} // namespace vq
