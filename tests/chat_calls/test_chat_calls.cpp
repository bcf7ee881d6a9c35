// The calls of a direct conversation: number matching, a peer's numbers, the timeline merge with its
// missed-call groups, the window start (daylight saving included) and the newer-call rule as tables;
// the conversation and recent calls controllers on a scripted PBX with a real SQLite store and every
// timer on a fake clock (paging, the cache, the refresh after a call and in the foreground only).

#include "features/chat/testing/fake_pbx.h"

#include "core/testing/wait_for.h"
#include "features/chat/calls/calls_timeline.h"
#include "features/chat/calls/chat_call_texts.h"
#include "features/chat/calls/missed_calls.h"
#include "features/chat/data/collab_store_provider.h"
#include "features/chat/data/collaboration_controller.h"
#include "features/chat/data/database_factory.h"
#include "features/chat/data/sqlite_collab_store.h"
#include "features/chat/sync/chat_state.h"
#include "features/chat/timeline/timeline.h"
#include "l10n/app_localizations.h"

#include <QTemporaryDir>
#include <QTest>
#include <ctime>

using namespace vq;
using namespace vq::test;

// Small helpers build calls, members, conversations and messages at fixed Warsaw times. The pure
// call functions get them through table rows, whose types need the metatypes declared here, and
// the controllers get them through a Rig. A Rig owns the session, the SQLite file, the canned call
// list and the fake clock that its controllers share, so it must be built before them and outlive
// them. Those tests wait in real time for the store and for refreshes to end, but move the fake
// clock by hand to fire timers. Marks holds one full set of inputs for the missed-call count,
// which its test changes step by step.
Q_DECLARE_METATYPE(vq::Conversation)
Q_DECLARE_METATYPE(vq::Timestamp)
Q_DECLARE_METATYPE(std::optional<vq::Timestamp>)
Q_DECLARE_METATYPE(QList<vq::HistoryCall>)
Q_DECLARE_METATYPE(QList<vq::Message>)

namespace {

const QTimeZone warsaw("Europe/Warsaw");
const QString callsPath = QStringLiteral("/api/v1/mobile/calls");

// A moment given as Warsaw wall time in 2026, whatever zone the machine runs in. In May Warsaw is
// two hours ahead of UTC, so local(5, 10, 10, 0) is 08:00 UTC.
Timestamp local(int month, int day, int hour, int minute, int second = 0)
{
    const QDateTime t(QDate(2026, month, day), QTime(hour, minute, second), warsaw);
    return Timestamp(std::chrono::milliseconds(t.toMSecsSinceEpoch()));
}

// An incoming call, missed unless told otherwise. The answered flag and the outcome are set
// together so that they agree; a test that needs an outgoing or busy call overwrites the fields
// afterwards.
HistoryCall call(const QString &id, Timestamp start, bool missed = true, const QString &counterparty = "482210120")
{
    HistoryCall c;
    c.id = id;
    c.flow = CallFlow::incoming;
    c.direction = QStringLiteral("inbound");
    c.answered = !missed;
    c.outcome = missed ? CallOutcome::noAnswer : CallOutcome::answered;
    c.counterparty = counterparty;
    c.startedAt = start;
    return c;
}

// A team entry. An empty personId leaves the optional unset instead of storing an empty string,
// which is how a test makes an entry that cannot be tied to a person.
TeamMember member(const QString &personId, const QString &primary, const QStringList &others, bool self = false)
{
    TeamMember m;
    m.subscriberId = primary;
    if (!personId.isEmpty())
        m.personId = personId;
    m.displayName = QStringLiteral("Anna");
    m.primaryNumber = primary;
    m.numbers = others;
    m.self = self;
    return m;
}

// The id is the same each time, so a test that needs two conversations must change one of them. A
// null label leaves the peer as anna has it, while an empty but non-null one would be stored.
Conversation direct(const QString &label, ActorKind kind = ActorKind::person, ActorState state = ActorState::active)
{
    Conversation c;
    c.id = QStringLiteral("d1");
    c.kind = ConversationKind::direct;
    ActorRef peer = anna;
    peer.kind = kind;
    peer.state = state;
    if (!label.isNull())
        peer.numberLabel = label;
    c.peer = peer;
    return c;
}

// A timeline as text: "m<text>" for a message, "c<ids joined with +>" for a row of calls.
QStringList shape(const QList<TimelineEntry<Message>> &entries)
{
    QStringList out;
    for (const auto &entry : entries) {
        if (const auto *item = std::get_if<TimelineItem<Message>>(&entry)) {
            out << QStringLiteral("m") + item->item.text.value_or(QString());
        } else {
            // The ids keep the order the group has them in, so the expected text checks the order
            // inside a group as well as which calls fold together.
            QStringList ids;
            for (const HistoryCall &c : std::get<TimelineCalls>(entry).group.calls)
                ids << c.id;
            out << QStringLiteral("c") + ids.join(u'+');
        }
    }
    return out;
}

// Each of these messages has sequence number 1, so only createdAt tells them apart in time and the
// merge cannot lean on the sequence.
Message at(const QString &text, Timestamp when)
{
    Message m = message(QStringLiteral("d1"), 1, anna, text);
    m.createdAt = when;
    return m;
}

// The PBX's call list: n calls with 482210120, newest first, paged by 25.
QJsonObject page(int pageNo, int total, int firstIndex = 0)
{
    QJsonArray items;
    // Call i starts i minutes before 12:00 on 3 May. With a total of 30, page 1 holds k0 to k24
    // and page 2 holds k25 to k29, the last one at 11:31; a page past the end is empty.
    for (int i = (pageNo - 1) * 25; i < std::min(total, pageNo * 25); ++i)
        items << call(QStringLiteral("k%1").arg(firstIndex + i), local(5, 3, 12, 0) - std::chrono::minutes(i)).toJson();
    return QJsonObject{{"items", items}, {"total", total}};
}

// A scripted PBX, a session and a store for the call controllers. The temporary directory is
// declared first and so destroyed last, after the Rig has let go of the store whose file lies in
// it.
struct Rig {
    QTemporaryDir dir;
    FakePbx pbx;
    CollabSession session;
    std::shared_ptr<CollabStore> store =
        std::make_shared<SqliteCollabStore>(windowsDatabaseFactory(), [this] { return dir.filePath("collab.sqlite"); });
    Observable<bool> foreground{true};
    Observable<bool> busy{false};
    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
    // Read anew for each request, so a test can set it after the Rig is built, as long as it does
    // so before creating the controller.
    int total = 30;

