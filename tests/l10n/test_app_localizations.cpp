// The catalogues: counted texts in both languages, placeholders, language codes, and that the two
// languages carry the same texts.

#include "l10n/app_localizations.h"

#include <QRegularExpression>
#include <QTest>

#include <stdexcept>

using namespace vq;

// Data-driven tests check plural wording, plural categories and language codes against fixed rows,
// while the other tests compare the Polish and English catalogues with each other, id by id.
// Everything goes through lookupAppLocalizations except the direct checks of fillPlaceholders and
// canonicalLanguageCode. The tests share no fields, so they do not depend on the order in which
// they run.
class TestAppLocalizations : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void countedTexts_data();
    void countedTexts();
    void attachChosenInsertsTheSize_data();
    void attachChosenInsertsTheSize();
    void pluralCategories_data();
    void pluralCategories();
    void catalogueOperations();
    void bothLanguagesCarryTheSameTexts();
    void bothLanguagesTakeTheSameArguments();
    void placeholdersAreFilledInOnePass();
    void lookup();
    void canonicalCodes_data();
    void canonicalCodes();
};

void TestAppLocalizations::countedTexts_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("id");
    QTest::addColumn<qint64>("n");
    QTest::addColumn<QString>("expected");

    struct Row {
        const char *language;
        const char *id;
        qint64 n;
        const char *expected;
    };
    // The Polish rows sit on the edges of the plural rule: 1 has its own form, numbers ending in 2
    // to 4 take the second form unless they end in 12 to 14, and the rest take the third. So 22
    // gives "połączenia", but 12 and 21 give "połączeń". voicemailUnreadCount has a separate
    // wording for zero in both languages, and the 10000 rows require digits without a group
    // separator.
    const Row rows[] = {
        {"en", "devicesCount", 1, "1 device"},
        {"en", "devicesCount", 0, "0 devices"},
        {"en", "devicesCount", 2, "2 devices"},
        {"pl", "devicesCount", 1, "1 urządzenie"},
        {"pl", "devicesCount", 3, "3 urządzenia"},
        {"pl", "devicesCount", 5, "5 urządzeń"},
        {"pl", "devicesCount", 22, "22 urządzenia"},
        {"en", "filesItemsCount", 1, "1 item"},
        {"en", "filesItemsCount", 14, "14 items"},
        {"pl", "filesItemsCount", 1, "1 element"},
        {"pl", "filesItemsCount", 4, "4 elementy"},
        {"pl", "filesItemsCount", 13, "13 elementów"},
        {"en", "desktopSearchResults", 1, "1 result"},
        {"en", "desktopSearchResults", 7, "7 results"},
        {"pl", "desktopSearchResults", 1, "1 wynik"},
        {"pl", "desktopSearchResults", 2, "2 wyniki"},
        {"pl", "desktopSearchResults", 0, "0 wyników"},
        {"en", "chatCallMissedCount", 1, "1 missed call"},
        {"en", "chatCallMissedCount", 3, "3 missed calls"},
        {"pl", "chatCallMissedCount", 1, "1 nieodebrane połączenie"},
        {"pl", "chatCallMissedCount", 3, "3 nieodebrane połączenia"},
        {"pl", "chatCallMissedCount", 22, "22 nieodebrane połączenia"},
        {"pl", "chatCallMissedCount", 5, "5 nieodebranych połączeń"},
        {"pl", "chatCallMissedCount", 12, "12 nieodebranych połączeń"},
        {"pl", "chatCallMissedCount", 21, "21 nieodebranych połączeń"},
        {"en", "phoneContactNumbers", 1, "1 number"},
        {"en", "phoneContactNumbers", 2, "2 numbers"},
        {"pl", "phoneContactNumbers", 1, "1 numer"},
        {"pl", "phoneContactNumbers", 24, "24 numery"},
        {"pl", "phoneContactNumbers", 11, "11 numerów"},
        {"en", "conferenceRoomLimit", 1, "Up to 1 person"},
        {"en", "conferenceRoomLimit", 10, "Up to 10 people"},
        {"pl", "conferenceRoomLimit", 1, "Do 1 osoby"},
        {"pl", "conferenceRoomLimit", 3, "Do 3 osób"},
        {"pl", "conferenceRoomLimit", 10, "Do 10 osób"},
        {"en", "voicemailUnreadCount", 0, "none not heard"},
        {"en", "voicemailUnreadCount", 1, "1 not heard"},
        {"en", "voicemailUnreadCount", 4, "4 not heard"},
        {"pl", "voicemailUnreadCount", 0, "brak nieodsłuchanych"},
        {"pl", "voicemailUnreadCount", 1, "1 nieodsłuchana"},
        {"pl", "voicemailUnreadCount", 2, "2 nieodsłuchane"},
        {"pl", "voicemailUnreadCount", 5, "5 nieodsłuchanych"},
        {"en", "teamPeopleCount", 0, "0 people"},
        {"en", "teamPeopleCount", 1, "1 person"},
        {"en", "teamPeopleCount", 2, "2 people"},
        {"pl", "teamPeopleCount", 0, "0 osób"},
        {"pl", "teamPeopleCount", 1, "1 osoba"},
        {"pl", "teamPeopleCount", 3, "3 osoby"},
        {"pl", "teamPeopleCount", 112, "112 osób"},
        {"en", "historyMissedCount", 1, "1 missed"},
        {"en", "historyMissedCount", 9, "9 missed"},
        {"pl", "historyMissedCount", 1, "1 nieodebrane"},
        {"pl", "historyMissedCount", 3, "3 nieodebrane"},
        {"pl", "historyMissedCount", 22, "22 nieodebrane"},
        {"pl", "historyMissedCount", 5, "5 nieodebranych"},
        {"pl", "historyMissedCount", 12, "12 nieodebranych"},
        {"en", "devicesCount", 10000, "10000 devices"},
        {"pl", "devicesCount", 10002, "10002 urządzenia"},
    };
    for (const Row &row : rows) {
        // The row name is formatted printf-style, so the cast makes the argument match %lld. The
        // expected text is decoded as UTF-8 because Latin-1 would split each Polish letter into
        // two wrong characters.
        QTest::addRow("%s %s %lld", row.language, row.id, static_cast<long long>(row.n))
            << QString::fromLatin1(row.language) << QString::fromLatin1(row.id) << row.n
            << QString::fromUtf8(row.expected);
    }
}

