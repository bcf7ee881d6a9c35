// The conversation screen in a real scene, its messages read from a scripted PBX into a real SQLite
// store: the timeline runs from the bottom up; while the user reads older messages a new one adds a row
// below without moving the view and "New messages" appears, and going back down hides it; older rows
// loaded above do not move the view either; a jump shows its target highlighted at the bottom edge with
// "Go to the latest", which reloads the newest page; a conversation the PBX refuses shows the gone view;
// the "edited" mark of a message explains the change with both times; with a long conversation on
// screen a live change touches only its own row (a new message inserts one row, an edit, a reaction, a
// thread's count or a deletion changes one, and the window's bound lets the oldest rows go at the top).

#include "../kit/kit_scene.h"
#include "features/chat/testing/fake_pbx.h"

#include "app/theme/pbx_theme.h"
#include "core/testing/wait_for.h"
#include "features/chat/conversation/conversation_screen_model.h"
#include "features/chat/data/chat_api.h"
#include "features/chat/data/collab_store_provider.h"
#include "features/chat/data/database_factory.h"
#include "features/chat/data/sqlite_collab_store.h"
#include "features/chat/sync/chat_controller.h"
#include "features/chat/sync/conversation_controller.h"

#include <QQuickStyle>
#include <QSignalSpy>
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
    // The changes of this turn applied (the screen builds its rows once per turn) and the list laid out.
    void settle()
    {
        QCoreApplication::processEvents();
        QVERIFY(QQuickTest::qWaitForPolish(&scene->view));
    }
    QAbstractItemModel *model() const { return timeline()->property("model").value<QAbstractItemModel *>(); }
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
        QTRY_VERIFY(world.count() > rows);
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

    // A live change with 130 or 150 messages on screen (every row its own run: the messages are 10 minutes
    // apart): the model announces the one row it touches, never a reset. A new message past the window's
    // bound (150) also lets the oldest rows go, as removals at the top of the list.
    void liveChangeTouchesItsRowOnly_data()
    {
        QTest::addColumn<int>("loaded");
        QTest::addColumn<QString>("change");
        QTest::addColumn<qint64>("seq");
        QTest::newRow("new message") << 130 << QStringLiteral("new") << qint64(131);
        QTest::newRow("edit of the newest") << 130 << QStringLiteral("edit") << qint64(130);
        QTest::newRow("edit of an older one") << 130 << QStringLiteral("edit") << qint64(95);
        QTest::newRow("reaction") << 130 << QStringLiteral("reaction") << qint64(120);
        QTest::newRow("thread count") << 130 << QStringLiteral("thread") << qint64(110);
        QTest::newRow("deletion") << 130 << QStringLiteral("delete") << qint64(90);
        QTest::newRow("new message past the bound") << 150 << QStringLiteral("new") << qint64(151);
    }
    void liveChangeTouchesItsRowOnly()
    {
        QFETCH(int, loaded);
        QFETCH(QString, change);
        QFETCH(qint64, seq);
        ScreenWorld world(loaded);
        QTRY_VERIFY(world.count() > 40);
        auto &controller = world.scene->scope.read(conversationControllerProvider, conv);
        while (controller.state().messages.size() < loaded) {
            testing::waitFor(controller.loadOlder());
            world.settle();
        }
        QTRY_VERIFY(world.rowItem(keyOf(loaded)));
        QTRY_VERIFY(world.model()->rowCount() > loaded);
        world.settle();
        QAbstractItemModel *model = world.model();
        const int before = model->rowCount();

        QSignalSpy inserted(model, &QAbstractItemModel::rowsInserted);
        QSignalSpy removed(model, &QAbstractItemModel::rowsAboutToBeRemoved);
        QSignalSpy changed(model, &QAbstractItemModel::dataChanged);
        QSignalSpy reset(model, &QAbstractItemModel::modelReset);
        QSignalSpy moved(model, &QAbstractItemModel::rowsMoved);
        QSignalSpy layout(model, &QAbstractItemModel::layoutChanged);
        const auto keys = [model] {
            QStringList out;
            for (int i = 0; i < model->rowCount(); ++i)
                out << model->data(model->index(i, 0), Qt::UserRole + 1).toString();
            return out;
        };
        const QStringList keysBefore = keys();

        Message m = world.server.value(seq - 1, message(conv, seq, anna, QStringLiteral("A new message")));
        m.createdAt = at(int(seq * 10));
        if (change == u"edit") {
            m.text = QStringLiteral("Changed text");
            m.editedAt = at(int(seq * 10 + 3));
        } else if (change == u"reaction") {
            m.reactions = {Reaction{ReactionKind::thanks, 2, false}};
        } else if (change == u"thread") {
            m.thread = ThreadSummary{3, at(int(seq * 10 + 5))};
        } else if (change == u"delete") {
            m.deletedAt = at(int(seq * 10 + 1));
        }
        world.arrive(m);
        world.settle();
        if (change == u"new")
            QTRY_COMPARE(inserted.size(), 1);
        else
            QTRY_COMPARE(changed.size(), 1);
        // Whatever else the change would set off has its turn.
        QTest::qWait(100);
        world.settle();

        QCOMPARE(reset.size(), 0);
        QCOMPARE(moved.size(), 0);
        QCOMPARE(layout.size(), 0);
        if (change == u"new") {
            QCOMPARE(inserted.size(), 1);
            QCOMPARE(inserted[0][1].toInt(), 0);
            QCOMPARE(inserted[0][2].toInt(), 0);
            QCOMPARE(world.model()->data(world.model()->index(0, 0), Qt::UserRole + 1).toString(), keyOf(seq));
            QCOMPARE(changed.size(), 0);
            if (loaded < 150) {
                QCOMPARE(removed.size(), 0);
                QCOMPARE(model->rowCount(), before + 1);
            } else {
                // The oldest messages went, down to two pages: the rows above the newest hundred, in a
                // removal of each run (the day row of the oldest message left stays at the top).
                QCOMPARE(controller.state().messages.size(), qsizetype(ConversationScreenModel::keptRows));
                QVERIFY(removed.size() >= 1 && removed.size() <= 2);
                const QStringList after = keys();
                QCOMPARE(after.size(),
                         ConversationScreenModel::keptRows
                             + after.filter(QRegularExpression(QStringLiteral("^day-"))).size());
                QCOMPARE(after.mid(1, after.size() - 2), keysBefore.mid(0, after.size() - 2));
                QVERIFY(after.last().startsWith(QStringLiteral("day-")));
                QVERIFY(keysBefore.contains(after.last()));
            }
            return;
        }
        QCOMPARE(inserted.size(), 0);
        QCOMPARE(removed.size(), 0);
        QCOMPARE(changed.size(), 1);
        const int row =
            model->match(model->index(0, 0), Qt::UserRole + 1, keyOf(seq), 1, Qt::MatchExactly).value(0).row();
        QCOMPARE(changed[0][0].value<QModelIndex>().row(), row);
        QCOMPARE(changed[0][1].value<QModelIndex>().row(), row);
        QCOMPARE(changed[0][2].value<QList<int>>(), QList<int>{Qt::UserRole + 2});
        const QVariantMap shown = model->data(model->index(row, 0), Qt::UserRole + 2).toMap();
        if (change == u"edit")
            QVERIFY(shown.value("edited").toBool());
        else if (change == u"reaction")
            QCOMPARE(shown.value("reactions").toList().size(), 1);
        else if (change == u"thread")
            QVERIFY(!shown.value("thread").toMap().isEmpty());
        else
            QVERIFY(shown.value("deleted").toBool());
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
