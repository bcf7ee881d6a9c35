/*
 * Decides from a path and a snapshot of state whether a navigation stands or goes elsewhere.
 * redirect() settles a pending pairing link first, then the session state, and passes signed-in
 * users to signedIn(), where a call on screen is weighed before the chat and files rules. No state
 * is kept here: the page to return to after a call goes out in the outcome and is read back from
 * the input.
 */
#include "app/root/redirect.h"

namespace vq {

namespace {

const QString kSplash = QStringLiteral("/splash");
const QString kOffline = QStringLiteral("/offline");
const QString kConnect = QStringLiteral("/connect");
const QString kPairLink = QStringLiteral("/pair-link");
const QString kHistory = QStringLiteral("/history");
const QString kChat = QStringLiteral("/chat");
const QString kFiles = QStringLiteral("/files");
const QString kCall = QStringLiteral("/call");

RedirectOutcome go(const QString &location) { return RedirectOutcome{location, std::nullopt}; }
RedirectOutcome stand() { return RedirectOutcome{}; }
RedirectOutcome goAndRemember(const QString &location, std::optional<QString> remembered)
{
    RedirectOutcome outcome{location, std::nullopt};
    // emplace fills the outer optional even when remembered is empty, so "forget the page" stays
    // distinct from go(), which leaves remember unset.
    outcome.remember.emplace(std::move(remembered));
    return outcome;
}

RedirectOutcome signedIn(const QString &path, const RedirectInput &in)
{
    const bool onCall = path.startsWith(kCall);
    const bool shown = in.showsCallScreen;
    const bool minimised = in.callMinimised;

    // Only the phone layout is forced onto the call page; on a desktop a shown call leaves other
    // paths to the rules below.
    if (shown && !in.isDesktop && !minimised) {
        if (onCall)
            return stand();
        // A conversation, thread, folder or trash page is worth coming back to after the call.
        const QString &visible = in.visibleLocation;
        // The trailing slash leaves out the tab roots: "/chat/c/5" is remembered, "/chat" is not,
        // and leaving the call then falls back to "/history".
        std::optional<QString> remembered;
        if (visible.startsWith(QStringLiteral("/chat/")) || visible.startsWith(QStringLiteral("/files/")))
            remembered = visible;
        return goAndRemember(kCall, remembered);
    }
    if (onCall) {
        if (!shown || minimised) {
            const QString back = in.rememberedLocation.value_or(kHistory);
            return goAndRemember(back, std::nullopt);
        }
        return stand();
    }
    if (isPublicPath(path) || path == kSplash || path == kOffline)
        return go(kHistory);
    if (path.startsWith(kChat)) {
        if (!in.chatEnabled)
            return go(kHistory);
        // Comparing with kChat keeps the target from redirecting to itself: "/chat/c/5" goes to
        // "/chat", which then stands.
        if ((in.noticeUnseen || in.linkUnavailable) && path != kChat)
            return go(kChat);
        return stand();
    }
    if (path.startsWith(kFiles)) {
        if (!in.filesEnabled)
            return go(kHistory);
        if (in.linkUnavailable && path != kFiles)
            return go(kFiles);
        return stand();
    }
    return stand();
}

} // namespace

bool isPublicPath(const QString &path) { return path.startsWith(kConnect) || path == QStringLiteral("/login"); }

RedirectOutcome redirect(const QString &path, const RedirectInput &in)
{
    // While the session loads, even "/pair-link" falls through to the splash.
    if (in.auth != RedirectAuth::Loading) {
        if (in.pairingLinkPending && !in.showsCallScreen)
            return path == kPairLink ? stand() : go(kPairLink);
        if (path == kPairLink) {
            switch (in.auth) {
            case RedirectAuth::SignedIn:
                return go(kHistory);
            case RedirectAuth::Offline:
                return go(kOffline);
            default:
                return go(kConnect);
            }
        }
    }
    switch (in.auth) {
    case RedirectAuth::Loading:
        return path == kSplash ? stand() : go(kSplash);
    case RedirectAuth::Offline:
        return path == kOffline ? stand() : go(kOffline);
    case RedirectAuth::SignedOut:
        return isPublicPath(path) ? stand() : go(kConnect);
    case RedirectAuth::SignedIn:
        return signedIn(path, in);
    }
    return stand();
}

} // namespace vq