    Rig()
    {
        // The session gets its client here, so a controller built on this Rig can ask the PBX from
        // the start.
        session.setClient(pbx.client());
        // The answer depends only on the page number and the total. The counterpart and from
        // parameters are ignored, so any filtering a test sees was done by the controller.
        pbx.transport->on("GET", callsPath, [this](const HttpRequest &r) {
            return testing::CannedAnswer::json(200, page(QUrlQuery(r.url).queryItemValue("page").toInt(), total));
        });
    }
    // The session, the two observables and the Rig itself are handed out by plain pointer, so a
    // controller must be destroyed before its Rig. The store and the clock are shared.
    CallsDependencies deps() { return CallsDependencies{&session, store, &foreground, &busy, clock}; }
    // The queries of the call list requests in the order they were sent, so first() and last() in
    // the tests mean the oldest and the newest request.
    QList<QUrlQuery> asked() const
    {
        QList<QUrlQuery> out;
        for (const HttpRequest &r : pbx.transport->sent("GET", callsPath))
            out << QUrlQuery(r.url);
        return out;
    }
    int requests() const { return pbx.count("GET", callsPath); }
    // Waits until the controller's refresh has ended.
    template <typename Controller> static void settle(const Controller &c)
    {
        // On a timeout the macro normally marks the test as failed and returns from this helper
        // only, so the calling test goes on to its next line.
        QTRY_VERIFY_WITH_TIMEOUT(!c.refreshing(), 20000);
    }
};

// The marks of one direct conversation with Anna (number 101, also 600) at now 12:00 on 10 May.
struct Marks {
    CollaborationState collaboration;
    Conversation conversation = direct("101");
    RecentCalls recent;
    MomentsById seen;
    MomentsById readTimes;
    QList<TeamMember> team{member("p1", "101", {"600"})};

    Marks()
    {
        // Both values are needed for a mark at all: chat has to be enabled and the actor must not
        // be a shared number. The end of the marks test takes each away in turn.
        CollaborationStatus status;
        status.chatEnabled = true;
        status.actor = me;
        collaboration.status = status;
    }
    int count() const
    {
        // The inputs are gathered on each call, so a change to any field shows in the next count.
        // Two of them are pointers into this object and are used only while the call runs.
        MissedCallInputs in;
        in.collaboration = &collaboration;
        in.conversations = {conversation};
        in.recent = &recent;
        in.colleagues = team;
        in.seen = seen;
        in.readTimes = readTimes;
        in.now = local(5, 10, 12, 0);
        // value() gives 0 for a conversation that has no entry, so a count of 0 here covers both a
        // missing entry and an entry of zero.
        return missedCallsUnread(in).value(conversation.id);
    }
};

} // namespace

