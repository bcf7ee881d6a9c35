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
        if (at == segments.size() && (!route.page.isEmpty() || !route.redirectTo.isEmpty())) {
            match = RouteMatch{pattern, route.page, route.transition, route.root, inShell && !route.root, route.redirectTo,
                               route.arguments, params};
            return true;
        }
    }
    for (const Route &child : route.children) {
        if (matchFrom(child, segments, at, pattern, inShell || shell, params, match))
            return true;
    }
    return false;
}

Route page(QString segment, QString page, std::vector<Route> children = {})
{
    Route route;
    route.segment = std::move(segment);
    route.page = std::move(page);
    route.children = std::move(children);
    return route;
}

// A page of a tab: it appears without a transition.
Route tab(QString segment, QString pageName, std::vector<Route> children = {})
{
    Route route = page(std::move(segment), std::move(pageName), std::move(children));
    route.transition = PageTransition::none;
    return route;
}

Route rootPage(QString segment, QString pageName, std::vector<Route> children = {})
{
    Route route = page(std::move(segment), std::move(pageName), std::move(children));
    route.root = true;
    return route;
}

Route redirecting(QString segment, QString to)
{
    Route route;
    route.segment = std::move(segment);
    route.redirectTo = std::move(to);
    return route;
}

Route shell(std::vector<Route> children)
{
    Route route;
    route.children = std::move(children);
    return route;
}

Route transferPage(QString segment, const char *purpose)
{
    Route route = page(std::move(segment), QStringLiteral("TransferScreen"));
    route.arguments.insert(QStringLiteral("purpose"), QString::fromLatin1(purpose));
    return route;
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

std::vector<Route> phoneRoutes()
{
    return {
        page(QStringLiteral("/splash"), QStringLiteral("SplashScreen")),
        page(QStringLiteral("/offline"), QStringLiteral("OfflineScreen")),
        page(QStringLiteral("/connect"), QStringLiteral("ConnectScreen"),
             {page(QStringLiteral("scan"), QStringLiteral("ScanScreen")),
              page(QStringLiteral("confirm"), QStringLiteral("ConfirmPairingScreen")),
              page(QStringLiteral("address"), QStringLiteral("AddressScreen"))}),
        page(QStringLiteral("/pair-link"), QStringLiteral("PairingLinkScreen")),
        page(QStringLiteral("/login"), QStringLiteral("LoginScreen")),
        page(QStringLiteral("/call"), QStringLiteral("CallScreen"),
             {transferPage(QStringLiteral("transfer"), "transfer"), transferPage(QStringLiteral("add"), "conference")}),
        shell({
            tab(QStringLiteral("/chat"), QStringLiteral("ChatListScreen"),
                {rootPage(QStringLiteral("new-group"), QStringLiteral("NewGroupScreen")),
                 rootPage(QStringLiteral("c/:id"), QStringLiteral("ConversationScreen"),
                          {rootPage(QStringLiteral("details"), QStringLiteral("ConversationDetailsScreen")),
                           rootPage(QStringLiteral("thread/:rootId"), QStringLiteral("ThreadScreen"))})}),
            tab(QStringLiteral("/files"), QStringLiteral("FilesRootScreen"),
                {rootPage(QStringLiteral("space/:spaceId"), QStringLiteral("FolderScreen"),
                          {rootPage(QStringLiteral("trash"), QStringLiteral("TrashScreen"))})}),
            tab(QStringLiteral("/history"), QStringLiteral("HistoryScreen")),
            tab(QStringLiteral("/voicemail"), QStringLiteral("VoicemailScreen")),
            tab(QStringLiteral("/queues"), QStringLiteral("QueuesScreen")),
            tab(QStringLiteral("/contacts"), QStringLiteral("ContactsScreen")),
            tab(QStringLiteral("/conferences"), QStringLiteral("ConferencesScreen")),
            tab(QStringLiteral("/dialer"), QStringLiteral("DialerScreen")),
            tab(QStringLiteral("/account"), QStringLiteral("AccountScreen")),
        }),
    };
}

std::vector<Route> desktopRoutes()
{
    return {
        page(QStringLiteral("/splash"), QStringLiteral("SplashScreen")),
        page(QStringLiteral("/offline"), QStringLiteral("OfflineScreen")),
        page(QStringLiteral("/connect"), QStringLiteral("DesktopFirstRunScreen"),
             {redirecting(QStringLiteral("scan"), QStringLiteral("/connect")),
              page(QStringLiteral("confirm"), QStringLiteral("ConfirmPairingScreen")),
              page(QStringLiteral("address"), QStringLiteral("AddressScreen"))}),
        page(QStringLiteral("/pair-link"), QStringLiteral("PairingLinkScreen")),
        page(QStringLiteral("/login"), QStringLiteral("DesktopSignInScreen")),
        shell({
            tab(QStringLiteral("/chat"), QStringLiteral("ChatListScreen"),
                {page(QStringLiteral("new-group"), QStringLiteral("NewGroupScreen")),
                 page(QStringLiteral("search"), QStringLiteral("ChatSearchScreen")),
                 page(QStringLiteral("c/:id"), QStringLiteral("ConversationScreen"),
                      {page(QStringLiteral("details"), QStringLiteral("ConversationDetailsScreen")),
                       page(QStringLiteral("thread/:rootId"), QStringLiteral("ThreadScreen"))})}),
            tab(QStringLiteral("/files"), QStringLiteral("FilesRootScreen"),
                {page(QStringLiteral("space/:spaceId"), QStringLiteral("FolderScreen"),
                      {page(QStringLiteral("trash"), QStringLiteral("TrashScreen"))})}),
            tab(QStringLiteral("/history"), QStringLiteral("HistoryScreen")),
            tab(QStringLiteral("/contacts"), QStringLiteral("ContactsScreen")),
            tab(QStringLiteral("/conferences"), QStringLiteral("ConferencesScreen")),
            tab(QStringLiteral("/voicemail"), QStringLiteral("VoicemailScreen")),
            tab(QStringLiteral("/queues"), QStringLiteral("QueuesScreen")),
            tab(QStringLiteral("/dialer"), QStringLiteral("DialerScreen")),
            tab(QStringLiteral("/account"), QStringLiteral("AccountScreen")),
            tab(QStringLiteral("/call"), QStringLiteral("CallScreen"),
                {transferPage(QStringLiteral("transfer"), "transfer"), transferPage(QStringLiteral("add"), "conference")}),
        }),
    };
}

} // namespace vq
