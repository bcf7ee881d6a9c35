#include "desktop/desktop_routes.h"

#include "app/router/route_builders.h"
#include "features/phone/phone_state.h"

namespace vq {

using namespace routes;

// A page that needs its extra (the pairing payload the first-run screen decoded, the link the address
// screen checked) leads back to "/connect" without one.
std::vector<Route> desktopRoutes()
{
    return {
        page(QStringLiteral("/splash"), QStringLiteral("SplashScreen")),
        page(QStringLiteral("/offline"), QStringLiteral("OfflineScreen")),
        page(QStringLiteral("/connect"), QStringLiteral("DesktopFirstRunScreen"),
             {redirecting(QStringLiteral("scan"), QStringLiteral("/connect")),
              needingExtra(framed(QStringLiteral("confirm"), QStringLiteral("ConfirmPairingScreen")),
                           "vq::PairingPayload", QStringLiteral("/connect")),
              framed(QStringLiteral("address"), QStringLiteral("AddressScreen"))}),
        framed(QStringLiteral("/pair-link"), QStringLiteral("PairingLinkScreen")),
        needingExtra(page(QStringLiteral("/login"), QStringLiteral("DesktopLoginScreen")), "vq::PbxLink",
                     QStringLiteral("/connect")),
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
                {withArgument(page(QStringLiteral("transfer"), QStringLiteral("TransferScreen")),
                              QStringLiteral("purpose"), int(ConsultationPurpose::Transfer)),
                 withArgument(page(QStringLiteral("add"), QStringLiteral("TransferScreen")), QStringLiteral("purpose"),
                              int(ConsultationPurpose::Conference))}),
        }),
    };
}

} // namespace vq
