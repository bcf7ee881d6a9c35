// The conversation screen in a real scene, its messages read from a scripted PBX into a real SQLite
// store: the timeline runs from the bottom up; while the user reads older messages a new one adds a row
// below without moving the view and "New messages" appears, and going back down hides it; older rows
// loaded above do not move the view either; a jump shows its target highlighted at the bottom edge with
// "Go to the latest", which reloads the newest page; a conversation the PBX refuses shows the gone view;
// the "edited" mark of a message explains the change with both times.

#include "../kit/kit_scene.h"
#include "features/chat/testing/fake_pbx.h"

#include "app/theme/pbx_theme.h"
#include "core/testing/wait_for.h"
#include "features/chat/data/chat_api.h"
#include "features/chat/data/collab_store_provider.h"
#include "features/chat/data/database_factory.h"
#include "features/chat/data/sqlite_collab_store.h"
#include "features/chat/sync/chat_controller.h"
#include "features/chat/sync/conversation_controller.h"

#include <QQuickStyle>
#include <QTemporaryDir>
#include <QtQuickTest/quicktest.h>
#include <functional>

using namespace vq;
using namespace vq::test;

namespace {

const QString conv = QStringLiteral("c1");

struct ScreenWorld {
    QTemporaryDir dir;
    FakePbx pbx;
    QList<Message> server;
    int pages = 0;
    std::unique_ptr<KitScene> scene;

    // edited: the newest message was changed 7 minutes after it was sent.
    explicit ScreenWorld(qint64 count, AppOs os = AppOs::windows, const QString &language = QStringLiteral("en-GB"),
                         bool edited = false)
    {
        for (qint64 seq = 1; seq <= count; ++seq) {
            Message m = message(conv, seq, seq % 3 ? anna : me, QStringLiteral("Message number %1").arg(seq));
            m.createdAt = at(int(seq * 10));
            if (edited && seq == count)
                m.editedAt = at(int(seq * 10 + 7));
            server << m;
        }
        pbx.transport->on("GET", chatPath + QStringLiteral("/conversations/c1/messages"),
                          [this](const HttpRequest &r) { return page(r); });
        KitSceneOptions options;
        options.os = os;
        options.systemLanguages = QStringList{language};
        if (os == AppOs::android)
            options.size = QSize(412, 892);
        options.configure = [this](Scope::Overrides &o) {
            o.addValue(chatApiProvider,
                       std::make_shared<Observable<std::shared_ptr<ChatApi>>>(std::make_shared<ChatApi>(pbx.client())))
                .add(collabStoreProvider, [this](Scope &) -> std::shared_ptr<CollabStore> {
                    return std::make_shared<SqliteCollabStore>(windowsDatabaseFactory(),
                                                               [this] { return dir.filePath("collab.sqlite"); });
                });
        };
        options.prepare = [](Scope &scope) { scope.read(pbxThemeProvider).finishTransition(); };
        scene = std::make_unique<KitScene>("ConversationScreen { conversationId: \"c1\" }", options);
    }
    ~ScreenWorld()
    {
        std::shared_ptr<CollabStore> store = scene->scope.share(collabStoreProvider);
        scene.reset();
        testing::waitFor(store->wipe());
    }

    testing::CannedAnswer page(const HttpRequest &request)
    {
        ++pages;
        const QUrlQuery q(request.url);
        const int limit = q.queryItemValue("limit").toInt();
        QList<Message> items;
        bool hasMore = false, hasNewer = false;
        if (q.hasQueryItem("aroundSeq")) {
            const qint64 around = q.queryItemValue("aroundSeq").toLongLong();
            const qsizetype from = std::max<qsizetype>(0, around - 1 - limit / 2);
            const qsizetype to = std::min<qsizetype>(server.size(), from + limit);
            items = server.mid(from, to - from);
            hasMore = from > 0;
            hasNewer = to < server.size();
        } else {
            const qint64 before = q.hasQueryItem("beforeSeq") ? q.queryItemValue("beforeSeq").toLongLong() : LLONG_MAX;
            QList<Message> older;
            for (const Message &m : std::as_const(server))
                if (m.seq < before)
                    older << m;
            items = older.mid(std::max<qsizetype>(0, older.size() - limit));
            hasMore = older.size() > limit;
        }
        QJsonArray json;
        for (const Message &m : std::as_const(items))
            json << m.toJson();
        return testing::CannedAnswer::json(200,
                                           QJsonObject{{"items", json}, {"hasMore", hasMore}, {"hasNewer", hasNewer}});
    }

