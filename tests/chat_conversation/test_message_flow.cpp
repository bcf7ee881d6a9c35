// Acting on messages in real scenes, signed in to the simulated PBX with a real SQLite file: a right
// click opens the desktop action dialog with the reaction picker, whose choice reaches the PBX; copying
// puts names, not tokens, on the clipboard; a reaction without an answer says so; the phone popover
// offers another person's message without a delete action and with a note, an own one with a divider
// before Delete; the thread screen shows the real root, the reply count of the root's summary, loads
// older replies when scrolled up, and shows a reply sent there pending and then delivered in one row; the forward
// screen chooses at most five targets, matches folded names, lists the targets a forward missed and retries them,
// and after a forward without an answer lists every target and retries with the same client message id. A
// new user's run on desktop goes through all of it in one conversation. On a phone, a thread root's
// "edited" mark explains the change, and dragging the replies puts the keyboard away.

#include "../kit/kit_scene.h"
#include "pbx_sim_fixture.h"
#include "sim_session.h"
#include "testsupport.h"

#include "app/theme/pbx_theme.h"
#include "core/secure_session_store.h"
#include "core/testing/wait_for.h"
#include "features/chat/conversation/message_actions.h"
#include "features/chat/data/chat_api.h"
#include "features/chat/data/collab_store_provider.h"
#include "features/chat/data/collaboration_controller.h"
#include "features/chat/sync/chat_controller.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QJsonArray>
#include <QPointer>
#include <QQuickStyle>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QUuid>
#include <QtQuickTest/quicktest.h>

using namespace vq;

namespace {

const QString chatApi = QStringLiteral("/api/v1/mobile/chat");
// Opens the forward screen as a screen does, holding it while it is open.
const QByteArray forwardHost = "Item { id: host; property var page: null; Component { id: form; ForwardScreen { } } "
                               "function openForward(m) { host.page = form.createObject(host, { message: m }); "
                               "host.page.open(); return host.page } }";

struct FlowScene {
    test::PbxSimFixture &sim;
    QString direct;
    QString group;
    std::unique_ptr<test::KitScene> scene;

    explicit FlowScene(test::PbxSimFixture &simulator)
        : sim(simulator)
    {
        const QJsonObject state = sim.control("GET", "/_sim/chat/state").json().toObject();
        for (const QJsonValue &c : state.value("conversations").toArray()) {
            if (c.toObject().value("kind").toString() == "direct")
                direct = c.toObject().value("id").toString();
            else
                group = c.toObject().value("id").toString();
        }
    }
    ~FlowScene()
    {
        if (!scene)
            return;
        std::shared_ptr<CollabStore> store = scene->scope.share(collabStoreProvider);
        scene.reset();
        testing::waitFor(store->wipe());
    }

    // The QML in a signed-in scene, once the chat is live and knows the conversations.
    bool open(const QByteArray &qml, AppOs os, int conversations = 2)
    {
        test::KitSceneOptions options;
        options.os = os;
        options.size = os == AppOs::windows ? QSize(1000, 700) : QSize(412, 892);
        options.prepare = [this](Scope &scope) {
            scope.read(pbxThemeProvider).finishTransition();
            test::storeSimSession(scope, sim);
        };
        scene = std::make_unique<test::KitScene>(qml, options);
        ChatController &chat = scene->scope.read(chatControllerProvider);
        return QTest::qWaitFor(
            [&] { return chat.state().link == ChatLink::live && chat.state().conversations.size() >= conversations; },
            20000);
    }
    bool openConversation(const QString &id, AppOs os)
    {
        return open("ConversationScreen { conversationId: \"" + id.toUtf8() + "\" }", os);
    }
    // Anywhere in the window, forms and popups included.
    template <typename T = QQuickItem> T *find(const QString &name) const
    {
        QList<T *> all = scene->root->findChildren<T *>(name);
        all << scene->view.findChildren<T *>(name);
        for (T *found : all) {
            if (auto *item = qobject_cast<QQuickItem *>(found); !item || item->isVisible())
                return found;
        }
        return all.isEmpty() || qobject_cast<QQuickItem *>(all.first()) ? nullptr : all.first();
    }
    QObject *screenModel(const char *name) const { return find<QObject>(QString::fromLatin1(name)); }
    void settle() { QVERIFY(QQuickTest::qWaitForPolish(&scene->view)); }

