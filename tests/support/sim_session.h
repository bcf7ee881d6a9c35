#pragma once
// Puts the simulator's user in a scope's secure storage, as a restored sign-in finds it: a fresh
// session of the simulator's number and the simulator's pinned trust.

#include "core/scope/scope.h"
#include "core/secure_session_store.h"
#include "core/testing/wait_for.h"
#include "pbx_sim_fixture.h"

namespace vq::test {

inline void storeSimSession(Scope &scope, PbxSimFixture &sim)
{
    SecureSessionStore &store = scope.read(secureSessionStoreProvider);
    testing::waitFor(store.write(StoredSession{sim.apiUrl(), sim.issueSession(sim.number())}));
    testing::waitFor(store.writeTrust(PbxTrust{sim.pin(), QString::fromLatin1(sim.caPem()), false, std::nullopt}));
}

} // namespace vq::test