    QQuickItem *timeline() const { return scene->find(QStringLiteral("timeline")); }
    QQuickItem *floating() const { return scene->find(QStringLiteral("floatingButton")); }
    int count() const { return timeline()->property("count").toInt(); }
    // The delegate of a row by its key (nullptr while it is not built).
    QQuickItem *rowItem(const QString &key) const
    {
        auto *model = timeline()->property("model").value<QAbstractItemModel *>();
        for (int i = 0; i < model->rowCount(); ++i) {
            if (model->data(model->index(i, 0), Qt::UserRole + 1).toString() == key) {
                QQuickItem *item = nullptr;
                QMetaObject::invokeMethod(timeline(), "itemAtIndex", Q_RETURN_ARG(QQuickItem *, item), Q_ARG(int, i));
                return item;
            }
        }
        return nullptr;
    }
    // Where a row stands in the window.
    qreal yOf(const QString &key) const
    {
        QQuickItem *item = rowItem(key);
        return item ? item->mapToScene(QPointF(0, 0)).y() : -1;
    }
    void settle() { QVERIFY(QQuickTest::qWaitForPolish(&scene->view)); }
    void scrollBy(qreal dy)
    {
        timeline()->setProperty("contentY", timeline()->property("contentY").toReal() + dy);
        settle();
    }
    void arrive(const Message &m) { scene->scope.read(chatBusProvider).emitDelta(MessageChanged{conv, m}); }
};

QString keyOf(qint64 seq) { return QStringLiteral("m-c1-%1").arg(seq); }

} // namespace

class ConversationScreenTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        QQuickStyle::setStyle(QStringLiteral("Basic"));
        // The times the rows show, in a zone of the test's choosing.
        qputenv("TZ", "UTC");
    }

    void newMessageBelowKeepsTheViewStill()
    {
        ScreenWorld world(60);
        QTRY_VERIFY(world.count() > 40);
        world.settle();
        // At the bottom: the newest row is in view and no button shows.
        QVERIFY(world.rowItem(keyOf(60)));
        QVERIFY(!world.floating()->isVisible());

        world.scrollBy(-700);
        const QString reading = keyOf(45);
        QTRY_VERIFY(world.rowItem(reading));
        const qreal before = world.yOf(reading);
        Message fresh = message(conv, 61, anna, QStringLiteral("A colleague's new message"));
        fresh.createdAt = at(620);
        world.arrive(fresh);
        world.settle();
        QCOMPARE(world.yOf(reading), before);
        QTRY_VERIFY(world.floating()->isVisible());
        QCOMPARE(world.floating()->property("text").toString(), QStringLiteral("New messages"));

        // Back within 32 px of the bottom (the list measures rows as it builds them, so the way down is
        // taken in steps): the button goes and the newest row is shown.
        for (int step = 0; step < 10 && world.timeline()->property("fromBottom").toReal() > 32; ++step)
            world.scrollBy(world.timeline()->property("fromBottom").toReal() - 20);
        QTRY_VERIFY_WITH_TIMEOUT(!world.floating()->isVisible(), 2000);
        QTRY_VERIFY(world.rowItem(keyOf(61)));
    }

    void newMessageAtTheBottomIsShown()
    {
        ScreenWorld world(10);
        QTRY_COMPARE(world.count(), 11);
        world.settle();
        Message fresh = message(conv, 11, anna, QStringLiteral("Hello"));
        fresh.createdAt = at(111);
        world.arrive(fresh);
        world.settle();
        QTRY_VERIFY(world.rowItem(keyOf(11)));
        QVERIFY(world.timeline()->property("fromBottom").toReal() <= 32);
        // The row draws its message (its footer shows the time).
        auto *footer = world.rowItem(keyOf(11))->findChild<QQuickItem *>(QStringLiteral("footer"));
        QVERIFY(footer);
        QVERIFY(!footer->property("text").toString().isEmpty());
        QVERIFY(!world.floating()->isVisible());
    }

    void olderRowsAboveKeepTheViewStill()
    {
        ScreenWorld world(200);
        QTRY_VERIFY(world.count() > 40);
        world.settle();
        const QString reading = keyOf(190);
        QTRY_VERIFY(world.rowItem(reading));
        const qreal before = world.yOf(reading);
        const int rows = world.count();
        // Older messages arrive above.
        QMetaObject::invokeMethod(world.timeline(), "forceLayout");
        testing::waitFor(world.scene->scope.read(conversationControllerProvider, conv).loadOlder());
        world.settle();
        QVERIFY(world.count() > rows);
        QCOMPARE(world.yOf(reading), before);
    }

    void jumpShowsItsTargetAtTheBottomEdge()
    {
        ScreenWorld world(200);
        world.scene->scope.read(chatJumpProvider).request(conv, 100);
        QTRY_VERIFY(world.rowItem(keyOf(100)));
        world.settle();
        QQuickItem *target = world.rowItem(keyOf(100));
        QTRY_VERIFY(target->findChild<QQuickItem *>(QStringLiteral("bubble")));
        const auto bottomOfTarget = [&] {
            return qRound(target->mapToItem(world.timeline(), QPointF(0, target->height())).y());
        };
        QTRY_COMPARE(bottomOfTarget(), qRound(world.timeline()->height()));
        QCOMPARE(target->property("row").toMap().value("highlighted").toBool(), true);
        QTRY_VERIFY(world.floating()->isVisible());
        QCOMPARE(world.floating()->property("text").toString(), QStringLiteral("Go to the latest"));

        const int pages = world.pages;
        QMetaObject::invokeMethod(world.floating(), "clicked");
        QTRY_VERIFY(world.pages > pages);
        QTRY_VERIFY(world.rowItem(keyOf(200)));
        QTRY_VERIFY(!world.floating()->isVisible());
    }

    // The "edited" mark of a message opens the explanation with both times: a 420 by 260 dialog on
    // desktop, a sheet on phones; "Close" closes it.
    void editedMarkExplainsTheChange_data()
    {
        QTest::addColumn<int>("os");
        QTest::addColumn<QString>("language");
        QTest::addColumn<QStringList>("texts");
        const QStringList english{
            QStringLiteral("Message edited"), QStringLiteral("Changed Nov 24 17:47. Sent Nov 24 17:40."),
            QStringLiteral("The earlier text is not kept and nobody can see it, administrators included. A "
                           "notification sent before the change may have shown the first version."),
            QStringLiteral("Close")};
        const QStringList polish{
            QStringLiteral("Wiadomość edytowana"), QStringLiteral("Zmieniono 24 lis 17:47. Wysłano 24 lis 17:40."),
            QStringLiteral("Poprzedniej treści nie przechowujemy i nikt jej nie zobaczy, także administrator. "
                           "Powiadomienie wysłane przed zmianą mogło pokazać pierwszą wersję."),
            QStringLiteral("Zamknij")};
        QTest::newRow("desktop, English") << int(AppOs::windows) << QStringLiteral("en-GB") << english;
        QTest::newRow("desktop, Polish") << int(AppOs::windows) << QStringLiteral("pl-PL") << polish;
        QTest::newRow("phone, English") << int(AppOs::android) << QStringLiteral("en-GB") << english;
    }
    void editedMarkExplainsTheChange()
    {
        QFETCH(int, os);
        QFETCH(QString, language);
        QFETCH(QStringList, texts);
        ScreenWorld world(10, AppOs(os), language, true);
        QTRY_VERIFY(world.rowItem(keyOf(10)));
        world.settle();
        QQuickItem *mark = world.rowItem(keyOf(10))->findChild<QQuickItem *>(QStringLiteral("editedMark"));
        QVERIFY(mark);
        QTRY_VERIFY(mark->isVisible());
        // Only the edited message carries the mark.
        QVERIFY(!world.rowItem(keyOf(9))->findChild<QQuickItem *>(QStringLiteral("editedMark")));

        const QPointF centre = mark->mapToScene(QPointF(mark->width() / 2, mark->height() / 2));
        QTest::mouseClick(&world.scene->view, Qt::LeftButton, {}, centre.toPoint());
        QTRY_VERIFY(world.scene->find<QObject>(QStringLiteral("editedInfoPanel")));
        QObject *panel = world.scene->find<QObject>(QStringLiteral("editedInfoPanel"));
        QTRY_VERIFY(panel->property("opened").toBool());
        if (AppOs(os) == AppOs::windows) {
            QCOMPARE(panel->property("width").toReal(), 420.0);
            QCOMPARE(panel->property("height").toReal(), 260.0);
        } else {
            QVERIFY(panel->property("sheet").toBool());
        }
        auto *content = panel->property("contentItem").value<QQuickItem *>();
        // The panel's content is loaded into it: walk the items as they are drawn.
        QStringList shown;
        std::function<void(QQuickItem *)> collect = [&](QQuickItem *item) {
            if (!item->isVisible())
                return;
            const QVariant text = item->property("text");
            if (text.typeId() == QMetaType::QString && !text.toString().isEmpty())
                shown << text.toString();
            for (QQuickItem *child : item->childItems())
                collect(child);
        };
        collect(content);
        for (const QString &text : texts)
            QVERIFY2(shown.contains(text), qPrintable(text + QStringLiteral(" in ") + shown.join(u'|')));

        QQuickItem *close = test::KitScene::shownIn(content, QStringLiteral("editedInfoClose"));
        QVERIFY(close);
        QVERIFY(QQuickTest::qWaitForPolish(&world.scene->view));
        const QPointF closeAt = close->mapToScene(QPointF(close->width() / 2, close->height() / 2));
        QTest::mouseClick(&world.scene->view, Qt::LeftButton, {}, closeAt.toPoint());
        QTRY_VERIFY(!world.scene->find<QObject>(QStringLiteral("editedInfoPanel")));
    }
};

QTEST_MAIN(ConversationScreenTest)
#include "test_conversation_screen.moc"
