#pragma once
// Short forms for writing route tables: a page, a tab page (no transition), a page above the shell, a
// route that only redirects, a shell around top-level routes, and a sign-in page in the desktop's
// sign-in frame; options and a needed extra.

#include "app/router/route_table.h"

namespace vq::routes {

inline Route page(QString segment, QString pageName, std::vector<Route> children = {})
{
    Route route;
    route.segment = std::move(segment);
    route.page = std::move(pageName);
    route.children = std::move(children);
    return route;
}

inline Route tab(QString segment, QString pageName, std::vector<Route> children = {})
{
    Route route = page(std::move(segment), std::move(pageName), std::move(children));
    route.transition = PageTransition::none;
    return route;
}

inline Route rootPage(QString segment, QString pageName, std::vector<Route> children = {})
{
    Route route = page(std::move(segment), std::move(pageName), std::move(children));
    route.root = true;
    return route;
}

inline Route redirecting(QString segment, QString to)
{
    Route route;
    route.segment = std::move(segment);
    route.redirectTo = std::move(to);
    return route;
}

inline Route shell(std::vector<Route> children)
{
    Route route;
    route.children = std::move(children);
    return route;
}

inline Route framed(QString segment, QString pageName)
{
    Route route = page(std::move(segment), std::move(pageName));
    route.arguments.insert(QStringLiteral("frame"), QStringLiteral("DesktopAuthFrame"));
    return route;
}

inline Route withArgument(Route route, const QString &name, QVariant value)
{
    route.arguments.insert(name, std::move(value));
    return route;
}

// A page built only with an extra of the type named typeName ("vq::PbxLink", as its metatype is
// named; pushed by the screen before it); without one the location goes to fallback.
inline Route needingExtra(Route route, QByteArray typeName, QString fallback)
{
    route.extraType = std::move(typeName);
    route.withoutExtra = std::move(fallback);
    return route;
}

} // namespace vq::routes
