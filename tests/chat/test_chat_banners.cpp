// The banners around the chat's screens, over the application's own root signed in to the PBX
// simulator: on a device whose content access is limited the conversation list shows the notice above
// it and the closing note under its last row, and once another device confirms this one both go and the
// conversations are read once more; on a trusted device the list asks to confirm or disconnect a device
// that waits. A conversation and a thread drawn while the phone line is broken show the phone's trouble
// under their header. An attachment whose download fails says so once, in a snack, and on its tile. A
// desktop row is rounded 12 on macOS and 10 elsewhere. The phone engine is a fake.

#include "../kit/kit_scene.h"
#include "../phone/fake_phone_engine.h"
#include "app/root/app_routing.h"
#include "app/router/app_router.h"
#include "app/theme/pbx_icons.h"
#include "core/secure_key_value_storage.h"
#include "core/secure_session_store.h"
#include "core/testing/fake_secure_storage.h"
#include "core/testing/wait_for.h"
#include "features/account/paired_devices.h"
#include "features/chat/data/collaboration_controller.h"
#include "features/chat/list/chat_list_model.h"
#include "pbx_sim_fixture.h"
#include "replies_ended.h"
#include "testsupport.h"

#include <QJsonArray>
#include <QQuickStyle>
#include <QSignalSpy>
#include <QTest>
#include <QtQuickTest/quicktest.h>

using namespace vq;

namespace {

const QString conversationsPath = QStringLiteral("/api/v1/mobile/chat/conversations");

// The application's root, signed in with the given access token of the simulator's number.
struct BannerApp {
    std::shared_ptr<test::FakePhoneEngine> engine = std::make_shared<test::FakePhoneEngine>();
    std::unique_ptr<test::KitScene> scene;

    void begin(test::PbxSimFixture &sim, const QString &token, QSize size = QSize(1280, 800))
    {
        test::KitSceneOptions options;
        options.size = size;
        options.configure = [this](Scope::Overrides &overrides) {
            overrides.addValue(phoneEngineProvider, std::static_pointer_cast<PhoneEngine>(engine));
            overrides.addValue(
                secureKeyValueStorageProvider,
                std::static_pointer_cast<SecureKeyValueStorage>(std::make_shared<testing::FakeSecureStorage>()));
        };
        options.prepare = [&sim, token](Scope &scope) {
            SecureSessionStore &store = scope.read(secureSessionStoreProvider);
            testing::waitFor(store.write(StoredSession{sim.apiUrl(), token}));
            testing::waitFor(
                store.writeTrust(PbxTrust{sim.pin(), QString::fromLatin1(sim.caPem()), false, std::nullopt}));
        };
        scene = std::make_unique<test::KitScene>("VelloquinApp {}", options);
        auto &collaboration = scene->scope.read(collaborationProvider);
        if (!QTest::qWaitFor([&] { return collaboration.state().status.has_value(); }, 20000))
            qWarning("The collaboration status never came");
        testing::waitFor(collaboration.acceptNotice());
    }
    AppRouter &router() { return scene->scope.read(appRouterProvider); }
    // The first shown item of that name in the window.
    QQuickItem *shown(const QString &name) const { return test::KitScene::shownIn(scene->view.contentItem(), name); }
    QQuickItem *shownBelow(QQuickItem *top, const QString &name) const { return test::KitScene::shownIn(top, name); }
    void click(QQuickItem *item)
    {
        QVERIFY(item);
        QTRY_VERIFY(item->isVisible() && item->isEnabled());
        QVERIFY(QQuickTest::qWaitForPolish(&scene->view));
        const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
        QTest::mouseClick(&scene->view, Qt::LeftButton, {}, centre.toPoint());
    }
    // The phone's trouble banner of the screen that holds the shown item of that name: a child of one
    // of its ancestors, shown and with a size.
    QQuickItem *phoneProblemBeside(const QString &name) const
    {
        QQuickItem *item = shown(name);
        for (QQuickItem *p = item ? item->parentItem() : nullptr; p; p = p->parentItem()) {
            for (QQuickItem *child : p->childItems()) {
                if (child->objectName() == QLatin1String("phoneProblemBanner") && child->isVisible()
                    && child->height() > 0)
                    return child;
            }
        }
        return nullptr;
    }
};

QJsonObject chatState(test::PbxSimFixture &sim)
{
    return sim.control("GET", QStringLiteral("/_sim/chat/state")).json().toObject();
}

// The id of the seeded direct conversation with Adam (202), or of the seeded group.
QString seededConversation(test::PbxSimFixture &sim, bool group)
{
    const QJsonObject state = chatState(sim);
    const QString adam = state.value("actors").toObject().value("202").toString();
    for (const QJsonValue &c : state.value("conversations").toArray()) {
        const QJsonObject conversation = c.toObject();
        if (group && conversation.value("kind").toString() == QLatin1String("group"))
            return conversation.value("id").toString();
        if (!group && conversation.value("kind").toString() == QLatin1String("direct")
            && conversation.value("members").toObject().contains(adam))
            return conversation.value("id").toString();
    }
    return {};
}

// Posts a message as Adam (202) into the conversation; its id.
QString postAsAdam(test::PbxSimFixture &sim, const QString &conversationId, const QJsonObject &body)
{
    return sim
        .control("POST", QStringLiteral("/_sim/chat/act"),
                 {{"number", "202"},
                  {"method", "POST"},
                  {"path", QStringLiteral("/chat/conversations/%1/messages").arg(conversationId)},
                  {"body", body}})
        .json()
        .toObject()
        .value("id")
        .toString();
}

// A session of another device of the number: {accessToken, deviceId}.
QJsonObject issueDevice(test::PbxSimFixture &sim, const QString &name, const QString &access)
{
    return sim
        .control("POST", QStringLiteral("/_sim/sessions"),
                 {{"number", sim.number()}, {"deviceName", name}, {"contentAccess", access}})
        .json()
        .toObject();
}

int conversationReads(test::PbxSimFixture &sim)
{
    return int(sim.requests(conversationsPath, QStringLiteral("GET")).size());
}

} // namespace