// Qt Test runs each slot that has a _data partner once per row of its table. The slots only
// declared here are defined below the class.
class TestChatCalls : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void matching_data()
    {
        QTest::addColumn<QString>("counterparty");
        QTest::addColumn<QStringList>("numbers");
        QTest::addColumn<bool>("with");
        // Only the digits are compared: "+48 (22) 101-20" becomes 482210120, which equals the
        // counterparty.
        QTest::newRow("label with plus, blanks, brackets") << "482210120" << QStringList{"+48 (22) 101-20"} << true;
        // Star and hash are dialled characters, so they stay in the comparison while blanks,
        // brackets, dashes and the plus drop out.
        QTest::newRow("star and hash count") << "*21#" << QStringList{"*21#"} << true;
        QTest::newRow("other digits") << "482210121" << QStringList{"+48 (22) 101-20"} << false;
        // Two empty numbers must not match, or a call without a number would belong to a
        // conversation without one.
        QTest::newRow("empty counterparty") << "" << QStringList{""} << false;
        QTest::newRow("second number") << "600100200" << QStringList{"101", "600 100 200"} << true;
    }
    void matching()
    {
        QFETCH(QString, counterparty);
        QFETCH(QStringList, numbers);
        QFETCH(bool, with);
        QCOMPARE(isCallWith(call("x", local(5, 3, 9, 0), true, counterparty), numbers), with);
    }

    void counterparts_data()
    {
        QTest::addColumn<Conversation>("conversation");
        // The kind travels as an int because ActorKind has no metatype declared here; the test
        // casts it back.
        QTest::addColumn<int>("myKind");
        QTest::addColumn<QStringList>("expected");
        const int person = int(ActorKind::person);
        Conversation group = direct("101");
        group.kind = ConversationKind::group;
        // Blanks around the label go, but its inner formatting stays, because this text is what
        // the PBX is asked for as a counterpart.
        QTest::newRow("direct with a person")
            << direct(" +48 (22) 101-20 ") << person << QStringList{"+48 (22) 101-20"};
        QTest::newRow("group") << group << person << QStringList{};
        QTest::newRow("departed peer") << direct("101", ActorKind::person, ActorState::departed) << person
                                       << QStringList{};
        QTest::newRow("shared-number peer") << direct("101", ActorKind::sharedNumber) << person << QStringList{};
        QTest::newRow("peer without a label") << direct(QString()) << person << QStringList{};
        // A label without a digit cannot be a number, so it gives no counterpart, just as a
        // missing label does.
        QTest::newRow("label without digits") << direct("reception") << person << QStringList{};
        // Here the peer is fine and the signed-in side is the shared number, which alone is enough
        // to leave the list empty.
        QTest::newRow("shared-number user") << direct("101") << int(ActorKind::sharedNumber) << QStringList{};
    }
    void counterparts()
    {
        QFETCH(Conversation, conversation);
        QFETCH(int, myKind);
        QFETCH(QStringList, expected);
        QCOMPARE(callCounterparts(conversation, ActorKind(myKind)), expected);
        // No conversation, or an own kind that is not known yet, gives an empty list too. These
        // two lines do not depend on the conversation and kind pair, so they hold in each row.
        QCOMPARE(callCounterparts(std::nullopt, ActorKind::person), QStringList{});
        QCOMPARE(callCounterparts(conversation, std::nullopt), QStringList{});
    }

    void peerNumbers()
    {
        // The label "1 0 1" matches the second entry by digits and so picks person p1. That
        // person's other entries then add their numbers: 48600100200 has the same digits as +48
        // 600 100 200 and drops out, 555 is the user's own, and 110 and 111 fall past the tenth
        // place. Entry 999 belongs to someone else.
        const QList<TeamMember> team{
            member("p9", "999", {}),
            member("p1", "101", {"+48 600 100 200", "101"}),
            member("p1", "48600100200", {"102", "103"}),
            member("p1", "555", {}, true),
            member("p1", "104", {"105", "106", "107", "108", "109", "110", "111"}),
        };
        // The label first, duplicates by digits out, the user's own entry skipped, at most 10.
        QCOMPARE(colleagueNumbers("1 0 1", team),
                 (QStringList{"1 0 1", "+48 600 100 200", "102", "103", "104", "105", "106", "107", "108", "109"}));
        // A label found in no entry stands alone, so the caller still has one number to match
        // calls with.
        QCOMPARE(colleagueNumbers("777", team), QStringList{"777"});
        // A matching entry without a person id, or the user's own, matches nothing more.
        QCOMPARE(colleagueNumbers("555", team), QStringList{"555"});
        // The empty person id is left unset by the helper. Two entries without an id are not the
        // same person, so 202 is not added even though it sits in the matching entry.
        QCOMPARE(colleagueNumbers("201", {member("", "201", {"202"})}), QStringList{"201"});
    }

    void timeline_data()
    {
        QTest::addColumn<QList<Message>>("items");
        QTest::addColumn<QList<HistoryCall>>("calls");
        QTest::addColumn<QStringList>("expected");
        // The calls come in as c3, c1, c2, so the expected c1+c2+c3 shows that the merge sorts
        // them itself.
        QTest::newRow("three missed fold under the first")
            << QList<Message>{at("a", local(5, 3, 8, 0)), at("b", local(5, 3, 10, 0))}
            << QList<HistoryCall>{call("c3", local(5, 3, 9, 10)), call("c1", local(5, 3, 9, 0)),
                                  call("c2", local(5, 3, 9, 5))}
            << QStringList{"ma", "cc1+c2+c3", "mb"};
        // The days are those of the zone passed in. At 21:59 and 22:01 UTC both calls lie on the
        // same UTC day, so a split by UTC would wrongly fold them.
        QTest::newRow("midnight splits") << QList<Message>{}
                                         << QList<HistoryCall>{call("c1", local(5, 3, 23, 59)),
                                                               call("c2", local(5, 4, 0, 1))}
                                         << QStringList{"cc1", "cc2"};
        // An answered call gets a row of its own and ends the group before it, so the missed calls
        // on either side of it stay apart.
        QTest::newRow("answered between missed")
            << QList<Message>{}
            << QList<HistoryCall>{call("c1", local(5, 3, 9, 0)), call("c2", local(5, 3, 9, 5), false),
                                  call("c3", local(5, 3, 9, 10))}
            << QStringList{"cc1", "cc2", "cc3"};
        QTest::newRow("a message splits")
            << QList<Message>{at("a", local(5, 3, 9, 2))}
            << QList<HistoryCall>{call("c1", local(5, 3, 9, 0)), call("c2", local(5, 3, 9, 5))}
            << QStringList{"cc1", "ma", "cc2"};
        // At 09:00 there are two calls and a message. The calls go before the message and are
        // ordered by id, y before z, though they were given the other way round; this keeps the
        // order stable between merges.
        QTest::newRow("same moment: call first, then by id")
            << QList<Message>{at("a", local(5, 3, 9, 0))}
            << QList<HistoryCall>{call("z", local(5, 3, 9, 0), false), call("y", local(5, 3, 9, 0), false),
                                  call("late", local(5, 3, 11, 0), false)}
            << QStringList{"cy", "cz", "ma", "clate"};
    }
    void timeline()
    {
        QFETCH(QList<Message>, items);
        QFETCH(QList<HistoryCall>, calls);
        QFETCH(QStringList, expected);
        // The merge takes the item's time from a function, so it needs no knowledge of the Message
        // type.
        const auto entries = mergeCallTimeline(
            items, [](const Message &m) { return m.createdAt; }, calls, warsaw);
        QCOMPARE(shape(entries), expected);
        // Only the first row of the table starts with "ma" and has three entries. Its group holds
        // c1, c2 and c3, and the row's key comes from c1, the oldest of them.
        if (expected.first() == "ma" && expected.size() == 3)
            QCOMPARE(std::get<TimelineCalls>(entries[1]).group.key(), QStringLiteral("call-c1"));
    }

    void windowStart_data()
    {
        QTest::addColumn<bool>("hasMore");
        QTest::addColumn<std::optional<Timestamp>>("oldest");
        QTest::addColumn<std::optional<Timestamp>>("contentFrom");
        QTest::addColumn<Timestamp>("expected");
        using Opt = std::optional<Timestamp>;
        // Now is 5 May, but the week is counted from the oldest message's day: midnight on 3 May
        // less seven days is 26 April.
        QTest::newRow("nothing older: a week before that midnight")
            << false << Opt(local(5, 3, 14, 0)) << Opt() << local(4, 26, 0, 0);
        // The week is seven times 24 hours, not seven calendar days. Clocks went forward on 29
        // March, so 2 April 00:00 less 168 hours is 25 March 23:00.
        QTest::newRow("across the spring change: an hour off midnight")
            << false << Opt(local(4, 2, 10, 0)) << Opt() << local(3, 25, 23, 0);
        // While the server has older messages, calls from before the oldest loaded one would stand
        // above a gap, so the window starts exactly there and no week is added.
        QTest::newRow("older on the server: the oldest loaded")
            << true << Opt(local(5, 3, 14, 0)) << Opt() << local(5, 3, 14, 0);
        // Without a loaded message the week is counted from the midnight of now, 5 May, which
        // gives 28 April, even though the server has more.
        QTest::newRow("nothing loaded: today") << true << Opt() << Opt() << local(4, 28, 0, 0);
        // The later of the two moments wins: 1 May 08:00 is after the computed 26 April. In the
        // next row the content start of 1 April is earlier and changes nothing.
        QTest::newRow("content from later")
            << false << Opt(local(5, 3, 14, 0)) << Opt(local(5, 1, 8, 0)) << local(5, 1, 8, 0);
        QTest::newRow("content from earlier")
            << false << Opt(local(5, 3, 14, 0)) << Opt(local(4, 1, 8, 0)) << local(4, 26, 0, 0);
    }
    void windowStart()
    {
        QFETCH(bool, hasMore);
        QFETCH(std::optional<Timestamp>, oldest);
        QFETCH(std::optional<Timestamp>, contentFrom);
        QFETCH(Timestamp, expected);
        const Timestamp start = callWindowStart(contentFrom, hasMore, oldest, local(5, 5, 12, 0), warsaw);
        // Compared as text, so a failure prints readable moments.
        QCOMPARE(formatTimestamp(start), formatTimestamp(expected));
        // 604800 seconds are seven days of 86400. The tag must equal the row's name above; if the
        // row is renamed alone, this check no longer runs.
        if (QTest::currentDataTag() == QByteArray("across the spring change: an hour off midnight"))
            QCOMPARE(std::chrono::duration_cast<std::chrono::seconds>(local(4, 2, 0, 0) - start).count(), 604800);
    }

    void newerCall()
    {
        const QList<TeamMember> team{member("p1", "101", {"600"})};
        Conversation c = direct("101");
        const QList<HistoryCall> calls{call("old", local(5, 3, 9, 0), true, "101"),
                                       call("new", local(5, 3, 11, 0), false, "600"),
                                       call("other", local(5, 3, 12, 0), true, "777")};
        // With no last message the newest call with this person is taken. That is "new" on their
        // second number 600, answered or not; "other" is later but came from 777, which is nobody
        // in this conversation.
        QCOMPARE(newerCallThanMessage(c, ActorKind::person, calls, {}, team)->id, QStringLiteral("new"));
        c.lastMessage = LastMessage{"Anna", "hi", local(5, 3, 10, 0), false, false, std::nullopt};
        QCOMPARE(newerCallThanMessage(c, ActorKind::person, calls, {}, team)->id, QStringLiteral("new"));
        // A call at the very moment of the last message is not newer, so the message keeps its
        // place.
        c.lastMessage->createdAt = local(5, 3, 11, 0);
        QVERIFY(!newerCallThanMessage(c, ActorKind::person, calls, {}, team));
        c.lastMessage.reset();
        // The content start of 11:01 lies after both calls with this person, so neither may be
        // offered.
        QVERIFY(!newerCallThanMessage(c, ActorKind::person, calls, local(5, 3, 11, 1), team));
        QVERIFY(!newerCallThanMessage(c, ActorKind::sharedNumber, calls, {}, team));
    }

    void unreadMissedCalls_data()
    {
        QTest::addColumn<QList<HistoryCall>>("calls");
        QTest::addColumn<std::optional<Timestamp>>("readPoint");
        QTest::addColumn<std::optional<Timestamp>>("readMoment");
        QTest::addColumn<std::optional<Timestamp>>("contentFrom");
        QTest::addColumn<int>("count");
        using Opt = std::optional<Timestamp>;
        const Timestamp now = local(5, 10, 12, 0);
        // Now is 10 May 12:00. A call 72 hours old is inside the counted window and, in the next
        // row, one 192 hours old is outside it.
        QTest::newRow("3 days old, nothing read")
            << QList<HistoryCall>{call("a", now - std::chrono::hours(72))} << Opt() << Opt() << Opt() << 1;
        QTest::newRow("8 days old") << QList<HistoryCall>{call("a", now - std::chrono::hours(192))} << Opt() << Opt()
                                    << Opt() << 0;
        // The 09:50 call lies before the read point of 10:00 and the 10:05 call after it, so one
        // is left.
        QTest::newRow("read to 10:00, calls 09:50 and 10:05")
            << QList<HistoryCall>{call("a", local(5, 10, 9, 50)), call("b", local(5, 10, 10, 5))}
            << Opt(local(5, 10, 10, 0)) << Opt() << Opt() << 1;
        // A call at the read moment itself counts as seen, otherwise marking the newest call as
        // seen would leave a mark of 1.
        QTest::newRow("seen at the newest call")
            << QList<HistoryCall>{call("a", local(5, 10, 9, 50)), call("b", local(5, 10, 10, 5))} << Opt()
            << Opt(local(5, 10, 10, 5)) << Opt() << 0;
        QTest::newRow("answered calls do not count")
            << QList<HistoryCall>{call("a", local(5, 10, 9, 50), false)} << Opt() << Opt() << Opt() << 0;
        QTest::newRow("before content from")
            << QList<HistoryCall>{call("a", local(5, 10, 9, 50))} << Opt() << Opt() << Opt(local(5, 10, 10, 0)) << 0;
    }
    void unreadMissedCalls()
    {
        QFETCH(QList<HistoryCall>, calls);
        QFETCH(std::optional<Timestamp>, readPoint);
        QFETCH(std::optional<Timestamp>, readMoment);
        QFETCH(std::optional<Timestamp>, contentFrom);
        QFETCH(int, count);
        const QStringList numbers{"+48 (22) 101-20"};
        QCOMPARE(unreadMissedCallCount(contentFrom, numbers, local(5, 10, 12, 0), readPoint, calls, readMoment), count);
        // Without numbers nothing can be matched, so the count is 0 whatever the row says.
        QCOMPARE(unreadMissedCallCount(contentFrom, {}, local(5, 10, 12, 0), readPoint, calls, readMoment), 0);
    }

    void pagesAndReachBack()
    {
        Rig rig;
        // Exactly one full page. The list has to count as complete because 25 of 25 calls are
        // loaded, not because a page came back short.
        rig.total = 25;
        {
            ConversationCallsController c("d1", rig.deps(), [] {
                return ConversationCallsController::Inputs{{"+48 (22) 101-20", "600"}, std::nullopt};
            });
            QTRY_COMPARE_WITH_TIMEOUT(c.state().calls.size(), 25, 20000);
            Rig::settle(c);
            QVERIFY(c.state().complete);
            const QUrlQuery q = rig.asked().first();
            // Each number is its own counterpart parameter, in the order given and with its
            // formatting intact. Full decoding is needed because the plus and the blanks are
            // escaped in the URL.
            QCOMPARE(q.allQueryItemValues("counterpart", QUrl::FullyDecoded), (QStringList{"+48 (22) 101-20", "600"}));
            QCOMPARE(q.queryItemValue("pageSize"), QStringLiteral("25"));
            QVERIFY(!q.hasQueryItem("from"));
        }
        Rig more;
        more.total = 30;
        ConversationCallsController c("d1", more.deps(), [] {
            return ConversationCallsController::Inputs{{"482210120"}, local(5, 1, 0, 0)};
        });
        QTRY_COMPARE_WITH_TIMEOUT(c.state().calls.size(), 25, 20000);
        Rig::settle(c);
        // 25 of 30 calls are loaded, so there is more to fetch.
        QVERIFY(!c.state().complete);
        // A content start goes out as the from parameter; the controller above, which has none,
        // leaves the parameter out.
        QCOMPARE(more.asked().first().queryItemValue("from", QUrl::FullyDecoded), formatTimestamp(local(5, 1, 0, 0)));
        // A start the calls already reach asks nothing.
        waitFor(c.reachBack(c.state().calls.last().startedAt));
        QCOMPARE(more.requests(), 1);
        // 1 April is older than any call the PBX has, so the list is loaded until it is complete.
        waitFor(c.reachBack(local(4, 1, 0, 0)));
        QCOMPARE(c.state().calls.size(), 30);
        QVERIFY(c.state().complete);
        QList<int> pages;
        for (const QUrlQuery &q : more.asked())
            pages << q.queryItemValue("page").toInt();
        // The first load asks for page 1. Reaching back reads page 1 again and then page 2, so a
        // longer list is built from its newest end and not appended to the old one.
        QCOMPARE(pages, (QList<int>{1, 1, 2}));
    }

    void neverMoreThanEightPages()
    {
        Rig rig;
        rig.total = 1000;
        ConversationCallsController c("d1", rig.deps(), [] {
            return ConversationCallsController::Inputs{{"482210120"}, std::nullopt};
        });
        QTRY_COMPARE_WITH_TIMEOUT(c.state().calls.size(), 25, 20000);
        Rig::settle(c);
        // The wanted start is never reached, so each call goes one page further until the eighth.
        // Seven of the ten calls do that and the last three ask nothing.
        for (int i = 0; i < 10; ++i)
            waitFor(c.reachBack(local(1, 1, 0, 0)));
        QCOMPARE(c.state().calls.size(), 200);
        QCOMPARE(rig.asked().last().queryItemValue("page"), QStringLiteral("8"));
        // The first load reads one page and each longer one starts over from page 1, which makes
        // 36 requests in all.
        QCOMPARE(rig.requests(), 1 + 2 + 3 + 4 + 5 + 6 + 7 + 8);
    }

    void callsBeforeContentFromAreNotShown()
    {
        Rig rig;
        rig.total = 10;
        // The PBX gives calls from 11:51 to 12:00; the device may show from 11:55 on.
        ConversationCallsController c("d1", rig.deps(), [] {
            return ConversationCallsController::Inputs{{"482210120"}, local(5, 3, 11, 55)};
        });
        QTRY_VERIFY_WITH_TIMEOUT(c.state().complete, 20000);
        Rig::settle(c);
        // Calls from 12:00 down to 11:55 make six, the one at the limit included. The scripted PBX
        // sends all ten, so it is the controller that drops the four older ones.
        QCOMPARE(c.state().calls.size(), 6);
        QVERIFY(c.state().calls.last().startedAt >= local(5, 3, 11, 55));
    }

    void noCounterpartsAsksNothing()
    {
        Rig rig;
        ConversationCallsController c("d1", rig.deps(), [] { return ConversationCallsController::Inputs{}; });
        RecentCallsController recent(rig.deps(), [] { return RecentCallsController::Inputs{false, std::nullopt}; });
        QCoreApplication::processEvents();
        // Far longer than the 30 s refresh period, so a timer left running would have asked
        // several times by now.
        rig.clock->advance(std::chrono::minutes(5));
        QCoreApplication::processEvents();
        QVERIFY(!c.state().enabled());
        QCOMPARE(rig.requests(), 0);
        // No timer may be waiting either: a controller with nothing to ask for does not start one,
        // rather than letting it fire for nothing.
        QCOMPARE(rig.clock->pending(), 0);
    }

    void refreshesAfterACallAndInTheForegroundOnly()
    {
        Rig rig;
        RecentCallsController recent(rig.deps(), [] { return RecentCallsController::Inputs{true, std::nullopt}; });
        QTRY_COMPARE_WITH_TIMEOUT(recent.state().calls.size(), 25, 20000);
        Rig::settle(recent);
        QCOMPARE(rig.requests(), 1);
        QCOMPARE(rig.asked().first().queryItemValue("page"), QStringLiteral("1"));
        // The recent list is for all conversations at once, so it names no counterpart.
        QVERIFY(!rig.asked().first().hasQueryItem("counterpart"));

        // A call rings and is declined: refreshes 2 and 8 s after it left.
        rig.busy.set(true);
        rig.busy.set(false);
        // One millisecond short of the two seconds, to show that the end of the call does not
        // refresh at once.
        rig.clock->advance(std::chrono::milliseconds(1999));
        QCOMPARE(rig.requests(), 1);
        rig.clock->advance(std::chrono::milliseconds(1));
        QCOMPARE(rig.requests(), 2);
        Rig::settle(recent);
        // Six more seconds after the first two make the second refresh, eight seconds after the
        // call ended.
        rig.clock->advance(std::chrono::seconds(6));
        QCOMPARE(rig.requests(), 3);
        Rig::settle(recent);

        // The 30 s tick acts only in the foreground; coming back refreshes at once.
        rig.clock->advance(std::chrono::seconds(22));
        // 2, 6 and 22 seconds make 30 since the controller was built. The refreshes after the call
        // did not restart the period.
        QCOMPARE(rig.requests(), 4);
        Rig::settle(recent);
        rig.foreground.set(false);
        rig.clock->advance(std::chrono::seconds(30));
        // The tick at 60 seconds falls in the background and asks nothing.
        QCOMPARE(rig.requests(), 4);
        rig.foreground.set(true);
        QCOMPARE(rig.requests(), 5);
        Rig::settle(recent);
    }

    void cacheShowsCallsFirst()
    {
        Rig rig;
        rig.total = 3;
        // Both generations of the controller get the same inputs, because a cached list is used
        // only for the numbers it was made for.
        const auto inputs = [] { return ConversationCallsController::Inputs{{"482210120"}, std::nullopt}; };
        {
            ConversationCallsController c("d1", rig.deps(), inputs);
            RecentCallsController recent(rig.deps(), [] { return RecentCallsController::Inputs{true, std::nullopt}; });
            QTRY_COMPARE_WITH_TIMEOUT(c.state().calls.size(), 3, 20000);
            QTRY_COMPARE_WITH_TIMEOUT(recent.state().calls.size(), 3, 20000);
            Rig::settle(c);
            Rig::settle(recent);
            // Both entries must be in the store before the block ends, as the controllers built
            // after it can get their calls from nowhere else.
            QVERIFY(waitFor(rig.store->read(conversationCallsKey("d1"))).has_value());
            QTRY_VERIFY_WITH_TIMEOUT(waitFor(rig.store->read(recentCallsKey)).has_value(), 20000);
        }
        // The PBX now fails: the cached calls stay.
        rig.pbx.transport->on("GET", callsPath, testing::CannedAnswer::error(503, "MOBILE_UNAVAILABLE"));
        // A second pair of controllers on the same store stands for a restart of the app.
        ConversationCallsController c("d1", rig.deps(), inputs);
        RecentCallsController recent(rig.deps(), [] { return RecentCallsController::Inputs{true, std::nullopt}; });
        QTRY_COMPARE_WITH_TIMEOUT(c.state().calls.size(), 3, 20000);
        QTRY_COMPARE_WITH_TIMEOUT(recent.state().calls.size(), 3, 20000);
        // The cache keeps whether the list was complete as well as the calls, since no answer has
        // said so this time.
        QVERIFY(c.state().complete);
        // Two requests from the first pair and two that fail. Waiting for them makes sure the
        // check below comes after the failure and not before the attempt.
        QTRY_COMPARE_WITH_TIMEOUT(rig.requests(), 4, 20000);
        Rig::settle(c);
        Rig::settle(recent);
        QCOMPARE(c.state().calls.size(), 3);
        // A cache made for other numbers is not used.
        ConversationCallsController other("d1", rig.deps(), [] {
            return ConversationCallsController::Inputs{{"777"}, std::nullopt};
        });
        QTRY_COMPARE_WITH_TIMEOUT(rig.requests(), 5, 20000);
        Rig::settle(other);
        // The conversation is the same d1, but the cached list was made for 482210120. With the
        // PBX failing, an empty list is the right result for 777.
        QVERIFY(other.state().calls.isEmpty());
    }

    void marks();
    void callTexts();
    void callRowsInTheTimeline();
    void badgeCountsConversationsThatNotifyOnAll();
    void callsSeenMovesForwardAndPersists();
    void readTimesLookUpOncePerKey();

    void changedInputsRebuild()
    {
        Rig rig;
        rig.total = 3;
        // The controller reads this list by reference each time it needs its inputs, so it is
        // declared first and must outlive the controller.
        QStringList numbers{"482210120"};
        ConversationCallsController c("d1", rig.deps(), [&numbers] {
            return ConversationCallsController::Inputs{numbers, std::nullopt};
        });
        QTRY_COMPARE_WITH_TIMEOUT(c.state().calls.size(), 3, 20000);
        Rig::settle(c);
        // Nothing has changed, so the calls must still be there at once, without a moment of an
        // empty list.
        c.inputsChanged();
        QCOMPARE(c.state().calls.size(), 3);
        // Losing the last number switches the controller off: its calls go and its timers are
        // dropped, all within the call.
        numbers = QStringList{};
        c.inputsChanged();
        QVERIFY(!c.state().enabled());
        QVERIFY(c.state().calls.isEmpty());
        QCOMPARE(rig.clock->pending(), 0);
    }
};

