// Reading conversations as a new user does, over the application's own root signed in to the PBX
// simulator: the chat list shows the seeded conversations and the direct one opens with its messages;
// a message sent through the outbox reads "Sending" and then its time and ", sent" in the same row; a
// colleague's message arrives live; a jump to a message sends no read mark until "Go to the latest". A
// colleague who left gives the read-only conversation ("Account inactive", no call button, no
// reactions to toggle), and a conversation the loaded list lacks shows the gone view. The list reads
// its next page once, when it is scrolled within 240 px of its end. On phones pulling the list, or its
// empty state with its "New conversation" action, reads it again, and dragging the timeline puts the
// keyboard away. The phone engine is a fake.

#include "../kit/kit_scene.h"
#include "../phone/fake_phone_engine.h"
#include "app/root/app_routing.h"
#include "app/router/app_router.h"
#include "app/theme/pbx_icons.h"
#include "core/open_replies.h"
#include "core/secure_key_value_storage.h"
#include "core/secure_session_store.h"
#include "core/testing/fake_secure_storage.h"
#include "core/testing/wait_for.h"
#include "features/chat/conversation/conversation_screen_model.h"
#include "features/chat/data/collab_store_provider.h"
#include "features/chat/data/collaboration_controller.h"
#include "features/chat/list/chat_list_model.h"
#include "features/chat/sync/chat_controller.h"
#include "features/chat/sync/conversation_controller.h"
#include "features/phone/phone_controller.h"
#include "pbx_sim_fixture.h"
#include "sim_session.h"

#include <QGuiApplication>
#include <QInputMethod>
#include <QJsonArray>
#include <QQuickStyle>
#include <QRegularExpression>
#include <QTest>
#include <QtQuickTest/quicktest.h>

#include <algorithm>

using namespace vq;

namespace {

// The application's root, signed in as the simulator's employee.
struct ReadingApp {
    std::shared_ptr<test::FakePhoneEngine> engine = std::make_shared<test::FakePhoneEngine>();
    std::unique_ptr<test::KitScene> scene;

    void begin(test::PbxSimFixture &sim, AppOs os, QSize size)
    {
        test::KitSceneOptions options;
        options.os = os;
        options.size = size;
        options.configure = [this](Scope::Overrides &overrides) {
            overrides.addValue(phoneEngineProvider, std::static_pointer_cast<PhoneEngine>(engine));
            overrides.addValue(
                secureKeyValueStorageProvider,
                std::static_pointer_cast<SecureKeyValueStorage>(std::make_shared<testing::FakeSecureStorage>()));
        };
        options.prepare = [&sim](Scope &scope) { test::storeSimSession(scope, sim); };
        scene = std::make_unique<test::KitScene>("VelloquinApp {}", options);
        // Signed in with the chat on and its notice accepted, as after the first start.
        auto &collaboration = scene->scope.read(collaborationProvider);
        if (!QTest::qWaitFor([&] { return collaboration.state().status.has_value(); }, 20000))
            qWarning("The collaboration status never came");
        testing::waitFor(collaboration.acceptNotice());
    }
    AppRouter &router() { return scene->scope.read(appRouterProvider); }
    ChatController &chat() { return scene->scope.read(chatControllerProvider); }

