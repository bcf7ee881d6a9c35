// The finding views in the running application, signed in against the simulated PBX over pinned TLS,
// every timer on a fake clock: the chat search on desktop (split at 1280 by 800, a selected hit shown
// among the messages around it with its own card shaded, the hit opened in its conversation), on a
// phone (opening a hit closes the search page first), and the banner of a device whose content access
// is limited; the conversation list's Mentions switch with the PBX's unread count, the mentions view
// kept with its banner and "Mark all read" disabled while offline, and a mention opened at its place.

#include "../kit/kit_scene.h"
#include "pbx_sim_fixture.h"
#include "sim_session.h"

#include "../phone/fake_phone_engine.h"
#include "app/root/app_routing.h"
#include "app/router/app_router.h"
#include "core/open_replies.h"
#include "core/secure_session_store.h"
#include "core/testing/wait_for.h"
#include "features/chat/calls/calls_timeline.h"
#include "features/chat/data/collaboration_controller.h"
#include "features/chat/find/chat_find_models.h"
#include "features/chat/find/mentions_controller.h"
#include "features/chat/list/chat_list_model.h"
#include "features/phone/phone_controller.h"

#include <QQuickItem>
#include <QTest>

using namespace vq;
using namespace vq::test;
using namespace std::chrono_literals;

namespace {

// A collaboration controller whose state the test sets.
class SetCollaboration final : public CollaborationController {
public:
    using CollaborationController::CollaborationController;
    void set(CollaborationState state) { publish(std::move(state)); }
};

// The items of a view by object name, in the order they were made.
// The visible items of that name under root, walking the item tree (delegates and loaded screens hang
// there, not always among root's QObject children), in tree order.
QList<QQuickItem *> itemsNamed(QQuickItem *root, const QString &name)
{
    QList<QQuickItem *> out;
    for (QQuickItem *item : root->childItems()) {
        if (!item->isVisible())
            continue;
        if (item->objectName() == name)
            out << item;
        out << itemsNamed(item, name);
    }
    return out;
}

struct FindApp {
    PbxSimFixture sim;
    std::shared_ptr<FakePhoneEngine> engine = std::make_shared<FakePhoneEngine>();
    std::shared_ptr<SetCollaboration> collab = std::make_shared<SetCollaboration>();
    std::unique_ptr<KitScene> scene;
    QString me;
    QString group;

    // Signed in with chat on; contentFrom: this device sees content only from then on.
    bool begin(AppOs os, QSize size, std::optional<Timestamp> contentFrom = std::nullopt)
    {
        if (!sim.start())
            return false;
        const QJsonObject state = sim.control("GET", "/_sim/chat/state").json().toObject();
        for (const QJsonValue &c : state.value("conversations").toArray()) {
            if (c.toObject().value("kind").toString() == "group")
                group = c.toObject().value("id").toString();
        }
        me = state.value("actors").toObject().value(sim.number()).toString();
        if (group.isEmpty() || me.isEmpty())
            return false;
        CollaborationState collaboration;
        CollaborationStatus status{.chatEnabled = true, .filesEnabled = true};
        status.actor = ActorRef{me, QStringLiteral("Me"), {}, ActorKind::person, ActorState::active};
        status.notice.version = 1;
        collaboration.status = status;
        collaboration.acceptedNoticeVersion = 1;
        collab->set(std::move(collaboration));
        KitSceneOptions options;
        options.os = os;
        options.size = size;
        options.configure = [this, contentFrom](Scope::Overrides &overrides) {
            overrides.addValue(phoneEngineProvider, std::static_pointer_cast<PhoneEngine>(engine));
            overrides.addValue(collaborationProvider, std::static_pointer_cast<CollaborationController>(collab));
            overrides.addValue(callContentFromProvider,
                               std::make_shared<Observable<std::optional<Timestamp>>>(contentFrom));
        };
        options.prepare = [this](Scope &scope) { test::storeSimSession(scope, sim); };
        scene = std::make_unique<KitScene>("VelloquinApp {}", options);
        return QTest::qWaitFor(
            [&] {
                // Past the splash: the session is restored and the first page of the shell shows.
                return location() != QStringLiteral("/") && !location().isEmpty()
                    && location() != QStringLiteral("/connect") && location() != QStringLiteral("/splash");
            },
            20000);
    }
    // The application goes first; its streams and requests, aborted, end before the simulator does.
    ~FindApp()
    {
        scene.reset();
        if (!QTest::qWaitFor([] { return openNetworkReplies() == 0; }, 60000))
            qWarning("network replies still open after the application ended");
    }
    AppRouter &router() { return scene->scope.read(appRouterProvider); }
    QString location() { return router().location(); }
    QQuickItem *content() const { return scene->view.contentItem(); }
    QQuickItem *named(const QString &name) const { return scene->find(name); }
    ChatSearchModel *search() const { return scene->find<ChatSearchModel>(QStringLiteral("searchModel")); }
    void click(QQuickItem *item)
    {
        const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
        QTest::mouseClick(&scene->view, Qt::LeftButton, {}, centre.toPoint());
    }
    // Types the query into the search field and lets the pause after typing run out.
    bool searchFor(const QString &query)
    {
        if (!QTest::qWaitFor([&] { return search() != nullptr; }, 10000))
            return false;
        search()->typed(query);
        scene->clock->advance(300ms);
        return QTest::qWaitFor([&] { return search()->status() == QStringLiteral("hits"); }, 20000);
    }
};

} // namespace

class ChatFindViewsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void aSelectedHitShowsItsPlaceBesideTheList()
    {
        FindApp app;
        QVERIFY2(app.begin(AppOs::windows, {1280, 800}), qPrintable(app.sim.errorString()));
        app.router().go(QStringLiteral("/chat/search"));
        QVERIFY(app.searchFor(QStringLiteral("ofe")));
        QVERIFY(app.named("chooseResult")->isVisible());
        // The banner is only for devices that see part of the content.
        QVERIFY(!app.named("contentLimitedBanner")->isVisible());
        QTRY_VERIFY(!itemsNamed(app.content(), QStringLiteral("hitRow")).isEmpty());
        app.click(itemsNamed(app.content(), QStringLiteral("hitRow")).constFirst());
        QCOMPARE(app.search()->selected(), 0);
        QVERIFY(app.named("hitContext")->isVisible());
        QTRY_COMPARE_WITH_TIMEOUT(itemsNamed(app.content(), QStringLiteral("hitCard")).size(), 1, 20000);
        QVERIFY(!itemsNamed(app.content(), QStringLiteral("contextCard")).isEmpty());
        // Selecting stays on the search; the button opens the conversation.
        QCOMPARE(app.location(), QStringLiteral("/chat/search"));
        app.click(app.named("openInConversation"));
        QTRY_COMPARE(app.location(), QStringLiteral("/chat/c/") + app.group);
    }

    void onAPhoneTheSearchPageClosesBeforeTheHitOpens()
    {
        FindApp app;
        QVERIFY2(app.begin(AppOs::android, {412, 892}), qPrintable(app.sim.errorString()));
        app.router().go(QStringLiteral("/chat"));
        app.router().push(QStringLiteral("/chat/search"));
        QVERIFY(app.searchFor(QStringLiteral("ofe")));
        // Narrow: no context beside the list; a tap opens the hit.
        QVERIFY(!app.named("chooseResult") || !app.named("chooseResult")->isVisible());
        QTRY_VERIFY(!itemsNamed(app.content(), QStringLiteral("hitRow")).isEmpty());
        app.click(itemsNamed(app.content(), QStringLiteral("hitRow")).constFirst());
        QTRY_COMPARE(app.location(), QStringLiteral("/chat/c/") + app.group);
        QVERIFY(!app.router().canPop());
        QTRY_VERIFY(!app.named("chatSearchScreen"));
    }

    void aLimitedDeviceSaysFromWhenItSeesMessages()
    {
        const QDateTime from(QDate(2026, 3, 4), QTime(9, 5), QTimeZone::systemTimeZone());
        FindApp app;
        QVERIFY2(app.begin(AppOs::windows, {1280, 800}, Timestamp(std::chrono::milliseconds(from.toMSecsSinceEpoch()))),
                 qPrintable(app.sim.errorString()));
        app.router().go(QStringLiteral("/chat/search"));
        QTRY_VERIFY(app.named("contentLimitedBanner"));
        QQuickItem *banner = app.named("contentLimitedBanner");
        QVERIFY(banner->isVisible());
        QCOMPARE(banner->property("title").toString(),
                 QStringLiteral("This device sees messages from Mar 4 09:05. You will not find older ones until you "
                                "confirm it on another device."));
    }

    void mentionsFromTheSwitchOpenAtTheirPlace()
    {
        FindApp app;
        QVERIFY2(app.begin(AppOs::windows, {1280, 800}), qPrintable(app.sim.errorString()));
        app.router().go(QStringLiteral("/chat"));
        QTRY_VERIFY(app.scene->find<ChatListModel>(QString()));
        auto *list = app.scene->find<ChatListModel>(QString());
        // The seed mentions the user once; the switch carries the PBX's count from the first showing.
        QTRY_COMPARE_WITH_TIMEOUT(list->mentionsCount(), 1, 20000);
        QCOMPARE(list->mentionsSpoken(), QStringLiteral("1 unread mention"));
        list->setMentions(true);
        QTRY_VERIFY(app.scene->find<QObject>(QStringLiteral("mentionsModel")));
        QObject *mentions = app.scene->find<QObject>(QStringLiteral("mentionsModel"));
        QTRY_COMPARE_WITH_TIMEOUT(mentions->property("content").toString(), QStringLiteral("rows"), 20000);
        QVERIFY(app.named("markAllRead")->isEnabled());
        QVERIFY(!app.named("mentionsOffline")->isVisible());

        // Offline: the list stays under the banner and "Mark all read" is disabled.
        QVERIFY(app.sim.fail({{"method", "GET"}, {"path", "/api/v1/mobile/chat/mentions"}, {"drop", true}}));
        QMetaObject::invokeMethod(mentions, "load");
        QTRY_VERIFY_WITH_TIMEOUT(mentions->property("offline").toBool(), 20000);
        QCOMPARE(mentions->property("content").toString(), QStringLiteral("rows"));
        QVERIFY(app.named("mentionsOffline")->isVisible());
        QVERIFY(!app.named("markAllRead")->isEnabled());
        QVERIFY(app.sim.clearFailures());

        // A tap marks it read at once (the switch's count too) and opens it at its place.
        app.click(itemsNamed(app.content(), QStringLiteral("mentionRow")).constFirst());
        QCOMPARE(app.scene->scope.read(mentionsProvider).state().unread, 0);
        QTRY_VERIFY(app.location().startsWith(QStringLiteral("/chat/c/") + app.group));
        QTRY_COMPARE(app.sim.requests("/api/v1/mobile/chat/mentions/read", "POST").size(), 1);
    }
};

QTEST_MAIN(ChatFindViewsTest)
#include "test_chat_find_views.moc"
