#pragma once
// Where the application stands with the PBX: still reading the stored session, signed out, offline
// (a session is stored but the PBX cannot be reached or trusted now), or signed in.
//
//     std::visit(overloaded{[](const AuthSignedIn &s) { ... }, [](const auto &) { ... }}, state);
//     if (const auto *in = std::get_if<AuthSignedIn>(&state)) ...

#include "core/pbx_link.h"
#include "core/secure_session_store.h"
#include "features/auth/auth_models.h"

#include <optional>
#include <variant>

namespace vq {

// The stored session is being read and checked (the initial state).
struct AuthLoading {
    friend bool operator==(const AuthLoading &, const AuthLoading &) = default;
};

struct AuthSignedOut {
    // True when the PBX ended the session (it answered 401); false when there was none or the user
    // ended it.
    bool sessionEnded = false;
    friend bool operator==(const AuthSignedOut &, const AuthSignedOut &) = default;
};

struct AuthOffline {
    // Why the PBX cannot be reached or trusted; none means simply no connection.
    std::optional<PbxLinkFailure> failure;
    // The session could not be read because this desktop session has no secret store at all.
    bool secretStoreMissing = false;
    friend bool operator==(const AuthOffline &, const AuthOffline &) = default;
};

struct AuthSignedIn {
    StoredSession session;
    MobileIdentity identity;
    std::optional<PbxTrust> trust;

    // The link of the session's address with this trust.
    PbxLink link() const { return PbxLink{session.apiUrl, trust}; }
    friend bool operator==(const AuthSignedIn &, const AuthSignedIn &) = default;
};

using AuthState = std::variant<AuthLoading, AuthSignedOut, AuthOffline, AuthSignedIn>;

inline bool isSignedIn(const AuthState &state) { return std::holds_alternative<AuthSignedIn>(state); }

} // namespace vq
