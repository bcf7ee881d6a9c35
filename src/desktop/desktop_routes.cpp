#include "desktop/desktop_routes.h"

#include "app/router/route_builders.h"

namespace vq {

using namespace routes;

namespace {

// Every workspace location has an empty page without transition: the router keeps the location and
// its history, the shell builds what it shows.
Route pane(QString segment, std::vector<Route> children = {})
{
    return tab(std::move(segment), QStringLiteral("DesktopPanePage"), std::move(children));
}

} // namespace

// A page that needs its extra (the pairing payload the first-run screen decoded, the link the address
// screen checked) leads back to "/connect" without one.
std::vector<Route> desktopRoutes()
{
    return {
        page(QStringLiteral("/splash"), QStringLiteral("SplashScreen")),
        page(QStringLiteral("/offline"), QStringLiteral("OfflineScreen")),
        withArgument(page(QStringLiteral("/connect"), QStringLiteral("DesktopFirstRunScreen"),
                          {redirecting(QStringLiteral("scan"), QStringLiteral("/connect")),
                           needingExtra(framed(QStringLiteral("confirm"), QStringLiteral("ConfirmPairingScreen")),
                                        "vq::PairingPayload", QStringLiteral("/connect")),
                           framed(QStringLiteral("address"), QStringLiteral("AddressScreen"))}),
                     QStringLiteral("frame"), QStringLiteral("DesktopAuthFrame")),
        framed(QStringLiteral("/pair-link"), QStringLiteral("PairingLinkScreen")),
        needingExtra(framed(QStringLiteral("/login"), QStringLiteral("DesktopLoginScreen")), "vq::PbxLink",
                     QStringLiteral("/connect")),
        shell({
            pane(QStringLiteral("/chat"),
                 {pane(QStringLiteral("new-group")), pane(QStringLiteral("search")),
                  pane(QStringLiteral("c/:id"),
                       {pane(QStringLiteral("details")), pane(QStringLiteral("thread/:rootId"))})}),
            pane(QStringLiteral("/files"), {pane(QStringLiteral("space/:spaceId"), {pane(QStringLiteral("trash"))})}),
            // The phone history stands in for the calls area until it comes, and opens a call on its page.
            pane(QStringLiteral("/history"), {pane(QStringLiteral("detail"))}),
            pane(QStringLiteral("/contacts")),
            pane(QStringLiteral("/conferences")),
            pane(QStringLiteral("/voicemail")),
            pane(QStringLiteral("/queues")),
            pane(QStringLiteral("/dialer")),
            pane(QStringLiteral("/account")),
            pane(QStringLiteral("/call"), {pane(QStringLiteral("transfer")), pane(QStringLiteral("add"))}),
        }),
    };
}

} // namespace vq
