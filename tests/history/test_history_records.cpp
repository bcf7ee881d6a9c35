// The call history's records and texts without QML: reading calls (the edge cases of the wire), the
// stored form's round trip, the page's query, naming the other side, the descriptions and the day
// labels across the spring clock change, and the earlier calls of the call detail.

#include "core/api_exception.h"
#include "core/calendar_days.h"
#include "core/testing/canned_transport.h"
#include "core/testing/wait_for.h"
#include "features/contacts/directory_records.h"
#include "features/history/history_format.h"
#include "features/history/history_records.h"
#include "l10n/app_localizations.h"

#include <QJsonDocument>
#include <QTest>

using namespace vq;

namespace {

// The zone is named outright so that the expected days do not depend on the machine's own zone.
// Warsaw moved its clocks forward on 30 March 2025 and back on 26 October 2025, the dates the day
// tests use.
const QTimeZone warsaw("Europe/Warsaw");
const AppLocalizations &english() { return lookupAppLocalizations(u"en"); }
const AppLocalizations &polish() { return lookupAppLocalizations(u"pl"); }

// Text that does not parse comes back as an empty object, so a typo in a literal shows up as
// missing keys and not as a parse error.
QJsonObject object(const char *json) { return QJsonDocument::fromJson(json).object(); }

// Derives the dependent fields so that they agree: an unanswered call gets the outcome noAnswer,
// and every flow but incoming, internal included, gets the direction "outbound".
HistoryCall call(QString id, QString counterparty, const char *startedAt, CallFlow flow = CallFlow::incoming,
                 bool answered = true, qint64 seconds = 0)
{
    HistoryCall c;
    c.id = std::move(id);
    c.counterparty = std::move(counterparty);
    // The result is dereferenced at once, so startedAt must be a timestamp that parseTimestamp
    // accepts.
    c.startedAt = *parseTimestamp(QString::fromLatin1(startedAt));
    c.flow = flow;
    c.answered = answered;
    c.outcome = answered ? CallOutcome::answered : CallOutcome::noAnswer;
    c.billableSeconds = seconds;
    c.direction = flow == CallFlow::incoming ? QStringLiteral("inbound") : QStringLiteral("outbound");
    return c;
}

QDateTime warsawTime(int y, int mo, int d, int h, int mi) { return QDateTime(QDate(y, mo, d), QTime(h, mi), warsaw); }

} // namespace

