#pragma once
// A scope for auth tests: a fake clock, an in-memory secure storage, and a collaboration wipe that
// counts its runs. Everything else (link resolution, pinned TLS, the REST client) is the real thing.

#include "core/scope/scope.h"
#include "core/clock.h"
#include "core/secure_session_store.h"
#include "core/testing/fake_secure_storage.h"
#include "features/auth/auth_controller.h"
#include "features/chat/collaboration_wipe.h"
#include "pbx_sim_fixture.h"

#include <QCoreApplication>

#include <memory>

namespace vq::test {

struct AuthTestWorld {
    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
    std::shared_ptr<SecureKeyValueStorage> storage;
    testing::FakeSecureStorage *fake = nullptr;
    int wipes = 0;
    std::unique_ptr<Scope> scope;

    // storage: none gives a FakeSecureStorage.
    explicit AuthTestWorld(std::shared_ptr<SecureKeyValueStorage> store = {})
    {
        if (!store) {
            auto f = std::make_shared<testing::FakeSecureStorage>();
            fake = f.get();
            store = f;
        }
        storage = store;
        Scope::Overrides overrides;
        overrides.addValue(clockProvider, std::static_pointer_cast<Clock>(clock));
        overrides.addValue(secureKeyValueStorageProvider, storage);
        overrides.add(collaborationWipeProvider, [this](Scope &) {
            return std::make_shared<CollaborationWipe>([this]() -> vq::Task<> {
                ++wipes;
                co_return;
            });
        });
        scope = std::make_unique<Scope>(std::move(overrides));
    }

    AuthController &auth() { return scope->read(authControllerProvider); }

    // A session of the simulator's employee with the simulator's authority pinned, as pairing leaves it.
    static void storeSession(testing::FakeSecureStorage &fake, PbxSimFixture &sim, const QString &token)
    {
        fake.values.insert(SecureSessionStore::apiUrlKey, sim.apiUrl());
        fake.values.insert(SecureSessionStore::accessTokenKey, token);
        fake.values.insert(SecureSessionStore::tlsPinKey, sim.pin());
        fake.values.insert(SecureSessionStore::tlsAuthorityKey, QString::fromUtf8(sim.caPem()));
        fake.values.insert(SecureSessionStore::tlsFirstUseKey, QStringLiteral("false"));
    }

    // The stored keys of the session ("velloquin.session.*").
    static QStringList sessionKeys(const testing::FakeSecureStorage &fake)
    {
        QStringList keys;
        for (const auto &key : fake.values.keys()) {
            if (key.startsWith(SecureSessionStore::prefix))
                keys << key;
        }
        return keys;
    }
};

} // namespace vq::test
