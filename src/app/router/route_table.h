#pragma once
// A route table: which page answers which location, and the match of a path against it. The
// application's own tables, which name the pages of every area, are in app/root/route_tables.h.

#include <QString>
#include <QVariantMap>

#include <optional>
#include <vector>

namespace vq {

enum class PageTransition { plain, none };

struct Route {
    // The route's own path segment(s), relative to its parent: "/chat", "c/:id", "thread/:rootId". A
    // segment ":name" is a parameter. Empty for a shell, whose children are top-level locations.
    QString segment;
    // The page shown (the name of its QML type); empty for a shell or a route that only redirects.
    QString page;
    PageTransition transition = PageTransition::plain;
    // Shown above the shell rather than inside it.
    bool root = false;
    // A route that only sends elsewhere.
    QString redirectTo;
    // Options the page is built with (for example the purpose of the transfer screen).
    QVariantMap arguments;
    // The type (its QMetaType name) the page needs as its extra, and where a location without an
    // extra of that type goes instead; empty when the page needs none.
    QByteArray extraType;
    QString withoutExtra;
    std::vector<Route> children;
};

struct RouteMatch {
    // The full pattern, such as "/chat/c/:id/thread/:rootId".
    QString pattern;
    QString page;
    PageTransition transition = PageTransition::plain;
    bool root = false;
    bool inShell = false;
    QString redirectTo;
    QVariantMap arguments;
    // Path parameters, percent-decoded.
    QVariantMap params;
    QByteArray extraType;
    QString withoutExtra;
};

// The route of a path (without query), or none when no route answers it.
std::optional<RouteMatch> matchRoute(const std::vector<Route> &routes, const QString &path);

} // namespace vq
