// The texts the desktop views make of a history call, as tables: its kind with the internal suffix,
// the internal test, its length, the table's day header (also across the spring clock change in
// Warsaw), and copying a number with the snack only while its view exists.

#include "desktop/history/desktop_history.h"
#include "l10n/app_localizations.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QTest>

using namespace vq;

// The kind and internal tables hold CallFlow cells, which QTest stores by meta type. The macro
// specialises a template, so it has to stay at global scope, outside the unnamed namespace, and
// needs the qualified name.
Q_DECLARE_METATYPE(vq::CallFlow)

namespace {

// The day rows are built in this zone and the same zone is handed to desktopCallDay, so the
// expected texts do not depend on the zone of the machine that runs the test.
const QTimeZone warsaw("Europe/Warsaw");

// The tests fetch a column that is also called language, and that local hides this function. They
// therefore call it as ::language.
const AppLocalizations &language(const QString &name) { return lookupAppLocalizations(name); }

// Sets the outcome from the answered flag, so a row cannot describe a call whose two fields
// disagree. The seconds matter to the length table alone; the other tests leave them at 0.
HistoryCall call(CallFlow flow, bool answered, QString counterparty, qint64 seconds = 0)
{
    HistoryCall c;
    c.flow = flow;
    c.answered = answered;
    c.outcome = answered ? CallOutcome::answered : CallOutcome::noAnswer;
    c.counterparty = std::move(counterparty);
    c.billableSeconds = seconds;
    return c;
}

// Takes wall clock time in Warsaw, not UTC. The hour from 02:00 on 30 March 2025 does not exist
// there, and the rows keep clear of it.
QDateTime local(int y, int m, int d, int h, int min = 0) { return QDateTime(QDate(y, m, d), QTime(h, min), warsaw); }

} // namespace

