// Moments, sizes and search keys in both languages.

#include "app/text/search_match.h"
#include "app/text/text_formats.h"

#include <QTest>
#include <QTimeZone>

using namespace vq;

// Checks the texts for moments, list times, day labels and byte counts in English and Polish, and
// then the folding, matching and highlighting used by search. Most tests are pairs: a function
// ending in _data fills a table and its partner runs once for each row. The time tests pass both
// the present moment and the zone to the formatter, so the results do not depend on the clock or
// zone of the machine. The search tests build on folding: a query and a text are compared without
// regard to case or Polish accents, yet a highlight is given as a range in the text as shown.
class TestTextFormats : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void moment_data();
    void moment();
    void momentAcrossDaylightSaving();
    void listAndDay_data();
    void listAndDay();
    void bytes_data();
    void bytes();
    void fold_data();
    void fold();
    void matches_data();
    void matches();
    void highlight_data();
    void highlight();
    void highlightIsEscapedRichText();
};

namespace {
// The expected texts are Warsaw times while the moments are mostly built in UTC, so the formatter
// has to convert before it picks a day or prints an hour.
const QTimeZone warsaw("Europe/Warsaw");
// Now: 14 March 2026, 10:00 in Warsaw (09:00 UTC).
const QDateTime now(QDate(2026, 3, 14), QTime(9, 0), Qt::UTC);
} // namespace

void TestTextFormats::moment_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<QDateTime>("moment");
    QTest::addColumn<QString>("expected");
    // Warsaw is one hour ahead of UTC in winter, so 07:05 UTC has to appear as 08:05.
    const QDateTime earlierToday(QDate(2026, 3, 14), QTime(7, 5), Qt::UTC);
    QTest::newRow("en today") << "en" << earlierToday << "today at 08:05";
    QTest::newRow("pl today") << "pl" << earlierToday << QString::fromUtf8("dziś o 08:05");
    // 23:50 local yesterday is less than 24 hours ago and still yesterday.
    const QDateTime lateYesterday(QDate(2026, 3, 13), QTime(22, 50), Qt::UTC);
    QTest::newRow("en yesterday") << "en" << lateYesterday << "yesterday at 23:50";
    QTest::newRow("pl yesterday") << "pl" << lateYesterday << "wczoraj o 23:50";
    // 23:30 UTC on the 13th is already the 14th in Warsaw.
    const QDateTime utcYesterdayLocalToday(QDate(2026, 3, 13), QTime(23, 30), Qt::UTC);
    QTest::newRow("local date decides") << "en" << utcYesterdayLocalToday << "today at 00:30";
    const QDateTime twoDaysAgo(QDate(2026, 3, 12), QTime(12, 15), Qt::UTC);
    QTest::newRow("en this year") << "en" << twoDaysAgo << "Mar 12, 13:15";
    QTest::newRow("pl this year") << "pl" << twoDaysAgo << "12 mar, 13:15";
    // A coming day has no word of its own here: it gets the date form, without the year because
    // the year is the current one.
    const QDateTime tomorrow(QDate(2026, 3, 15), QTime(8, 0), Qt::UTC);
    QTest::newRow("en tomorrow") << "en" << tomorrow << "Mar 15, 09:00";
    // A moment from another calendar year carries its year, even though it is less than three
    // months back.
    const QDateTime lastYear(QDate(2025, 12, 30), QTime(16, 45), Qt::UTC);
    QTest::newRow("en last year") << "en" << lastYear << "Dec 30, 2025, 17:45";
    QTest::newRow("pl last year") << "pl" << lastYear << "30 gru 2025, 17:45";
    // The offset is given in seconds. 04:00 at five hours behind UTC is 09:00 UTC, which is 10:00
    // in Warsaw and equal to now.
    const QDateTime offsetMoment(QDate(2026, 3, 14), QTime(4, 0), QTimeZone(-5 * 3600));
    QTest::newRow("moment in another zone") << "en" << offsetMoment << "today at 10:00";
}

void TestTextFormats::moment()
{
    QFETCH(QString, language);
    QFETCH(QDateTime, moment);
    QFETCH(QString, expected);
    // The moment comes before the present. Both are QDateTime, so swapping them would still
    // compile.
    QCOMPARE(formatMoment(lookupAppLocalizations(language), moment, now, warsaw), expected);
}

