/*
 * Builds in-app locations by joining fixed path parts with ids passed through pathSegment().
 */
#include "app/router/app_routes.h"

#include "core/api_client.h"

namespace vq::AppRoutes {

QString conversation(const QString &id) { return QStringLiteral("/chat/c/") + pathSegment(id); }

QString conversationDetails(const QString &id) { return conversation(id) + QStringLiteral("/details"); }

QString thread(const QString &id, const QString &rootId)
{
    return conversation(id) + QStringLiteral("/thread/") + pathSegment(rootId);
}

QString folder(const QString &spaceId, const std::optional<QString> &folderId)
{
    QString location = QStringLiteral("/files/space/") + pathSegment(spaceId);
    // Without an id there is no query at all; an empty id that is present still adds "?folder=",
    // so the top level is asked for with nullopt.
    if (folderId)
        location += QStringLiteral("?folder=") + pathSegment(*folderId);
    return location;
}

QString trash(const QString &spaceId) { return QStringLiteral("/files/space/") + pathSegment(spaceId) + QStringLiteral("/trash"); }

} // namespace vq::AppRoutes