    // The screen model of that conversation, once its page is built.
    ConversationScreenModel *conversation(const QString &id) const
    {
        for (auto *model : scene->root->findChildren<ConversationScreenModel *>()) {
            if (model->conversationId() == id)
                return model;
        }
        return nullptr;
    }
    ChatListModel *list() const { return scene->root->findChild<ChatListModel *>(); }
    // The timeline's rows, newest first.
    QList<QVariantMap> rows(const QString &id) const
    {
        QList<QVariantMap> out;
        ConversationScreenModel *model = conversation(id);
        if (!model)
            return out;
        TimelineModel *timeline = model->timeline();
        for (int i = 0; i < timeline->rowCount(); ++i)
            out << timeline->data(timeline->index(i), TimelineModel::RowRole).toMap();
        return out;
    }
    // The bubble row whose spoken text holds text (empty when there is none).
    QVariantMap rowWith(const QString &id, const QString &text) const
    {
        for (const QVariantMap &row : rows(id)) {
            if (row.value(QStringLiteral("accessibleName")).toString().contains(text))
                return row;
        }
        return {};
    }
    QVariantMap rowWithKey(const QString &id, const QString &key) const
    {
        for (const QVariantMap &row : rows(id)) {
            if (row.value(QStringLiteral("key")).toString() == key)
                return row;
        }
        return {};
    }
    // The message rows the timeline has drawn, by their canReact.
    QList<bool> drawnReactable() const
    {
        QList<bool> out;
        auto *timeline = scene->find<QQuickItem>(QStringLiteral("timeline"));
        auto *content = timeline ? timeline->property("contentItem").value<QQuickItem *>() : nullptr;
        if (!content)
            return out;
        for (QQuickItem *row : content->childItems()) {
            const QVariant canReact = row->property("canReact");
            if (row->isVisible() && canReact.isValid())
                out << canReact.toBool();
        }
        return out;
    }
};

// The id of the seeded direct conversation with Adam (202).
QString directWithAdam(test::PbxSimFixture &sim)
{
    const QJsonObject state = sim.control("GET", QStringLiteral("/_sim/chat/state")).json().toObject();
    const QString adam = state.value("actors").toObject().value("202").toString();
    for (const QJsonValue &c : state.value("conversations").toArray()) {
        const QJsonObject conversation = c.toObject();
        if (conversation.value("kind").toString() == QLatin1String("direct")
            && conversation.value("members").toObject().contains(adam))
            return conversation.value("id").toString();
    }
    return {};
}

// A finger's drag over an item, from a point near its top straight down by distance (up when negative).
void dragDown(QQuickView &view, QQuickItem *item, qreal distance)
{
    const QPoint from = item->mapToScene(QPointF(item->width() / 2, distance > 0 ? 40 : item->height() - 40)).toPoint();
    QTest::mousePress(&view, Qt::LeftButton, {}, from);
    constexpr int steps = 12;
    for (int i = 1; i <= steps; ++i)
        QTest::mouseMove(&view, from + QPoint(0, int(distance * i / steps)), 16);
    QTest::mouseRelease(&view, Qt::LeftButton, {}, from + QPoint(0, int(distance)), 16);
}

} // namespace

class TestReadingEndToEnd : public QObject {
    Q_OBJECT
    test::PbxSimFixture m_sim;
    std::unique_ptr<ReadingApp> m_app;

private Q_SLOTS:
    void initTestCase()
    {
        QQuickStyle::setStyle(QStringLiteral("Basic"));
        QVERIFY(loadPbxFonts());
    }
    void init()
    {
        QTest::failOnWarning(QRegularExpression(QStringLiteral("^(qrc:|file:|QML|<Unknown File>)")));
        QVERIFY2(m_sim.start(), qPrintable(m_sim.errorString()));
    }
    void cleanup()
    {
        m_app.reset();
        QTRY_VERIFY_WITH_TIMEOUT(openNetworkReplies() == 0, 60000);
        m_sim.stop();
    }