class ChatBannersTest : public QObject {
    Q_OBJECT
    test::PbxSimFixture sim;

private Q_SLOTS:
    void initTestCase()
    {
        QQuickStyle::setStyle(QStringLiteral("Basic"));
        QVERIFY(loadPbxFonts());
        QVERIFY2(sim.start(), qPrintable(sim.errorString()));
    }
    void init()
    {
        vq::test::failOnWarnings();
        QVERIFY(sim.reset());
    }
    // Each test's application has ended with the test: the reads it began end with the simulator's answers.
    void cleanup() { test::awaitOpenRepliesEnded(); }

    // A desktop row is rounded as the system's lists are; a phone row is square.
    void rowRadius_data()
    {
        QTest::addColumn<AppOs>("os");
        QTest::addColumn<bool>("desktop");
        QTest::addColumn<qreal>("radius");
        QTest::newRow("macOS") << AppOs::macos << true << 12.0;
        QTest::newRow("Windows") << AppOs::windows << true << 10.0;
        QTest::newRow("phone") << AppOs::android << false << 0.0;
    }
    void rowRadius()
    {
        QFETCH(AppOs, os);
        QFETCH(bool, desktop);
        QFETCH(qreal, radius);
        test::KitSceneOptions options;
        options.os = os;
        test::KitScene s(QByteArray("Item { ConversationRow { objectName: \"row\"; width: 300; desktop: ")
                             + (desktop ? "true" : "false") + " } }",
                         options);
        QCOMPARE(s.find(QStringLiteral("row"))->property("radius").toReal(), radius);
    }

