#include "app/router/app_routes.h"

#include <QUrl>

namespace vq::AppRoutes {

QString encodeSegment(const QString &value) { return QString::fromLatin1(QUrl::toPercentEncoding(value)); }

QString conversation(const QString &id) { return QStringLiteral("/chat/c/") + encodeSegment(id); }

QString conversationDetails(const QString &id) { return conversation(id) + QStringLiteral("/details"); }

QString thread(const QString &id, const QString &rootId)
{
    return conversation(id) + QStringLiteral("/thread/") + encodeSegment(rootId);
}

QString folder(const QString &spaceId, const std::optional<QString> &folderId)
{
    QString location = QStringLiteral("/files/space/") + encodeSegment(spaceId);
    if (folderId)
        location += QStringLiteral("?folder=") + encodeSegment(*folderId);
    return location;
}

QString trash(const QString &spaceId) { return QStringLiteral("/files/space/") + encodeSegment(spaceId) + QStringLiteral("/trash"); }

} // namespace vq::AppRoutes