void TestAppLocalizations::countedTexts()
{
    QFETCH(QString, language);
    QFETCH(QString, id);
    QFETCH(qint64, n);
    QFETCH(QString, expected);
    QCOMPARE(lookupAppLocalizations(language).plural(id, n), expected);
}

// The size arrives as finished text and must appear unchanged, while n alone selects the wording.
void TestAppLocalizations::attachChosenInsertsTheSize_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<qint64>("n");
    QTest::addColumn<QString>("expected");
    // The count is spelled qint64(1) because Qt Test requires each value to have the type of its
    // column; a plain int would not match.
    QTest::newRow("en one") << "en" << qint64(1) << "1 file chosen, 2 MB";
    QTest::newRow("en other") << "en" << qint64(3) << "3 files chosen, 2 MB";
    QTest::newRow("pl one") << "pl" << qint64(1) << QString::fromUtf8("Wybrano 1 plik, 2 MB");
    QTest::newRow("pl few") << "pl" << qint64(3) << QString::fromUtf8("Wybrano 3 pliki, 2 MB");
    QTest::newRow("pl many uses other") << "pl" << qint64(7) << QString::fromUtf8("Wybrano 7 plików, 2 MB");
}

void TestAppLocalizations::attachChosenInsertsTheSize()
{
    QFETCH(QString, language);
    QFETCH(qint64, n);
    QFETCH(QString, expected);
    QCOMPARE(lookupAppLocalizations(language).desktopAttachChosen(n, QStringLiteral("2 MB")), expected);
}

// These rows test the choice of category apart from any text, so a failure here points to the rule
// and not to a catalogue entry.
void TestAppLocalizations::pluralCategories_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<qint64>("n");
    QTest::addColumn<QString>("category");
    QTest::newRow("en 1") << "en" << qint64(1) << "one";
    QTest::newRow("en 0") << "en" << qint64(0) << "other";
    QTest::newRow("en 21") << "en" << qint64(21) << "other";
    QTest::newRow("pl 1") << "pl" << qint64(1) << "one";
    QTest::newRow("pl 0") << "pl" << qint64(0) << "many";
    QTest::newRow("pl 2") << "pl" << qint64(2) << "few";
    QTest::newRow("pl 12") << "pl" << qint64(12) << "many";
    QTest::newRow("pl 14") << "pl" << qint64(14) << "many";
    // The last two digits decide: 104 ends in 04 and is "few", whereas 12 and 14 above are "many"
    // despite their last digit.
    QTest::newRow("pl 104") << "pl" << qint64(104) << "few";
    QTest::newRow("pl 111") << "pl" << qint64(111) << "many";
    // This count does not fit in 32 bits. Cut down to 32 bits it would become 705032704, which
    // ends in 04 and would give "few", so the row fails if the number is narrowed on the way.
    QTest::newRow("pl 5000000000") << "pl" << qint64(5000000000) << "many";
}