class TestHistoryRecords : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void reading_data()
    {
        QTest::addColumn<QString>("json");
        QTest::addColumn<int>("flow");
        QTest::addColumn<int>("outcome");
        QTest::addColumn<QString>("counterparty");
        QTest::addColumn<QString>("destinationName"); // "-": none
        QTest::addColumn<qint64>("seconds");
        // Shared by all rows. The six decimals show whether microseconds survive, and 42.9 seconds
        // must be cut to 42, not rounded to 43.
        const char *base = R"("id": "c1", "startedAt": "2025-03-30T12:00:00.123456Z", "billableSeconds": 42.9)";
        // Fills the json column and returns the row, so each caller streams the other five columns
        // in the order they were added: flow, outcome, counterparty, destinationName, seconds.
        auto row = [&](const char *name, const char *rest) -> QTestData & {
            return QTest::newRow(name) << QStringLiteral("{%1, %2}").arg(QLatin1String(base), QLatin1String(rest));
        };
        // personDirection wins over direction, and the number follows it: the call reads as
        // incoming, so the other side is the source 601 and not the destination 700.
        row("person inbound over direction outbound",
            R"("direction": "outbound", "personDirection": "inbound", "source": "601", "destination": "700", "disposition": "answered")")
            << int(CallFlow::incoming) << int(CallOutcome::answered) << "601"
            << "-" << qint64(42);
        // A destination name is kept for outgoing calls only. Here the key is present and the call
        // must still read as having none.
        row("incoming drops its destination name",
            R"("direction": "inbound", "counterparty": "602", "destinationName": "Sales", "disposition": "busy")")
            << int(CallFlow::incoming) << int(CallOutcome::busy) << "602"
            << "-" << qint64(42);
        // Without a counterparty key an outgoing call takes its number from destination.
        row("outgoing keeps it, destination fallback",
            R"("direction": "outbound", "destination": "700", "destinationName": "Sales", "disposition": "no_answer")")
            << int(CallFlow::outgoing) << int(CallOutcome::noAnswer) << "700"
            << "Sales" << qint64(42);
        row("no number at all", R"("direction": "inbound", "disposition": "answered")")
            << int(CallFlow::incoming) << int(CallOutcome::answered) << ""
            << "-" << qint64(42);
        // Unknown words are not errors: the direction "local" falls back to internal and the
        // disposition "congested" to failed, so a new value on the wire does not make the call
        // unreadable.
        row("unknown direction and disposition", R"("direction": "local", "disposition": "congested")")
            << int(CallFlow::internal) << int(CallOutcome::failed) << ""
            << "-" << qint64(42);
        // A disposition of the wrong type is treated like an unknown word and reads as failed,
        // whereas billableSeconds of the wrong type makes the whole page unreadable (see
        // unreadable_data).
        row("numeric disposition", R"("direction": "outbound", "disposition": 3)")
            << int(CallFlow::outgoing) << int(CallOutcome::failed) << ""
            << "-" << qint64(42);
        row("no disposition", R"("direction": "outbound")") << int(CallFlow::outgoing) << int(CallOutcome::failed) << ""
                                                            << "-" << qint64(42);
    }
    void reading()
    {
        QFETCH(QString, json);
        QFETCH(int, flow);
        QFETCH(int, outcome);
        QFETCH(QString, counterparty);
        QFETCH(QString, destinationName);
        QFETCH(qint64, seconds);
        const HistoryCall c = HistoryCall::fromJson(QJsonDocument::fromJson(json.toUtf8()).object());
        QCOMPARE(int(c.flow), flow);
        QCOMPARE(int(c.outcome), outcome);
        // answered and outcome are separate fields, and this keeps them in step: answered is true
        // exactly when the outcome is answered.
        QCOMPARE(c.answered, outcome == int(CallOutcome::answered));
        QCOMPARE(c.counterparty, counterparty);
        // The dash stands for an absent name, so a name that is present but empty would not pass
        // as none.
        QCOMPARE(c.destinationName.value_or(QStringLiteral("-")), destinationName);
        QCOMPARE(c.billableSeconds, seconds);
        // The stored form gives back the same call, microseconds and an empty number included.
        const QJsonObject written = c.toJson();
        QCOMPARE(HistoryCall::fromJson(written), c);
        QCOMPARE(written.value(QLatin1String("counterparty")).toString(), counterparty);
        QCOMPARE(written.value(QLatin1String("startedAt")).toString(), QStringLiteral("2025-03-30T12:00:00.123456Z"));
        // The raw source key is not stored, so the number has to come back from counterparty
        // alone, even when it was first read from source.
        QVERIFY(!written.contains(QLatin1String("source")));
    }

    void writtenKeys()
    {
        const HistoryCall c = HistoryCall::fromJson(object(
            R"({"id": "x", "direction": "outbound", "startedAt": "2025-03-30T14:00:00+02:00", "billableSeconds": 5})"));
        const QJsonObject written = c.toJson();
        // The input had no personDirection, and writing must not make one up.
        QVERIFY(!written.contains(QLatin1String("personDirection")));
        // The offset is turned into UTC, 14:00 at +02:00 becoming 12:00Z. A time with nothing
        // below the millisecond is written with three decimals, while the one in reading() needs
        // six.
        QCOMPARE(written.value(QLatin1String("startedAt")).toString(), QStringLiteral("2025-03-30T12:00:00.000Z"));
        // The input had no disposition. The fallback outcome is written out as a plain value, so
        // reading the stored form gives failed again and the comparison below holds.
        QCOMPARE(written.value(QLatin1String("disposition")).toString(), QStringLiteral("failed"));
        QCOMPARE(HistoryCall::fromJson(written), c);
        // A name put on an incoming call is written but not read back.
        const HistoryCall named = call("i", "601", "2025-03-30T12:00:00Z").withName(QStringLiteral("Anna"));
        QCOMPARE(named.toJson().value(QLatin1String("destinationName")).toString(), QStringLiteral("Anna"));
        QVERIFY(!HistoryCall::fromJson(named.toJson()).destinationName);
    }

    // Each row spoils one thing only. In the item rows the other required keys are present and
    // valid, so the exception can come only from the key the row is named after.
    void unreadable_data()
    {
        QTest::addColumn<QString>("json");
        QTest::newRow("not an object") << "[]";
        QTest::newRow("no items") << R"({"total": 1})";
        QTest::newRow("no id")
            << R"({"items": [{"direction": "inbound", "startedAt": "2025-01-01T00:00:00Z", "billableSeconds": 1}]})";
        QTest::newRow("no seconds")
            << R"({"items": [{"id": "a", "direction": "inbound", "startedAt": "2025-01-01T00:00:00Z"}]})";
        QTest::newRow("bad date")
            << R"({"items": [{"id": "a", "direction": "inbound", "startedAt": "yesterday", "billableSeconds": 1}]})";
        QTest::newRow("text seconds")
            << R"({"items": [{"id": "a", "direction": "inbound", "startedAt": "2025-01-01T00:00:00Z", "billableSeconds": "1"}]})";
    }
    void unreadable()
    {
        QFETCH(QString, json);
        const QJsonDocument document = QJsonDocument::fromJson(json.toUtf8());
        // Calling object() on an array document would give an empty object, and the first row
        // would then repeat the "no items" case. Wrapping the array itself keeps it an array.
        const QJsonValue answer = document.isArray() ? QJsonValue(document.array()) : QJsonValue(document.object());
        // A single bad call rejects the whole page; it is not skipped.
        QVERIFY_THROWS_EXCEPTION(JsonFormatError, HistoryPage::fromJson(answer));
    }

    // Only items is required. A missing total reads as 0 and a missing sourceAvailable as true,
    // and a fractional total is cut, 60.7 giving 60.
    void pageDefaults()
    {
        const HistoryPage page = HistoryPage::fromJson(object(R"({"items": []})"));
        QCOMPARE(page.total, 0);
        QVERIFY(page.sourceAvailable);
        QCOMPARE(HistoryPage::fromJson(object(R"({"items": [], "total": 60.7, "sourceAvailable": false})")).total, 60);
    }

    void query()
    {
        auto transport = std::make_shared<testing::CannedTransport>();
        transport->on("GET", QStringLiteral("/api/v1/mobile/calls"),
                      testing::CannedAnswer::json(200, object(R"({"items": []})")));
        HistoryApi api(ApiClient(ApiClientOptions{QStringLiteral("https://pbx.test/api"), transport, {}, {}, {}, {}}));
        // Numbers, start time and page go in separately. This call has two numbers and no start,
        // the next one a start and no numbers, so each optional part is seen both present and left
        // out.
        testing::waitFor(api.withCounterparts({QStringLiteral("+48 600"), QStringLiteral("101")}, std::nullopt, 2));
        testing::waitFor(api.withCounterparts({}, parseTimestamp(u"2025-03-30T12:00:00.000005Z"), 1));
        QCOMPARE(transport->requests.size(), 2);
        // Compared fully encoded because a bare plus sign in a query is often read as a space:
        // "+48 600" must leave as %2B48%20600. Each number gets its own counterpart key, and no
        // from key appears without a start time.
        QCOMPARE(transport->requests[0].url.query(QUrl::FullyEncoded),
                 QStringLiteral("page=2&pageSize=25&counterpart=%2B48%20600&counterpart=101"));
        // The start keeps its microseconds; cut to milliseconds, the .000005 would vanish and the
        // range would begin earlier than asked.
        QCOMPARE(transport->requests[1].url.query(QUrl::FullyEncoded),
                 QStringLiteral("page=1&pageSize=25&from=2025-03-30T12%3A00%3A00.000005Z"));
    }

    void party_data()
    {
        QTest::addColumn<QString>("counterparty");
        QTest::addColumn<QString>("destinationName");
        QTest::addColumn<QString>("name"); // empty: none
        QTest::addColumn<bool>("isClient");
        // The colleague and the first client both have the digits 48600100200, so this row fixes
        // the precedence: the colleague's name wins and isClient stays false.
        QTest::newRow("colleague over client") << "+48 600 100 200"
                                               << ""
                                               << "Adam Kowalski" << false;
        // Numbers are compared by digits alone, so "+48 600-100-300" matches the stored
        // 48600100300.
        QTest::newRow("client") << "+48 600-100-300"
                                << ""
                                << "Marta Client" << true;
        // 600999 is in the colleague's numbers but is not the primaryNumber, and only the primary
        // one names a call.
        QTest::newRow("secondary number never") << "600 999"
                                                << ""
                                                << "" << false;
        // All digits must be equal. 600100200 is the tail of 48600100200, yet it matches nobody.
        QTest::newRow("country prefix differs") << "600 100 200"
                                                << ""
                                                << "" << false;
        // A counterparty without digits cannot be looked up, so the call's own destination name is
        // used, and it never counts as a client.
        QTest::newRow("no digits: destination name") << "anonymous"
                                                     << "Reception"
                                                     << "Reception" << false;
        QTest::newRow("no match: destination name") << "700"
                                                    << "Sales"
                                                    << "Sales" << false;
    }
    void party()
    {
        QFETCH(QString, counterparty);
        QFETCH(QString, destinationName);
        QFETCH(QString, name);
        QFETCH(bool, isClient);
        TeamMember adam;
        adam.displayName = QStringLiteral("Adam Kowalski");
        adam.primaryNumber = QStringLiteral("48600100200");
        adam.numbers = {QStringLiteral("600999")};
        const QList<ClientContact> clients{
            {QStringLiteral("c1"), QStringLiteral("Same Digits"), QStringLiteral("48600100200"), {}},
            {QStringLiteral("c2"), QStringLiteral("Marta Client"), QStringLiteral("48600100300"), {}}};
        HistoryCall c = call(QStringLiteral("a"), counterparty, "2025-03-30T12:00:00Z", CallFlow::outgoing);
        if (!destinationName.isEmpty())
            c.destinationName = destinationName;
        const auto party = resolveCallParty(c, clients, {adam});
        // An empty name column means that no party at all is expected, not a party with an empty
        // name.
        QCOMPARE(party.has_value(), !name.isEmpty());
        if (party) {
            QCOMPARE(party->name, name);
            QCOMPARE(party->isClient, isClient);
        }
    }

    void describe_data()
    {
        QTest::addColumn<int>("flow");
        QTest::addColumn<bool>("answered");
        QTest::addColumn<qint64>("seconds");
        QTest::addColumn<QString>("en");
        QTest::addColumn<QString>("pl");
        // 185 seconds are 3 × 60 + 5, hence 3 min 5 s.
        QTest::newRow("incoming") << int(CallFlow::incoming) << true << qint64(185) << "Incoming, 3 min 5 s"
                                  << QString::fromUtf8("Przychodzące, 3 min 5 s");
        QTest::newRow("incoming 65 s") << int(CallFlow::incoming) << true << qint64(65) << "Incoming, 1 min 5 s"
                                       << QString::fromUtf8("Przychodzące, 1 min 5 s");
        // An unanswered incoming call is described by one word, without direction or duration.
        QTest::newRow("missed") << int(CallFlow::incoming) << false << qint64(0) << "Missed"
                                << "Nieodebrane";
        QTest::newRow("outgoing no answer") << int(CallFlow::outgoing) << false << qint64(0) << "Outgoing, no answer"
                                            << QString::fromUtf8("Wychodzące, bez odpowiedzi");
        // An internal call is worded as outgoing, and the minutes are shown even when they are 0.
        QTest::newRow("internal answered") << int(CallFlow::internal) << true << qint64(7) << "Outgoing, 0 min 7 s"
                                           << QString::fromUtf8("Wychodzące, 0 min 7 s");
    }
    void describe()
    {
        QFETCH(int, flow);
        QFETCH(bool, answered);
        QFETCH(qint64, seconds);
        QFETCH(QString, en);
        QFETCH(QString, pl);
        const HistoryCall c =
            call(QStringLiteral("a"), QStringLiteral("601"), "2025-03-30T12:00:00Z", CallFlow(flow), answered, seconds);
        QCOMPARE(describeCall(english(), c), en);
        QCOMPARE(describeCall(polish(), c), pl);
    }

    // With neither number nor name the title is a translated placeholder. A destination name
    // replaces it even though this call is incoming, because the name is set directly and
    // callTitle does not look at the flow.
    void titles()
    {
        HistoryCall c = call(QStringLiteral("a"), QString(), "2025-03-30T12:00:00Z");
        QCOMPARE(callTitle(english(), c), QStringLiteral("Unknown number"));
        QCOMPARE(callTitle(polish(), c), QStringLiteral("Nieznany numer"));
        c.destinationName = QStringLiteral("Sales");
        QCOMPARE(callTitle(english(), c), QStringLiteral("Sales"));
    }

    void days_data()
    {
        QTest::addColumn<QDateTime>("moment");
        QTest::addColumn<QDateTime>("now");
        QTest::addColumn<QString>("en");
        QTest::addColumn<QString>("pl");
        const QDateTime now = warsawTime(2025, 6, 12, 10, 0);
        QTest::newRow("00:30 today") << warsawTime(2025, 6, 12, 0, 30) << now << "Today"
                                     << "Dzisiaj";
        // Only 10 hours 10 minutes before now, yet "Yesterday": the label goes by calendar days in
        // the given zone, not by spans of 24 hours.
        QTest::newRow("23:50 yesterday") << warsawTime(2025, 6, 11, 23, 50) << now << "Yesterday"
                                         << "Wczoraj";
        // A moment two days ahead is labelled as today, so a call stamped later than the local
        // clock does not get an odd heading.
        QTest::newRow("future") << warsawTime(2025, 6, 14, 9, 0) << now << "Today"
                                << "Dzisiaj";
        // From two days back the weekday and date are written out, and the year is added only when
        // it differs from that of now, as in the next row.
        QTest::newRow("this year") << warsawTime(2025, 6, 9, 9, 0) << now << "Monday, 9 June"
                                   << QString::fromUtf8("Poniedziałek, 9 czerwca");
        QTest::newRow("last year") << warsawTime(2024, 12, 30, 9, 0) << now << "Monday, 30 December 2024"
                                   << QString::fromUtf8("Poniedziałek, 30 grudnia 2024");
        // 22 hours after noon on the day of the spring clock change, one calendar day apart.
        QTest::newRow("after the spring change")
            << warsawTime(2025, 3, 30, 12, 0) << warsawTime(2025, 3, 31, 10, 0) << "Yesterday"
            << "Wczoraj";
    }
    void days()
    {
        QFETCH(QDateTime, moment);
        QFETCH(QDateTime, now);
        QFETCH(QString, en);
        QFETCH(QString, pl);
        QCOMPARE(formatCallDay(english(), moment, now, warsaw), en);
        QCOMPARE(formatCallDay(polish(), moment, now, warsaw), pl);
    }

    void calendarDays()
    {
        QCOMPARE(calendarDaysBetween(warsawTime(2025, 3, 30, 12, 0), warsawTime(2025, 3, 31, 10, 0), warsaw), 1);
        // This day has 25 hours: 24 hours 29 minutes pass between the two moments, but both lie on
        // 26 October, so the answer is 0.
        QCOMPARE(calendarDaysBetween(warsawTime(2025, 10, 26, 0, 30), warsawTime(2025, 10, 26, 23, 59), warsaw), 0);
        // The result is signed: with the later moment first it is -1, not 1.
        QCOMPARE(calendarDaysBetween(warsawTime(2025, 3, 31, 10, 0), warsawTime(2025, 3, 30, 12, 0), warsaw), -1);
    }

    void earlier()
    {
        // Newest first, with two numbers and two hidden calls interleaved, so that a wrong match
        // on number or on time would show.
        const QList<HistoryCall> list{
            call("3", "601", "2025-03-30T12:00:00Z"), call("h2", "", "2025-03-30T11:00:00Z"),
            call("2", "601", "2025-03-29T12:00:00Z"), call("x", "602", "2025-03-28T12:00:00Z"),
            call("h1", "", "2025-03-28T11:00:00Z"),   call("1", "601", "2025-03-27T12:00:00Z")};
        // From call 3 only older calls with 601 count: 2 and 1, in list order. The call itself and
        // the one with 602 are left out.
        const QList<HistoryCall> newest = earlierCalls(list[0], list);
        QCOMPARE(newest.size(), 2);
        QCOMPARE(newest[0].id, QStringLiteral("2"));
        QCOMPARE(newest[1].id, QStringLiteral("1"));
        // Calls 3 and 2 share this call's number but are newer, so the oldest one has no earlier
        // calls.
        QVERIFY(earlierCalls(list[5], list).isEmpty());
        // Hidden numbers are nobody's: they do not list each other.
        QVERIFY(earlierCalls(list[1], list).isEmpty());
    }
};

// These tests need no window system, so only a core application is created.
QTEST_GUILESS_MAIN(TestHistoryRecords)
#include "test_history_records.moc"
