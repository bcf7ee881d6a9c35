// The conversation list's model over the chat controller on a scripted PBX and a real SQLite file: the
// states in their order (notice, no person assigned, link unavailable, placeholder rows, the failure
// with the offline text, the empty state, the rows), the filter with its no-match text, the rows'
// preview, counts and marks, one new message in a list of a thousand changing (and moving) one row
// rather than resetting the rows, the list read again changing only the rows of conversations that
// differ (none when it is the same, as at a start whose list was cached), a burst leaving the chat list and the rows in
// update order (the later change first among equal times), and the next page read once within 240 px of the end. The
// unread mentions on the Mentions switch, and the recent calls: the order by the newest call or message, a newer call's
// preview, time and icon, the missed-call mark and the missed calls in the count.

#include "features/chat/testing/fake_pbx.h"

#include "app/root/composition.h"
#include "app/text/locale_controller.h"
#include "app/text/text_formats.h"
#include "app/text/texts.h"
#include "core/testing/wait_for.h"
#include "features/chat/calls/calls_timeline.h"
#include "features/chat/find/mentions_controller.h"
#include "features/chat/list/chat_list_model.h"
#include "features/chat/list/conversation_rows.h"
#include "features/chat/sync/chat_presence.h"
#include "features/chat/sync/conversation_controller.h"
#include "features/chat/testing/chat_rig.h"
#include "features/chat/timeline/timeline.h"

#include <QJsonDocument>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace vq;
using namespace vq::test;

namespace {

// Runs ChatListModel over a live ChatRig, with one ListWorld for each simulated run of the app. A
// test scripts the PBX through pbx, calls and unreadMentions, calls start(), and waits with the
// QTRY macros because the list loads asynchronously; model, mentions and recent are null until
// start() has made them. Later input arrives as pushed event frames, a repeated read or a directly
// set observable. The expected order is mostly taken from the controller's own state, while signal
// spies on model->list() count how the rows got there. Times are minute numbers turned into
// timestamps by at(), so a larger number is newer.
struct ListWorld {
    QTemporaryDir dir;
    FakePbx pbx;
    std::shared_ptr<FakeEventSource> events = std::make_shared<FakeEventSource>();
    ChatRig rig;
    std::unique_ptr<Scope> scope;
    ActiveConversation active;
    // Handed to the recent calls controller by address, so it has to live as long as recent does.
    // No test here changes it.
    Observable<bool> busy{false};
    // Missed calls by conversation id. The model gets its address and the tests set it by hand, so
    // it does not follow from the calls list: a missed call in calls alone leaves a row's count at
    // 0.
    Observable<MissedCallCounts> missed;
    std::unique_ptr<MentionsController> mentions;
    std::unique_ptr<RecentCallsController> recent;
    // The PBX's call list (newest first) and its unread mentions.
    QList<HistoryCall> calls;
    // Read by the request handler at the time of each request, as calls is. Assigning a new value
    // therefore changes the next answer, and nothing in the model until something reads again.
    qint64 unreadMentions = 0;
    std::unique_ptr<ChatListModel> model;

    // The language goes in as the system language and has to be known here, because the scope with
    // the texts is built in this constructor. With accept false the PBX offers notice version 2
    // and start() leaves it unaccepted, which keeps the model on the notice.
    explicit ListWorld(AppOs os = AppOs::windows, bool accept = true, const QString &language = QStringLiteral("en"))
    {
        Scope::Overrides overrides;
        overrides
            .addValue(platformCapabilitiesProvider, std::make_shared<PlatformCapabilities>(PlatformCapabilities{os}))
            .addValue(systemLanguagesProvider, std::make_shared<Observable<QStringList>>(QStringList{language}));
        scope = std::make_unique<Scope>(withApplicationBindings(std::move(overrides)));
        if (!accept)
            pbx.status.notice.version = 2;
        acceptNotice = accept;
    }
    bool acceptNotice = true;