void TestChatCalls::marks()
{
    Marks m;
    // Three days before now, so it counts; the call of 2 May below is eight days old and does not.
    m.recent.calls = {call("a", local(5, 7, 12, 0), true, "101")};
    QCOMPARE(m.count(), 1);
    m.recent.calls = {call("a", local(5, 2, 12, 0), true, "101")};
    QCOMPARE(m.count(), 0);

    // Everything read, last message at 10:00: only the call after it counts.
    m.conversation.lastSeq = 5;
    // With the read sequence equal to the last one, the last message's time of 10:00 is the read
    // point, and only the 10:05 call is after it.
    m.conversation.lastReadSeq = 5;
    m.conversation.lastMessage = LastMessage{"Anna", "hi", local(5, 10, 10, 0), false, false, std::nullopt};
    m.recent.calls = {call("a", local(5, 10, 9, 50), true, "101"), call("b", local(5, 10, 10, 5), true, "101")};
    QCOMPARE(m.count(), 1);

    // Unread messages: the read point's time once known, the last message's until then.
    m.conversation.lastReadSeq = 3;
    // Sequence 3 is read but its time is unknown, so 10:00 stands in and hides the 09:30 call.
    // Once the time is known to be 09:00, the call is after it and counts.
    m.recent.calls = {call("a", local(5, 10, 9, 30), true, "101")};
    QCOMPARE(m.count(), 0);
    m.readTimes.insert(readKey(m.conversation), local(5, 10, 9, 0));
    QCOMPARE(m.count(), 1);

    // Another number of the same person counts; an answered call does not.
    m.recent.calls = {call("a", local(5, 10, 9, 30), true, "600"), call("b", local(5, 10, 9, 40), false, "101")};
    QCOMPARE(m.count(), 1);

    // Seen at the newest call: nothing; a later call counts again.
    m.seen.insert(m.conversation.id, local(5, 10, 9, 30));
    // The moment equals the missed call's start and that is enough. The answered call at 09:40 is
    // later but never counted anyway.
    QCOMPARE(m.count(), 0);
    m.recent.calls << call("c", local(5, 10, 11, 0), true, "101");
    QCOMPARE(m.count(), 1);
    // The server's read time passing it clears it too.
    m.conversation.readAt = local(5, 10, 11, 0);
    QCOMPARE(m.count(), 0);
    // Taken back so that the next zero can only come from the content start. The same is done with
    // that one before the copies are made.
    m.conversation.readAt.reset();

    // Before the device's content start it never counts.
    m.recent.contentFrom = local(5, 10, 11, 30);
    QCOMPARE(m.count(), 0);
    m.recent.contentFrom.reset();

    // No marks with chat off or for a shared-number actor.
    Marks off = m;
    // The base still has the unseen 11:00 call and would count 1, so the zeros here and below come
    // from the one condition changed in each copy.
    off.collaboration.status->chatEnabled = false;
    QCOMPARE(off.count(), 0);
    Marks shared = m;
    ActorRef sharedActor = me;
    sharedActor.kind = ActorKind::sharedNumber;
    shared.collaboration.status->actor = sharedActor;
    QCOMPARE(shared.count(), 0);
}

