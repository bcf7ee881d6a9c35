// Finding conversations and messages: the rules as tables (where a period starts, the highlighted runs
// of a snippet, opening a found message at its place, the group's room, the counted labels), and the
// search and mentions controllers against the simulated PBX over pinned TLS with their timers on a
// fake clock: the pause before a search, late answers dropped, the filters as sent, pages, the offline
// and failed states; the mentions' count, read marks and reloads.

#include "pbx_sim_fixture.h"

#include "core/http_transport.h"
#include "core/testing/canned_transport.h"
#include "core/testing/wait_for.h"
#include "features/chat/data/collaboration_controller.h"
#include "features/chat/find/chat_find.h"
#include "features/chat/find/chat_search_controller.h"
#include "features/chat/find/mentions_controller.h"
#include "features/chat/sync/chat_state.h"
#include "features/chat/sync/conversation_controller.h"
#include "l10n/app_localizations.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTest>
#include <QUrlQuery>

using namespace vq;
using namespace vq::test;
using namespace std::chrono_literals;

namespace {

// The simulator's request log, delays and failures are matched on these full paths, so they must
// equal what ChatApi really asks for. Marking read goes to mentionsPath with "/read" added.
const QString searchPath = QStringLiteral("/api/v1/mobile/chat/search");
const QString mentionsPath = QStringLiteral("/api/v1/mobile/chat/mentions");

// Lets a table row write its ranges as plain pairs. The first number is where the run starts and
// the second is one past its last character, so {4, 7} covers three characters.
QList<HitRange> ranges(std::initializer_list<std::pair<int, int>> list)
{
    QList<HitRange> out;
    for (const auto &[start, end] : list)
        out.append(HitRange{start, end});
    return out;
}

} // namespace

// The table tests call plain functions. The others run real controllers against one simulator
// process, with two kinds of time: the pause before a search moves only when a test advances
// m_clock, while network answers come in real time and are waited for with QTRY macros. Each test
// function, and each row of a table, starts from init() and ends with cleanup().
class ChatFindTest : public QObject {
    Q_OBJECT

    std::unique_ptr<PbxSimFixture> m_sim;
    // Shared by every client that client() builds and never set back between tests, so only the
    // comparison of finished with sent means anything, not the bare numbers.
    std::shared_ptr<testing::WatchedTransport::Counts> m_requests =
        std::make_shared<testing::WatchedTransport::Counts>();
    QString m_token;
    // Id of the seeded group conversation, looked up again in init() for each test.
    QString m_group;
    // The user's own actor id, which is what a mention refers to, not the phone number.
    QString m_me;
    // New for each test, so every test starts at the same fake moment. The search controller takes
    // both its pause and the start of a period from it.
    std::shared_ptr<FakeClock> m_clock;
    // Controllers hold a pointer to this observable and follow its changes: setting null plays the
    // link going down, setting a ChatApi plays it coming up. It outlives them because they are
    // locals of the test functions.
    Observable<std::shared_ptr<ChatApi>> m_api;

