#pragma once
// What the one redirect every navigation passes reads and answers. The rules themselves name the
// pages and states of every area, so they live with the composition root (app/root/redirect.h); the
// router is handed them as a RedirectRule.

#include <QString>

#include <functional>
#include <optional>

namespace vq {

enum class RedirectAuth { Loading, SignedOut, Offline, SignedIn };

struct RedirectInput {
    RedirectAuth auth = RedirectAuth::Loading;
    // The pairing-link controller holds an arrival (a link to confirm or a rejected link).
    bool pairingLinkPending = false;
    // The phone shows its call screen (ringing, placing, answering or in a call).
    bool showsCallScreen = false;
    // The call screen was minimised into the call strip (phones only).
    bool callMinimised = false;
    bool isDesktop = true;
    // The collaboration triple: the status's chat and files switches (false while no status is known)
    // and whether the status carries a notice newer than the accepted one.
    bool chatEnabled = false;
    bool filesEnabled = false;
    bool noticeUnseen = false;
    // The collaboration link is unavailable.
    bool linkUnavailable = false;
    // What the user sees now (path and query) and the location remembered for the end of a call.
    QString visibleLocation;
    std::optional<QString> rememberedLocation;
};

struct RedirectOutcome {
    // The location to go to instead, or none to let the navigation stand.
    std::optional<QString> location;
    // When set, the remembered location becomes this value (an inner none clears it).
    std::optional<std::optional<QString>> remember;

    friend bool operator==(const RedirectOutcome &, const RedirectOutcome &) = default;
};

// path: the requested location without its query.
using RedirectRule = std::function<RedirectOutcome(const QString &path, const RedirectInput &input)>;

} // namespace vq
