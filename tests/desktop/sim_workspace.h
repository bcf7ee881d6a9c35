#pragma once
// The desktop application in a real window, signed in with the simulator's session, its SIP side a fake
// engine: what the calls views' and the shell's tests start from (each test's own Workspace adds what it
// finds and clicks). Its end waits for the reads the application began, so that none outlives the test.

#include "../kit/kit_scene.h"
#include "../phone/fake_phone_engine.h"
#include "app/root/app_routing.h"
#include "app/router/app_router.h"
#include "features/phone/phone_controller.h"
#include "pbx_sim_fixture.h"
#include "replies_ended.h"
#include "sim_session.h"

#include <QTest>

#include <functional>

namespace vq::test {

struct SimWorkspace {
    PbxSimFixture sim;
    std::shared_ptr<FakePhoneEngine> engine = std::make_shared<FakePhoneEngine>();
    std::unique_ptr<KitScene> scene;

    SimWorkspace() = default;
    SimWorkspace(const SimWorkspace &) = delete;
    SimWorkspace &operator=(const SimWorkspace &) = delete;
    ~SimWorkspace()
    {
        scene.reset();
        awaitOpenRepliesEnded();
    }

    // The window at size with the fake engine and what more the test binds; true once the history, the
    // first page after sign-in, is shown.
    bool startScene(QSize size, std::function<void(Scope::Overrides &)> more = {})
    {
        KitSceneOptions options;
        options.size = size;
        options.configure = [this, more = std::move(more)](Scope::Overrides &overrides) {
            overrides.addValue(phoneEngineProvider, std::static_pointer_cast<PhoneEngine>(engine));
            if (more)
                more(overrides);
        };
        options.prepare = [this](Scope &scope) { storeSimSession(scope, sim); };
        scene = std::make_unique<KitScene>("VelloquinApp {}", options);
        return QTest::qWaitFor([&] { return router().location() == QLatin1String("/history"); }, 20000);
    }
    AppRouter &router() { return scene->scope.read(appRouterProvider); }
    PhoneController &phone() { return scene->scope.read(phoneControllerProvider); }
};

} // namespace vq::test
