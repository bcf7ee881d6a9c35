#include "app/root/route_tables.h"

#include "features/phone/phone_state.h"

namespace vq {

namespace {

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

// A sign-in page of the desktop, inside the desktop's sign-in frame.
Route framed(QString segment, QString pageName)
{
    Route route = page(std::move(segment), std::move(pageName));
    route.arguments.insert(QStringLiteral("frame"), QStringLiteral("DesktopAuthFrame"));
    return route;
}

Route transferPage(QString segment, ConsultationPurpose purpose)
{
    Route route = page(std::move(segment), QStringLiteral("TransferScreen"));
    route.arguments.insert(QStringLiteral("purpose"), int(purpose));
    return route;
}

} // namespace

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
             {transferPage(QStringLiteral("transfer"), ConsultationPurpose::Transfer),
              transferPage(QStringLiteral("add"), ConsultationPurpose::Conference)}),
        shell({
            tab(QStringLiteral("/chat"), QStringLiteral("ChatListScreen"),
                {rootPage(QStringLiteral("new-group"), QStringLiteral("NewGroupScreen")),
                 rootPage(QStringLiteral("search"), QStringLiteral("ChatSearchScreen")),
                 rootPage(QStringLiteral("c/:id"), QStringLiteral("ConversationScreen"),
                          {rootPage(QStringLiteral("details"), QStringLiteral("ConversationDetailsScreen")),
                           rootPage(QStringLiteral("thread/:rootId"), QStringLiteral("ThreadScreen"))})}),
            tab(QStringLiteral("/files"), QStringLiteral("FilesRootScreen"),
                {rootPage(QStringLiteral("space/:spaceId"), QStringLiteral("FolderScreen"),
                          {rootPage(QStringLiteral("trash"), QStringLiteral("TrashScreen"))})}),
            tab(QStringLiteral("/history"), QStringLiteral("HistoryScreen"),
                {rootPage(QStringLiteral("detail"), QStringLiteral("CallDetailScreen"))}),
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
              framed(QStringLiteral("confirm"), QStringLiteral("ConfirmPairingScreen")),
              framed(QStringLiteral("address"), QStringLiteral("AddressScreen"))}),
        framed(QStringLiteral("/pair-link"), QStringLiteral("PairingLinkScreen")),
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
            tab(QStringLiteral("/history"), QStringLiteral("HistoryScreen"),
                {page(QStringLiteral("detail"), QStringLiteral("CallDetailScreen"))}),
            tab(QStringLiteral("/contacts"), QStringLiteral("ContactsScreen")),
            tab(QStringLiteral("/conferences"), QStringLiteral("ConferencesScreen")),
            tab(QStringLiteral("/voicemail"), QStringLiteral("VoicemailScreen")),
            tab(QStringLiteral("/queues"), QStringLiteral("QueuesScreen")),
            tab(QStringLiteral("/dialer"), QStringLiteral("DialerScreen")),
            tab(QStringLiteral("/account"), QStringLiteral("AccountScreen")),
            tab(QStringLiteral("/call"), QStringLiteral("CallScreen"),
                {transferPage(QStringLiteral("transfer"), ConsultationPurpose::Transfer),
                 transferPage(QStringLiteral("add"), ConsultationPurpose::Conference)}),
        }),
    };
}

} // namespace vq