    // Goes through the real network transport with the simulator's pinned certificate, wrapped so
    // that m_requests counts what is sent and finished.
    ApiClient client() const
    {
        ApiClientOptions options;
        options.baseUrl = m_sim->apiUrl();
        options.transport = std::make_shared<testing::WatchedTransport>(
            std::make_shared<NetworkTransport>(m_sim->pinnedSslConfiguration()), m_requests);
        // Copied so that the client keeps the token it was built with and its lambda does not
        // reach into the test object. The session must therefore be issued before client() is
        // called.
        const QString token = m_token;
        options.token = [token]() -> Task<std::optional<QString>> { co_return std::optional<QString>(token); };
        return ApiClient(options);
    }
    // Does a chat request in the name of any number through the simulator's control channel, and
    // returns the JSON object of the reply. It does not pass through client(), so m_requests does
    // not count it.
    QJsonObject act(const QString &number, const QString &method, const QString &path, const QJsonObject &body = {})
    {
        return m_sim
            ->control("POST", "/_sim/chat/act",
                      {{"number", number}, {"method", method}, {"path", path}, {"body", body}})
            .json()
            .toObject();
    }
    // Posts a message as another user. The id and text are inserted after the extra fields are
    // copied, so they win over fields of the same name there. A fresh client id on each call makes
    // two equal texts two messages.
    QJsonObject say(const QString &number, const QString &conversationId, const QString &text,
                    const QJsonObject &extra = {})
    {
        QJsonObject body = extra;
        body.insert("clientMessageId", QUuid::createUuid().toString(QUuid::WithoutBraces));
        body.insert("text", text);
        return act(number, "POST", "/chat/conversations/" + conversationId + "/messages", body);
    }
    // The query of each search the PBX heard.
    QList<QUrlQuery> searches()
    {
        // Parsed into name and value pairs, so that tests can ask for one parameter without
        // depending on their order. Callers take the last entry as the newest search.
        QList<QUrlQuery> out;
        for (const QJsonValue &r : m_sim->requests(searchPath, "GET"))
            out << QUrlQuery(r.toObject().value("query").toString());
        return out;
    }
    // The controller gets the address of m_api rather than its present value, so a test can take
    // the link away or bring it back after the controller exists.
    std::unique_ptr<ChatSearchController> searchController()
    {
        ChatSearchController::Dependencies deps;
        deps.api = &m_api;
        deps.clock = m_clock;
        return std::make_unique<ChatSearchController>(std::move(deps));
    }
    // Types each text in turn, a given time apart, on the fake clock.
    void type(ChatSearchController &search, const QStringList &texts, std::chrono::milliseconds apart)
    {
        // The clock also moves after the last text. One text with 300ms therefore uses up the
        // whole pause and starts the search before this returns, while 100ms leaves 200ms still to
        // run.
        for (const QString &text : texts) {
            search.typed(text);
            m_clock->advance(apart);
        }
    }
    // Neither a first page nor a further page is loading. Idle, offline and failed count as
    // settled too, so a wait on this means something only once a search has started, and the
    // status must be checked afterwards.
    static bool settled(const ChatSearchController &search)
    {
        return search.state().status != SearchStatus::loading && !search.state().loadingMore;
    }

private Q_SLOTS:
    // One simulator serves all tests. If it does not start, Qt Test runs none of the test
    // functions.
    void initTestCase()
    {
        m_sim = std::make_unique<PbxSimFixture>();
        QVERIFY2(m_sim->start(), qPrintable(m_sim->errorString()));
    }
    void init()
    {
        QVERIFY(m_sim->reset());
        // Comes before client() below, which copies the token.
        m_token = m_sim->issueSession(m_sim->number());
        const QJsonObject state = m_sim->control("GET", "/_sim/chat/state").json().toObject();
        for (const QJsonValue &c : state.value("conversations").toArray()) {
            if (c.toObject().value("kind").toString() == "group")
                m_group = c.toObject().value("id").toString();
        }
        m_me = state.value("actors").toObject().value(m_sim->number()).toString();
        QVERIFY(!m_group.isEmpty() && !m_me.isEmpty());
        m_clock = std::make_shared<FakeClock>();
        m_api.set(std::make_shared<ChatApi>(client()));
        // Last, so that the request counts the tests compare start from nothing.
        QVERIFY(m_sim->clearRequests());
    }
    void cleanup()
    {
        // Let go of the ChatApi first, then wait for the count: a request left over from one test
        // must not finish in the middle of the next.
        m_api.set(nullptr);
        // Answers still on their way end the frames that wait for them.
        QVERIFY(QTest::qWaitFor([this] { return m_requests->finished >= m_requests->sent; }, 15000));
    }
    void cleanupTestCase() { m_sim.reset(); }

    // -- the rules ---------------------------------------------------------------------------------

    void periodStarts_data()
    {
        QTest::addColumn<int>("period");
        QTest::addColumn<QDateTime>("now");
        // An invalid date stands for "no start", which periodStarts() compares with an empty
        // optional.
        QTest::addColumn<QDateTime>("expected");
        const QDateTime now(QDate(2026, 6, 15), QTime(10, 30, 15), Qt::UTC);
        QTest::newRow("any") << int(SearchPeriod::any) << now << QDateTime();
        // Seven days of 86400 seconds, not a calendar week: from June 15, 10:30:15 back to June 8,
        // 10:30:15 UTC.
        QTest::newRow("week: 604800 s") << int(SearchPeriod::week) << now << now.addSecs(-604800);
        // Thirty days whatever the month's length, so June 15 goes back to May 16 at the same time
        // of day.
        QTest::newRow("month: 2592000 s") << int(SearchPeriod::month) << now << now.addSecs(-2592000);
        // The midnight is that of the machine's time zone. At UTC+1 the expected moment is
        // December 31, 2025, 23:00 UTC.
        QTest::newRow("year: January 1, local midnight")
            << int(SearchPeriod::year) << now << QDateTime(QDate(2026, 1, 1), QTime(0, 0), Qt::LocalTime).toUTC();
        // Just after the new year in local time, still the old year in UTC east of Greenwich.
        const QDateTime newYear = QDateTime(QDate(2027, 1, 1), QTime(0, 30), Qt::LocalTime);
        // At UTC+1 this moment is December 31, 2026, 23:30 UTC. Taking the year from the UTC date
        // would give the start of 2026, a whole year too early.
        QTest::newRow("year: the local year decides")
            << int(SearchPeriod::year) << newYear.toUTC()
            << QDateTime(QDate(2027, 1, 1), QTime(0, 0), Qt::LocalTime).toUTC();
    }
    void periodStarts()
    {
        QFETCH(int, period);
        QFETCH(QDateTime, now);
        QFETCH(QDateTime, expected);
        const std::optional<QDateTime> start = periodStart(SearchPeriod(period), now);
        QCOMPARE(start.has_value(), expected.isValid());
        if (start) {
            QCOMPARE(*start, expected);
            // Two QDateTime values are equal when they are the same moment, whatever their zone,
            // so the comparison above would also accept a local time. The result has to be in UTC
            // itself.
            QCOMPARE(start->timeSpec(), Qt::UTC);
        }
    }