    void readSendAndWatch()
    {
        const QString id = directWithAdam(m_sim);
        QVERIFY(!id.isEmpty());
        m_app = std::make_unique<ReadingApp>();
        m_app->begin(m_sim, AppOs::windows, QSize(1280, 800));
        m_app->router().go(QStringLiteral("/chat"));
        QTRY_VERIFY_WITH_TIMEOUT(m_app->list() && m_app->list()->content() == QLatin1String("rows"), 20000);
        QStringList names;
        for (const QVariant &row : m_app->list()->rows())
            names << row.toMap().value("name").toString();
        QVERIFY2(names.contains(QStringLiteral("Adam Kowalski")), qPrintable(names.join(", ")));
        QVERIFY(names.contains(QString::fromUtf8("Zespół sprzedaży")));

        m_app->router().go(QStringLiteral("/chat/c/") + id);
        QTRY_VERIFY_WITH_TIMEOUT(m_app->conversation(id), 10000);
        ConversationScreenModel *screen = m_app->conversation(id);
        QTRY_COMPARE_WITH_TIMEOUT(screen->body(), QStringLiteral("rows"), 15000);
        QCOMPARE(screen->title(), QStringLiteral("Adam Kowalski"));
        QVERIFY(screen->showsCall());
        QTRY_VERIFY(!m_app->rowWith(id, QString::fromUtf8("Cześć! Masz chwilę?")).isEmpty());
        QVERIFY(!m_app->rowWith(id, QString::fromUtf8("Jasne, dzwonię za 5 minut.")).isEmpty());

        // Sent through the outbox, answered late: "Sending", then the time and ", sent" in that row.
        const QString sendPath = QStringLiteral("/api/v1/mobile/chat/conversations/%1/messages").arg(id);
        QVERIFY(m_sim.delay(QStringLiteral("POST"), sendPath, 1500));
        ChatSendOptions options;
        options.text = QStringLiteral("Oddzwonię po spotkaniu");
        auto sending = m_app->chat().send(id, {}, options);
        QTRY_VERIFY(!m_app->rowWith(id, *options.text).isEmpty());
        const QVariantMap pending = m_app->rowWith(id, *options.text);
        QCOMPARE(pending.value("footerText").toString(), QStringLiteral("Sending"));
        const QString key = pending.value("key").toString();
        QVERIFY(!key.isEmpty());
        QTRY_VERIFY_WITH_TIMEOUT(QRegularExpression(QStringLiteral("^\\d\\d:\\d\\d, sent$"))
                                     .match(m_app->rowWithKey(id, key).value("footerText").toString())
                                     .hasMatch(),
                                 15000);
        QCOMPARE(m_app->rowWithKey(id, key).value("accessibleName").toString().contains(*options.text), true);
        testing::waitFor(std::move(sending));

        // A colleague's message arrives live.
        const auto posted = m_sim.control(
            "POST", QStringLiteral("/_sim/chat/act"),
            {{"number", "202"},
             {"method", "POST"},
             {"path", QStringLiteral("/chat/conversations/%1/messages").arg(id)},
             {"body", QJsonObject{{"clientMessageId", "e2e-adam-1"}, {"text", QString::fromUtf8("Dzięki, czekam.")}}}});
        QCOMPARE(posted.status, 200);
        QTRY_VERIFY_WITH_TIMEOUT(!m_app->rowWith(id, QString::fromUtf8("Dzięki, czekam.")).isEmpty(), 15000);
        // Every row is drawn with reactions a user can toggle.
        QVERIFY(!m_app->drawnReactable().isEmpty());
        QVERIFY(!m_app->drawnReactable().contains(false));
    }