    // As another employee (Adam is 202, Ewa 203).
    QJsonObject act(const QString &number, const QString &method, const QString &path, const QJsonObject &body = {},
                    const QString &query = {})
    {
        return sim
            .control("POST", "/_sim/chat/act",
                     {{"number", number}, {"method", method}, {"path", path}, {"body", body}, {"query", query}})
            .json()
            .toObject();
    }
    Message serverMessage(const QString &conversationId, const QString &text)
    {
        const MessagePage page =
            testing::waitFor(scene->scope.read(chatApiProvider).value()->messages(conversationId, 50));
        for (const Message &m : page.items) {
            if (m.text == text)
                return m;
        }
        return {};
    }
    // The key of the timeline row of the message with this id.
    QString rowKey(QObject *model, const QString &messageId) const
    {
        auto *rows = model->property("timeline").value<QAbstractItemModel *>();
        for (int i = 0; i < rows->rowCount(); ++i) {
            const QVariantMap row = rows->data(rows->index(i, 0), Qt::UserRole + 2).toMap();
            if (row.value("messageId").toString() == messageId)
                return row.value("key").toString();
        }
        return {};
    }
    QQuickItem *bubbleOf(const QString &listName, const QString &key) const
    {
        QQuickItem *list = find(listName);
        auto *rows = list->property("model").value<QAbstractItemModel *>();
        for (int i = 0; i < rows->rowCount(); ++i) {
            if (rows->data(rows->index(i, 0), Qt::UserRole + 1).toString() != key)
                continue;
            QQuickItem *row = nullptr;
            QMetaObject::invokeMethod(list, "itemAtIndex", Q_RETURN_ARG(QQuickItem *, row), Q_ARG(int, i));
            return row ? row->findChild<QQuickItem *>(QStringLiteral("bubble")) : nullptr;
        }
        return nullptr;
    }
    // The row the list's delegate for this key shows (what its bubble, chips and thread link draw);
    // empty while the list has no delegate for it.
    QVariantMap shownRow(const QString &listName, const QString &key) const
    {
        QQuickItem *list = find(listName);
        auto *rows = list ? list->property("model").value<QAbstractItemModel *>() : nullptr;
        for (int i = 0; rows && i < rows->rowCount(); ++i) {
            if (rows->data(rows->index(i, 0), Qt::UserRole + 1).toString() != key)
                continue;
            QQuickItem *row = nullptr;
            QMetaObject::invokeMethod(list, "itemAtIndex", Q_RETURN_ARG(QQuickItem *, row), Q_ARG(int, i));
            return row ? row->property("row").toMap() : QVariantMap();
        }
        return {};
    }
    static QStringList labels(const QVariantMap &offer)
    {
        QStringList out;
        for (const QVariant &a : offer.value("actions").toList())
            out << a.toMap().value("label").toString();
        return out;
    }
    void click(QQuickItem *item, Qt::MouseButton button = Qt::LeftButton)
    {
        const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
        QTest::mouseClick(&scene->view, button, Qt::NoModifier, centre.toPoint());
    }
};

QVariantMap offerOf(QObject *model, const QString &key, bool anchored)
{
    QVariantMap out;
    QMetaObject::invokeMethod(model, "actionsFor", Q_RETURN_ARG(QVariantMap, out), Q_ARG(QString, key),
                              Q_ARG(bool, anchored));
    return out;
}

void run(QObject *model, const QString &key, int choice)
{
    QMetaObject::invokeMethod(model, "runAction", Q_ARG(QString, key), Q_ARG(int, choice));
}

} // namespace

class MessageFlowTest : public QObject {
    Q_OBJECT

    std::unique_ptr<test::PbxSimFixture> m_sim;

private Q_SLOTS:
    void initTestCase()
    {
        QQuickStyle::setStyle(QStringLiteral("Basic"));
        m_sim = std::make_unique<test::PbxSimFixture>();
        QVERIFY2(m_sim->start(), qPrintable(m_sim->errorString()));
    }
    void init()
    {
        test::failOnWarnings();
        QVERIFY(m_sim->reset());
    }
    void cleanupTestCase() { m_sim.reset(); }