void TestTextFormats::momentAcrossDaylightSaving()
{
    // Summer time starts on 29 March 2026 at 02:00 in Warsaw: the day before has 23:30 local,
    // 22:30 UTC; the next morning at 09:00 local is 07:00 UTC.
    const QDateTime lateSaturday(QDate(2026, 3, 28), QTime(22, 30), Qt::UTC);
    // Only 8.5 hours pass between the two moments although the local clocks differ by 9.5, so the
    // calendar date has to decide what yesterday means.
    const QDateTime sundayMorning(QDate(2026, 3, 29), QTime(7, 0), Qt::UTC);
    QCOMPARE(formatMoment(lookupAppLocalizations(u"en"), lateSaturday, sundayMorning, warsaw),
             QStringLiteral("yesterday at 23:30"));
    // Summer time ends on 25 October 2026 at 03:00 in Warsaw (a day of 25 hours): 23:30 on the 24th is
    // 21:30 UTC; the next morning at 09:00 local is 08:00 UTC.
    const QDateTime lateOctoberSaturday(QDate(2026, 10, 24), QTime(21, 30), Qt::UTC);
    // Here 10.5 hours pass while the local clocks differ by 9.5, because the hour before 03:00
    // occurs twice.
    const QDateTime octoberSundayMorning(QDate(2026, 10, 25), QTime(8, 0), Qt::UTC);
    QCOMPARE(formatMoment(lookupAppLocalizations(u"pl"), lateOctoberSaturday, octoberSundayMorning, warsaw),
             QStringLiteral("wczoraj o 23:30"));
}

void TestTextFormats::listAndDay_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<QDateTime>("moment");
    // The present is a column here, unlike in moment_data(), because the daylight saving rows need
    // their own.
    QTest::addColumn<QDateTime>("at");
    QTest::addColumn<QString>("listTime");
    QTest::addColumn<QString>("dayLabel");
    const QDateTime earlierToday(QDate(2026, 3, 14), QTime(7, 5), Qt::UTC);
    QTest::newRow("en today") << "en" << earlierToday << now << "08:05" << "Today";
    QTest::newRow("pl today") << "pl" << earlierToday << now << "08:05" << "Dzisiaj";
    const QDateTime lateYesterday(QDate(2026, 3, 13), QTime(22, 50), Qt::UTC);
    QTest::newRow("en late yesterday") << "en" << lateYesterday << now << "Yesterday" << "Yesterday";
    QTest::newRow("pl late yesterday") << "pl" << lateYesterday << now << "Wczoraj" << "Wczoraj";
    const QDateTime twoDaysAgo(QDate(2026, 3, 12), QTime(12, 15), Qt::UTC);
    // 12 March 2026 is a Thursday. The list shortens a recent day to its weekday, while the day
    // label gives the date.
    QTest::newRow("en two days ago") << "en" << twoDaysAgo << now << "Thu" << "March 12";
    QTest::newRow("pl two days ago") << "pl" << twoDaysAgo << now << QString::fromUtf8("Czw.") << "12 marca";
    // Exactly seven days back is the same weekday as today, so a weekday name would be ambiguous
    // and the list changes to a date.
    const QDateTime weekAgo(QDate(2026, 3, 7), QTime(12, 15), Qt::UTC);
    QTest::newRow("en a week ago") << "en" << weekAgo << now << "Mar 7" << "March 7";
    // A future moment is treated as today by both functions: the list shows its time and the label
    // says Today. formatMoment() differs and gives the date of such a moment.
    const QDateTime tomorrow(QDate(2026, 3, 15), QTime(8, 0), Qt::UTC);
    QTest::newRow("en tomorrow") << "en" << tomorrow << now << "09:00" << "Today";
    const QDateTime lastYear(QDate(2025, 12, 30), QTime(16, 45), Qt::UTC);
    QTest::newRow("en last year") << "en" << lastYear << now << "Dec 30, 2025" << "December 30, 2025";
    QTest::newRow("pl last year") << "pl" << lastYear << now << "30 gru 2025" << "30 grudnia 2025";
    // Summer time starts on 29 March 2026 in Warsaw: 23:30 on the 28th is yesterday the next morning.
    const QDateTime lateSaturday(QDate(2026, 3, 28), QTime(22, 30), Qt::UTC);
    const QDateTime sundayMorning(QDate(2026, 3, 29), QTime(7, 0), Qt::UTC);
    QTest::newRow("across daylight saving") << "en" << lateSaturday << sundayMorning << "Yesterday" << "Yesterday";
    // Summer time ends on 25 October 2026 in Warsaw: 23:30 on the 24th is yesterday at 09:00 the next
    // day, and 00:30 on the 23rd is two days ago, a Friday.
    const QDateTime lateOctoberSaturday(QDate(2026, 10, 24), QTime(21, 30), Qt::UTC);
    const QDateTime octoberSundayMorning(QDate(2026, 10, 25), QTime(8, 0), Qt::UTC);
    QTest::newRow("end of daylight saving, pl") << "pl" << lateOctoberSaturday << octoberSundayMorning << "Wczoraj"
                                                << "Wczoraj";
    // 22:30 UTC on the 22nd is 00:30 on the 23rd in Warsaw, which is still two hours ahead. The
    // local date therefore gives Friday and October 23, where the UTC date would give Thursday.
    const QDateTime earlyOctoberFriday(QDate(2026, 10, 22), QTime(22, 30), Qt::UTC);
    QTest::newRow("end of daylight saving, two days") << "en" << earlyOctoberFriday << octoberSundayMorning << "Fri"
                                                      << "October 23";
}