    void snippetRuns_data()
    {
        QTest::addColumn<QString>("snippet");
        QTest::addColumn<QList<HitRange>>("ranges");
        QTest::addColumn<QStringList>("runs"); // "+" before a highlighted run
        QTest::newRow("none") << "spotkanie o 10" << QList<HitRange>{} << QStringList{"spotkanie o 10"};
        // Characters 4 to 6 of "spotkanie" are "kan"; the end, 7, is not part of the run. The
        // plain text on both sides comes back as runs of its own.
        QTest::newRow("middle") << "spotkanie o 10" << ranges({{4, 7}}) << QStringList{"spot", "+kan", "ie o 10"};
        // No empty plain runs appear before or after a highlight that fills the snippet.
        QTest::newRow("whole") << "oferta" << ranges({{0, 6}}) << QStringList{"+oferta"};
        QTest::newRow("two in order") << "abc abc" << ranges({{0, 1}, {4, 5}}) << QStringList{"+a", "bc ", "+a", "bc"};
        // The first range ends at 4 and the second starts at 2, so the second is dropped whole.
        // Its last character, "e", is not highlighted but joins the plain "ef".
        QTest::newRow("overlapping stays plain")
            << "abcdef" << ranges({{1, 4}, {2, 5}}) << QStringList{"a", "+bcd", "ef"};
        // The range is dropped, not cut to the snippet's 3 characters.
        QTest::newRow("past the end stays plain") << "abc" << ranges({{1, 9}}) << QStringList{"abc"};
        // A backward range is skipped without moving the position reached so far, so {0, 1} after
        // it still counts.
        QTest::newRow("ends before it starts") << "abcdef" << ranges({{4, 2}, {0, 1}}) << QStringList{"+a", "bcdef"};
        // The turtle is one character on screen but a surrogate pair in QString, so it takes
        // positions 5 and 6. Counting whole characters would highlight the space after it as well.
        QTest::newRow("UTF-16 units") << QString::fromUtf8("żółw 🐢 idzie") << ranges({{5, 7}})
                                      << QStringList{QString::fromUtf8("żółw "), QString::fromUtf8("+🐢"), " idzie"};
        // A range may start exactly where the one before ended. The two runs stay separate and are
        // not joined into "abcd".
        QTest::newRow("adjacent") << "abcd" << ranges({{0, 2}, {2, 4}}) << QStringList{"+ab", "+cd"};
    }
    void snippetRuns()
    {
        QFETCH(QString, snippet);
        QFETCH(QList<HitRange>, ranges);
        QFETCH(QStringList, runs);
        QStringList out;
        for (const SnippetRun &run : highlightedSnippet(snippet, ranges))
            out << (run.highlighted ? QStringLiteral("+") : QString()) + run.text;
        QCOMPARE(out, runs);
    }

    void openingAFoundMessage_data()
    {
        QTest::addColumn<QString>("conversation");
        QTest::addColumn<bool>("inConversation");
        QTest::addColumn<QString>("root");
        QTest::addColumn<QString>("location");
        QTest::addColumn<bool>("jump");
        QTest::newRow("in the conversation") << "c1" << true << ""
                                             << "/chat/c/c1" << true;
        // Being in the conversation wins over having a thread root: the conversation opens and the
        // jump is left for it.
        QTest::newRow("a reply also in the conversation") << "c1" << true << "r1"
                                                          << "/chat/c/c1" << true;
        // The message is not shown in the conversation itself, so its thread opens, and no jump is
        // left pending that the conversation could follow later.
        QTest::newRow("a reply only in its thread") << "c1" << false << "r1"
                                                    << "/chat/c/c1/thread/r1" << false;
        QTest::newRow("no root counts as in the conversation") << "c1" << false << ""
                                                               << "/chat/c/c1" << true;
        // The slash, question mark and hash are percent-encoded. Left as they are, they would
        // split the path or start a query or a fragment.
        QTest::newRow("ids are one segment each") << "a/b?c" << false << "r#1"
                                                  << "/chat/c/a%2Fb%3Fc/thread/r%231" << false;
    }
    void openingAFoundMessage()
    {
        QFETCH(QString, conversation);
        QFETCH(bool, inConversation);
        QFETCH(QString, root);
        QFETCH(QString, location);
        QFETCH(bool, jump);
        ChatJump jumps;
        QStringList went;
        // The table's empty root stands for no root, and 42 is the message's place that the jump
        // must carry.
        openChatMessageWith([&](const QString &to) { went << to; }, jumps, conversation, inConversation, 42,
                            root.isEmpty() ? std::nullopt : std::optional<QString>(root));
        // Comparing the whole list also proves that navigation happened exactly once.
        QCOMPARE(went, QStringList{location});
        QCOMPARE(jumps.pending().has_value(), jump);
        if (jump) {
            QCOMPARE(jumps.pending()->conversationId, conversation);
            QCOMPARE(jumps.pending()->seq, 42);
        }
    }

