#pragma once
// A scope for auth tests: a fake clock, an in-memory secure storage, and a collaboration wipe that
// counts its runs. Everything else (link resolution, pinned TLS, the REST client) is the real thing.

#include "app/root/composition.h"
#include "app/text/locale_controller.h"
#include "core/scope/scope.h"
#include "core/clock.h"
#include "core/secure_session_store.h"
#include "core/testing/canned_transport.h"
#include "core/testing/fake_secure_storage.h"
#include "features/auth/auth_api.h"
#include "features/auth/auth_controller.h"
#include "features/chat/data/collaboration_wipe.h"
#include "pbx_sim_fixture.h"

#include <QCoreApplication>

#include <functional>
#include <memory>

namespace vq::test {

// Overrides of a world whose system speaks English, with those of more.
inline std::function<void(Scope::Overrides &)> englishSystem(std::function<void(Scope::Overrides &)> more = {})
{
    return [more](Scope::Overrides &overrides) {
        overrides.addValue(systemLanguagesProvider,
                           std::make_shared<Observable<QStringList>>(QStringList{QStringLiteral("en-GB")}));
        if (more)
            more(overrides);
    };
}

struct AuthTestWorld {
    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
    std::shared_ptr<SecureKeyValueStorage> storage;
    testing::FakeSecureStorage *fake = nullptr;
    int wipes = 0;
    std::unique_ptr<Scope> scope;

    // storage: none gives a FakeSecureStorage. transport: when given, every PBX client sends through
    // it instead of its link's own. linkRequests: when given, the clients the auth controller makes
    // for a link keep their link's own transport and count in it what they sent and what ended.
    // configure: further overrides of a test (the platform, say).
    explicit AuthTestWorld(std::shared_ptr<SecureKeyValueStorage> store = {},
                           std::shared_ptr<HttpTransport> transport = {},
                           std::shared_ptr<testing::WatchedTransport::Counts> linkRequests = {},
                           const std::function<void(Scope::Overrides &)> &configure = {})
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
        if (transport)
            overrides.addValue(httpClientAdapterProvider, std::make_shared<std::shared_ptr<HttpTransport>>(transport));
        if (linkRequests) {
            overrides.add(linkClientFactoryProvider, [clock = clock, linkRequests](Scope &) {
                return std::make_shared<LinkClientFactory>([clock, linkRequests](const PbxLink &link,
                                                                                std::optional<QString> token) {
                    ApiClientOptions options;
                    options.baseUrl = link.url;
                    options.transport = std::make_shared<testing::WatchedTransport>(link.adapter(), linkRequests);
                    options.token = [token]() -> Task<std::optional<QString>> { co_return token; };
                    options.clock = clock;
                    return ApiClient(std::move(options));
                });
            });
        }
        overrides.add(collaborationWipeProvider, [this](Scope &) {
            return std::make_shared<CollaborationWipe>([this]() -> vq::Task<> {
                ++wipes;
                co_return;
            });
        });
        if (configure)
            configure(overrides);
        scope = std::make_unique<Scope>(withApplicationBindings(std::move(overrides)));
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