void TestTextFormats::listAndDay()
{
    QFETCH(QString, language);
    QFETCH(QDateTime, moment);
    QFETCH(QDateTime, at);
    QFETCH(QString, listTime);
    QFETCH(QString, dayLabel);
    const AppLocalizations &l10n = lookupAppLocalizations(language);
    // One row feeds both functions, so the list time and the day label are checked against the
    // same pair of moments.
    QCOMPARE(formatListTime(l10n, moment, at, warsaw), listTime);
    QCOMPARE(formatDayLabel(l10n, moment, at, warsaw), dayLabel);
}

void TestTextFormats::bytes_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<qint64>("count");
    QTest::addColumn<QString>("expected");
    QTest::newRow("zero") << "en" << qint64(0) << "0 B";
    // The last count shown in bytes. The unit changes at 1024 and not at 1000.
    QTest::newRow("1023") << "en" << qint64(1023) << "1023 B";
    QTest::newRow("1024") << "en" << qint64(1024) << "1 KB";
    QTest::newRow("1536 en") << "en" << qint64(1536) << "1.5 KB";
    // The decimal separator follows the language: a point in English, a comma in Polish.
    QTest::newRow("1536 pl") << "pl" << qint64(1536) << "1,5 KB";
    // A whole result is printed without a fraction, so 10240 / 1024 gives 10 and not 10.0.
    QTest::newRow("10240") << "en" << qint64(10240) << "10 KB";
    QTest::newRow("one MB") << "pl" << qint64(1048576) << "1 MB";
    // 1000 is below 1024, so the unit stays KB, and the four digits get no thousands separator.
    QTest::newRow("no grouping") << "en" << qint64(1000 * 1024) << "1000 KB";
    // 2684354560 is 2.5 times 1024 to the third power. It does not fit in 32 bits, so the count
    // has to stay a qint64.
    QTest::newRow("GB with fraction") << "pl" << qint64(2684354560) << "2,5 GB";
    // The leading qint64(1) makes the whole product 64-bit; as plain int it would overflow. TB is
    // the largest unit, so 1024 of them are not turned into a bigger one.
    QTest::newRow("1024 TB") << "en" << qint64(1) * 1024 * 1024 * 1024 * 1024 * 1024 << "1024 TB";
    // A negative count is not scaled: -2048 stays in bytes and does not become -2 KB.
    QTest::newRow("negative") << "en" << qint64(-2048) << "-2048 B";
}

void TestTextFormats::bytes()
{
    QFETCH(QString, language);
    QFETCH(qint64, count);
    QFETCH(QString, expected);
    // formatBytes() takes the language code itself, not an AppLocalizations object as the time
    // formatters do.
    QCOMPARE(formatBytes(count, language), expected);
}

void TestTextFormats::fold_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("folded");
    // Folding turns the Polish letters into their base letters. The letter ł has no Unicode
    // decomposition, so removing combining marks after normalization would not be enough.
    QTest::newRow("small letters") << QString::fromUtf8("zażółć gęślą jaźń") << "zazolc gesla jazn";
    QTest::newRow("capitals") << QString::fromUtf8("ŁÓDŹ Świętokrzyska Ćma") << "lodz swietokrzyska cma";
    QTest::newRow("plain text") << "Anna Nowak 101" << "anna nowak 101";
    QTest::newRow("mixed") << QString::fromUtf8("Zażółć GĘŚLĄ jaźń") << "zazolc gesla jazn";
    // Only the Polish accents are folded. É and Ü are lowered but keep their marks, so a search
    // for "emile" does not find this name.
    QTest::newRow("other accents stay") << QString::fromUtf8("Émile Müller") << QString::fromUtf8("émile müller");
    QTest::newRow("turtle") << QString::fromUtf8("ŻÓŁW") << "zolw";
    // A surrogate without its partner has to pass through unchanged, and the letter after it must
    // still be lowered.
    QTest::newRow("lone surrogate") << QString(QChar(0xD800)) + u'A' << QString(QChar(0xD800)) + u'a';
}