void TestChatCalls::badgeCountsConversationsThatNotifyOnAll()
{
    ChatState chat;
    Conversation all = direct("101");
    all.unread = 2;
    Conversation mentions = direct("102");
    mentions.id = QStringLiteral("d2");
    // This conversation notifies on mentions only, so neither its 4 unread messages nor its 3
    // missed calls reach the badge.
    mentions.notifyLevel = NotifyLevel::mentions;
    mentions.unread = 4;
    chat.conversations = {all, mentions};
    // Only d1 is left, with 2 messages and 1 call.
    const ChatUnread unread = chatUnread(chat, MissedCallCounts{{"d1", 1}, {"d2", 3}});
    QCOMPARE(unread.messages, 2);
    QCOMPARE(unread.calls, 1);
    QCOMPARE(chatUnread(chat, {}).calls, 0);
}

void TestChatCalls::callsSeenMovesForwardAndPersists()
{
    QTemporaryDir dir;
    auto store =
        std::make_shared<SqliteCollabStore>(windowsDatabaseFactory(), [&dir] { return dir.filePath("collab.sqlite"); });
    CollabSession session;
    // A stored entry that does not parse is skipped; the rest is used.
    waitFor(store->write(callsSeenKey, QStringLiteral(R"({"d1":"2026-05-10T08:00:00Z","d2":"soon"})")));
    CallsSeenController seen(&session, store);
    // A seen before the restore finished is kept by the merge when it is later.
    waitFor(seen.seen("d3", local(5, 10, 9, 0)));
    // d1 from the store and d3 from the call above make two; d2 was dropped because "soon" is not
    // a time.
    QTRY_COMPARE_WITH_TIMEOUT(seen.state().size(), 2, 20000);
    QCOMPARE(formatTimestamp(seen.state().value("d1")), QStringLiteral("2026-05-10T08:00:00.000Z"));
    QVERIFY(!seen.state().contains("d2"));
    // The merged map is what is stored.
    QTRY_VERIFY_WITH_TIMEOUT(waitFor(store->read(callsSeenKey)).value_or(QString()).contains("d1"), 20000);
    QVERIFY(waitFor(store->read(callsSeenKey))->contains("d3"));

    // An earlier moment changes nothing and writes nothing.
    waitFor(store->write(callsSeenKey, QStringLiteral("{}")));
    // 09:00 in Warsaw is 07:00 UTC, earlier than the 08:00 UTC already held. The store was emptied
    // behind the controller's back, so the untouched {} proves that nothing was written.
    waitFor(seen.seen("d1", local(5, 10, 9, 0)));
    QCOMPARE(waitFor(store->read(callsSeenKey)), std::optional<QString>(QStringLiteral("{}")));
    // 11:00 in Warsaw is 09:00 UTC and so later. The whole map is written, not just the changed
    // entry, which brings d3 back into the store.
    waitFor(seen.seen("d1", local(5, 10, 11, 0)));
    QVERIFY(waitFor(store->read(callsSeenKey))->contains("d3"));

    // A new session starts empty and restores what was stored.
    session.setClient(std::nullopt);
    // Checked without waiting: the old session's moments must be gone at once, before the new
    // restore has had time to run.
    QVERIFY(seen.state().isEmpty());
    QTRY_COMPARE_WITH_TIMEOUT(seen.state().size(), 2, 20000);
    QCOMPARE(seen.state().value("d1"), local(5, 10, 11, 0));
}

