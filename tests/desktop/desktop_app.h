#pragma once
// The desktop application signed in against the simulator in a real window, its SIP side a fake
// engine, the collaboration notice accepted: finding shown items, clicking them, resizing the window.

#include "../kit/kit_scene.h"
#include "../phone/fake_phone_engine.h"
#include "app/root/app_routing.h"
#include "app/router/app_router.h"
#include "core/secure_key_value_storage.h"
#include "core/secure_session_store.h"
#include "core/testing/fake_secure_storage.h"
#include "core/testing/wait_for.h"
#include "features/chat/data/collaboration_controller.h"
#include "features/phone/phone_controller.h"
#include "pbx_sim_fixture.h"
#include "sim_session.h"

#include <QQuickItem>
#include <QTest>

namespace vq::test {

struct DesktopApp {
    std::shared_ptr<FakePhoneEngine> engine = std::make_shared<FakePhoneEngine>();
    std::unique_ptr<KitScene> scene;

    void begin(PbxSimFixture &sim, QSize size = QSize(1280, 800))
    {
        KitSceneOptions options;
        options.size = size;
        options.configure = [this](Scope::Overrides &overrides) {
            overrides.addValue(phoneEngineProvider, std::static_pointer_cast<PhoneEngine>(engine));
            overrides.addValue(
                secureKeyValueStorageProvider,
                std::static_pointer_cast<SecureKeyValueStorage>(std::make_shared<testing::FakeSecureStorage>()));
        };
        options.prepare = [&sim](Scope &scope) { test::storeSimSession(scope, sim); };
        scene = std::make_unique<KitScene>("VelloquinApp {}", options);
        auto &collaboration = scene->scope.read(collaborationProvider);
        if (!QTest::qWaitFor([&] { return collaboration.state().status.has_value(); }, 20000))
            qWarning("The collaboration status never came");
        testing::waitFor(collaboration.acceptNotice());
    }
    AppRouter &router() { return scene->scope.read(appRouterProvider); }
    // Every item of the window, by the visual tree (list delegates have no QObject parent).
    static void collect(QQuickItem *item, QList<QQuickItem *> &out)
    {
        out.append(item);
        for (QQuickItem *child : item->childItems())
            collect(child, out);
    }
    QList<QQuickItem *> items() const
    {
        QList<QQuickItem *> out;
        collect(scene->view.contentItem(), out);
        return out;
    }
    // Shown: visible itself and through every parent.
    static bool onScreen(QQuickItem *item) { return item->isVisible(); }
    // The first shown item of that name, in the scene or over it (dialogs, snacks).
    QQuickItem *shown(const QString &name) const
    {
        for (QQuickItem *item : items()) {
            if (item->objectName() == name && onScreen(item))
                return item;
        }
        return nullptr;
    }
    // The first shown item whose text is text.
    QQuickItem *withText(const QString &text) const
    {
        for (QQuickItem *item : items()) {
            if (onScreen(item) && item->property("text").toString() == text)
                return item;
        }
        return nullptr;
    }
    void click(QQuickItem *item)
    {
        const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
        QTest::mouseClick(&scene->view, Qt::LeftButton, Qt::NoModifier, centre.toPoint());
    }
    void resize(int width, int height)
    {
        scene->view.resize(width, height);
        scene->root->setSize(QSizeF(width, height));
    }
};

} // namespace vq::test