void TestAppLocalizations::pluralCategories()
{
    QFETCH(QString, language);
    QFETCH(qint64, n);
    QFETCH(QString, category);
    QCOMPARE(lookupAppLocalizations(language).pluralCategory(n), category);
}

// Calls the named accessors instead of passing an id to plural(), so it catches an accessor tied
// to the wrong entry.
void TestAppLocalizations::catalogueOperations()
{
    const AppLocalizations &pl = lookupAppLocalizations(u"pl");
    const AppLocalizations &en = lookupAppLocalizations(u"en");
    QCOMPARE(pl.cancel(), QStringLiteral("Anuluj"));
    QCOMPARE(en.cancel(), QStringLiteral("Cancel"));
    QCOMPARE(pl.appTitle(), QStringLiteral("Velloquin"));
    QCOMPARE(en.appTitle(), QStringLiteral("Velloquin"));
    QCOMPARE(pl.historyMissedCount(22), QStringLiteral("22 nieodebrane"));
    QCOMPARE(en.voicemailUnreadCount(0), QStringLiteral("none not heard"));
    // The flag selects between two wordings of one id: true gives the desktop text, false the
    // phone text.
    QCOMPARE(pl.deviceText(u"languageSystem", true), QStringLiteral("Jak w systemie"));
    QCOMPARE(pl.deviceText(u"languageSystem", false), QStringLiteral("Jak w telefonie"));
}

void TestAppLocalizations::bothLanguagesCarryTheSameTexts()
{
    const AppLocalizations &pl = lookupAppLocalizations(u"pl");
    const AppLocalizations &en = lookupAppLocalizations(u"en");
    // The id lists are compared first, and a mismatch ends the test, so the loops below run only
    // when both catalogues have the same ids.
    QCOMPARE(pl.textIds(), en.textIds());
    QCOMPARE(pl.pluralIds(), en.pluralIds());
    QCOMPARE(pl.deviceIds(), en.deviceIds());
    // The loop goes over pointers because an initializer list cannot hold references, and listing
    // the objects themselves would copy them.
    for (const AppLocalizations *catalogue : {&pl, &en}) {
        for (const QString &id : catalogue->textIds())
            QVERIFY2(!catalogue->text(id).isEmpty(), qPrintable(id));
        // Only the "other" form is demanded of every counted text; the remaining forms are not
        // checked for here.
        for (const QString &id : catalogue->pluralIds())
            QVERIFY2(catalogue->pluralForms(id).contains(QStringLiteral("other")), qPrintable(id));
        for (const QString &id : catalogue->deviceIds()) {
            QVERIFY2(!catalogue->deviceText(id, true).isEmpty(), qPrintable(id));
            QVERIFY2(!catalogue->deviceText(id, false).isEmpty(), qPrintable(id));
        }
    }
}

namespace {
// Returns the distinct names in braces, sorted: "{size}, {n} of {n}" gives "n", "size". Only
// letters, digits and underscores count as a name, so "{a b}" is skipped.
QStringList placeholders(const QString &text)
{
    QStringList names;
    static const QRegularExpression pattern(QStringLiteral("\\{(\\w+)\\}"));
    for (auto it = pattern.globalMatch(text); it.hasNext();)
        names << it.next().captured(1);
    // Languages may order or repeat arguments differently; sorting and dropping duplicates makes
    // the comparison depend only on which names occur.
    names.sort();
    names.removeDuplicates();
    return names;
}
} // namespace