void TestChatCalls::readTimesLookUpOncePerKey()
{
    QTemporaryDir dir;
    auto store =
        std::make_shared<SqliteCollabStore>(windowsDatabaseFactory(), [&dir] { return dir.filePath("collab.sqlite"); });
    CollabSession session;
    QList<Message> cached;
    for (qint64 seq = 1; seq <= 5; ++seq)
        cached << message("d1", seq, anna, QStringLiteral("m%1").arg(seq));
    waitFor(store->saveMessages(cached));
    ReadTimes times(&session, store);
    Conversation c = direct("101");
    c.lastSeq = 5;
    c.lastReadSeq = 3;
    Conversation allRead = c;
    allRead.id = QStringLiteral("d2");
    allRead.lastReadSeq = 5;
    // Sequence 3 of d1 has to be looked up in the cached messages. The conversation d2 is read to
    // its end, where the last message's own time serves, so it adds no entry.
    times.need({c, allRead});
    QTRY_COMPARE_WITH_TIMEOUT(times.state().size(), 1, 20000);
    // The key is the conversation's id and the read sequence, so reading further asks for a new
    // entry. Index 2 is the message with sequence 3.
    QCOMPARE(times.state().value("d1:3"), cached[2].createdAt);
    // Looked up once: a changed cache is not read again for the same key.
    waitFor(store->saveMessages({message("d1", 3, anna, "edited")}));
    times.need({c});
    QCOMPARE(times.state().size(), 1);
}