void TestTextFormats::matches_data()
{
    QTest::addColumn<QString>("query");
    QTest::addColumn<QString>("text");
    // The number is a QVariant so that a row can say there is no number at all: an invalid variant
    // becomes std::nullopt in matches().
    QTest::addColumn<QVariant>("number");
    QTest::addColumn<bool>("matches");
    const QString name = QStringLiteral("Ewa Kowalik");
    QTest::newRow("blanks around") << "  kowal  " << name << QVariant() << true;
    QTest::newRow("folded query") << QString::fromUtf8("ŁUK") << QString::fromUtf8("Łukasz Wrona") << QVariant() << true;
    // An empty query matches nothing, although an empty string is formally contained in every
    // text.
    QTest::newRow("empty") << "" << name << QVariant("123") << false;
    QTest::newRow("blanks only") << "   " << name << QVariant("123") << false;
    // The query and the number are both reduced to their digits first: 600100 is found inside
    // 48600100200.
    QTest::newRow("digits run together") << "600 100" << name << QVariant("+48 600-100-200") << true;
    QTest::newRow("digits elsewhere") << "600 100" << name << QVariant("+48 601 000 000") << false;
    // A plus in the query counts. The stored number has none, so "+48" is not found, while "48" in
    // the next row is.
    QTest::newRow("plus only with plus") << "+48" << name << QVariant("48 600 100 200") << false;
    QTest::newRow("no plus either way") << "48" << name << QVariant("48 600 100 200") << true;
    // The name does not contain "anna 2", but for the number only the digit 2 is kept from the
    // query, and that is found in 202.
    QTest::newRow("letters dropped for the number") << "anna 2" << name << QVariant("202") << true;
    QTest::newRow("group title") << "5" << "Team 5" << QVariant() << true;
    QTest::newRow("no number, no digits match") << "5" << name << QVariant() << false;
}

void TestTextFormats::matches()
{
    QFETCH(QString, query);
    QFETCH(QString, text);
    QFETCH(QVariant, number);
    QFETCH(bool, matches);
    const std::optional<QString> n = number.isValid() ? std::optional<QString>(number.toString()) : std::nullopt;
    QCOMPARE(searchMatches(query, text, n), matches);
}

void TestTextFormats::highlight_data()
{
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("query");
    // Start and length count UTF-16 units of the shown text, not of its folded form. A start of -1
    // marks a row that expects no range.
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("length");
    QTest::newRow("folded letters") << QString::fromUtf8("Łukasz Wrona") << "luk" << 0 << 3;
    // The blanks around the query are dropped, and "kas" begins at index 2 of Łukasz.
    QTest::newRow("inside") << QString::fromUtf8("Łukasz Wrona") << " kas " << 2 << 3;
    QTest::newRow("first only") << "anna anna" << "nn" << 1 << 2;
    // İ becomes two units when lowered, i and a combining dot, which puts z at index 2 of the
    // lowered text. The range must be mapped back to index 1 of the shown text.
    QTest::newRow("longer when lowered") << QString::fromUtf8("İzmir") << "zm" << 1 << 2;
    // The query matches only the first of the two lowered units, yet the range has to cover the
    // whole shown letter.
    QTest::newRow("the lengthened letter whole") << QString::fromUtf8("İzmir") << "i" << 0 << 1;
    // The emoji takes two UTF-16 units, so the letter a is at index 2 and not 1.
    QTest::newRow("after a surrogate pair") << QString::fromUtf8("😀ab") << "a" << 2 << 1;
    QTest::newRow("no match") << "Ewa" << "x" << -1 << 0;
    QTest::newRow("blank") << "Ewa" << "  " << -1 << 0;
}

void TestTextFormats::highlight()
{
    QFETCH(QString, shown);
    QFETCH(QString, query);
    QFETCH(int, start);
    QFETCH(int, length);
    const std::optional<TextRange> range = searchHighlight(shown, query);
    // Rows without a match end here, because the comparison below dereferences the optional.
    if (start < 0) {
        QVERIFY(!range);
        return;
    }
    QVERIFY(range);
    // The extra parentheses keep the comma inside the braces from splitting the macro's arguments.
    QCOMPARE(*range, (TextRange{start, length}));
}

void TestTextFormats::highlightIsEscapedRichText()
{
    // The match has to be located in the raw text, where Ew starts at index 3, and the parts
    // escaped afterwards. In the escaped text the same letters start at index 9.
    QCOMPARE(highlightMatch(QStringLiteral("<b>Ewa & co"), QStringLiteral("ew"), QStringLiteral("font-weight:700")),
             QStringLiteral("&lt;b&gt;<span style=\"font-weight:700\">Ew</span>a &amp; co"));
    // Without a match the text comes back with no span, so the style is not used.
    QCOMPARE(highlightMatch(QStringLiteral("Ewa"), QStringLiteral("202"), QStringLiteral("x")), QStringLiteral("Ewa"));
}

void TestTextFormats::fold()
{
    QFETCH(QString, text);
    QFETCH(QString, folded);
    QCOMPARE(foldForSearch(text), folded);
}

QTEST_GUILESS_MAIN(TestTextFormats)
#include "test_text_formats.moc"
