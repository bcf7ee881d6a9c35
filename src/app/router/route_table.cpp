/*
 * Finds the route for a path by walking the tree of routes depth first, in table order, so the
 * first complete match wins. matchRoute() splits the path once, and matchFrom() consumes its
 * segments while pattern, shell state and parameters are passed down to the children.
 */
#include "app/router/route_table.h"

#include "app/router/app_location.h"

#include <QStringList>

namespace vq {

namespace {

QStringList segmentsOf(const QString &path) { return path.split(QLatin1Char('/'), Qt::SkipEmptyParts); }

// Tries route against segments[from...]; on success fills match.
bool matchFrom(const Route &route, const QStringList &segments, qsizetype from, const QString &parentPattern,
               bool inShell, QVariantMap params, RouteMatch &match)
{
    const bool shell = route.segment.isEmpty();
    qsizetype at = from;
    QString pattern = parentPattern;
    if (!shell) {
        // For /chat/c/7, a route "/chat" takes one segment and its child "c/:id" takes "c" and
        // "7", giving the pattern /chat/c/:id and id 7. Parameters are passed by value, so a
        // failed branch leaves none behind.
        for (const QString &own : segmentsOf(route.segment)) {
            if (at >= segments.size())
                return false;
            if (own.startsWith(QLatin1Char(':')))
                params.insert(own.mid(1), decodeComponent(segments[at]));
            else if (own != segments[at])
                return false;
            pattern += QLatin1Char('/') + own;
            ++at;
        }
        // A route answers only when no segment is left over; otherwise its children try the rest.
        if (at == segments.size() && (!route.page.isEmpty() || !route.redirectTo.isEmpty())) {
            match = RouteMatch{pattern, route.page, route.transition, route.root, inShell && !route.root, route.redirectTo,
                               route.arguments, params, route.extraType, route.withoutExtra};
            return true;
        }
    }
    for (const Route &child : route.children) {
        if (matchFrom(child, segments, at, pattern, inShell || shell, params, match))
            return true;
    }
    return false;
}

} // namespace

std::optional<RouteMatch> matchRoute(const std::vector<Route> &routes, const QString &path)
{
    const QStringList segments = segmentsOf(path);
    RouteMatch match;
    for (const Route &route : routes) {
        if (matchFrom(route, segments, 0, QString(), false, {}, match))
            return match;
    }
    return std::nullopt;
}

} // namespace vq
