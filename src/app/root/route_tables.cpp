/*
 * Builds the phone layout's route tree, pairing each location with the name of the QML screen that
 * answers it. Full-screen pages such as the splash, pairing and call stand beside one shell, which
 * holds the tabs and the pages nested under them. The paths are a contract with redirect(), which
 * spells the same strings on its own: a top-level path renamed only here would leave redirects
 * pointing at a location without a page.
 */
#include "app/root/route_tables.h"

#include "app/router/route_builders.h"
#include "features/phone/phone_state.h"

namespace vq {

using namespace routes;

// The table is built anew on each call and returned by value, so the caller owns its copy.
std::vector<Route> phoneRoutes()
{
    // Child paths are relative to their parent: "scan" under "/connect" answers "/connect/scan",
    // and "space/:spaceId" under "/files" answers "/files/space/7". redirect() tests "/chat",
    // "/files" and "/call" as prefixes, so a page nested there falls under the same rules as its
    // parent. TransferScreen serves two call routes, told apart only by the purpose argument.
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
             {withArgument(page(QStringLiteral("transfer"), QStringLiteral("TransferScreen")),
                           QStringLiteral("purpose"), int(ConsultationPurpose::Transfer)),
              withArgument(page(QStringLiteral("add"), QStringLiteral("TransferScreen")), QStringLiteral("purpose"),
                           int(ConsultationPurpose::Conference))}),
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

} // namespace vq
