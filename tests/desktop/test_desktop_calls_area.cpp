// The desktop calls area's pure rules as tables: the history table's filter and search (folded
// letters, digits typed with blanks, missed only), its width and "Show more"; the recent calls' day
// headers (also on the day after the spring change in Warsaw), second line and the calls handed over;
// the call detail's talk time, other calls with the same number (hidden numbers match none) and its
// layouts; the voicemail pane and the waveform's played bars; the queues' right column and Now cell;
// the conference panel and the room list's columns.

#include "desktop/history/desktop_calls_area.h"
#include "desktop/history/desktop_history.h"
#include "features/contacts/directory_records.h"
#include "features/queues/queue_records.h"
#include "l10n/app_localizations.h"

#include <QTest>

using namespace vq;

namespace {

// Day boundaries are worked out in this zone, whatever zone the test machine uses.
const QTimeZone warsaw("Europe/Warsaw");
// Slots that fetch a column named "language" have a local variable hiding this function, so they
// call it as ::language.
const AppLocalizations &language(const QString &name) { return lookupAppLocalizations(name); }

Timestamp at(const QDateTime &moment) { return Timestamp(std::chrono::milliseconds(moment.toMSecsSinceEpoch())); }

// Builds a call from the few values a test cares about. The outcome is derived from "answered", so
// the two agree. The defaults give an answered incoming call at 9:00 on 13 December 2026.
HistoryCall call(QString id, QString counterparty, CallFlow flow = CallFlow::incoming, bool answered = true,
                 qint64 seconds = 0, QDateTime start = QDateTime(QDate(2026, 12, 13), QTime(9, 0), warsaw))
{
    HistoryCall c;
    c.id = std::move(id);
    c.counterparty = std::move(counterparty);
    c.flow = flow;
    c.answered = answered;
    c.outcome = answered ? CallOutcome::answered : CallOutcome::noAnswer;
    c.billableSeconds = seconds;
    c.startedAt = at(start);
    return c;
}

// Comparing ids in order checks both which calls were kept and how they are sorted, and a failure
// names the calls.
QStringList idsOf(const QList<HistoryCall> &calls)
{
    QStringList out;
    for (const HistoryCall &c : calls)
        out << c.id;
    return out;
}

// The four calls cover a colleague's number, a client's number written with plus and dashes, an
// outgoing call and a hidden number. The second and fourth are unanswered. Names aren't stored in
// the calls, so a search by name has to go through team() and clients().
QList<HistoryCall> sample()
{
    return {
        call("lukasz", "203"),
        call("client", "+48 600-100-200", CallFlow::incoming, false),
        call("other", "22 123 45 67", CallFlow::outgoing),
        call("hidden", "", CallFlow::incoming, false),
    };
}

QList<TeamMember> team()
{
    TeamMember m;
    m.displayName = QStringLiteral("Łukasz Wiśniewski");
    m.primaryNumber = QStringLiteral("203");
    return {m};
}

// The number has neither plus nor dashes, unlike the same number in sample(), so finding the
// client's name depends on comparing digits.
QList<ClientContact> clients()
{
    ClientContact c;
    c.id = QStringLiteral("c1");
    c.displayName = QStringLiteral("Anna Nowak");
    c.phoneNumber = QStringLiteral("48600100200");
    return {c};
}

} // namespace