    // A conversation left open while hundreds of messages arrive keeps a bounded window at its newest
    // rows; scrolling up brings the older ones back, and back at the bottom the window is cut again.
    void aLongOpenConversationKeepsABoundedWindow()
    {
        const QString id = directWithAdam(m_sim);
        m_app = std::make_unique<ReadingApp>();
        m_app->begin(m_sim, AppOs::windows, QSize(1280, 800));
        m_app->router().go(QStringLiteral("/chat/c/") + id);
        QTRY_VERIFY_WITH_TIMEOUT(m_app->conversation(id), 10000);
        ConversationScreenModel *screen = m_app->conversation(id);
        QTRY_COMPARE_WITH_TIMEOUT(screen->body(), QStringLiteral("rows"), 15000);
        const auto bubbles = [&] {
            QStringList texts;
            for (const QVariantMap &row : m_app->rows(id)) {
                if (row.value("kind").toString() == QLatin1String("bubble"))
                    texts << row.value("accessibleName").toString();
            }
            return texts;
        };
        for (int burst = 0; burst < 4; ++burst) {
            QCOMPARE(m_sim
                         .control("POST", QStringLiteral("/_sim/chat/burst"),
                                  {{"number", "202"},
                                   {"conversationId", id},
                                   {"count", 100},
                                   {"text", QStringLiteral("Seria %1").arg(burst)}})
                         .status,
                     200);
        }
        QTRY_VERIFY2_WITH_TIMEOUT(bubbles().value(0).contains(QStringLiteral("Seria 3 99")),
                                  qPrintable(bubbles().value(0) + QStringLiteral(" of %1").arg(bubbles().size())),
                                  60000);
        QVERIFY(screen->atBottom());
        const int kept = int(bubbles().size());
        QVERIFY2(kept >= ConversationScreenModel::keptRows
                     && kept <= ConversationScreenModel::keptRows + ConversationController::pageSize,
                 qPrintable(QString::number(kept)));

        // Scrolled up to the oldest row, older messages come back page by page; back at the bottom the
        // window keeps its newest rows.
        auto *timeline = m_app->scene->find<QQuickItem>(QStringLiteral("timeline"));
        QVERIFY(timeline);
        QMetaObject::invokeMethod(timeline, "positionViewAtEnd");
        QTRY_VERIFY_WITH_TIMEOUT(bubbles().size() >= kept + ConversationController::pageSize, 15000);
        // Past the bound (two pages and one more), which older rows loaded above the oldest one on
        // screen reach only when the reader goes on up.
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                QMetaObject::invokeMethod(timeline, "positionViewAtEnd");
                return bubbles().size() > ConversationScreenModel::keptRows + ConversationController::pageSize;
            }(),
            15000);
        QVERIFY(!screen->atBottom());
        screen->goToBottom();
        QTRY_COMPARE_WITH_TIMEOUT(int(bubbles().size()), ConversationScreenModel::keptRows, 15000);
        QVERIFY(bubbles().value(0).contains(QStringLiteral("Seria 3 99")));
        QVERIFY(screen->atBottom());
    }

    void theNextPageLoadsOnceNearTheEnd()
    {
        // 31 conversations: the simulator pages them by 20.
        const QJsonObject state = m_sim.control("GET", QStringLiteral("/_sim/chat/state")).json().toObject();
        const QString me = state.value("actors").toObject().value(m_sim.number()).toString();
        for (int i = 0; i < 29; ++i) {
            QCOMPARE(m_sim
                         .control("POST", QStringLiteral("/_sim/chat/act"),
                                  {{"number", "202"},
                                   {"method", "POST"},
                                   {"path", "/chat/conversations"},
                                   {"body",
                                    QJsonObject{{"kind", "group"},
                                                {"title", QStringLiteral("Team %1").arg(i)},
                                                {"memberActorIds", QJsonArray{me}}}}})
                         .status,
                     200);
        }
        m_app = std::make_unique<ReadingApp>();
        m_app->begin(m_sim, AppOs::windows, QSize(1280, 800));
        m_app->router().go(QStringLiteral("/chat"));
        QTRY_VERIFY_WITH_TIMEOUT(m_app->list() && m_app->list()->content() == QLatin1String("rows"), 20000);
        QTRY_COMPARE_WITH_TIMEOUT(m_app->list()->rows().size(), 20, 10000);
        auto *list = m_app->scene->find<QQuickItem>(QStringLiteral("conversationList"));
        QVERIFY(list);
        QVERIFY(QQuickTest::qWaitForPolish(&m_app->scene->view));
        const auto nextPages = [&] {
            int out = 0;
            for (const QJsonValue &r :
                 m_sim.requests(QStringLiteral("/api/v1/mobile/chat/conversations"), QStringLiteral("GET"))) {
                if (r.toObject().value("query").toString().contains(QStringLiteral("cursor=20")))
                    ++out;
            }
            return out;
        };
        // Further than 240 px from the end: nothing more is read. A read of the next page begins as the
        // list moves (the controller is loading more from then until its answer); checked once the
        // window has been laid out again, no read has begun, none has come, and the list is as it was.
        const qreal end = list->property("contentHeight").toReal() - list->height();
        QVERIFY(end > 300);
        list->setProperty("contentY", end - 300);
        QVERIFY(QQuickTest::qWaitForPolish(&m_app->scene->view));
        QCoreApplication::processEvents();
        QVERIFY(!m_app->chat().state().loadingMore);
        QCOMPARE(m_app->list()->rows().size(), 20);
        QCOMPARE(nextPages(), 0);
        // Within 240 px, however often the list moves there: one read of the next page.
        for (const qreal y : {end - 200, end - 100, end})
            list->setProperty("contentY", y);
        QTRY_COMPARE_WITH_TIMEOUT(m_app->list()->rows().size(), 31, 15000);
        QCOMPARE(nextPages(), 1);
    }

    // Phones: pulling the conversation list down reads the conversations again; so does pulling its
    // empty state, which offers "New conversation" with the plus icon, opening the new-conversation sheet.
    void phoneListPullsToRefreshAndOffersANewConversation()
    {
        m_app = std::make_unique<ReadingApp>();
        m_app->begin(m_sim, AppOs::android, QSize(412, 892));
        m_app->router().go(QStringLiteral("/chat"));
        QTRY_VERIFY_WITH_TIMEOUT(m_app->list() && m_app->list()->content() == QLatin1String("rows"), 20000);
        QQuickView &view = m_app->scene->view;
        QVERIFY(QQuickTest::qWaitForPolish(&view));
        const QString listPath = QStringLiteral("/api/v1/mobile/chat/conversations");
        const auto reads = [&] { return m_sim.requests(listPath, QStringLiteral("GET")).size(); };
        // The reads of the start are over once the chat is live (the list is read before the stream
        // opens): only then is the count a baseline for the pull.
        QTRY_VERIFY(reads() >= 1);
        QTRY_VERIFY_WITH_TIMEOUT(m_app->chat().state().link == ChatLink::live, 20000);
        int before = int(reads());
        QQuickItem *list = test::KitScene::shownIn(view.contentItem(), QStringLiteral("conversationList"));
        QVERIFY(list);
        dragDown(view, list, 260);
        QTRY_VERIFY_WITH_TIMEOUT(reads() > before, 10000);

        // The PBX's conversations gone: pulled again, the list is empty and says so.
        QCOMPARE(m_sim.control("POST", QStringLiteral("/_sim/chat/clear")).status, 200);
        QTRY_COMPARE(list->property("contentY").toReal(), list->property("originY").toReal());
        dragDown(view, list, 260);
        QTRY_COMPARE_WITH_TIMEOUT(m_app->list()->content(), QStringLiteral("empty"), 10000);
        QQuickItem *empty = test::KitScene::shownIn(view.contentItem(), QStringLiteral("chatListEmpty"));
        QVERIFY(empty);
        QQuickItem *action = test::KitScene::shownIn(empty, QStringLiteral("emptyStateAction"));
        QVERIFY(action);
        QCOMPARE(action->property("text").toString(), QStringLiteral("New conversation"));
        QCOMPARE(action->property("iconName").toString(), QStringLiteral("plus"));
        QVERIFY(action->isEnabled());
        before = int(reads());
        dragDown(view, empty, 260);
        QTRY_VERIFY_WITH_TIMEOUT(reads() > before, 10000);

        QTRY_COMPARE(empty->property("contentY").toReal(), 0.0);
        QVERIFY(QQuickTest::qWaitForPolish(&view));
        QTest::mouseClick(&view, Qt::LeftButton, {},
                          action->mapToScene(QPointF(action->width() / 2, action->height() / 2)).toPoint());
        QTRY_VERIFY(m_app->scene->find<QQuickItem>(QStringLiteral("newConversationSheet")));
    }

    // Phones: dragging the timeline puts the on-screen keyboard away; the composer lets go of the focus.
    void phoneTimelineDragPutsTheKeyboardAway()
    {
        const QString id = directWithAdam(m_sim);
        QVERIFY(!id.isEmpty());
        QCOMPARE(m_sim
                     .control("POST", QStringLiteral("/_sim/chat/burst"),
                              {{"number", "202"}, {"conversationId", id}, {"count", 40}, {"text", "Raport"}})
                     .status,
                 200);
        m_app = std::make_unique<ReadingApp>();
        m_app->begin(m_sim, AppOs::android, QSize(412, 892));
        m_app->router().go(QStringLiteral("/chat/c/") + id);
        QTRY_VERIFY_WITH_TIMEOUT(!m_app->rowWith(id, QStringLiteral("Raport 39")).isEmpty(), 20000);
        QQuickView &view = m_app->scene->view;
        QTRY_VERIFY(m_app->scene->find<QQuickItem>(QStringLiteral("composerField")));
        QVERIFY(QQuickTest::qWaitForPolish(&view));
        QQuickItem *field = m_app->scene->find<QQuickItem>(QStringLiteral("composerField"));
        field->forceActiveFocus();
        QVERIFY(field->hasActiveFocus());
        QQuickItem *timeline = test::KitScene::shownIn(view.contentItem(), QStringLiteral("timeline"));
        QVERIFY(timeline);
        dragDown(view, timeline, 300);
        QTRY_VERIFY(!field->hasActiveFocus());
        QVERIFY(!qGuiApp->inputMethod()->isVisible());
    }

    void aJumpSendsNoReadMark()
    {
        const QString id = directWithAdam(m_sim);
        QVERIFY(!id.isEmpty());
        QCOMPARE(m_sim
                     .control("POST", QStringLiteral("/_sim/chat/burst"),
                              {{"number", "202"}, {"conversationId", id}, {"count", 150}, {"text", "Raport"}})
                     .status,
                 200);
        m_app = std::make_unique<ReadingApp>();
        m_app->begin(m_sim, AppOs::windows, QSize(1280, 800));
        m_app->router().go(QStringLiteral("/chat"));
        QTRY_VERIFY_WITH_TIMEOUT(m_app->list() && m_app->list()->content() == QLatin1String("rows"), 20000);
        const QString readPath = QStringLiteral("/api/v1/mobile/chat/conversations/%1/read").arg(id);
        QVERIFY(m_sim.clearRequests());
        // A message found elsewhere (the first of the burst, seq 3) opens at its place.
        m_app->scene->scope.read(chatJumpProvider).request(id, 3);
        m_app->router().go(QStringLiteral("/chat/c/") + id);
        QTRY_VERIFY_WITH_TIMEOUT(m_app->conversation(id), 10000);
        ConversationScreenModel *screen = m_app->conversation(id);
        const auto highlighted = [&] {
            for (const QVariantMap &row : m_app->rows(id)) {
                if (row.value("highlighted").toBool())
                    return row.value("accessibleName").toString();
            }
            return QString();
        };
        QTRY_VERIFY_WITH_TIMEOUT(highlighted().contains(QStringLiteral("Raport 0")), 15000);
        QTRY_COMPARE(screen->floating(), QStringLiteral("latest"));
        // No read mark for the jump, checked once the application has settled: a mark is stored before
        // it is sent (in more than one step of the store, which does its work in the order given), so
        // rounds of a store read given now, then no request awaiting its answer, are repeated until a
        // round adds nothing to the simulator's log.
        std::shared_ptr<CollabStore> store = m_app->scene->scope.share(collabStoreProvider);
        qsizetype logged = -1;
        for (int round = 0; round < 20 && logged != m_sim.requests().size(); ++round) {
            logged = m_sim.requests().size();
            testing::waitFor(store->read(QStringLiteral("chat.lastSeq")));
            QTRY_COMPARE(openNetworkRequests(), 0);
        }
        QCOMPARE(m_sim.requests(readPath, QStringLiteral("POST")).size(), 0);
        // "Go to the latest" reads the newest page; at the bottom the conversation is marked read.
        QMetaObject::invokeMethod(m_app->scene->find<QQuickItem>(QStringLiteral("floatingButton")), "clicked");
        QTRY_VERIFY_WITH_TIMEOUT(!m_app->rowWith(id, QStringLiteral("Raport 149")).isEmpty(), 15000);
        QTRY_VERIFY_WITH_TIMEOUT(m_sim.requests(readPath, QStringLiteral("POST")).size() >= 1, 15000);
    }

    void departedColleagueAndGoneConversation()
    {
        const QString id = directWithAdam(m_sim);
        QVERIFY(!id.isEmpty());
        QCOMPARE(m_sim.control("POST", QStringLiteral("/_sim/chat/people"), {{"number", "202"}, {"state", "departed"}})
                     .status,
                 200);
        m_app = std::make_unique<ReadingApp>();
        m_app->begin(m_sim, AppOs::windows, QSize(1280, 800));
        m_app->router().go(QStringLiteral("/chat/c/") + id);
        QTRY_VERIFY_WITH_TIMEOUT(m_app->conversation(id), 10000);
        ConversationScreenModel *screen = m_app->conversation(id);
        QTRY_VERIFY_WITH_TIMEOUT(screen->known() && screen->body() == QLatin1String("rows"), 20000);
        QVERIFY(screen->departed());
        QVERIFY2(screen->subtitle().contains(QStringLiteral("Account inactive")), qPrintable(screen->subtitle()));
        QVERIFY(!screen->showsCall());
        auto *callButton = m_app->scene->find<QQuickItem>(QStringLiteral("callButton"));
        QVERIFY(!callButton || !callButton->isVisible());
        QTRY_VERIFY(!m_app->drawnReactable().isEmpty());
        QVERIFY(!m_app->drawnReactable().contains(true));

        // A conversation the loaded list lacks.
        const QString missing = QStringLiteral("00000000-0000-4000-8000-00000000dead");
        m_app->router().go(QStringLiteral("/chat/c/") + missing);
        QTRY_VERIFY_WITH_TIMEOUT(m_app->conversation(missing), 10000);
        QTRY_COMPARE_WITH_TIMEOUT(m_app->conversation(missing)->body(), QStringLiteral("gone"), 15000);
    }
};

QTEST_MAIN(TestReadingEndToEnd)
#include "test_reading_end_to_end.moc"