void TestChatCalls::callTexts()
{
    // The text functions take no zone and use the process's own, so it is set here before the
    // first text is made. It stays set for the tests that run after this one.
    qputenv("TZ", "Europe/Warsaw");
    tzset();
    const AppLocalizations &en = lookupAppLocalizations(u"en");
    const AppLocalizations &pl = lookupAppLocalizations(u"pl");
    const CallGroup three{{call("a", local(5, 3, 9, 0)), call("b", local(5, 3, 9, 5)), call("c", local(5, 3, 9, 10))}};
    QCOMPARE(chatCallTitle(en, three), QStringLiteral("3 missed calls"));
    // The time of a group runs from its first call's start to its last one's.
    QCOMPARE(chatCallTime(en, three), QStringLiteral("09:00-09:10"));
    QCOMPARE(chatCallTitle(pl, CallGroup{{call("a", local(5, 3, 9, 0))}}), QStringLiteral("Nieodebrane połączenie"));
    const CallGroup sameMinute{{call("a", local(5, 3, 9, 0)), call("b", local(5, 3, 9, 0) + std::chrono::seconds(20))}};
    // The calls are 20 seconds apart and both read 09:00, so the range shrinks to a single time.
    QCOMPARE(chatCallTime(en, sameMinute), QStringLiteral("09:00"));

    HistoryCall answered = call("d", local(5, 3, 14, 5), false);
    answered.billableSeconds = 125;
    // 125 seconds are shown in full as 2 min 5 s, unlike in the preview below, which rounds.
    QCOMPARE(chatCallTime(en, CallGroup{{answered}}), QStringLiteral("14:05, 2 min 5 s"));
    QCOMPARE(chatCallTitle(en, CallGroup{{answered}}), QStringLiteral("Incoming call"));
    HistoryCall busy = call("e", local(5, 3, 15, 0), false);
    busy.flow = CallFlow::outgoing;
    busy.answered = false;
    busy.outcome = CallOutcome::busy;
    QCOMPARE(chatCallTitle(en, CallGroup{{busy}}), QStringLiteral("Outgoing call"));
    QCOMPARE(chatCallTime(en, CallGroup{{busy}}), QStringLiteral("15:00, busy"));
    QCOMPARE(chatCallPreview(en, busy), QStringLiteral("Call, line busy"));
    QCOMPARE(chatCallPreview(pl, call("f", local(5, 3, 9, 0))), QStringLiteral("Nieodebrane połączenie"));
    // From a minute up the preview rounds to the nearest minute, with a half going up: 90 s gives
    // 2 min and 89 s gives 1 min. Below a minute it shows the seconds.
    for (const auto &[seconds, text] :
         QList<std::pair<int, QString>>{{90, "Call, 2 min"}, {89, "Call, 1 min"}, {59, "Call, 59 s"}}) {
        answered.billableSeconds = seconds;
        QCOMPARE(chatCallPreview(en, answered), text);
    }
}