// Checks the history texts by feeding hand-made calls and moments to the functions under test.
// QTest runs a function ending in _data first and then the test of the same name once for each
// row, with QFETCH reading the cells by column name and type. The tables share no state, while the
// copying test works on the clipboard of the whole application.
class DesktopHistoryTextsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void kind_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<CallFlow>("flow");
        QTest::addColumn<bool>("answered");
        QTest::addColumn<QString>("counterparty");
        QTest::addColumn<QString>("kind");
        const QString nine = QStringLiteral("600100200");
        QTest::newRow("missed") << "en" << CallFlow::incoming << false << nine << "Missed";
        // A missed call reads the same whoever rang: 203 would count as internal, but the suffix
        // is kept for answered calls.
        QTest::newRow("missed internal keeps no suffix") << "en" << CallFlow::incoming << false << "203"
                                                         << "Missed";
        QTest::newRow("outgoing unanswered to 203") << "en" << CallFlow::outgoing << false << "203"
                                                    << "Outgoing, no answer";
        // An internal flow is worded as outgoing, and without an answer it gets no suffix either.
        QTest::newRow("internal unanswered") << "en" << CallFlow::internal << false << nine << "Outgoing, no answer";
        QTest::newRow("incoming from nine digits") << "en" << CallFlow::incoming << true << nine << "Incoming";
        QTest::newRow("incoming from 203") << "en" << CallFlow::incoming << true << "203"
                                           << "Incoming, internal";
        QTest::newRow("outgoing to nine digits") << "en" << CallFlow::outgoing << true << nine << "Outgoing";
        // Here the flow alone brings the suffix, since a nine-digit number would not count as
        // internal.
        QTest::newRow("internal flow answered") << "en" << CallFlow::internal << true << nine << "Outgoing, internal";
        QTest::newRow("pl missed") << "pl" << CallFlow::incoming << false << nine << "Nieodebrane";
        QTest::newRow("pl no answer") << "pl" << CallFlow::outgoing << false << "203"
                                      << "Wychodzące, bez odpowiedzi";
        QTest::newRow("pl incoming") << "pl" << CallFlow::incoming << true << nine << "Przychodzące";
        QTest::newRow("pl incoming internal") << "pl" << CallFlow::incoming << true << "203"
                                              << "Przychodzące, wewnętrzne";
        QTest::newRow("pl outgoing internal") << "pl" << CallFlow::internal << true << nine << "Wychodzące, wewnętrzne";
    }
    void kind()
    {
        QFETCH(QString, language);
        QFETCH(CallFlow, flow);
        QFETCH(bool, answered);
        QFETCH(QString, counterparty);
        QFETCH(QString, kind);
        QCOMPARE(callKind(::language(language), call(flow, answered, counterparty)), kind);
    }

    void internal_data()
    {
        QTest::addColumn<CallFlow>("flow");
        QTest::addColumn<QString>("counterparty");
        QTest::addColumn<bool>("internal");
        QTest::newRow("empty") << CallFlow::incoming << "" << false;
        // The flow is decisive before the number is looked at: an empty number is not internal by
        // itself, yet it is with an internal flow.
        QTest::newRow("empty with internal flow") << CallFlow::internal << "" << true;
        // No digits at all still counts as internal as long as the text is not empty.
        QTest::newRow("letters only") << CallFlow::incoming << "Reception" << true;
        // Six digits are the longest internal number and seven the first external one, so these
        // two rows hold the limit from both sides.
        QTest::newRow("six digits") << CallFlow::outgoing << "123456" << true;
        QTest::newRow("seven digits") << CallFlow::outgoing << "1234567" << false;
        // Digits are counted, not characters: "+2 0 3" is six characters long but has three
        // digits.
        QTest::newRow("three digits with plus and blanks") << CallFlow::incoming << "+2 0 3" << true;
        QTest::newRow("nine digits with internal flow") << CallFlow::internal << "600100200" << true;
    }
    void internal()
    {
        QFETCH(CallFlow, flow);
        QFETCH(QString, counterparty);
        QFETCH(bool, internal);
        QCOMPARE(isInternalCall(call(flow, true, counterparty)), internal);
    }

    void length_data()
    {
        QTest::addColumn<qint64>("seconds");
        QTest::addColumn<QString>("length");
        QTest::newRow("0") << qint64(0) << "0:00";
        QTest::newRow("59") << qint64(59) << "0:59";
        QTest::newRow("60") << qint64(60) << "1:00";
        QTest::newRow("65") << qint64(65) << "1:05";
        // Minutes do not roll over into hours: 3725 = 62 * 60 + 5, hence 62:05 and not 1:02:05.
        QTest::newRow("3725") << qint64(3725) << "62:05";
    }
    void length()
    {
        QFETCH(qint64, seconds);
        QFETCH(QString, length);
        QCOMPARE(callLength(call(CallFlow::incoming, true, QStringLiteral("203"), seconds)), length);
    }

    void day_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QDateTime>("moment");
        QTest::addColumn<QDateTime>("now");
        QTest::addColumn<QString>("day");
        const QDateTime now = local(2026, 12, 13, 15);
        QTest::newRow("today") << "en" << local(2026, 12, 13, 8) << now << "Today, 13 December";
        QTest::newRow("today pl") << "pl" << local(2026, 12, 13, 8) << now << "Dzisiaj, 13 grudnia";
        // Calendar days count, not elapsed hours: 23:59 is just 15 hours and a minute before now,
        // and still yesterday.
        QTest::newRow("yesterday late") << "en" << local(2026, 12, 12, 23, 59) << now << "Yesterday, 12 December";
        QTest::newRow("yesterday pl") << "pl" << local(2026, 12, 12, 9) << now << "Wczoraj, 12 grudnia";
        QTest::newRow("two days back") << "en" << local(2026, 12, 11, 9) << now << "Friday, 11 December";
        QTest::newRow("two days back pl") << "pl" << local(2026, 12, 11, 9) << now << "Piątek, 11 grudnia";
        // The year is added when it differs from the year of now.
        QTest::newRow("last year") << "en" << local(2025, 12, 11, 9) << now << "Thursday, 11 December 2025";
        // A moment on a day after now gets the word for today together with its own date.
        QTest::newRow("later day") << "en" << local(2026, 12, 14, 9) << now << "Today, 14 December";
        // The spring change: 30 March 2025 had 23 hours, so midnight to midnight is 47 hours.
        QTest::newRow("two days back across the change")
            << "en" << local(2025, 3, 29, 12) << local(2025, 3, 31, 10) << "Saturday, 29 March";
        // Dividing elapsed hours by 24 would fail on both rows: 47 hours give one whole day
        // instead of two, and the 23 hours from midnight to midnight here give none, which would
        // read as today.
        QTest::newRow("yesterday across the change")
            << "en" << local(2025, 3, 30, 12) << local(2025, 3, 31, 0, 30) << "Yesterday, 30 March";
    }
    void day()
    {
        QFETCH(QString, language);
        QFETCH(QDateTime, moment);
        QFETCH(QDateTime, now);
        QFETCH(QString, day);
        // Both moments go in as UTC, so the function has to convert them to the zone itself. Half
        // past midnight on 31 March in Warsaw is 22:30 UTC on the 30th; days taken in UTC would
        // make the last row today.
        QCOMPARE(desktopCallDay(::language(language), moment.toUTC(), now.toUTC(), warsaw), day);
    }

    void copiesTheNumber()
    {
        auto view = std::make_unique<QObject>();
        // The pointer turns null by itself once the view is destroyed, which is how the copying
        // function can tell that there is nowhere to show the snack.
        QPointer<QObject> alive(view.get());
        QVERIFY(copyCallNumber(alive, QStringLiteral("+48600100200")));
        // The clipboard receives the grouped form, not the raw digits that were passed in.
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("+48 600 100 200"));
        view.reset();
        // Copied all the same, but no snack for a view that has gone.
        QVERIFY(!copyCallNumber(alive, QStringLiteral("203")));
        // The clipboard held the longer number until now, so this text proves that the second copy
        // took place although the call returned false.
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("203"));
    }
};

// The clipboard belongs to the GUI application object, so the main without a GUI would not do
// here.
QTEST_MAIN(DesktopHistoryTextsTest)
#include "test_desktop_history_texts.moc"
