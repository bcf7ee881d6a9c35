#pragma once
// Whether chat and files can reach the PBX: the link is pending until it has been decided, unavailable
// after a rejected certificate or an insecure transport, or ready.

#include "core/scope/observable.h"
#include "core/scope/scope.h"
#include "core/pbx_link.h"

#include <variant>

namespace vq {

struct LinkPending {
    friend bool operator==(const LinkPending &, const LinkPending &) = default;
};

struct LinkUnavailable {
    PbxLinkFailure failure = PbxLinkFailure::certificateRejected;
    friend bool operator==(const LinkUnavailable &, const LinkUnavailable &) = default;
};

struct LinkReady {
    friend bool operator==(const LinkReady &, const LinkReady &) = default;
};

using CollaborationLink = std::variant<LinkPending, LinkUnavailable, LinkReady>;

inline bool isLinkUnavailable(const CollaborationLink &link) { return std::holds_alternative<LinkUnavailable>(link); }

// Starts pending.
inline const Provider<Observable<CollaborationLink>> collaborationLinkProvider{
    "collaborationLinkProvider",
    [](Scope &) { return std::make_shared<Observable<CollaborationLink>>(CollaborationLink{LinkPending{}}); }};

} // namespace vq