    void limitedDeviceSeesTheNoticeUntilConfirmedElsewhere()
    {
        const QJsonObject self = issueDevice(sim, QStringLiteral("Office PC"), QStringLiteral("limited"));
        const QJsonObject phone = issueDevice(sim, QStringLiteral("Pixel"), QStringLiteral("full"));
        BannerApp app;
        app.begin(sim, self.value("accessToken").toString());
        app.router().go(QStringLiteral("/chat"));
        QTRY_VERIFY(app.shown(QStringLiteral("conversationList")));
        QQuickItem *banner = app.shown(QStringLiteral("chatTrustBanner"));
        QVERIFY(banner);
        QTRY_VERIFY(app.shownBelow(banner, QStringLiteral("contentLimitBanner")));
        QVERIFY(!app.shownBelow(banner, QStringLiteral("pendingPhoneBanner")));
        // Above the All / Mentions switch, under the place of the offline banner.
        QQuickItem *list = app.shown(QStringLiteral("conversationList"));
        QVERIFY(banner->mapToScene(QPointF(0, banner->height())).y() <= list->mapToScene(QPointF(0, 0)).y());
        // The closing note after the last row.
        QTRY_VERIFY(app.shown(QStringLiteral("hiddenUntilConfirmedText")));
        QCOMPARE(app.shown(QStringLiteral("hiddenUntilConfirmedText"))->property("text").toString(),
                 QStringLiteral("Earlier conversations are hidden on this computer until it is confirmed."));
        QTRY_VERIFY(list->property("count").toInt() > 0);

        // The phone confirms this computer; the list of devices is read again (as on a return to the
        // foreground): the notice and the note go, and the conversations are read once more.
        QTRY_VERIFY(conversationReads(sim) > 0);
        QVERIFY(sim.clearRequests());
        const test::SimReply confirmed = sim.request(
            "POST", QStringLiteral("/api/v1/mobile/devices/%1/confirm").arg(self.value("deviceId").toString()), "{}",
            {{"Authorization", "Bearer " + phone.value("accessToken").toString().toLatin1()},
             {"Content-Type", "application/json"}});
        QCOMPARE(confirmed.status, 200);
        app.scene->scope.read(pairedDevicesProvider).refresh();
        QTRY_VERIFY(!app.shownBelow(banner, QStringLiteral("contentLimitBanner")));
        QTRY_VERIFY(!app.shown(QStringLiteral("hiddenUntilConfirmedText")));
        QTRY_COMPARE(conversationReads(sim), 1);
        QVERIFY(!banner->isVisible());

        // Read again later: the notice does not come back meanwhile and nothing is read anew.
        PairedDevicesList &devices = app.scene->scope.read(pairedDevicesProvider);
        devices.refresh();
        QVERIFY(!banner->isVisible());
        QTRY_COMPARE(devices.status(), PairedDevicesList::Status::ready);
        QCoreApplication::processEvents();
        QVERIFY(!banner->isVisible());
        QCOMPARE(conversationReads(sim), 1);
    }

    void trustedDeviceConfirmsAndDisconnectsWaitingOnes()
    {
        const QJsonObject self = issueDevice(sim, QStringLiteral("Office PC"), QStringLiteral("full"));
        const QJsonObject laptop =
            sim.addDevice({{"number", sim.number()}, {"name", "New laptop"}, {"contentAccess", "limited"}});
        BannerApp app;
        app.begin(sim, self.value("accessToken").toString());
        app.router().go(QStringLiteral("/chat"));
        QTRY_VERIFY(app.shown(QStringLiteral("chatTrustBanner")));
        QQuickItem *banner = app.shown(QStringLiteral("chatTrustBanner"));
        QTRY_VERIFY(app.shownBelow(banner, QStringLiteral("pendingPhoneBanner")));
        QVERIFY(!app.shownBelow(banner, QStringLiteral("contentLimitBanner")));
        QVERIFY(!app.shown(QStringLiteral("hiddenUntilConfirmedText")));

        // Confirm: posted, said, and the banner goes with the list read again.
        QVERIFY(sim.clearRequests());
        app.click(app.shownBelow(banner, QStringLiteral("confirmDeviceButton")));
        const QString confirm = QStringLiteral("/api/v1/mobile/devices/%1/confirm").arg(laptop.value("id").toString());
        QTRY_COMPARE(sim.requests(confirm, QStringLiteral("POST")).size(), 1);
        QTRY_VERIFY(app.shown(QStringLiteral("snackMessage")));
        QCOMPARE(app.shown(QStringLiteral("snackMessage"))->property("text").toString(),
                 QStringLiteral("New laptop is confirmed. It now sees all messages and files."));
        QTRY_VERIFY(!app.shownBelow(banner, QStringLiteral("pendingPhoneBanner")));

        // Another one waits; Disconnect asks first, then posts.
        const QJsonObject tablet =
            sim.addDevice({{"number", sim.number()}, {"name", "Old tablet"}, {"contentAccess", "limited"}});
        app.scene->scope.read(pairedDevicesProvider).refresh();
        QTRY_VERIFY(app.shownBelow(banner, QStringLiteral("pendingPhoneBanner")));
        app.click(app.shownBelow(banner, QStringLiteral("revokeDeviceButton")));
        QTRY_VERIFY(app.shown(QStringLiteral("confirmButton")));
        app.click(app.shown(QStringLiteral("confirmButton")));
        const QString revoke = QStringLiteral("/api/v1/mobile/devices/%1/revoke").arg(tablet.value("id").toString());
        QTRY_COMPARE(sim.requests(revoke, QStringLiteral("POST")).size(), 1);
        QTRY_COMPARE(app.shown(QStringLiteral("snackMessage"))->property("text").toString(),
                     QStringLiteral("Old tablet is disconnected."));
        QTRY_VERIFY(!app.shownBelow(banner, QStringLiteral("pendingPhoneBanner")));
    }