    // A right click on a bubble opens the action dialog with the reaction picker; a picked reaction
    // reaches the PBX. Copy puts "@everyone", not the token, on the clipboard.
    void desktopActions()
    {
        FlowScene s(*m_sim);
        QVERIFY(s.openConversation(s.group, AppOs::windows));
        QObject *model = s.screenModel("conversationModel");
        const Message root = s.serverMessage(s.group, QStringLiteral("<@all> spotkanie o 10:00"));
        QVERIFY(!root.id.isEmpty());
        QString key;
        QTRY_VERIFY(!(key = s.rowKey(model, root.id)).isEmpty());

        const QVariantMap offer = offerOf(model, key, true);
        QCOMPARE(FlowScene::labels(offer), (QStringList{"Forward", "Reply in thread", "Copy"}));
        QVERIFY(!offer.value("popover").toBool());
        QVERIFY(offer.value("reactions").toBool());
        QCOMPARE(offer.value("note").toString(), QString());

        QSignalSpy snacks(model, SIGNAL(message(QString)));
        run(model, key, 3);
        QTRY_COMPARE(snacks.size(), 1);
        QCOMPARE(snacks.takeFirst().first().toString(), "Copied.");
        QCOMPARE(QGuiApplication::clipboard()->text(), "@everyone spotkanie o 10:00");

        s.settle();
        QQuickItem *bubble = nullptr;
        QTRY_VERIFY((bubble = s.bubbleOf(QStringLiteral("timeline"), key)) != nullptr);
        s.click(bubble, Qt::RightButton);
        QObject *picker = nullptr;
        QTRY_VERIFY((picker = s.find<QObject>(QStringLiteral("reactionPicker"))) != nullptr);
        QCOMPARE(picker->property("items").toList().size(), 5);
        // The picker closes the dialog with its kind (Done).
        QObject *actions = s.scene->root->findChild<QObject *>(QStringLiteral("messageActions"));
        QObject *form = actions->property("form").value<QObject *>();
        QVERIFY(form);
        QMetaObject::invokeMethod(form, "finish", Q_ARG(QVariant, 100 + int(ReactionKind::done)));
        const QString path = "/chat/conversations/" + s.group + "/messages";
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                const QJsonArray items = s.act("202", "GET", path, {}, "limit=50").value("items").toArray();
                for (const QJsonValue &m : items) {
                    if (m.toObject().value("id").toString() != root.id)
                        continue;
                    for (const QJsonValue &r : m.toObject().value("reactions").toArray()) {
                        if (r.toObject().value("kind").toString() == "done")
                            return true;
                    }
                }
                return false;
            }(),
            15000);
        QCOMPARE(snacks.size(), 0);
    }

    // What the user does shows in the open conversation within a second, without opening it again:
    // their reaction on a colleague's message and on their own, and the thread link under their own
    // message once they replied in its thread (neither raises the message's version).
    void ownChangesShowAtOnce()
    {
        FlowScene s(*m_sim);
        QVERIFY(s.open("Item { ConversationScreen { anchors.fill: parent; visible: !thread.active; conversationId: \""
                           + s.direct.toUtf8()
                           + "\" } Loader { id: thread; anchors.fill: parent; "
                             "active: (AppRouter.params.rootId ?? \"\") !== \"\"; sourceComponent: Component { "
                             "ThreadScreen { } } } }",
                       AppOs::windows));
        // Past the chat's first-use notice, which keeps threads closed until it is accepted.
        CollaborationController &collaboration = s.scene->scope.read(collaborationProvider);
        if (collaboration.state().noticeUnseen())
            testing::waitFor(collaboration.acceptNotice());
        QObject *model = s.screenModel("conversationModel");
        const Message theirs = s.serverMessage(s.direct, QStringLiteral("Cześć! Masz chwilę?"));
        const Message mine = s.serverMessage(s.direct, QStringLiteral("Jasne, dzwonię za 5 minut."));
        QVERIFY(!theirs.id.isEmpty() && !mine.id.isEmpty());
        QString theirKey;
        QString myKey;
        QTRY_VERIFY(!(theirKey = s.rowKey(model, theirs.id)).isEmpty());
        QTRY_VERIFY(!(myKey = s.rowKey(model, mine.id)).isEmpty());
        s.settle();

        // A reaction: the PBX has it, and the bubble's chips show it as the user's within a second.
        run(model, theirKey, 100 + int(ReactionKind::thanks));
        QTRY_VERIFY_WITH_TIMEOUT(!s.serverMessage(s.direct, theirs.text.value_or(QString())).reactions.isEmpty(),
                                 15000);
        const auto myReaction = [&] {
            for (const QVariant &r : s.shownRow(QStringLiteral("timeline"), theirKey).value("reactions").toList()) {
                if (r.toMap().value("kind").toInt() == int(ReactionKind::thanks) && r.toMap().value("mine").toBool())
                    return true;
            }
            return false;
        };
        QTRY_VERIFY_WITH_TIMEOUT(myReaction(), 1000);
        // And on the user's own message, picked in the action dialog a right click opens.
        QQuickItem *bubble = nullptr;
        QTRY_VERIFY((bubble = s.bubbleOf(QStringLiteral("timeline"), myKey)) != nullptr);
        s.click(bubble, Qt::RightButton);
        QObject *actions = nullptr;
        QTRY_VERIFY((actions = s.scene->root->findChild<QObject *>(QStringLiteral("messageActions"))) != nullptr);
        QObject *form = nullptr;
        QTRY_VERIFY((form = actions->property("form").value<QObject *>()) != nullptr);
        QMetaObject::invokeMethod(form, "finish", Q_ARG(QVariant, 100 + int(ReactionKind::done)));
        QTRY_VERIFY_WITH_TIMEOUT(!s.serverMessage(s.direct, mine.text.value_or(QString())).reactions.isEmpty(), 15000);
        QTRY_COMPARE_WITH_TIMEOUT(
            s.shownRow(QStringLiteral("timeline"), myKey).value("reactions").toList().value(0).toMap().value("mine"),
            QVariant(true), 1000);

        // A reply in the thread of the user's own message: back in the conversation, its link says so.
        run(model, myKey, int(BubbleAction::thread));
        QObject *threadModel = nullptr;
        QTRY_VERIFY((threadModel = s.find<QObject>(QStringLiteral("threadModel"))) != nullptr);
        QTRY_COMPARE_WITH_TIMEOUT(threadModel->property("body").toString(), "thread", 15000);
        QTRY_VERIFY(s.find(QStringLiteral("composerField")));
        s.settle();
        QQuickItem *field = s.find(QStringLiteral("composerField"));
        field->forceActiveFocus();
        field->setProperty("text", QStringLiteral("Już dzwonię"));
        QTest::keyClick(&s.scene->view, Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(s.serverMessage(s.direct, mine.text.value_or(QString())).thread.has_value(), 15000);
        s.click(s.find(QStringLiteral("closeThread")));
        QTRY_VERIFY(!s.find<QObject>(QStringLiteral("threadModel")));
        s.settle();
        QTRY_COMPARE_WITH_TIMEOUT(
            s.shownRow(QStringLiteral("timeline"), myKey).value("thread").toMap().value("text").toString(),
            QStringLiteral("1 reply in thread"), 1000);
    }

    // A reaction change that gets no answer says so.
    void reactionWithoutAnswer()
    {
        FlowScene s(*m_sim);
        QVERIFY(s.openConversation(s.group, AppOs::windows));
        QObject *model = s.screenModel("conversationModel");
        const Message root = s.serverMessage(s.group, QStringLiteral("<@all> spotkanie o 10:00"));
        QString key;
        QTRY_VERIFY(!(key = s.rowKey(model, root.id)).isEmpty());
        QVERIFY(m_sim->fail({{"method", "*"},
                             {"path", chatApi + "/conversations/" + s.group + "/messages/" + root.id + "/reactions/*"},
                             {"drop", true},
                             {"times", 0}}));
        QSignalSpy snacks(model, SIGNAL(message(QString)));
        run(model, key, 100 + int(ReactionKind::thanks));
        QTRY_COMPARE_WITH_TIMEOUT(snacks.size(), 1, 15000);
        QCOMPARE(snacks.takeFirst().first().toString(),
                 "The reaction could not be changed. Check the connection to the PBX and try again.");
    }

    // On a phone the popover: another person's message has no delete action, a note, and no divider;
    // an own one ends with a divider and "Delete message", which deletes it at once.
    void phonePopover()
    {
        FlowScene s(*m_sim);
        QVERIFY(s.openConversation(s.direct, AppOs::android));
        QObject *model = s.screenModel("conversationModel");
        const Message theirs = s.serverMessage(s.direct, QStringLiteral("Cześć! Masz chwilę?"));
        const Message mine = s.serverMessage(s.direct, QStringLiteral("Jasne, dzwonię za 5 minut."));
        QString theirKey, myKey;
        QTRY_VERIFY(!(theirKey = s.rowKey(model, theirs.id)).isEmpty());
        QTRY_VERIFY(!(myKey = s.rowKey(model, mine.id)).isEmpty());
        s.settle();

        QObject *actions = s.scene->root->findChild<QObject *>(QStringLiteral("messageActions"));
        QVERIFY(actions);
        QQuickItem *bubble = s.bubbleOf(QStringLiteral("timeline"), theirKey);
        QVERIFY(bubble);
        QVariant form;
        QMetaObject::invokeMethod(actions, "open", Q_RETURN_ARG(QVariant, form), Q_ARG(QVariant, theirKey),
                                  Q_ARG(QVariant, QVariant::fromValue<QObject *>(bubble)));
        QTRY_VERIFY(s.find(QStringLiteral("popoverColumn")));
        QVERIFY(s.find(QStringLiteral("reactionCard")));
        QVERIFY(!s.find(QStringLiteral("popoverDivider")));
        QVERIFY(s.scene->view.findChildren<QObject *>().size() > 0);
        QCOMPARE(FlowScene::labels(offerOf(model, theirKey, true)),
                 (QStringList{"Forward", "Reply in thread", "Copy text"}));
        QCOMPARE(offerOf(model, theirKey, true).value("note").toString(), "Only its author can delete a message.");
        // Back closes it without a choice.
        s.scene->key(Qt::Key_Escape);
        QTRY_VERIFY(!s.find(QStringLiteral("popoverColumn")));

        bubble = s.bubbleOf(QStringLiteral("timeline"), myKey);
        QMetaObject::invokeMethod(actions, "open", Q_RETURN_ARG(QVariant, form), Q_ARG(QVariant, myKey),
                                  Q_ARG(QVariant, QVariant::fromValue<QObject *>(bubble)));
        QTRY_VERIFY(s.find(QStringLiteral("popoverDivider")));
        QCOMPARE(FlowScene::labels(offerOf(model, myKey, true)),
                 (QStringList{"Edit", "Forward", "Reply in thread", "Copy text", "Delete message"}));
        QCOMPARE(offerOf(model, myKey, true).value("note").toString(), QString());
        // An own bubble: the column ends at the bubble's end edge, held 16 from the screen's edge.
        QQuickItem *column = s.find(QStringLiteral("popoverColumn"));
        const QPointF at = bubble->mapToScene(QPointF(0, 0));
        QCOMPARE(column->mapToScene(QPointF(column->width(), 0)).x(), std::min(at.x() + bubble->width(), 412.0 - 16));
        QMetaObject::invokeMethod(form.value<QObject *>(), "finish", Q_ARG(QVariant, 6));
        QTRY_VERIFY_WITH_TIMEOUT(s.serverMessage(s.direct, QStringLiteral("Jasne, dzwonię za 5 minut.")).id.isEmpty(),
                                 15000);
    }

    // Opened by the reply's id, the thread shows its real root; a reply sent there is pending, then
    // delivered, in one row, and counted under the root at once; the PBX refusing the thread turns it
    // gone.
    void threadScreen()
    {
        FlowScene s(*m_sim);
        const QJsonArray items = s.act("202", "GET", "/chat/conversations/" + s.group + "/messages", {}, "limit=50")
                                     .value("items")
                                     .toArray();
        QString rootId;
        for (const QJsonValue &m : items) {
            if (m.toObject().value("thread").isObject())
                rootId = m.toObject().value("id").toString();
        }
        const QJsonObject thread =
            s.act("202", "GET", "/chat/conversations/" + s.group + "/messages/" + rootId + "/thread");
        const QString replyId = thread.value("items").toArray().first().toObject().value("id").toString();
        QVERIFY(!replyId.isEmpty());

        QVERIFY(s.open("ThreadScreen { conversationId: \"" + s.group.toUtf8() + "\"; rootId: \"" + replyId.toUtf8()
                           + "\" }",
                       AppOs::windows));
        QObject *model = s.screenModel("threadModel");
        QTRY_COMPARE(model->property("body").toString(), "thread");
        QCOMPARE(model->property("threadRootId").toString(), rootId);
        QCOMPARE(model->property("countText").toString(), "1 reply");
        QCOMPARE(model->property("root").toMap().value("authorName").toString(), "Ewa Nowak");
        QTRY_VERIFY(s.find(QStringLiteral("composerField")));
        s.settle();

        // Sent from the thread's composer: one row, pending and then delivered.
        QQuickItem *field = s.find(QStringLiteral("composerField"));
        field->forceActiveFocus();
        field->setProperty("text", "Też będę");
        auto *rows = model->property("timeline").value<QAbstractItemModel *>();
        // The row as it comes (the send's answer may be in before the test looks).
        QVariantMap pending;
        connect(rows, &QAbstractItemModel::rowsInserted, rows, [&](const QModelIndex &, int first) {
            if (pending.isEmpty())
                pending = rows->data(rows->index(first, 0), Qt::UserRole + 2).toMap();
        });
        QTest::keyClick(&s.scene->view, Qt::Key_Return);
        QTRY_COMPARE(rows->rowCount(), 2);
        QVERIFY(!pending.isEmpty());
        QVERIFY(pending.value("messageId").toString().isEmpty());
        QTRY_VERIFY_WITH_TIMEOUT(
            !rows->data(rows->index(0, 0), Qt::UserRole + 2).toMap().value("messageId").toString().isEmpty(), 15000);
        QTRY_COMPARE(rows->rowCount(), 2);
        QCOMPARE(rows->data(rows->index(0, 0), Qt::UserRole + 1).toString(), pending.value("key").toString());
        // The count under the root takes the new reply at once.
        QTRY_COMPARE_WITH_TIMEOUT(model->property("countText").toString(), "2 replies", 1000);
        // Desktop threads have no day rows.
        for (int i = 0; i < rows->rowCount(); ++i)
            QCOMPARE(rows->data(rows->index(i, 0), Qt::UserRole + 2).toMap().value("kind").toString(), "bubble");
        // The root opens as the action list, without reply-in-thread.
        QCOMPARE(FlowScene::labels(offerOf(model, QStringLiteral("root"), true)), (QStringList{"Forward", "Copy"}));
        QVERIFY(!offerOf(model, QStringLiteral("root"), true).value("popover").toBool());
    }

    // A thread on a phone: the root's "edited" mark explains the change with both times, and dragging
    // the replies puts the on-screen keyboard away (the composer lets go of the focus).
    void phoneThreadEditedRootAndDrag()
    {
        FlowScene s(*m_sim);
        const QString messages = "/chat/conversations/" + s.group + "/messages";
        const QString rootId =
            s.act("203", "POST", messages,
                  {{"clientMessageId", QUuid::createUuid().toString(QUuid::WithoutBraces)}, {"text", "Plan na piątek"}})
                .value("id")
                .toString();
        QVERIFY(!rootId.isEmpty());
        QCOMPARE(s.act("203", "PATCH", messages + "/" + rootId, {{"text", "Plan na sobotę"}}).value("text").toString(),
                 "Plan na sobotę");
        const auto reply = [&](int i) {
            s.act("202", "POST", messages,
                  {{"clientMessageId", QUuid::createUuid().toString(QUuid::WithoutBraces)},
                   {"text", QStringLiteral("Odpowiedź %1").arg(i)},
                   {"threadRootId", rootId}});
        };
        reply(0);
        QVERIFY(
            s.open("ThreadScreen { conversationId: \"" + s.group.toUtf8() + "\"; rootId: \"" + rootId.toUtf8() + "\" }",
                   AppOs::android));
        QObject *model = s.screenModel("threadModel");
        QTRY_COMPARE(model->property("body").toString(), "thread");
        QTRY_VERIFY(model->property("root").toMap().value("edited").toBool());
        s.settle();
        QTRY_VERIFY(s.find(QStringLiteral("editedMark")));
        QQuickItem *mark = s.find(QStringLiteral("editedMark"));
        s.settle();
        s.click(mark);
        QTRY_VERIFY(s.find<QObject>(QStringLiteral("editedInfoPanel")));
        QObject *panel = s.find<QObject>(QStringLiteral("editedInfoPanel"));
        QTRY_VERIFY(panel->property("opened").toBool());
        const QString times = panel->property("times").toString();
        QVERIFY2(QRegularExpression(QStringLiteral("^Changed [A-Z][a-z]{2} \\d{1,2} \\d{2}:\\d{2}\\. "
                                                   "Sent [A-Z][a-z]{2} \\d{1,2} \\d{2}:\\d{2}\\.$"))
                     .match(times)
                     .hasMatch(),
                 qPrintable(times));
        QMetaObject::invokeMethod(panel, "finish", Q_ARG(QVariant, QVariant()));
        QTRY_VERIFY(!s.find<QObject>(QStringLiteral("editedInfoPanel")));

        for (int i = 1; i < 30; ++i)
            reply(i);
        auto *rows = model->property("timeline").value<QAbstractItemModel *>();
        QTRY_VERIFY_WITH_TIMEOUT(rows->rowCount() >= 30, 15000);
        QTRY_VERIFY(s.find(QStringLiteral("composerField")));
        s.settle();
        QQuickItem *field = s.find(QStringLiteral("composerField"));
        field->forceActiveFocus();
        QVERIFY(field->hasActiveFocus());
        QQuickItem *replies = s.find(QStringLiteral("replies"));
        const QPoint from = replies->mapToScene(QPointF(replies->width() / 2, replies->height() / 3)).toPoint();
        QTest::mousePress(&s.scene->view, Qt::LeftButton, {}, from);
        for (int i = 1; i <= 12; ++i)
            QTest::mouseMove(&s.scene->view, from + QPoint(0, 25 * i), 16);
        QTest::mouseRelease(&s.scene->view, Qt::LeftButton, {}, from + QPoint(0, 300), 16);
        QTRY_VERIFY(!field->hasActiveFocus());
        // The flick runs out and the rows it brings in are made before the scene goes.
        QTRY_VERIFY_WITH_TIMEOUT(!replies->property("moving").toBool(), 15000);
        s.settle();
    }

    // 60 replies: the root's summary counts them all while 50 are loaded; scrolling up loads the rest.
    void threadPagesOlder()
    {
        FlowScene s(*m_sim);
        const QJsonArray items = s.act("202", "GET", "/chat/conversations/" + s.group + "/messages", {}, "limit=50")
                                     .value("items")
                                     .toArray();
        QString rootId;
        for (const QJsonValue &m : items) {
            if (m.toObject().value("thread").isObject())
                rootId = m.toObject().value("id").toString();
        }
        for (int i = 1; i < 60; ++i)
            s.act("202", "POST", "/chat/conversations/" + s.group + "/messages",
                  {{"clientMessageId", QStringLiteral("r-%1").arg(i)},
                   {"text", QStringLiteral("Reply %1").arg(i)},
                   {"threadRootId", rootId}});
        QVERIFY(
            s.open("ThreadScreen { conversationId: \"" + s.group.toUtf8() + "\"; rootId: \"" + rootId.toUtf8() + "\" }",
                   AppOs::android));
        QObject *model = s.screenModel("threadModel");
        auto *rows = model->property("timeline").value<QAbstractItemModel *>();
        QTRY_COMPARE(model->property("body").toString(), "thread");
        QCOMPARE(model->property("countText").toString(), "60 replies");
        QTRY_VERIFY(rows->rowCount() >= 50);
        const int before = rows->rowCount();
        s.settle();
        QQuickItem *list = s.find(QStringLiteral("replies"));
        QMetaObject::invokeMethod(list, "positionViewAtEnd");
        QTRY_VERIFY_WITH_TIMEOUT(rows->rowCount() > before + 5, 15000);
        QTRY_VERIFY(!model->property("loadingOlder").toBool());
        // The list lets go of its rows before the scene ends, so that none is still being made then.
        list->setProperty("model", QVariant());
        s.settle();
    }

    // Five chosen: the other rows ignore taps. "lodz" finds "Łódź". Three targets of which one fails,
    // then Retry; a request without an answer lists every target, and Retry sends the same client
    // message id again.
    void forward()
    {
        FlowScene s(*m_sim);
        const QJsonObject state = m_sim->control("GET", "/_sim/chat/state").json().toObject();
        const QString me = state.value("actors").toObject().value(m_sim->number()).toString();
        for (const QString &title :
             {QStringLiteral("Łódź"), QStringLiteral("Kraków"), QStringLiteral("Gdańsk"), QStringLiteral("Poznań")})
            s.act("202", "POST", "/chat/conversations",
                  {{"kind", "group"}, {"title", title}, {"memberActorIds", QJsonArray{me}}});
        const QString withEwa =
            s.act("203", "POST", "/chat/conversations", {{"kind", "direct"}, {"memberActorIds", QJsonArray{me}}})
                .value("id")
                .toString();
        QVERIFY(!withEwa.isEmpty());
        QVERIFY(s.open(forwardHost, AppOs::windows, 7));
        const Message message = s.serverMessage(s.direct, QStringLiteral("Cześć! Masz chwilę?"));
        QObject *popup = s.scene->call("openForward", {QVariant::fromValue(message)}).value<QObject *>();
        QVERIFY(popup);
        QObject *model = popup->findChild<QObject *>(QStringLiteral("forwardModel"));
        QVERIFY(model);
        QCOMPARE(model->property("buttonText").toString(), "Choose a conversation");
        const QString cid = model->property("clientMessageId").toString();
        QCOMPARE(QUuid(cid).version(), QUuid::Random);

        const auto rowsOf = [&] { return model->property("rows").toList(); };
        const auto idOf = [&](const QString &name) {
            for (const QVariant &r : rowsOf()) {
                if (r.toMap().value("name").toString() == name)
                    return r.toMap().value("id").toString();
            }
            return QString();
        };
        const auto toggle = [&](const QString &id) { QMetaObject::invokeMethod(model, "toggle", Q_ARG(QString, id)); };

        // "lodz" finds "Łódź"; blanks list everything.
        model->setProperty("query", "lodz");
        QCOMPARE(rowsOf().size(), 1);
        QCOMPARE(rowsOf().first().toMap().value("name").toString(), QString::fromUtf8("Łódź"));
        model->setProperty("query", "   ");
        QCOMPARE(rowsOf().size(), 7);
        model->setProperty("query", "xyz");
        QCOMPARE(model->property("noMatch").toString(), "No conversation or person \"xyz\".");
        model->setProperty("query", "");

        // Five chosen: the others are disabled and ignore taps.
        const QStringList five{idOf(QString::fromUtf8("Łódź")), idOf(QStringLiteral("Kraków")),
                               idOf(QString::fromUtf8("Gdańsk")), idOf(QString::fromUtf8("Poznań")), s.group};
        for (const QString &id : five)
            toggle(id);
        QCOMPARE(model->property("selected").toString(), "5 of 5 selected");
        for (const QVariant &r : rowsOf())
            QCOMPARE(r.toMap().value("enabled").toBool(), five.contains(r.toMap().value("id").toString()));
        toggle(withEwa);
        QCOMPARE(model->property("selected").toString(), "5 of 5 selected");
        for (const QString &id : five.mid(0, 4))
            toggle(id);
        // Three targets: the group, Ewa and Adam.
        toggle(withEwa);
        toggle(s.direct);
        QCOMPARE(model->property("buttonText").toString(), "Forward to 3 conversations");

        // Ewa leaves the company before the forward: her conversation does not get it.
        m_sim->control("POST", "/_sim/chat/people", {{"number", "203"}, {"state", "departed"}});
        QSignalSpy finished(model, SIGNAL(finished(QString)));
        QMetaObject::invokeMethod(model, "submit");
        QTRY_VERIFY_WITH_TIMEOUT(model->property("results").toBool(), 15000);
        QCOMPARE(model->property("sentText").toString(), "Forwarded to 2 conversations.");
        QCOMPARE(model->property("failures").toStringList().size(), 1);
        QCOMPARE(model->property("buttonText").toString(), "Retry");
        m_sim->control("POST", "/_sim/chat/people", {{"number", "203"}, {"state", "active"}});
        QMetaObject::invokeMethod(model, "submit");
        QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 15000);
        QCOMPARE(finished.takeFirst().first().toString(), "Forwarded to 3 conversations.");
    }

    // As a new user on desktop: write to a colleague and see it delivered, edit it, react to it, reply in
    // its thread, forward it to two conversations, and receive the colleague's answer live.
    void newUserRun()
    {
        FlowScene s(*m_sim);
        const QJsonObject state = m_sim->control("GET", "/_sim/chat/state").json().toObject();
        const QString me = state.value("actors").toObject().value(m_sim->number()).toString();
        const QString withEwa =
            s.act("203", "POST", "/chat/conversations", {{"kind", "direct"}, {"memberActorIds", QJsonArray{me}}})
                .value("id")
                .toString();
        QVERIFY(!withEwa.isEmpty());
        // The conversation, and the thread in its place while the router shows one.
        QVERIFY(s.open("Item { ConversationScreen { anchors.fill: parent; visible: !thread.active; conversationId: \""
                           + s.direct.toUtf8()
                           + "\" } Loader { id: thread; anchors.fill: parent; "
                             "active: (AppRouter.params.rootId ?? \"\") !== \"\"; sourceComponent: Component { "
                             "ThreadScreen { } } } PbxSnackHost { } }",
                       AppOs::windows, 3));
        // Past the chat's first-use notice, as a user who opened the chat.
        CollaborationController &collaboration = s.scene->scope.read(collaborationProvider);
        if (collaboration.state().noticeUnseen())
            testing::waitFor(collaboration.acceptNotice());
        QObject *model = s.screenModel("conversationModel");
        auto *rows = model->property("timeline").value<QAbstractItemModel *>();
        QTRY_VERIFY(s.find(QStringLiteral("composerField")));
        s.settle();
        const auto type = [&](const QString &text) {
            QQuickItem *field = s.find(QStringLiteral("composerField"));
            field->forceActiveFocus();
            field->setProperty("text", text);
            QTest::keyClick(&s.scene->view, Qt::Key_Return);
        };

        // Written and delivered.
        type(QStringLiteral("Dzień dobry, wysyłam cennik"));
        Message sent;
        QTRY_VERIFY_WITH_TIMEOUT(
            !(sent = s.serverMessage(s.direct, QStringLiteral("Dzień dobry, wysyłam cennik"))).id.isEmpty(), 15000);
        QString key;
        QTRY_VERIFY(!(key = s.rowKey(model, sent.id)).isEmpty());
        QVERIFY(rows->rowCount() > 0);

        // Edited: Edit puts the text into the composer, Enter saves the change.
        QCOMPARE(FlowScene::labels(offerOf(model, key, true)).first(), "Edit");
        run(model, key, int(BubbleAction::edit));
        QTRY_COMPARE(s.find(QStringLiteral("composerField"))->property("text").toString(),
                     "Dzień dobry, wysyłam cennik");
        type(QStringLiteral("Dzień dobry, wysyłam cennik na 2025"));
        QTRY_VERIFY_WITH_TIMEOUT(
            !s.serverMessage(s.direct, QStringLiteral("Dzień dobry, wysyłam cennik na 2025")).id.isEmpty(), 15000);

        // A reaction.
        run(model, key, 100 + int(ReactionKind::agree));
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                const Message m = s.serverMessage(s.direct, QStringLiteral("Dzień dobry, wysyłam cennik na 2025"));
                for (const Reaction &r : m.reactions) {
                    if (r.kind == ReactionKind::agree && r.mine)
                        return true;
                }
                return false;
            }(),
            15000);

        // A reply in its thread, then back to the conversation.
        run(model, key, int(BubbleAction::thread));
        QTRY_VERIFY(s.find<QObject>(QStringLiteral("threadModel")));
        QObject *thread = s.find<QObject>(QStringLiteral("threadModel"));
        QTRY_COMPARE_WITH_TIMEOUT(thread->property("body").toString(), "thread", 15000);
        QCOMPARE(thread->property("threadRootId").toString(), sent.id);
        QTRY_VERIFY(s.find(QStringLiteral("closeThread")));
        // The thread's composer comes once the thread knows it may be written to (the conversation's own
        // is gone while the thread is shown).
        QTRY_VERIFY_WITH_TIMEOUT(s.find(QStringLiteral("composerField")), 15000);
        s.settle();
        type(QStringLiteral("Szczegóły w wątku"));
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                const QJsonObject replies =
                    s.act("202", "GET", "/chat/conversations/" + s.direct + "/messages/" + sent.id + "/thread");
                for (const QJsonValue &r : replies.value("items").toArray()) {
                    if (r.toObject().value("text").toString() == QStringLiteral("Szczegóły w wątku"))
                        return true;
                }
                return false;
            }(),
            15000);
        s.click(s.find(QStringLiteral("closeThread")));
        QTRY_VERIFY(!s.find<QObject>(QStringLiteral("threadModel")));

        // Forwarded to two conversations with a comment.
        s.settle();
        run(model, key, int(BubbleAction::forward));
        QObject *forward = nullptr;
        QTRY_VERIFY((forward = s.find<QObject>(QStringLiteral("forwardModel"))) != nullptr);
        QMetaObject::invokeMethod(forward, "toggle", Q_ARG(QString, s.group));
        QMetaObject::invokeMethod(forward, "toggle", Q_ARG(QString, withEwa));
        forward->setProperty("comment", QStringLiteral("Do wiadomości"));
        QCOMPARE(forward->property("buttonText").toString(), "Forward to 2 conversations");
        QSignalSpy snacks(model, SIGNAL(message(QString)));
        QMetaObject::invokeMethod(forward, "submit");
        QTRY_VERIFY_WITH_TIMEOUT(!s.find<QObject>(QStringLiteral("forwardModel")), 15000);
        for (const QString &target : {s.group, withEwa}) {
            QVERIFY(!s.serverMessage(target, QStringLiteral("Dzień dobry, wysyłam cennik na 2025")).id.isEmpty());
            QVERIFY(!s.serverMessage(target, QStringLiteral("Do wiadomości")).id.isEmpty());
        }
        QTRY_COMPARE(s.find(QStringLiteral("snackMessage"))->property("text").toString(),
                     "Forwarded to 2 conversations.");

        // Adam answers: the row comes live.
        const QString answer = s.act("202", "POST", "/chat/conversations/" + s.direct + "/messages",
                                     {{"clientMessageId", "adam-answer"}, {"text", "Dzięki, już patrzę"}})
                                   .value("id")
                                   .toString();
        QVERIFY(!answer.isEmpty());
        QTRY_VERIFY_WITH_TIMEOUT(!s.rowKey(model, answer).isEmpty(), 15000);
        QCOMPARE(snacks.size(), 0);
    }

    // The PBX handles a forward but its answer never comes: every target is listed as failed, and Retry
    // sends them all again with the same client message id, so the PBX can tell it is the same forward.
    void forwardWithoutAnswer()
    {
        FlowScene s(*m_sim);
        QVERIFY(s.open(forwardHost, AppOs::windows));
        const Message message = s.serverMessage(s.direct, QStringLiteral("Cześć! Masz chwilę?"));
        QVERIFY(!message.id.isEmpty());
        QObject *popup = s.scene->call("openForward", {QVariant::fromValue(message)}).value<QObject *>();
        QVERIFY(popup);
        QPointer<QObject> model = popup->findChild<QObject *>(QStringLiteral("forwardModel"));
        QVERIFY(model);
        const QString cid = model->property("clientMessageId").toString();
        QMetaObject::invokeMethod(model, "toggle", Q_ARG(QString, s.direct));
        QMetaObject::invokeMethod(model, "toggle", Q_ARG(QString, s.group));
        QCOMPARE(model->property("buttonText").toString(), "Forward to 2 conversations");

        const QString path = chatApi + "/forward";
        QVERIFY(m_sim->fail({{"method", "POST"}, {"path", path}, {"dropAnswer", true}, {"times", 1}}));
        QCOMPARE(m_sim->control("DELETE", "/_sim/requests").status, 200);
        QSignalSpy finished(model.data(), SIGNAL(finished(QString)));
        QMetaObject::invokeMethod(model, "submit");
        QTRY_VERIFY_WITH_TIMEOUT(model->property("results").toBool(), 20000);
        QCOMPARE(model->property("failures").toStringList().size(), 2);
        QCOMPARE(model->property("sentText").toString(), QString());
        QCOMPARE(model->property("error").toString(),
                 "No connection to the PBX. You can forward the message once the connection is back.");
        QCOMPARE(model->property("buttonText").toString(), "Retry");
        QVERIFY(popup->property("visible").toBool());

        QMetaObject::invokeMethod(model, "submit");
        QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 20000);
        QCOMPARE(finished.takeFirst().first().toString(), "Forwarded to 2 conversations.");
        const QJsonArray sent = m_sim->requests(path, QStringLiteral("POST"));
        QCOMPARE(sent.size(), 2);
        for (const QJsonValue &request : sent) {
            const QJsonObject body = request.toObject().value("json").toObject();
            QCOMPARE(body.value("clientMessageId").toString(), cid);
            QCOMPARE(body.value("targets").toArray().size(), 2);
        }
    }
};

QTEST_MAIN(MessageFlowTest)
#include "test_message_flow.moc"