    void groupRoom_data()
    {
        QTest::addColumn<qint64>("limit");
        QTest::addColumn<int>("chosen");
        QTest::addColumn<bool>("room");
        // The rows fit "chosen plus one is below the limit": besides the people chosen, one place
        // is already taken. With a limit of 3, one chosen gives 2 and leaves room, while two
        // chosen give 3 and the group is full.
        QTest::newRow("limit 3, none chosen") << qint64(3) << 0 << true;
        QTest::newRow("limit 3, one chosen") << qint64(3) << 1 << true;
        QTest::newRow("limit 3, two chosen") << qint64(3) << 2 << false;
        // Without a status a built-in limit applies. By the same rule, room at 254 and none at 255
        // puts it at 256.
        QTest::newRow("no status: 254 chosen") << groupLimit(std::nullopt) << 254 << true;
        QTest::newRow("no status: 255 chosen") << groupLimit(std::nullopt) << 255 << false;
    }
    void groupRoom()
    {
        QFETCH(qint64, limit);
        QFETCH(int, chosen);
        QFETCH(bool, room);
        QCOMPARE(groupHasRoom(chosen, limit), room);
        // A known status replaces the built-in limit with its own.
        CollaborationStatus status;
        status.limits.maxGroupMembers = 3;
        QCOMPARE(groupLimit(status), 3);
    }