    void conversationAndThreadShowThePhonesTrouble_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::newRow("desktop") << QSize(1280, 800);
        QTest::newRow("narrow") << QSize(360, 480);
    }
    void conversationAndThreadShowThePhonesTrouble()
    {
        QFETCH(QSize, size);
        // The PBX refuses the phone's session: the line is broken for good.
        QVERIFY(sim.failWithCode("POST", QStringLiteral("/api/v1/mobile/phone-session"), 403, "MOBILE_FORBIDDEN",
                                 "No phone for this number.", 100));
        const QString direct = seededConversation(sim, false);
        const QString group = seededConversation(sim, true);
        const QString root = postAsAdam(sim, group, {{"clientMessageId", "root-1"}, {"text", "Who comes?"}});
        postAsAdam(sim, group, {{"clientMessageId", "reply-1"}, {"text", "Me."}, {"threadRootId", root}});
        BannerApp app;
        app.begin(sim, sim.issueSession(sim.number(), QStringLiteral("Office PC")), size);
        app.router().go(QStringLiteral("/chat/c/") + direct);
        QTRY_VERIFY(app.shown(QStringLiteral("timeline")));
        QTRY_VERIFY(app.phoneProblemBeside(QStringLiteral("timeline")));
        QQuickItem *problem = app.phoneProblemBeside(QStringLiteral("timeline"));
        QVERIFY(app.shownBelow(problem, QStringLiteral("phoneStatusBanner")));

        app.router().go(QStringLiteral("/chat/c/%1/thread/%2").arg(group, root));
        QTRY_VERIFY(app.shown(QStringLiteral("replies")));
        QTRY_VERIFY(app.phoneProblemBeside(QStringLiteral("replies")));
        QVERIFY(sim.clearFailures());
    }

    void failedDownloadIsSaidOnceAndOnItsTile()
    {
        const QString direct = seededConversation(sim, false);
        const QString node = QStringLiteral("n-offer");
        postAsAdam(sim, direct, {{"clientMessageId", "file-1"}, {"text", ""}, {"attachmentNodeIds", QJsonArray{node}}});
        QVERIFY(sim.failWithCode("GET", QStringLiteral("/api/v1/mobile/files/nodes/%1/content").arg(node), 403,
                                 "COLLABORATION_FORBIDDEN", "Not yours.", 1));
        BannerApp app;
        app.begin(sim, sim.issueSession(sim.number(), QStringLiteral("Office PC")));
        app.router().go(QStringLiteral("/chat/c/") + direct);
        QTRY_VERIFY(app.shown(QStringLiteral("messageAttachment")));
        QQuickItem *tile = app.shown(QStringLiteral("messageAttachment"));
        // Every snack host of the window, each show counted by its current message changing.
        QList<QQuickItem *> hosts;
        std::function<void(QQuickItem *)> walk = [&](QQuickItem *item) {
            for (QQuickItem *child : item->childItems()) {
                if (child->objectName() == QLatin1String("snack"))
                    hosts << child->parentItem();
                walk(child);
            }
        };
        walk(app.scene->view.contentItem());
        QVERIFY(!hosts.isEmpty());
        QList<std::shared_ptr<QSignalSpy>> shows;
        for (QQuickItem *h : std::as_const(hosts))
            shows << std::make_shared<QSignalSpy>(h, SIGNAL(currentChanged()));

        app.click(tile);
        const QString forbidden =
            QStringLiteral("You do not have permission for this. Ask your administrator if you need it.");
        QTRY_VERIFY(app.shown(QStringLiteral("snackMessage")));
        QCOMPARE(app.shown(QStringLiteral("snackMessage"))->property("text").toString(), forbidden);
        // The tile says it too, until tapped again.
        QTRY_COMPARE(app.shownBelow(tile, QStringLiteral("attachmentSubtitle"))->property("text").toString(),
                     forbidden);
        // Once, though the job changed several times on its way to failing.
        QCoreApplication::processEvents();
        int total = 0;
        for (const auto &spy : std::as_const(shows))
            total += int(spy->size());
        QCOMPARE(total, 1);
    }
};

QTEST_MAIN(ChatBannersTest)
#include "test_chat_banners.moc"
