#pragma once
// A signed-in client whose PBX answers from a script (a canned transport) and whose engine is the
// fake the test drives: the controller's rules run in milliseconds on the fake clock.

#include "app/root/composition.h"
#include "core/pbx_tls.h"
#include "core/secure_session_store.h"
#include "core/testing/canned_transport.h"
#include "core/testing/fake_secure_storage.h"
#include "fake_phone_engine.h"
#include "features/phone/network_watch.h"
#include "features/phone/phone_controller.h"

#include <QJsonArray>

#include <functional>

namespace vq::test {

using testing::CannedAnswer;

inline const QString sessionPath = QStringLiteral("/api/v1/mobile/phone-session");
// Only its pin matters to the link; the canned transport performs no TLS.
inline const QString authority = QStringLiteral("-----BEGIN CERTIFICATE-----\nQUJD\n-----END CERTIFICATE-----\n");

class QuietSource final : public ConnectivitySource {
public:
    void start() override { }
};

// A signed-in client whose PBX answers from a script.
struct CannedLine {
    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
    std::shared_ptr<test::FakePhoneEngine> engine = std::make_shared<test::FakePhoneEngine>();
    std::shared_ptr<testing::CannedTransport> pbx = std::make_shared<testing::CannedTransport>();
    std::shared_ptr<testing::FakeSecureStorage> storage = std::make_shared<testing::FakeSecureStorage>();
    std::unique_ptr<Scope> scope;
    PhoneController *phone = nullptr;

    // configure: further overrides of a test (a phone's gateways), before the scope is made.
    explicit CannedLine(const std::function<void(Scope::Overrides &)> &configure = {})
    {
        pbx->on("GET", QStringLiteral("/api/v1/mobile/session"),
                CannedAnswer::json(
                    200,
                    QJsonObject{
                        {"subscriber", QJsonObject{{"id", "s1"}, {"label", "Anna Nowak"}, {"primaryNumber", "201"}}}}));
        answerSession(600);
        storage->values.insert(SecureSessionStore::apiUrlKey, QStringLiteral("https://10.0.0.5/api"));
        storage->values.insert(SecureSessionStore::accessTokenKey, QStringLiteral("token"));
        storage->values.insert(SecureSessionStore::tlsPinKey, *certificatePin(authority));
        storage->values.insert(SecureSessionStore::tlsAuthorityKey, authority);
        storage->values.insert(SecureSessionStore::tlsFirstUseKey, QStringLiteral("false"));

        Scope::Overrides overrides;
        overrides.addValue(clockProvider, std::static_pointer_cast<Clock>(clock));
        overrides.addValue(phoneEngineProvider, std::static_pointer_cast<PhoneEngine>(engine));
        overrides.addValue(secureKeyValueStorageProvider, std::static_pointer_cast<SecureKeyValueStorage>(storage));
        overrides.addValue(
            httpClientAdapterProvider,
            std::make_shared<std::shared_ptr<HttpTransport>>(std::static_pointer_cast<HttpTransport>(pbx)));
        overrides.add(networkWatchProvider,
                      [](Scope &) { return std::make_shared<NetworkWatch>(std::make_unique<QuietSource>()); });
        if (configure)
            configure(overrides);
        scope = std::make_unique<Scope>(withApplicationBindings(std::move(overrides)));
        phone = &scope->read(phoneControllerProvider);
    }

    // The phone session's answer from now on, with an expiry relative to the fake clock.
    void answerSession(qint64 secondsLeft, const QString &url = QStringLiteral("wss://10.0.0.5:7443/"))
    {
        pbx->on("POST", sessionPath, sessionAnswer(clock->now().addSecs(secondsLeft), url));
    }
    CannedAnswer sessionAnswer(const QDateTime &expiry, const QString &url = QStringLiteral("wss://10.0.0.5:7443/"))
    {
        return CannedAnswer::json(200,
                                  QJsonObject{{"url", url},
                                              {"addressOfRecord", "201"},
                                              {"username", "sip-201"},
                                              {"password", "sip-secret"},
                                              {"expiresAt", expiry.toString(Qt::ISODate)},
                                              {"iceServers", QJsonArray()}});
    }
    int posts() const { return int(pbx->sent("POST", sessionPath).size()); }
    const PhoneState &state() const { return phone->state(); }
};

} // namespace vq::test