// The rules under test are plain functions of their arguments. Widths, lists, time zone and "now"
// are handed in, so no window is built and the clock is not read.
class DesktopCallsAreaTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Rows give the filter switch, the typed text and the ids that must remain, in the order of
    // sample().
    void filter_data()
    {
        QTest::addColumn<bool>("missedOnly");
        QTest::addColumn<QString>("search");
        QTest::addColumn<QStringList>("shown");
        QTest::newRow("everything") << false << "" << QStringList{"lukasz", "client", "other", "hidden"};
        QTest::newRow("missed only") << true << "" << QStringList{"client", "hidden"};
        QTest::newRow("folded query") << false << "łuk" << QStringList{"lukasz"};
        // The stroke in Ł is not a combining mark that Unicode decomposition could strip, so
        // folding needs a rule of its own for this letter.
        QTest::newRow("plain letters find Polish ones") << false << "lukasz" << QStringList{"lukasz"};
        QTest::newRow("blanks trimmed") << false << "  anna " << QStringList{"client"};
        // The blank is dropped before comparing: 600100 is found inside 48600100200, so part of a
        // number is enough.
        QTest::newRow("six digits typed with a blank") << false << "600 100" << QStringList{"client"};
        // The stored number has blanks too. "22 123 45 67" becomes 221234567, which contains 1234.
        QTest::newRow("digits of another call") << false << "1234" << QStringList{"other"};
        QTest::newRow("no digits, no name") << false << "zzz" << QStringList{};
        // The name does match, but that call was answered. Both conditions have to hold for a call
        // to stay.
        QTest::newRow("missed only beats the search") << true << "lukasz" << QStringList{};
    }
    void filter()
    {
        QFETCH(bool, missedOnly);
        QFETCH(QString, search);
        QFETCH(QStringList, shown);
        QCOMPARE(idsOf(filterDesktopHistory(sample(), missedOnly, search, clients(), team())), shown);
    }

    // The table takes the available width but never less than 850, so with 600 available it is
    // wider than its space.
    void tableWidth_data()
    {
        QTest::addColumn<double>("available");
        QTest::addColumn<double>("width");
        QTest::newRow("600 keeps 850") << 600.0 << 850.0;
        QTest::newRow("850") << 850.0 << 850.0;
        QTest::newRow("1000 widens") << 1000.0 << 1000.0;
    }
    void tableWidth()
    {
        QFETCH(double, available);
        QFETCH(double, width);
        QCOMPARE(desktopHistoryTableWidth(available), width);
    }

    // More can be shown only while fewer calls are loaded than the total. A loaded count of -1
    // means that no list has arrived yet, and then the answer is no despite a total of 51.
    void showMore_data()
    {
        QTest::addColumn<int>("loaded");
        QTest::addColumn<int>("total");
        QTest::addColumn<bool>("more");
        QTest::newRow("50 of 51") << 50 << 51 << true;
        QTest::newRow("50 of 50") << 50 << 50 << false;
        QTest::newRow("not loaded") << -1 << 51 << false;
    }
    void showMore()
    {
        QFETCH(int, loaded);
        QFETCH(int, total);
        QFETCH(bool, more);
        CallHistoryState state;
        // For -1 the list is left at its default, which differs from assigning a list with no
        // calls in it.
        if (loaded >= 0)
            state.calls = QList<HistoryCall>(loaded, call("x", "203"));
        state.total = total;
        QCOMPARE(state.hasMore(), more);
    }

    // The header depends on calendar days in the given zone, not on hours passed: 23:59 is
    // "Yesterday" at 10:00 the next morning, though only about ten hours lie between.
    void recentDay_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QDateTime>("moment");
        QTest::addColumn<QDateTime>("now");
        QTest::addColumn<QString>("day");
        const QDateTime now(QDate(2026, 12, 13), QTime(10, 0), warsaw);
        QTest::newRow("today") << "en" << QDateTime(QDate(2026, 12, 13), QTime(0, 5), warsaw) << now << "Today";
        QTest::newRow("today pl") << "pl" << QDateTime(QDate(2026, 12, 13), QTime(0, 5), warsaw) << now << "Dziś";
        QTest::newRow("yesterday before midnight")
            << "en" << QDateTime(QDate(2026, 12, 12), QTime(23, 59), warsaw) << now << "Yesterday";
        QTest::newRow("older") << "en" << QDateTime(QDate(2026, 12, 10), QTime(9, 0), warsaw) << now << "Dec 10";
        // Warsaw skipped an hour on 30 March 2025, so that day had 23 hours. Going back 24 hours
        // from 00:30 on the 31st lands at 23:30 on the 29th and would miss the 30th altogether.
        // Only counting by date gives "Yesterday".
        QTest::newRow("spring change") << "en" << QDateTime(QDate(2025, 3, 30), QTime(12, 0), warsaw)
                                       << QDateTime(QDate(2025, 3, 31), QTime(0, 30), warsaw) << "Yesterday";
    }
    void recentDay()
    {
        QFETCH(QString, language);
        QFETCH(QDateTime, moment);
        QFETCH(QDateTime, now);
        QFETCH(QString, day);
        // Both moments are passed in UTC with the zone beside them, so the function has to convert
        // to Warsaw time before it picks the day.
        QCOMPARE(recentCallDay(::language(language), moment.toUTC(), now.toUTC(), warsaw), day);
    }

    // Thirty-one calls, four hours apart and newest first, check the limit on rows, the placing of
    // the day headers and the rest of the list.
    void recentRows()
    {
        const QDateTime now(QDate(2026, 12, 13), QTime(10, 0), warsaw);
        QList<HistoryCall> calls;
        for (int i = 0; i < 31; ++i)
            calls << call(QString::number(i), "203", CallFlow::incoming, true, 0, now.addSecs(-3600 * 4 * i));
        const QList<RecentCallRow> rows = recentCallRows(language("en"), calls, now.toUTC(), warsaw);
        // The list stops at 30 rows, one fewer than the calls given.
        QCOMPARE(rows.size(), 30);
        QStringList headers;
        for (const RecentCallRow &row : rows) {
            if (!row.header.isEmpty())
                headers << row.header;
        }
        // A header stands only on the first row of a day. From 10:00 back, rows 0 to 2 fall on the
        // 13th, then six rows on each of the four days before, and rows 27 to 29 on the 8th.
        QCOMPARE(headers, (QStringList{"Today", "Yesterday", "Dec 11", "Dec 10", "Dec 9", "Dec 8"}));
        // The index counts in the full list, so the calls after 28 include number 30, which has no
        // row of its own. After the last index nothing is left.
        QCOMPARE(idsOf(callsAfter(calls, 28)), (QStringList{"29", "30"}));
        QVERIFY(callsAfter(calls, 30).isEmpty());
    }

    // Both rows are incoming calls of 125 seconds. The missed one shows neither direction nor
    // duration, so the answered flag decides before the seconds are looked at.
    void recentLine_data()
    {
        QTest::addColumn<bool>("answered");
        QTest::addColumn<QString>("line");
        QTest::newRow("answered 125 s") << true << "Incoming, 2 min 5 s";
        QTest::newRow("missed") << false << "Missed";
    }
    void recentLine()
    {
        QFETCH(bool, answered);
        QFETCH(QString, line);
        QCOMPARE(recentCallLine(language("en"), call("a", "600100200", CallFlow::incoming, answered, 125)), line);
    }

    // Minutes are not folded into hours, so 3600 seconds stay 60 min, and a part that is zero is
    // still written out.
    void talkTime_data()
    {
        QTest::addColumn<qint64>("seconds");
        QTest::addColumn<QString>("text");
        QTest::newRow("125") << qint64(125) << "2 min 5 s";
        QTest::newRow("59") << qint64(59) << "0 min 59 s";
        QTest::newRow("3600") << qint64(3600) << "60 min 0 s";
        QTest::newRow("0") << qint64(0) << "0 min 0 s";
    }
    void talkTime()
    {
        QFETCH(qint64, seconds);
        QFETCH(QString, text);
        QCOMPARE(desktopTalkTime(language("en"), seconds), text);
        // Polish uses the same short forms here, so one expected text serves both languages.
        QCOMPARE(desktopTalkTime(language("pl"), seconds), text);
    }

    // Calls match on their full digits, the call itself is left out, and at most five remain, in
    // the order of the list.
    void sameNumber_data()
    {
        QTest::addColumn<QString>("number");
        QTest::addColumn<QList<HistoryCall>>("list");
        QTest::addColumn<QStringList>("same");
        QList<HistoryCall> seven;
        for (int i = 0; i < 7; ++i)
            seven << call(QString::number(i), "+48 600 100 200");
        QTest::newRow("seven others: five rows") << "+48 600 100 200" << seven << QStringList{"0", "1", "2", "3", "4"};
        // Dashes and the plus sign don't matter, but the national form lacks the 48 and counts as
        // another number.
        QTest::newRow("digits match, country code matters")
            << "+48 600 100 200" << QList<HistoryCall>{call("dashes", "48-600-100-200"), call("national", "600100200")}
            << QStringList{"dashes"};
        // An empty number has no digits to compare. It must match neither another empty one nor
        // "Anonymous", or all hidden callers would look like one person.
        QTest::newRow("hidden number matches no hidden one")
            << "" << QList<HistoryCall>{call("h1", ""), call("h2", "Anonymous")} << QStringList{};
        // "self" is also the id of the call that sameNumber() asks about, so this entry is dropped
        // by its id although its number matches.
        QTest::newRow("itself left out") << "203" << QList<HistoryCall>{call("self", "203"), call("b", "203")}
                                         << QStringList{"b"};
    }
    void sameNumber()
    {
        QFETCH(QString, number);
        QFETCH(QList<HistoryCall>, list);
        QFETCH(QStringList, same);
        QCOMPARE(idsOf(sameNumberCalls(call("self", number), list)), same);
    }

    // "what" picks the function under test. Below their limits the panes take a share of the
    // width: 719 × 0.45 is 323.55 and 639 × 0.42 is 268.38. The conference panel takes 0.4 held
    // between 280 and 360, so 600 gives 280 and not 240, and 1000 gives 360 and not 400.
    void sizes_data()
    {
        QTest::addColumn<QString>("what");
        QTest::addColumn<double>("width");
        QTest::addColumn<double>("size");
        QTest::newRow("voicemail 719") << "voicemail" << 719.0 << 323.55;
        QTest::newRow("voicemail 720") << "voicemail" << 720.0 << 360.0;
        QTest::newRow("voicemail 700") << "voicemail" << 700.0 << 315.0;
        QTest::newRow("queues 639") << "queues" << 639.0 << 268.38;
        QTest::newRow("queues 640") << "queues" << 640.0 << 320.0;
        QTest::newRow("conference 800") << "conference" << 800.0 << 320.0;
        QTest::newRow("conference 600") << "conference" << 600.0 << 280.0;
        QTest::newRow("conference 1000") << "conference" << 1000.0 << 360.0;
        // The layout answer is a yes or no, written as 1 or 0 to fit the same column as the
        // widths.
        QTest::newRow("detail 899 stacks") << "detail" << 899.0 << 0.0;
        QTest::newRow("detail 900 side by side") << "detail" << 900.0 << 1.0;
    }
    void sizes()
    {
        QFETCH(QString, what);
        QFETCH(double, width);
        QFETCH(double, size);
        double got = -1;
        if (what == QLatin1String("voicemail"))
            got = desktopVoicemailPaneWidth(width);
        else if (what == QLatin1String("queues"))
            got = desktopQueuesSideWidth(width);
        else if (what == QLatin1String("conference"))
            got = desktopConferencePanelWidth(width);
        else
            got = desktopCallDetailSideBySide(width) ? 1.0 : 0.0;
        // Products such as 719 × 0.45 have no exact binary form, so a tiny difference is allowed.
        QVERIFY2(qAbs(got - size) < 1e-9, qPrintable(QString::number(got)));
    }

    // As the list narrows, the participants column goes first, below 640, and the access column
    // follows below 520.
    void columns_data()
    {
        QTest::addColumn<double>("listWidth");
        QTest::addColumn<bool>("participants");
        QTest::addColumn<bool>("access");
        QTest::newRow("640") << 640.0 << true << true;
        QTest::newRow("639") << 639.0 << false << true;
        QTest::newRow("520") << 520.0 << false << true;
        QTest::newRow("519") << 519.0 << false << false;
    }
    void columns()
    {
        QFETCH(double, listWidth);
        QFETCH(bool, participants);
        QFETCH(bool, access);
        QCOMPARE(conferenceColumns(listWidth), (ConferenceColumns{participants, access}));
    }

    void waveform()
    {
        // With no levels given, 48 placeholder bars share a width of 480, 10 each. A height of
        // 0.15 × 48 is 7.2, and centring puts the top at (48 − 7.2) / 2 = 20.4.
        const QList<WaveformBar> bars = waveformBars({}, 0.5, 480, 48);
        // The size is checked first because the loop below reads all 48 entries by index.
        QCOMPARE(bars.size(), 48);
        for (int i = 0; i < 48; ++i)
            QCOMPARE(bars[i].played, i <= 23);
        // Placeholder bars: 0.15 of the height, 0.6 of a 10-pixel slot, centred.
        QCOMPARE(bars[0].rect, QRectF(2, 20.4, 6, 7.2));
        // Levels are clamped to 0.08..1.
        const QList<WaveformBar> clamped = waveformBars({0.0, 2.0}, 0, 100, 50);
        // At a height of 50 the lower limit gives 0.08 × 50 = 4, so silence still leaves a visible
        // bar. The level 2.0 is cut to 1 and fills the height.
        QCOMPARE(clamped[0].rect.height(), 4.0);
        QCOMPARE(clamped[1].rect.height(), 50.0);
        // With progress at 0 not even the first bar counts as played.
        QVERIFY(!clamped[0].played);
    }

    // The longest wait is added only when its start is known; otherwise the cell gives the count
    // alone. An empty queue has a sentence of its own instead of a zero.
    void queueNow_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<int>("waiting");
        QTest::addColumn<bool>("longestKnown");
        QTest::addColumn<QString>("text");
        QTest::newRow("nobody") << "en" << 0 << false << "Nobody is waiting";
        QTest::newRow("three, longest not known") << "en" << 3 << false << "3 waiting";
        QTest::newRow("three, longest not known pl") << "pl" << 3 << false << "3 czeka";
        QTest::newRow("three, longest known") << "en" << 3 << true << "3 waiting, longest 1:05";
    }
    void queueNow()
    {
        QFETCH(QString, language);
        QFETCH(int, waiting);
        QFETCH(bool, longestKnown);
        QFETCH(QString, text);
        const QDateTime now(QDate(2026, 12, 13), QTime(10, 0), Qt::UTC);
        QueueEntry queue;
        queue.waiting = waiting;
        // The start is set 65 seconds before the fixed "now", which must print as 1:05. In the
        // other rows it stays unset.
        if (longestKnown)
            queue.longestWaitingSince = at(now.addSecs(-65));
        QCOMPARE(desktopQueueNow(::language(language), queue, now), text);
    }
};

QTEST_MAIN(DesktopCallsAreaTest)
#include "test_desktop_calls_area.moc"
