#pragma once
// Builders of in-app locations that carry server ids.
//
// Every id is percent-encoded into its own path segment (or query value), so that an id holding "/",
// "?", "#" or "%" stays one segment and cannot route elsewhere; the router decodes parameters after
// matching.

#include <QString>

#include <optional>

namespace vq::AppRoutes {

QString conversation(const QString &id);
QString conversationDetails(const QString &id);
QString thread(const QString &id, const QString &rootId);
QString folder(const QString &spaceId, const std::optional<QString> &folderId = std::nullopt);
QString trash(const QString &spaceId);

} // namespace vq::AppRoutes