// Walks the English ids only, which covers Polish as well as long as
// bothLanguagesCarryTheSameTexts passes.
void TestAppLocalizations::bothLanguagesTakeTheSameArguments()
{
    const AppLocalizations &pl = lookupAppLocalizations(u"pl");
    const AppLocalizations &en = lookupAppLocalizations(u"en");
    for (const QString &id : en.textIds())
        QVERIFY2(placeholders(pl.text(id)) == placeholders(en.text(id)), qPrintable(id));
    for (const QString &id : en.pluralIds()) {
        // The four counts reach the Polish "many", "one", "few" and "many" forms, with 0 included
        // because a text may word zero separately. plural() has already put the count in, so what
        // is compared is the names still left to fill.
        for (const qint64 n : {0, 1, 3, 5})
            QVERIFY2(placeholders(pl.plural(id, n)) == placeholders(en.plural(id, n)), qPrintable(id));
    }
    for (const QString &id : en.deviceIds()) {
        // The English desktop wording serves as the reference for the other three combinations of
        // language and device.
        const QStringList desktop = placeholders(en.deviceText(id, true));
        QVERIFY2(placeholders(en.deviceText(id, false)) == desktop, qPrintable(id));
        QVERIFY2(placeholders(pl.deviceText(id, true)) == desktop, qPrintable(id));
        QVERIFY2(placeholders(pl.deviceText(id, false)) == desktop, qPrintable(id));
    }
}

void TestAppLocalizations::placeholdersAreFilledInOnePass()
{
    // The value put in for {a} looks like a placeholder itself but must not be scanned again: the
    // result is "{b} and x", where a replacement name after name could give "x and x".
    QCOMPARE(fillPlaceholders(u"{a} and {b}", {{"a", "{b}"}, {"b", "x"}}), QStringLiteral("{b} and x"));
    // A name without a value stays as written, and so does a brace that is never closed.
    QCOMPARE(fillPlaceholders(u"{unknown} {", {{"a", "1"}}), QStringLiteral("{unknown} {"));
    // The same rule through a real text: a size of "{n}" must stay literal and not turn into the
    // count 2.
    QCOMPARE(lookupAppLocalizations(u"en").desktopAttachChosen(2, QStringLiteral("{n}")),
             QStringLiteral("2 files chosen, {n}"));
}

void TestAppLocalizations::lookup()
{
    QVERIFY(lookupAppLocalizations(u"pl").isPolish());
    QVERIFY(!lookupAppLocalizations(u"en").isPolish());
    QCOMPARE(lookupAppLocalizations(u"en").localeName(), QStringLiteral("en"));
    // Addresses are compared, not contents: repeated lookups must return the same object, not a
    // fresh copy.
    QCOMPARE(&lookupAppLocalizations(u"pl"), &lookupAppLocalizations(u"pl"));
    // An unsupported or empty code throws instead of falling back to a default language, so
    // callers must settle on "pl" or "en" beforehand.
    QVERIFY_THROWS_EXCEPTION(std::invalid_argument, lookupAppLocalizations(u"de"));
    QVERIFY_THROWS_EXCEPTION(std::invalid_argument, lookupAppLocalizations(u""));
}

void TestAppLocalizations::canonicalCodes_data()
{
    QTest::addColumn<QString>("tag");
    QTest::addColumn<QString>("code");
    QTest::newRow("pl") << "pl" << "pl";
    QTest::newRow("pl-PL") << "pl-PL" << "pl";
    // Both the region after the underscore and the encoding after the dot are dropped.
    QTest::newRow("posix name") << "pl_PL.UTF-8" << "pl";
    QTest::newRow("en-US") << "en-US" << "en";
    QTest::newRow("script and region") << "en-Latn-GB" << "en";
    // Old ISO 639 codes are replaced by their current ones, also when a region follows. The result
    // need not be a language that has a catalogue.
    QTest::newRow("deprecated Hebrew") << "iw" << "he";
    QTest::newRow("deprecated Hebrew with region") << "iw-IL" << "he";
    QTest::newRow("deprecated Indonesian") << "in" << "id";
    // Tags that name no language give an empty code. lookupAppLocalizations throws on that, so the
    // result cannot be passed on unchecked.
    QTest::newRow("C locale") << "C" << "";
    QTest::newRow("empty") << "" << "";
    QTest::newRow("undetermined") << "und" << "";
}

void TestAppLocalizations::canonicalCodes()
{
    QFETCH(QString, tag);
    QFETCH(QString, code);
    QCOMPARE(canonicalLanguageCode(tag), code);
}

QTEST_GUILESS_MAIN(TestAppLocalizations)
#include "test_app_localizations.moc"