    // In the given file (a cache an earlier run left), else in a fresh one.
    void start(const QString &database = {})
    {
        // The rig comes first, since the controllers below take its api, session, store and
        // collaboration. Without a given path the database lies in dir and goes away with this
        // world, so no cache is carried from one test to another.
        rig.start(pbx.client(), events, database.isEmpty() ? dir.filePath("collab.sqlite") : database);
        // The notice can be accepted only after the status that carries it has been read. Left
        // unaccepted, it would stand in place of the list in every test that expects rows.
        if (acceptNotice) {
            QTRY_VERIFY(rig.collaboration->state().status.has_value());
            testing::waitFor(rig.collaboration->acceptNotice());
        }
        // Both handlers are in place before the controllers are made, so that a first read of
        // theirs already gets the scripted answer.
        pbx.transport->on("GET", chatPath + QStringLiteral("/mentions"), [this](const HttpRequest &) {
            return testing::CannedAnswer::json(200, QJsonObject{{"items", QJsonArray()}, {"unread", unreadMentions}});
        });
        pbx.transport->on("GET", QStringLiteral("/api/v1/mobile/calls"), [this](const HttpRequest &) {
            QJsonArray items;
            for (const HistoryCall &c : std::as_const(calls))
                items << c.toJson();
            return testing::CannedAnswer::json(200, QJsonObject{{"items", items}, {"total", items.size()}});
        });
        mentions = std::make_unique<MentionsController>(
            MentionsController::Dependencies{&rig.api, rig.collaboration.get(), &rig.bus});
        recent = std::make_unique<RecentCallsController>(
            CallsDependencies{&rig.session, rig.store, &rig.foreground, &busy, rig.clock}, [] {
                return RecentCallsController::Inputs{true, std::nullopt};
            });
        model = std::make_unique<ChatListModel>();
        // The model gets raw pointers to mentions and recent and uses the rig's controllers
        // without owning them, so it is made last and destroyed first.
        model->setInputs(ChatListModel::Inputs{
            *rig.collaboration, rig.link, *rig.controller, scope->watch(chatPresenceProvider), *rig.typing, active,
            scope->read(textsProvider), rig.clock, scope->read(platformCapabilitiesProvider), mentions.get(),
            recent.get(), nullptr, &missed, nullptr, nullptr});
    }
    // Takes things down against the order of start(): the model before the two controllers it
    // points to, those before the rig whose session, store and collaboration they were given, and
    // the scope last, because the model watches its providers.
    ~ListWorld()
    {
        model.reset();
        recent.reset();
        mentions.reset();
        rig.stop();
        scope.reset();
    }
    // Names in the order the model shows them, so comparing this list checks both the content and
    // the order. Conversations made by conversation() are named after their id, which is why some
    // tests compare names with ids.
    QStringList names() const
    {
        QStringList out;
        for (const QVariant &row : model->rows())
            out << row.toMap().value("name").toString();
        return out;
    }
    QVariantMap row(int i) const { return model->rows().at(i).toMap(); }
};

// A one-to-one conversation built from a group one: the title is removed and a peer put in its
// place. The minute is the time of the last change and also makes the peer unique: 30 gives an id
// ending in 30 and the number 230. Two conversations with the same minute would share a peer, and
// a minute above 99 would make the id too long.
Conversation direct(const QString &id, const QString &name, int minute)
{
    Conversation c = conversation(id, 5, 0, minute);
    c.kind = ConversationKind::direct;
    c.title.reset();
    c.peer = actor(QStringLiteral("a0000000-0000-4000-8000-0000000000%1").arg(minute, 2, 10, QLatin1Char('0')), name);
    c.peer->numberLabel = QStringLiteral("2%1").arg(minute);
    return c;
}

// One entry of the call history, with the direction, outcome and length derived from flow and
// answered so that they agree. An answered call lasts 125 seconds, which a row previews as "Call,
// 2 min"; an unanswered one has no length. The counterparty is the number that ties the call to a
// conversation, so "210" belongs to the peer made by direct() with minute 10.
HistoryCall call(const QString &id, const QString &counterparty, int minute, CallFlow flow, bool answered)
{
    HistoryCall c;
    c.id = id;
    c.flow = flow;
    c.direction = flow == CallFlow::outgoing ? QStringLiteral("outbound") : QStringLiteral("inbound");
    c.answered = answered;
    c.outcome = answered ? CallOutcome::answered : CallOutcome::noAnswer;
    c.billableSeconds = answered ? 125 : 0;
    c.counterparty = counterparty;
    c.startedAt = at(minute);
    return c;
}

} // namespace