void TestChatCalls::callRowsInTheTimeline()
{
    Bubble first;
    first.key = QStringLiteral("m1");
    first.time = local(5, 3, 9, 0);
    first.author = anna;
    first.message = message("d1", 1, anna, "a");
    Bubble second = first;
    second.key = QStringLiteral("m2");
    second.time = local(5, 3, 9, 1);
    // The call c1 at 09:00:30 falls between the two bubbles, and c0 lies on the day before, so it
    // needs a day row of its own.
    const QList<TimelineRow> timeline =
        rows({first, second}, {call("c1", local(5, 3, 9, 0, 30)), call("c0", local(5, 2, 20, 0))}, warsaw);
    QStringList keys;
    for (const TimelineRow &row : timeline)
        keys << row.key;
    QCOMPARE(
        keys,
        (QStringList{"day-2026-05-02T00:00:00.000", "call-c0", "day-2026-05-03T00:00:00.000", "m1", "call-c1", "m2"}));
    QCOMPARE(timeline[1].kind, TimelineRow::Kind::call);
    // A bubble after a call row starts a run even when it would join the one before.
    QVERIFY(timeline[5].startsRun);
}

// No window is opened here, so a core application is enough; it still gives the event loop that
// the store and the controllers need.
QTEST_GUILESS_MAIN(TestChatCalls)
#include "test_chat_calls.moc"