    void countedLabels_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<int>("n");
        QTest::addColumn<QString>("results");
        QTest::addColumn<QString>("create");
        QTest::addColumn<QString>("people");
        // With nobody chosen the button asks for people instead of offering an empty group.
        QTest::newRow("en 0") << "en" << 0 << "0 results, newest first"
                              << "Choose people"
                              << "0 people";
        QTest::newRow("en 1") << "en" << 1 << "1 result, newest first"
                              << "Create group with 1 person"
                              << "1 person";
        QTest::newRow("en 5") << "en" << 5 << "5 results, newest first"
                              << "Create group with 5 people"
                              << "5 people";
        QTest::newRow("pl 1") << "pl" << 1 << "1 wynik, najnowsze najpierw"
                              << "Utwórz grupę z 1 osobą"
                              << "1 osoba";
        // Polish has separate forms for one, for numbers like 2 to 4, and for numbers like 5. The
        // "people" label shows all three, while after "z" 3 and 5 share "osobami".
        QTest::newRow("pl 3") << "pl" << 3 << "3 wyniki, najnowsze najpierw"
                              << "Utwórz grupę z 3 osobami"
                              << "3 osoby";
        QTest::newRow("pl 5") << "pl" << 5 << "5 wyników, najnowsze najpierw"
                              << "Utwórz grupę z 5 osobami"
                              << "5 osób";
        // 22 takes the form of 3, not of 5, because the last digit decides here. A rule that only
        // looked for 2 to 4 would get it wrong.
        QTest::newRow("pl 22") << "pl" << 22 << "22 wyniki, najnowsze najpierw"
                               << "Utwórz grupę z 22 osobami"
                               << "22 osoby";
    }
    void countedLabels()
    {
        QFETCH(QString, language);
        QFETCH(int, n);
        QFETCH(QString, results);
        QFETCH(QString, create);
        QFETCH(QString, people);
        const AppLocalizations &l10n = lookupAppLocalizations(language);
        QCOMPARE(searchCountText(l10n, n), results);
        QCOMPARE(createGroupLabel(l10n, n), create);
        QCOMPARE(peopleCountText(l10n, n), people);
    }

    // -- search against the simulator ----------------------------------------------------------------

    void oneCharacterNeverSearches()
    {
        auto search = searchController();
        // " s " is three characters long but only one without its spaces, and that is what counts.
        // A second on the clock after each text is well past the pause.
        type(*search, {" s ", "s"}, 1000ms);
        QCOMPARE(search->state().status, SearchStatus::idle);
        // No timer is even waiting, which says more than that none has fired yet.
        QCOMPARE(m_clock->pending(), 0);
        QVERIFY(searches().isEmpty());
    }

    void typingFastSendsOneRequestForTheLastText()
    {
        auto search = searchController();
        // Each text starts the pause again. "ofe" is typed at 200ms and the clock ends at 300ms,
        // so 100ms of its 300ms pause are gone.
        type(*search, {"o", "of", "ofe"}, 100ms);
        QVERIFY(searches().isEmpty());
        // 299ms after the last text, one short of the pause.
        m_clock->advance(199ms);
        QVERIFY(searches().isEmpty());
        // The simulator's log can lag behind a request just sent, so the status is checked too: it
        // would already be loading.
        QCOMPARE(search->state().status, SearchStatus::idle);
        m_clock->advance(1ms);
        QCOMPARE(search->state().status, SearchStatus::loading);
        QTRY_VERIFY_WITH_TIMEOUT(settled(*search), 15000);
        const QList<QUrlQuery> heard = searches();
        QCOMPARE(heard.size(), 1);
        QCOMPARE(heard[0].queryItemValue("q"), QStringLiteral("ofe"));
        // Filters at their defaults are left out of the query rather than sent empty.
        QVERIFY(!heard[0].hasQueryItem("kind"));
        QVERIFY(!heard[0].hasQueryItem("from"));
        QCOMPARE(search->state().status, SearchStatus::done);
        QCOMPARE(search->state().hits.size(), 1);
        const SearchHit hit = search->state().hits[0];
        QCOMPARE(hit.conversation.id, m_group);
        QCOMPARE(hit.highlights.size(), 1);
        const QList<SnippetRun> runs = highlightedSnippet(hit.snippet, hit.highlights);
        QVERIFY(std::any_of(runs.begin(), runs.end(),
                            [](const SnippetRun &r) { return r.highlighted && r.text == QStringLiteral("ofe"); }));
    }

    // Typed while the chat link is still down: nothing goes out, and the search runs once it is up.
    void aQueryTypedBeforeTheLinkRunsWhenItComes()
    {
        // Kept so that the same client can come back later.
        const std::shared_ptr<ChatApi> api = m_api.value();
        m_api.set(nullptr);
        auto search = searchController();
        // The full pause runs out with no client to ask. The controller stays idle instead of
        // showing loading or an error.
        type(*search, {"ofe"}, 300ms);
        QCOMPARE(search->state().status, SearchStatus::idle);
        QVERIFY(searches().isEmpty());
        m_api.set(api);
        // The search starts as soon as the client is set, with no new text and no further move of
        // the clock.
        QCOMPARE(search->state().status, SearchStatus::loading);
        QTRY_VERIFY_WITH_TIMEOUT(settled(*search), 15000);
        QCOMPARE(searches().size(), 1);
        QCOMPARE(search->state().hits.size(), 1);
    }

    void aLateAnswerToAnOlderQueryIsDropped()
    {
        auto search = searchController();
        QVERIFY(m_sim->delay("GET", searchPath, 1500));
        type(*search, {"sp"}, 300ms);
        // Makes sure the first request has really reached the simulator, so that the two searches
        // overlap.
        QTRY_COMPARE(searches().size(), 1);
        // A newer query while the first is on its way.
        type(*search, {"ofe"}, 300ms);
        QTRY_VERIFY_WITH_TIMEOUT(search->state().status == SearchStatus::done, 15000);
        QCOMPARE(search->state().hits.size(), 1);
        QVERIFY(search->state().hits[0].snippet.contains(QStringLiteral("ofert")));
        // The older answer lands later and changes nothing.
        QTRY_VERIFY_WITH_TIMEOUT(m_requests->finished >= m_requests->sent, 15000);
        // Every answer has arrived by now, so the older one had its chance to replace these hits.
        QCOMPARE(search->state().hits.size(), 1);
        QVERIFY(search->state().hits[0].snippet.contains(QStringLiteral("ofert")));
    }

    void deletingToOneCharacterDropsTheSearchInFlight()
    {
        auto search = searchController();
        QVERIFY(m_sim->delay("GET", searchPath, 800));
        type(*search, {"sp"}, 300ms);
        QCOMPARE(search->state().status, SearchStatus::loading);
        // Too short a text acts at once, without the pause: the status is idle on the next line
        // although the clock has not moved.
        search->typed(QStringLiteral("s"));
        QCOMPARE(search->state().status, SearchStatus::idle);
        QTRY_VERIFY_WITH_TIMEOUT(m_requests->finished >= m_requests->sent, 15000);
        QCOMPARE(search->state().status, SearchStatus::idle);
        QVERIFY(search->state().hits.isEmpty());
    }

    void filtersGoOutAsAsked_data()
    {
        QTest::addColumn<int>("period");
        QTest::addColumn<QDateTime>("from");
        const QDateTime now(QDate(2026, 1, 5), QTime(9, 0), Qt::UTC); // the fake clock's start
        // The fake clock starts on January 5, 2026, 09:00 UTC, so this is December 29, 2025,
        // 09:00.
        QTest::newRow("last 7 days") << int(SearchPeriod::week) << now.addSecs(-604800);
        QTest::newRow("last 30 days") << int(SearchPeriod::month) << now.addSecs(-2592000);
        QTest::newRow("this year") << int(SearchPeriod::year)
                                   << QDateTime(QDate(2026, 1, 1), QTime(0, 0), Qt::LocalTime).toUTC();
    }
    void filtersGoOutAsAsked()
    {
        QFETCH(int, period);
        QFETCH(QDateTime, from);
        auto search = searchController();
        type(*search, {"spotkanie"}, 300ms);
        QTRY_VERIFY_WITH_TIMEOUT(settled(*search), 15000);
        // A change of filter searches right away, so the clock is not advanced again after the
        // typed text. Typing, scope and period make the three searches counted below.
        search->setScope(SearchScope::messages);
        QTRY_VERIFY_WITH_TIMEOUT(settled(*search), 15000);
        search->setPeriod(SearchPeriod(period));
        QTRY_VERIFY_WITH_TIMEOUT(settled(*search), 15000);
        QTRY_COMPARE(searches().size(), 3);
        const QUrlQuery last = searches().last();
        QCOMPARE(last.queryItemValue("kind"), QStringLiteral("messages"));
        // The moment of the request: the clock moved on by the pause before the search.
        const QDateTime sent =
            QDateTime::fromString(last.queryItemValue("from", QUrl::FullyDecoded), Qt::ISODateWithMs);
        QVERIFY2(sent.isValid(), qPrintable(last.toString()));
        // The start of the year does not depend on the time of day. The other two count back from
        // the clock, which typing moved on by 300ms, so the week starts at 09:00:00.300.
        if (SearchPeriod(period) == SearchPeriod::year)
            QCOMPARE(sent, from);
        else
            QCOMPARE(sent, from.addMSecs(300));
        // Messages of the seed are of today: the week and the month still find them.
        QCOMPARE(search->state().status, SearchStatus::done);
    }

    void clearFiltersKeepsTheScope()
    {
        auto search = searchController();
        search->setScope(SearchScope::files);
        // Under 2 characters a filter change only changes the filter.
        QCOMPARE(search->state().status, SearchStatus::idle);
        // A word that finds nothing, so the screen is left with filters and no hits, the case
        // where clearing them matters.
        type(*search, {"zupa"}, 300ms);
        search->setPerson(ActorRef{m_me, QStringLiteral("Me"), {}, ActorKind::person, ActorState::active});
        search->setPeriod(SearchPeriod::week);
        QTRY_VERIFY_WITH_TIMEOUT(settled(*search), 15000);
        QVERIFY(search->state().hits.isEmpty());
        QVERIFY(search->state().hasFilters());
        search->clearFilters();
        // The scope does not count as a filter: this is false while the scope is still files.
        QVERIFY(!search->state().hasFilters());
        QCOMPARE(search->state().scope, SearchScope::files);
        QTRY_VERIFY_WITH_TIMEOUT(settled(*search), 15000);
        const QUrlQuery last = searches().last();
        QCOMPARE(last.queryItemValue("kind"), QStringLiteral("files"));
        QVERIFY(!last.hasQueryItem("actorId"));
        QVERIFY(!last.hasQueryItem("from"));
    }

    void pagesFollowTheCursor()
    {
        // 25 matching messages are more than the page of 20 that comes back first, so a second
        // page of 5 is left.
        QJsonObject burst{{"number", "202"}, {"conversationId", m_group}, {"count", 25}, {"text", "raport"}};
        QCOMPARE(m_sim->control("POST", "/_sim/chat/burst", burst).status, 200);
        auto search = searchController();
        type(*search, {"raport"}, 300ms);
        QTRY_VERIFY_WITH_TIMEOUT(settled(*search), 15000);
        QCOMPARE(search->state().hits.size(), 20);
        QVERIFY(search->state().nextCursor.has_value());
        search->loadMore();
        // Set before loadMore() returns, which is what lets the second call below see that a page
        // is already on its way.
        QVERIFY(search->state().loadingMore);
        // A second call while the page loads asks for nothing more.
        search->loadMore();
        QTRY_VERIFY_WITH_TIMEOUT(settled(*search), 15000);
        QCOMPARE(search->state().hits.size(), 25);
        // No cursor means the last page has been reached.
        QVERIFY(!search->state().nextCursor.has_value());
        QCOMPARE(searches().size(), 2);
        QCOMPARE(searches().last().queryItemValue("cursor"), QStringLiteral("20"));
        // Newest first.
        QVERIFY(search->state().hits.first().seq > search->state().hits.last().seq);
    }

    void failuresOfTheFirstPage_data()
    {
        QTest::addColumn<bool>("drop");
        QTest::addColumn<int>("status");
        QTest::newRow("no answer: offline") << true << int(SearchStatus::offline);
        QTest::newRow("500: failed") << false << int(SearchStatus::failed);
    }
    void failuresOfTheFirstPage()
    {
        QFETCH(bool, drop);
        QFETCH(int, status);
        // A dropped connection gives no HTTP answer at all and must show as offline. A 500 is an
        // answer, so it must show as failed.
        if (drop)
            QVERIFY(m_sim->fail({{"method", "GET"}, {"path", searchPath}, {"drop", true}}));
        else
            QVERIFY(m_sim->failWithCode("GET", searchPath, 500, "INTERNAL", "Broken."));
        auto search = searchController();
        type(*search, {"spotkanie"}, 300ms);
        QTRY_VERIFY_WITH_TIMEOUT(settled(*search), 15000);
        QCOMPARE(int(search->state().status), status);
        QVERIFY(m_sim->clearFailures());
        // Runs the current text again without typing and without the pause, as a retry does.
        search->search();
        QTRY_VERIFY_WITH_TIMEOUT(search->state().status == SearchStatus::done, 15000);
        QCOMPARE(search->state().hits.size(), 1);
    }

    void theWindowAroundAHit()
    {
        auto search = searchController();
        type(*search, {"ofe"}, 300ms);
        QTRY_VERIFY_WITH_TIMEOUT(settled(*search), 15000);
        QSignalSpy read(search.get(), &ChatSearchController::windowChanged);
        const SearchHit hit = search->state().hits.value(0);
        // The first call for a hit starts the read and returns a window still loading. Later calls
        // return what is held, so asking again and again while waiting, as the next line does,
        // costs no further request.
        QVERIFY(search->window(hit)->loading);
        QTRY_VERIFY_WITH_TIMEOUT(!search->window(hit)->loading, 15000);
        const QList<Message> messages = search->window(hit)->messages;
        QVERIFY(messages.size() >= 2);
        // Oldest first, the hit among them; read once.
        QVERIFY(messages.first().seq < messages.last().seq);
        QVERIFY(std::any_of(messages.begin(), messages.end(), [&](const Message &m) { return m.seq == hit.seq; }));
        QCOMPARE(read.size(), 1);
        QCOMPARE(m_sim->requests("/api/v1/mobile/chat/conversations/" + m_group + "/messages", "GET").size(), 1);
        const QUrlQuery asked(m_sim->requests("/api/v1/mobile/chat/conversations/" + m_group + "/messages", "GET")
                                  .first()
                                  .toObject()
                                  .value("query")
                                  .toString());
        // The window is asked for by the hit's place in the conversation, ten messages at most.
        QCOMPARE(asked.queryItemValue("limit"), QStringLiteral("10"));
        QCOMPARE(asked.queryItemValue("aroundSeq"), QString::number(hit.seq));
    }

    // -- mentions against the simulator ------------------------------------------------------------

    void mentions()
    {
        CollaborationController::Dependencies status;
        const ApiClient c = client();
        status.sessionClient = [c] { return std::optional<ApiClient>(c); };
        CollaborationController collaboration(std::move(status));
        // The status is known before the mentions controller is made, so the controller starts
        // with it already in place.
        QTRY_VERIFY_WITH_TIMEOUT(collaboration.state().status.has_value(), 15000);
        // Declared before the mentions controller, as is the collaboration controller: it holds
        // pointers to both, and locals are destroyed in reverse order.
        ChatBus bus;
        MentionsController::Dependencies deps;
        deps.api = &m_api;
        deps.collaboration = &collaboration;
        deps.bus = &bus;
        MentionsController mentions(std::move(deps));
        // The controller loads by itself when it is made.
        QVERIFY(mentions.state().loading);
        QTRY_VERIFY_WITH_TIMEOUT(!mentions.state().loading, 15000);
        // The seed mentions the user once, by name (not "@everyone").
        QCOMPARE(mentions.state().items.size(), 1);
        QCOMPARE(mentions.state().unread, 1);
        const MentionItem first = mentions.state().items[0];
        QVERIFY(!first.read);

        // Marking it read lowers the count at once, then the PBX's count comes.
        mentions.markRead(first);
        // Checked without waiting, so this is the local change and not the PBX's answer.
        QCOMPARE(mentions.state().unread, 0);
        QVERIFY(mentions.state().items[0].read);
        QTRY_COMPARE(m_sim->requests(mentionsPath + "/read", "POST").size(), 1);
        QCOMPARE(
            m_sim->requests(mentionsPath + "/read", "POST")[0].toObject().value("json").toObject().value("messageIds"),
            QJsonValue(QJsonArray{first.message.id}));
        // One already read sends nothing.
        mentions.markRead(mentions.state().items[0]);
        // Waits for all traffic to end before counting, or a second request could still be on its
        // way unseen.
        QTRY_VERIFY_WITH_TIMEOUT(m_requests->finished >= m_requests->sent, 15000);
        QCOMPARE(m_sim->requests(mentionsPath + "/read", "POST").size(), 1);

        // A message that mentions the user reloads the list; one mentioning others does not.
        const QJsonObject newer = say("202", m_group, "<@" + m_me + "> raport?");
        const int loads = int(m_sim->requests(mentionsPath, "GET").size());
        Message other;
        other.id = QStringLiteral("x");
        other.mentions = {
            ActorRef{QStringLiteral("someone-else"), QStringLiteral("Jan"), {}, ActorKind::person, ActorState::active}};
        bus.emitDelta(MessageChanged{m_group, other});
        QCOMPARE(m_sim->requests(mentionsPath, "GET").size(), loads);
        // Its id stays "x", which the PBX does not know. The new first item below carries the
        // stored message's id instead, so the change on the bus only triggers the reload and the
        // list comes from the PBX.
        Message mine = other;
        mine.mentions = {ActorRef{m_me, QStringLiteral("Me"), {}, ActorKind::person, ActorState::active}};
        bus.emitDelta(MessageChanged{m_group, mine});
        QTRY_VERIFY_WITH_TIMEOUT(mentions.state().items.size() == 2, 15000);
        QCOMPARE(mentions.state().unread, 1);
        QCOMPARE(mentions.state().items[0].message.id, newer.value("id").toString());

        // Mark all read waits for the PBX.
        testing::waitFor(mentions.markAllRead());
        // The wait above ends when the task does, so the count and the marks are checked with no
        // further waiting.
        QCOMPARE(mentions.state().unread, 0);
        QVERIFY(std::all_of(mentions.state().items.begin(), mentions.state().items.end(),
                            [](const MentionItem &i) { return i.read; }));

        // Offline with items: the items stay.
        QVERIFY(m_sim->fail({{"method", "GET"}, {"path", mentionsPath}, {"drop", true}}));
        testing::waitFor(mentions.load());
        // Offline and failed are separate flags, and a dropped connection sets only the first.
        QVERIFY(mentions.state().offline);
        QVERIFY(!mentions.state().failed);
        QCOMPARE(mentions.state().items.size(), 2);
        // A failing mark-all reaches the caller and changes nothing.
        QVERIFY(m_sim->failWithCode("POST", mentionsPath + "/read", 500, "INTERNAL", "Broken."));
        // Unlike load(), which turns a failure into state, markAllRead() throws, so its caller has
        // to handle ApiException.
        bool threw = false;
        try {
            testing::waitFor(mentions.markAllRead());
        } catch (const ApiException &) {
            threw = true;
        }
        QVERIFY(threw);
    }

    // Also shows that the controller works without a collaboration controller, which is not set
    // here.
    void mentionsFailWithNothingHeld()
    {
        QVERIFY(m_sim->failWithCode("GET", mentionsPath, 500, "INTERNAL", "Broken."));
        ChatBus bus;
        MentionsController::Dependencies deps;
        deps.api = &m_api;
        deps.bus = &bus;
        MentionsController mentions(std::move(deps));
        QTRY_VERIFY_WITH_TIMEOUT(!mentions.state().loading, 15000);
        QVERIFY(mentions.state().failed);
        QVERIFY(!mentions.state().offline);
        // Without a client: the placeholder until a client comes, then a fresh load.
        m_api.set(nullptr);
        // Losing the client replaces the failed state with loading at once, so an old error does
        // not stay on screen while the link is down.
        QVERIFY(mentions.state().loading);
        // Setting a client is enough to start the new load; the test does not call load().
        m_api.set(std::make_shared<ChatApi>(client()));
        QTRY_VERIFY_WITH_TIMEOUT(!mentions.state().loading, 15000);
        QVERIFY(!mentions.state().failed);
        QCOMPARE(mentions.state().items.size(), 1);
    }
};

// These tests need an event loop but no windows, so they run without a display. The moc file is
// included below because the Q_OBJECT class is declared in this source file and not in a header.
QTEST_GUILESS_MAIN(ChatFindTest)
#include "test_chat_find.moc"