// Each test builds its own world and the class has no fields, so the tests share nothing and can
// run alone or in any order.
class ChatListTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void noticeComesFirst()
    {
        ListWorld world(AppOs::windows, false);
        world.start();
        QTRY_COMPARE(world.model->shows(), QStringLiteral("notice"));
    }

    void noPersonAssigned()
    {
        ListWorld world;
        // Taken out before start(), so that the first status read already has no actor. start()
        // still accepts the notice, otherwise the notice could be what the model shows.
        world.pbx.status.actor.reset();
        world.start();
        QTRY_VERIFY(world.rig.collaboration->state().status.has_value());
        QCOMPARE(world.model->shows(), QStringLiteral("noPerson"));
    }

    void linkUnavailable()
    {
        ListWorld world;
        world.start();
        // Set on the rig's observable, not caused by a failing connection. The checks that follow
        // do not wait, so the model has to reflect the new state at once.
        world.rig.link.set(LinkUnavailable{PbxLinkFailure::noCertificate});
        QCOMPARE(world.model->shows(), QStringLiteral("linkUnavailable"));
        QCOMPARE(world.model->linkFailure(), QStringLiteral("noCertificate"));
    }

    void placeholderRowsThenRowsInTheChatsOrder()
    {
        ListWorld world;
        // Older updates below newer ones are kept as the chat state orders them.
        world.pbx.conversations = {direct("c1", QStringLiteral("Ewa Nowak"), 30), conversation("c2", 8, 3, 40),
                                   direct("c3", QStringLiteral("Jan Lis"), 10)};
        // Changed in the PBX's list before start(), so the first read brings the group with this
        // name.
        world.pbx.conversations[1].title = QStringLiteral("Sprzedaż");
        world.start();
        // Placeholder rows until the list has come (on a slow machine it may have come already).
        if (!world.rig.state().loaded)
            QCOMPARE(world.model->content(), QStringLiteral("skeleton"));
        QTRY_COMPARE(world.model->content(), QStringLiteral("rows"));
        // The expected order comes from the controller's state and not from a written list: the
        // model must not sort these rows differently.
        QStringList order;
        for (const Conversation &c : world.rig.state().conversations)
            order << c.displayName();
        QCOMPARE(world.names(), order);
        QCOMPARE(order.size(), 3);
        const QVariantMap group = world.row(int(world.names().indexOf("Sprzedaż")));
        // A group's preview names the sender. The preview of a direct conversation is the bare
        // text, as "hello c1" shows in the test of the calls.
        QCOMPARE(group.value("preview").toString(), QStringLiteral("Anna: hello c2"));
        QCOMPARE(group.value("count").toInt(), 3);
        QCOMPARE(group.value("tone").toString(), QStringLiteral("strong"));
        QVERIFY(group.value("accessibleName").toString().contains(QStringLiteral("3 unread messages")));
        // No number on desktop rows, but spoken.
        const QVariantMap ewa = world.row(int(world.names().indexOf("Ewa Nowak")));
        QCOMPARE(ewa.value("number").toString(), QString());
        QVERIFY(ewa.value("accessibleName").toString().contains(QStringLiteral("Number 230")));
        // The filter depends on the platform: this world is Windows, while the Android world in
        // the filter test has it.
        QVERIFY(!world.model->showsFilter());
    }

    void theMentionsSwitchCarriesTheUnreadCount_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<qint64>("unread");
        QTest::addColumn<QString>("spoken");
        QTest::newRow("none") << "en" << qint64(0) << "No unread mentions";
        QTest::newRow("one") << "en" << qint64(1) << "1 unread mention";
        QTest::newRow("four") << "en" << qint64(4) << "4 unread mentions";
        // Polish has separate plural forms for 3 and 5, which the English rows cannot tell apart.
        QTest::newRow("polish few") << "pl" << qint64(3) << "3 nieprzeczytane wzmianki";
        QTest::newRow("polish many") << "pl" << qint64(5) << "5 nieprzeczytanych wzmianek";
    }
    void theMentionsSwitchCarriesTheUnreadCount()
    {
        QFETCH(QString, language);
        QFETCH(qint64, unread);
        QFETCH(QString, spoken);
        ListWorld world(AppOs::windows, true, language);
        world.unreadMentions = unread;
        world.start();
        // The first read of the mentions runs by itself after start(). Reading the count before it
        // has ended would give the count from before the answer.
        QTRY_VERIFY(!world.mentions->state().loading);
        QCOMPARE(world.model->mentionsCount(), int(unread));
        QCOMPARE(world.model->mentionsSpoken(), spoken);
        // The PBX's count after a read follows at once.
        QSignalSpy changed(world.model.get(), &ChatListModel::changed);
        // Adding 2 makes the new count differ from the old one in every data row, 0 included, so
        // changed has to be emitted. The spy is created after the first read and sees only this
        // one.
        world.unreadMentions = unread + 2;
        testing::waitFor(world.mentions->load());
        QVERIFY(!changed.isEmpty());
        QCOMPARE(world.model->mentionsCount(), int(unread + 2));
    }

    // Each row stands at the later of its last message and its last call. Jan has a message at 10
    // and a call at 50, so 50; the group has 40; Ewa has a message at 30 and a call at 20, so 30.
    // That gives Jan, Sprzedaż, Ewa, although Jan has the oldest message.
    void callsOrderThePreviewAndMarkTheMissed()
    {
        ListWorld world;
        world.pbx.conversations = {conversation("c2", 8, 0, 40), direct("c1", QStringLiteral("Ewa Nowak"), 30),
                                   direct("c3", QStringLiteral("Jan Lis"), 10)};
        world.pbx.conversations[0].title = QStringLiteral("Sprzedaż");
        // Jan called at 50 and nobody answered; the call with Ewa came before her last message.
        world.calls = {call("k2", QStringLiteral("210"), 50, CallFlow::incoming, false),
                       call("k1", QStringLiteral("+2 (30)"), 20, CallFlow::outgoing, true)};
        world.start();
        QTRY_COMPARE(world.model->content(), QStringLiteral("rows"));
        QTRY_COMPARE(world.recent->state().calls.size(), 2);
        QCOMPARE(world.names(), (QStringList{"Jan Lis", "Sprzedaż", "Ewa Nowak"}));
        QVariantMap jan = world.row(0);
        QCOMPARE(jan.value("preview").toString(), QStringLiteral("Missed call"));
        QCOMPARE(jan.value("tone").toString(), QStringLiteral("missed"));
        QCOMPARE(jan.value("call").toString(), QStringLiteral("missed"));
        QCOMPARE(jan.value("time").toString(),
                 formatListTime(world.scope->read(textsProvider).l10n()->l10n(), toDateTime(at(50)),
                                world.rig.clock->now()));
        // The newest call is missed and the row says so, yet the count stays at 0 until missed
        // names this conversation.
        QCOMPARE(jan.value("count").toInt(), 0);
        const QVariantMap ewa = world.row(2);
        // Ewa's call at 20 is older than her message at 30, so it gives her row neither an icon
        // nor a preview.
        QCOMPARE(ewa.value("call").toString(), QString());
        QCOMPARE(ewa.value("preview").toString(), QStringLiteral("hello c1"));
        // The missed calls count with the unread messages, in the badge and the spoken label.
        world.missed.set(MissedCallCounts{{QStringLiteral("c3"), 1}});
        jan = world.row(0);
        QCOMPARE(jan.value("count").toInt(), 1);
        QVERIFY(jan.value("emphasised").toBool());
        // The phrase has to stand twice in a row. Looking for it once could pass with the call's
        // preview alone.
        QVERIFY2(jan.value("accessibleName").toString().contains(QStringLiteral("Missed call, Missed call")),
                 qPrintable(jan.value("accessibleName").toString()));
        // Somebody typing hides the call's preview and mark.
        world.rig.typing->received(TypingSignal{QStringLiteral("c3"), std::nullopt, anna, std::chrono::seconds(6)});
        jan = world.row(0);
        // In a direct conversation the text does not say who types. A group row does, as "Anna is
        // typing..." shows in the test of the muted row.
        QCOMPARE(jan.value("preview").toString(), QStringLiteral("typing..."));
        QCOMPARE(jan.value("tone").toString(), QStringLiteral("typing"));
        QCOMPARE(jan.value("call").toString(), QString());
        // An answered call newer than the last message previews its length and keeps the outgoing icon.
        world.calls.prepend(call("k3", QStringLiteral("230"), 60, CallFlow::outgoing, true));
        testing::waitFor(world.recent->refresh());
        // The list takes the new calls on its next turn.
        QTRY_COMPARE(world.names().constFirst(), QStringLiteral("Ewa Nowak"));
        QCOMPARE(world.row(0).value("preview").toString(), QStringLiteral("Call, 2 min"));
        QCOMPARE(world.row(0).value("call").toString(), QStringLiteral("outgoing"));
        QCOMPARE(world.row(0).value("tone").toString(), QStringLiteral("muted"));
    }

    void filterIgnoresBlanksCaseAndPolishLetters()
    {
        ListWorld world(AppOs::android);
        world.pbx.conversations = {conversation("c1", 5, 0, 10), conversation("c2", 5, 0, 20)};
        world.pbx.conversations[0].title = QStringLiteral("Księgowość");
        world.pbx.conversations[1].title = QStringLiteral("Magazyn");
        world.start();
        QTRY_COMPARE(world.model->content(), QStringLiteral("rows"));
        QVERIFY(world.model->showsFilter());
        // Surrounding blanks are dropped, case is ignored and a plain E finds the "ę", so this
        // matches the start of "Księgowość".
        world.model->search(QStringLiteral("  KSIEGO "));
        QCOMPARE(world.names(), QStringList{"Księgowość"});
        world.model->search(QStringLiteral("  zupa "));
        QCOMPARE(world.model->content(), QStringLiteral("noMatch"));
        // The text quotes the query without the blanks typed around it.
        QCOMPARE(world.model->noMatchText(), QStringLiteral("No conversation matches \"zupa\"."));
        // The filter belongs to the conversation rows, so switching to the mentions hides it even
        // on Android.
        world.model->setMentions(true);
        QVERIFY(!world.model->showsFilter());
    }

    void sendFailureAndMutedRows()
    {
        ListWorld world;
        world.pbx.conversations = {conversation("c1", 5, 2, 10)};
        // A level of mentions is enough to make a row muted. Its 2 unread messages then no longer
        // emphasise it.
        world.pbx.conversations[0].notifyLevel = NotifyLevel::mentions;
        world.start();
        QTRY_COMPARE(world.model->content(), QStringLiteral("rows"));
        QVariantMap row = world.row(0);
        QVERIFY(row.value("muted").toBool());
        QVERIFY(!row.value("emphasised").toBool());
        QVERIFY(row.value("accessibleName").toString().contains(QStringLiteral("Muted")));
        // Muting does not hold back the typing text, which still replaces the preview and its
        // tone.
        world.rig.typing->received(TypingSignal{QStringLiteral("c1"), std::nullopt, anna, std::chrono::seconds(6)});
        QCOMPARE(world.row(0).value("preview").toString(), QStringLiteral("Anna is typing..."));
        QCOMPARE(world.row(0).value("tone").toString(), QStringLiteral("typing"));
    }

    void oneNewMessageChangesOneRowOfAThousand_data()
    {
        QTest::addColumn<int>("target");
        QTest::addColumn<bool>("moves");
        // The newest conversation stays on top and changes; one further down moves up and changes.
        QTest::newRow("top") << 999 << false;
        // c0 has minute 0 and so starts as row 999, the last one.
        QTest::newRow("bottom") << 0 << true;
    }
    void oneNewMessageChangesOneRowOfAThousand()
    {
        QFETCH(int, target);
        QFETCH(bool, moves);
        ListWorld world;
        for (int i = 0; i < 1000; ++i)
            world.pbx.conversations << conversation(QStringLiteral("c%1").arg(i), 5, 0, i);
        world.start();
        QTRY_COMPARE(world.model->content(), QStringLiteral("rows"));
        // The message is pushed as an event frame, so the stream has to be connected before the
        // test sends it.
        QTRY_VERIFY(world.events->connected());
        QAbstractItemModel *list = world.model->list();
        // All rows have to be there before the spies are created, otherwise the signals of the
        // first load would be counted with those of the message.
        QTRY_COMPARE(list->rowCount(), 1000);
        QSignalSpy reset(list, &QAbstractItemModel::modelReset);
        QSignalSpy moved(list, &QAbstractItemModel::rowsMoved);
        QSignalSpy changed(list, &QAbstractItemModel::dataChanged);
        QSignalSpy inserted(list, &QAbstractItemModel::rowsInserted);
        QSignalSpy removed(list, &QAbstractItemModel::rowsRemoved);
        const QString id = QStringLiteral("c%1").arg(target);
        // Sequence 6 follows the 5 each conversation was made with, and the time 2000 is later
        // than any minute in the list, so the message belongs on top whatever the target is.
        Message m = message(id, 6, anna, QStringLiteral("new one"));
        m.createdAt = at(2000);
        world.events->data("message.created",
                           QString::fromUtf8(QJsonDocument(messageEvent(m)).toJson(QJsonDocument::Compact)));
        QTRY_COMPARE(list->index(0, 0).data(ConversationRows::rowRole).toMap().value("id").toString(), id);
        // For c999 the check before this one is true from the start, because that conversation is
        // already on top. Here the change of its row is what the test really waits for.
        QTRY_COMPARE(changed.size(), 1);
        QCOMPARE(reset.size(), 0);
        QCOMPARE(inserted.size(), 0);
        QCOMPARE(removed.size(), 0);
        QCOMPARE(moved.size(), moves ? 1 : 0);
        const QModelIndex row = changed.first().at(0).value<QModelIndex>();
        // The spy keeps the index as it was when the signal was sent. For c0 this would be 999 if
        // the change were announced before the move, so row 0 also shows that the move comes
        // first.
        QCOMPARE(row.row(), 0);
        // The first and last index of the changed range are equal, so the one signal covers a
        // single row and not a stretch of them.
        QCOMPARE(changed.first().at(1).value<QModelIndex>(), row);
        const QVariantMap shown = row.data(ConversationRows::rowRole).toMap();
        QCOMPARE(shown.value("preview").toString(), QStringLiteral("Anna: new one"));
        QCOMPARE(shown.value("count").toInt(), 1);
        if (moves) {
            // From the bottom row to the top.
            QCOMPARE(moved.first().at(1).toInt(), 999);
            // The arguments of rowsMoved are the old parent, the first row, the last row, the new
            // parent and the new row. Hence 1 is where the row came from and 4 where it went.
            QCOMPARE(moved.first().at(4).toInt(), 0);
        }
        // The rows stand in the chat list's order.
        QStringList order;
        for (const Conversation &c : world.rig.state().conversations)
            order << c.displayName();
        QCOMPARE(world.names(), order);
    }

    void aListReadAgainChangesOnlyWhatDiffers_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<int>("changedRows");
        QTest::addColumn<int>("movedRows");
        QTest::addColumn<int>("insertedRows");
        QTest::addColumn<int>("removedRows");
        // The page as the list holds it; one conversation renamed in its place; one with a newer message
        // (from the bottom to the top); one new; one gone.
        QTest::newRow("same") << "same" << 0 << 0 << 0 << 0;
        QTest::newRow("renamed") << "renamed" << 1 << 0 << 0 << 0;
        // A newer conversation takes two signals, a move and a change. One that is added or gone
        // takes only its insertion or removal, with no change of any other row.
        QTest::newRow("newer") << "newer" << 1 << 1 << 0 << 0;
        QTest::newRow("added") << "added" << 0 << 0 << 1 << 0;
        QTest::newRow("gone") << "gone" << 0 << 0 << 0 << 1;
    }
    void aListReadAgainChangesOnlyWhatDiffers()
    {
        QFETCH(QString, change);
        QFETCH(int, changedRows);
        QFETCH(int, movedRows);
        QFETCH(int, insertedRows);
        QFETCH(int, removedRows);
        ListWorld world;
        for (int i = 0; i < 500; ++i)
            world.pbx.conversations << conversation(QStringLiteral("c%1").arg(i), 5, 0, i);
        world.start();
        QTRY_VERIFY(world.events->connected());
        QAbstractItemModel *list = world.model->list();
        QTRY_COMPARE(list->rowCount(), 500);
        // Watches the controller as well as the rows, since the model can stay quiet only if the
        // controller names exactly what differs.
        QSignalSpy announced(world.rig.controller.get(), &ChatController::listChanged);
        QSignalSpy reset(list, &QAbstractItemModel::modelReset);
        QSignalSpy moved(list, &QAbstractItemModel::rowsMoved);
        QSignalSpy changed(list, &QAbstractItemModel::dataChanged);
        QSignalSpy inserted(list, &QAbstractItemModel::rowsInserted);
        QSignalSpy removed(list, &QAbstractItemModel::rowsRemoved);
        // A reference to the PBX's own list: the edits below shape its next answer and leave the
        // list the controller holds as it is.
        QList<Conversation> &page = world.pbx.conversations;
        QString id;
        if (change == QLatin1String("renamed")) {
            id = page[250].id;
            page[250].title = QStringLiteral("Renamed");
        } else if (change == QLatin1String("newer")) {
            id = page[0].id;
            // Later than every other conversation, so c0 goes from row 499 to row 0.
            page[0].updatedAt = at(2000);
            page[0].unread = 1;
        } else if (change == QLatin1String("added")) {
            id = QStringLiteral("new");
            // Minute 1000 is later than 499, so the new conversation enters as row 0.
            page << conversation(id, 1, 1, 1000);
        } else if (change == QLatin1String("gone")) {
            id = page.takeAt(100).id;
        }
        testing::waitFor(world.rig.controller->refreshConversations());
        QStringList expected;
        for (const Conversation &c : world.rig.state().conversations)
            expected << c.displayName();
        // Compared without waiting: when the refresh has ended, reading the rows must already give
        // the controller's list.
        QCOMPARE(world.names(), expected);
        // A conversation the PBX no longer lists has to leave the state too: 500 stay for the same
        // page, 501 after an addition and 499 after a removal.
        QCOMPARE(expected.size(), page.size());
        QCOMPARE(reset.size(), 0);
        QCOMPARE(changed.size(), changedRows);
        QCOMPARE(moved.size(), movedRows);
        QCOMPARE(inserted.size(), insertedRows);
        QCOMPARE(removed.size(), removedRows);
        // Only the "same" row leaves the id empty.
        if (id.isEmpty()) {
            // Nothing to announce at all.
            QCOMPARE(announced.size(), 0);
            return;
        }
        QCOMPARE(announced.size(), 1);
        const auto named = announced.first().first().value<ChatListChange>();
        // The announcement is not for the whole list but names the one conversation, which is what
        // lets a listener leave the other rows alone.
        QVERIFY(!named.whole);
        QCOMPARE(named.ids, QSet<QString>{id});
        if (change == QLatin1String("renamed")) {
            // The list runs from the newest down, c499 being row 0, so c250 is row 499 - 250 =
            // 249. A new title does not touch the time, so the row stays there.
            QCOMPARE(changed.first().first().value<QModelIndex>().row(), 249);
            QCOMPARE(world.row(249).value("name").toString(), QStringLiteral("Renamed"));
        } else if (change != QLatin1String("gone")) {
            QCOMPARE(world.rig.state().conversations.constFirst().id, id);
            QCOMPARE(world.row(0).value("id").toString(), id);
        }
    }

    void aStartWhoseListIsCachedChangesNoRow()
    {
        // Declared before both worlds so that it outlives them. A database in the first world's
        // own directory would be removed with that world.
        QTemporaryDir cache;
        const QString database = cache.filePath(QStringLiteral("collab.sqlite"));
        QList<Conversation> listed;
        for (int i = 0; i < 500; ++i)
            listed << conversation(QStringLiteral("c%1").arg(i), 5, 0, i);
        {
            // In a block of its own, so that the first run is completely gone before the second
            // one opens the same file.
            ListWorld earlier;
            earlier.pbx.conversations = listed;
            earlier.start(database);
            QTRY_VERIFY(earlier.events->connected());
            QTRY_COMPARE(earlier.model->list()->rowCount(), 500);
            // Ended as a quit leaves it: the cache stays.
            earlier.model.reset();
            earlier.recent.reset();
            earlier.mentions.reset();
            earlier.rig.stop(false);
        }
        // The list restored from the cache is shown; the PBX's list, the same, changes none of its rows.
        ListWorld world;
        world.pbx.conversations = listed;
        // Created inside the handler, at the moment the PBX is asked for its list. Signals from
        // restoring the cached list come earlier and are not counted, while whatever the answer
        // causes is.
        std::unique_ptr<QSignalSpy> announced, changed, moved, inserted, removed, reset;
        bool read = false;
        world.pbx.transport->on("GET", chatPath + QStringLiteral("/conversations"), [&](const HttpRequest &) {
            read = true;
            announced = std::make_unique<QSignalSpy>(world.rig.controller.get(), &ChatController::listChanged);
            // The request can arrive while start() is still waiting and has not made the model.
            // The spies on the rows then stay null, and the end of the test checks them only if
            // they exist.
            if (world.model) {
                // Read before the spies are attached, so that anything this reading sets off in
                // the model is not counted as an effect of the answer.
                world.model->rows();
                QAbstractItemModel *list = world.model->list();
                changed = std::make_unique<QSignalSpy>(list, &QAbstractItemModel::dataChanged);
                moved = std::make_unique<QSignalSpy>(list, &QAbstractItemModel::rowsMoved);
                inserted = std::make_unique<QSignalSpy>(list, &QAbstractItemModel::rowsInserted);
                removed = std::make_unique<QSignalSpy>(list, &QAbstractItemModel::rowsRemoved);
                reset = std::make_unique<QSignalSpy>(list, &QAbstractItemModel::modelReset);
            }
            QJsonArray items;
            for (const Conversation &c : std::as_const(listed))
                items << c.toJson();
            return testing::CannedAnswer::json(200, QJsonObject{{"items", items}});
        });
        world.start(database);
        QTRY_VERIFY(read);
        QTRY_VERIFY(world.events->connected());
        QTRY_COMPARE(world.model->list()->rowCount(), 500);
        QCOMPARE(world.names().constFirst(), QStringLiteral("c499"));
        // The controller must announce nothing at all, which is checked even when the model came
        // too late for the spies on the rows.
        QCOMPARE(announced->size(), 0);
        if (changed) {
            for (const QSignalSpy *spy : {changed.get(), moved.get(), inserted.get(), removed.get(), reset.get()})
                QCOMPARE(spy->size(), 0);
        }
    }

    void aBurstPutsEachConversationInItsPlace()
    {
        ListWorld world;
        for (int i = 0; i < 10; ++i)
            world.pbx.conversations << conversation(QStringLiteral("c%1").arg(i), 5, 0, i);
        world.start();
        QTRY_COMPARE(world.model->content(), QStringLiteral("rows"));
        QTRY_VERIFY(world.events->connected());
        QTRY_COMPARE(world.model->list()->rowCount(), 10);
        // One turn's frames, applied as one group: a conversation changed twice, two changed at the same
        // moment (the one changed last leads), one moving only a little.
        const QList<std::pair<QString, int>> burst{{"c2", 100}, {"c5", 100}, {"c0", 50}, {"c2", 120}, {"c7", 100}};
        // One counter runs through all the messages, so c2 gets 6 and 9. Each is above the 5 its
        // conversation started with, as a new message's has to be.
        qint64 seq = 6;
        for (const auto &[id, minute] : burst) {
            Message m = message(id, seq++, anna, QStringLiteral("at %1").arg(minute));
            m.createdAt = at(minute);
            world.events->data("message.created",
                               QString::fromUtf8(QJsonDocument(messageEvent(m)).toJson(QJsonDocument::Compact)));
        }
        // The final times are c2 at 120, c7 and c5 at 100, c0 at 50 and the untouched ones at
        // their own number. c7 stands before c5 because its message came later in the burst.
        const QStringList expected{"c2", "c7", "c5", "c0", "c9", "c8", "c6", "c4", "c3", "c1"};
        QTRY_COMPARE(world.names(), expected);
        QStringList order;
        for (const Conversation &c : world.rig.state().conversations)
            order << c.id;
        QCOMPARE(order, expected);
        QCOMPARE(world.row(0).value("preview").toString(), QStringLiteral("Anna: at 120"));
        // Two messages came to c2, so it counts 2, although its sequence went from 5 to 9. The
        // unread count follows the messages and not the gap between the numbers.
        QCOMPARE(world.row(0).value("count").toInt(), 2);
        // Found by its id after the moves, as the next message to it shows.
        Message next = message(QStringLiteral("c1"), seq, anna, QStringLiteral("last"));
        next.createdAt = at(200);
        world.events->data("message.created",
                           QString::fromUtf8(QJsonDocument(messageEvent(next)).toJson(QJsonDocument::Compact)));
        QTRY_COMPARE(world.names().constFirst(), QStringLiteral("c1"));
        QCOMPARE(world.row(0).value("count").toInt(), 1);
    }

    void emptyAndFailed()
    {
        // No conversations are scripted, so the list loads successfully with nothing in it, which
        // must not look like a failure.
        ListWorld world;
        world.start();
        QTRY_COMPARE(world.model->content(), QStringLiteral("empty"));
    }

    void failedFirstLoadShowsTheOfflineText()
    {
        ListWorld world;
        // Set before start() so that the first read fails. The database is fresh, so there is no
        // cached list to show in place of the failure.
        world.pbx.transport->on("GET", chatPath + QStringLiteral("/conversations"), testing::CannedAnswer::noAnswer());
        world.start();
        QTRY_COMPARE(world.model->content(), QStringLiteral("failed"));
        QTRY_COMPARE(world.model->failureText(),
                     QStringLiteral("No connection to the PBX. Conversations will appear when it returns."));
    }

    void openGoesToTheConversation()
    {
        ListWorld world;
        world.pbx.conversations = {direct("c9", QStringLiteral("Ewa Nowak"), 30)};
        world.start();
        QTRY_COMPARE(world.model->content(), QStringLiteral("rows"));
        QSignalSpy navigate(world.model.get(), &ChatListModel::navigate);
        world.model->open(QStringLiteral("c9"));
        // The model only asks for the navigation. The row is not selected by open() but by the
        // active conversation, which the test enters itself.
        QCOMPARE(navigate.takeFirst().first().toString(), QStringLiteral("/chat/c/c9"));
        // The desktop list marks the conversation its screen entered.
        QVERIFY(!world.row(0).value("selected").toBool());
        world.active.enter(QStringLiteral("c9"));
        QVERIFY(world.row(0).value("selected").toBool());
    }
};

QTEST_MAIN(ChatListTest)
#include "test_chat_list.moc"
