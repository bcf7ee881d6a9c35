#pragma once
// The signed-in app for tests against real peers: the application's scope with the SIP engine
// (WebRTC on loopback, test audio) on a line provisioned by the PBX simulator, registered as its
// number. The controllers' timers run on a fake clock; the SIP stack and the media keep real time.

#include "app/root/composition.h"
#include "core/open_replies.h"
#include "core/secure_key_value_storage.h"
#include "core/secure_session_store.h"
#include "core/testing/fake_secure_storage.h"
#include "core/testing/wait_for.h"
#include "features/phone/phone_controller.h"
#include "features/phone/sip_ua_phone_engine.h"
#include "pbx_sim_fixture.h"
#include "replies_ended.h"
#include "sim_session.h"
#include "sip_server_fixture.h"

#include <QTest>

namespace vq::test {

struct SignedInApp {
    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
    SystemClock sipClock;
    std::shared_ptr<SipUaPhoneEngine> engine;
    std::unique_ptr<Scope> scope;
    PhoneController *phone = nullptr;

    SignedInApp() = default;
    SignedInApp(const SignedInApp &) = delete;
    SignedInApp &operator=(const SignedInApp &) = delete;
    ~SignedInApp()
    {
        scope.reset();
        vq::test::awaitOpenRepliesEnded();
    }

    bool begin(PbxSimFixture &sim, const SipServerFixture &sip,
               media::CameraSource camera = media::CameraSource::System)
    {
        SipUaPhoneEngineOptions options;
        options.sipDomain = sip.domain();
        options.media.audio = media::AudioEndpoints::Test;
        options.media.loopbackOnlyForTests = true;
        options.media.camera = camera;
        engine = std::make_shared<SipUaPhoneEngine>(sipClock, options);
        Scope::Overrides overrides;
        overrides.addValue(clockProvider, std::static_pointer_cast<Clock>(clock));
        overrides.addValue(phoneEngineProvider, std::static_pointer_cast<PhoneEngine>(engine));
        overrides.addValue(
            secureKeyValueStorageProvider,
            std::static_pointer_cast<SecureKeyValueStorage>(std::make_shared<testing::FakeSecureStorage>()));
        scope = std::make_unique<Scope>(withApplicationBindings(std::move(overrides)));
        test::storeSimSession(*scope, sim);
        phone = &scope->read(phoneControllerProvider);
        return QTest::qWaitFor([&] { return phone->state().status == PhoneStatus::Ready; }, 15000);
    }
    const PhoneState &state() const { return phone->state(); }
    QStringList calls() const { return engine->callIds(); }
};

} // namespace vq::test
