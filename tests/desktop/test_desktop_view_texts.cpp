// The desktop files, contacts and conversation views' texts and rules as tables: the usage of a
// place, a node's kind and details, the columns kept at a width, the attach dialog's summary, button
// and chosen files, the contacts filter, the recent calls (across the spring clock change), and the
// subtitles of a conversation's header.
#include "desktop/contacts/desktop_contacts_model.h"
#include "desktop/contacts/desktop_people.h"
#include "desktop/files/desktop_files.h"
#include "l10n/app_localizations.h"

#include <QTest>

using namespace vq;
using namespace std::chrono;

namespace {

// The value of a column of the current row, inside an expression.
#define fetched(Type, name) (*static_cast<Type *>(QTest::qData(#name, ::qMetaTypeId<Type>())))

// Takes the code as a QString so that a fetched "lang" column can be handed over as it is.
const AppLocalizations &l10nOf(const QString &code) { return lookupAppLocalizations(code); }

// A node without a size is a case of its own: its size text is "-", its details show the kind
// alone, and it adds nothing to a total of chosen files. The kind stays at FileNode's default,
// which the tables below expect to read as a file.
FileNode file(const QString &id, const QString &name, std::optional<qint64> size = std::nullopt)
{
    FileNode node;
    node.id = id;
    node.name = name;
    node.sizeBytes = size;
    return node;
}

// Starts from file() and changes just the kind, so the size stays empty. The id is "f" for any
// name, so two of these cannot be told apart by id.
FileNode folder(const QString &name)
{
    FileNode node = file(QStringLiteral("f"), name);
    node.kind = NodeKind::folder;
    return node;
}

// The name doubles as the subscriber id, so members of one list need different names if their ids
// are to differ.
TeamMember member(const QString &name, const QString &number)
{
    TeamMember m;
    m.subscriberId = name;
    m.displayName = name;
    m.primaryNumber = number;
    return m;
}

// An answered call of 0 seconds unless told otherwise. The flow is fixed to outgoing; the word
// shown for it comes from the function that recentCalls() passes in.
HistoryCall call(const QString &number, const QDateTime &start, bool answered = true, qint64 seconds = 0)
{
    HistoryCall c;
    c.counterparty = number;
    // Qt counts milliseconds since the epoch and this timestamp is built from microseconds, hence
    // the factor of 1000. Without it a call of March 2026 would land in January 1970.
    c.startedAt = Timestamp(microseconds(start.toMSecsSinceEpoch() * 1000));
    c.answered = answered;
    c.billableSeconds = seconds;
    c.flow = CallFlow::outgoing;
    return c;
}

// Each place gets the same figures, 1.5 and 10 times 1024^3 bytes, so its usage reads "1.5 of 10
// GB" and its bar is filled to 0.15. Shared places carry them too, which lets spaceItems() show
// that their usage is left out because of the kind and not for lack of numbers.
FileSpace place(const QString &id, SpaceKind kind, const QString &title)
{
    FileSpace space;
    space.id = id;
    space.kind = kind;
    space.title = title;
    space.usedBytes = 1610612736LL;
    space.quotaBytes = 10737418240LL;
    return space;
}

// Each entry as "title|subtitle|selected|location", headings as "# title", the divider as "--".
QStringList spaceLines(const QList<SpaceItem> &items)
{
    // An entry's four fields are joined even when empty, so "Sales|||/files/space/g1" means no
    // subtitle and not selected. An expected line has to keep its three bars.
    QStringList out;
    for (const SpaceItem &item : items) {
        if (item.kind == SpaceItem::Kind::heading)
            out << QStringLiteral("# ") + item.title;
        else if (item.kind == SpaceItem::Kind::divider)
            out << QStringLiteral("--");
        else
            out << QStringList{item.title, item.subtitle, item.selected ? "selected" : "", item.location}.join('|');
    }
    return out;
}

// A fixed zone, used both to build the times and as the argument of the tested functions, so that
// the expected days and hours do not depend on the zone of the machine.
const QTimeZone warsawZone("Europe/Warsaw");

// Reads its numbers as wall-clock time in Warsaw. The offset follows the date: 08:00 on 28 March
// 2026 is 07:00 UTC, but 08:00 on 29 March is 06:00 UTC.
QDateTime at(int y, int mo, int d, int h, int mi) { return QDateTime(QDate(y, mo, d), QTime(h, mi), warsawZone); }

} // namespace

// Qt Test pairs the slots by name: "x_data" fills a table and "x" then runs once for each of its
// rows. A column must be fetched under the exact name and type it was added with. Where a slot has
// the same name as the function it tests, the call needs "vq::", because inside the class the slot
// hides the free function.
class DesktopViewTextsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The byte counts carry the LL suffix because a streamed value must have its column's type; a
    // plain 0 would be an int, not a qint64.
    void usage_data()
    {
        QTest::addColumn<QString>("lang");
        QTest::addColumn<qint64>("used");
        QTest::addColumn<qint64>("quota");
        QTest::addColumn<QString>("text");
        QTest::addColumn<double>("fill");
        // With both amounts in the same unit, the unit is written once, after the quota. The fill
        // is 1610612736 / 10737418240 = 0.15.
        QTest::newRow("en same unit") << "en" << 1610612736LL << 10737418240LL << "1.5 of 10 GB" << 0.15;
        // Same numbers as above; the decimal comma and the word between the amounts come from the
        // language.
        QTest::newRow("pl same unit") << "pl" << 1610612736LL << 10737418240LL << "1,5 z 10 GB" << 0.15;
        // 536870912 bytes are 512 * 1024^2, so the used amount falls into a smaller unit than the
        // quota and both units are written.
        QTest::newRow("units differ") << "en" << 536870912LL << 10737418240LL << "512 MB of 10 GB" << 0.05;
        // A quota of 0 must give an empty bar, not the result of dividing 0 by 0.
        QTest::newRow("quota 0") << "en" << 0LL << 0LL << "0 of 0 B" << 0.0;
        // 2048 / 1024 would be 2, but the fill stops at 1.0 while the text still tells the real
        // amounts.
        QTest::newRow("over quota") << "en" << 2048LL << 1024LL << "2 of 1 KB" << 1.0;
    }
    void usage()
    {
        QFETCH(QString, lang);
        QFETCH(qint64, used);
        QFETCH(qint64, quota);
        FileSpace space;
        space.usedBytes = used;
        space.quotaBytes = quota;
        QCOMPARE(desktopUsage(l10nOf(lang), space), fetched(QString, text));
        // QCOMPARE allows doubles a small relative difference, so 0.15 and 0.05 need not match to
        // the last bit.
        QCOMPARE(desktopUsageFill(space), fetched(double, fill));
    }

    // "selected" is the id of the open place and "trash" tells whether its trash is shown instead.
    // The expected lines are in the format of spaceLines().
    void spaceItems_data()
    {
        QTest::addColumn<QList<FileSpace>>("spaces");
        QTest::addColumn<QString>("selected");
        QTest::addColumn<bool>("trash");
        QTest::addColumn<QStringList>("lines");
        const FileSpace mine = place("p1", SpaceKind::personal, "Own");
        const FileSpace second = place("p2", SpaceKind::personal, "Second");
        // Not const, since the label is set after place() has built it. That label, "100", becomes
        // the entry's subtitle, while the group below has none and keeps an empty one.
        FileSpace number = place("n1", SpaceKind::sharedNumber, "Reception");
        number.numberLabel = QStringLiteral("100");
        const FileSpace group = place("g1", SpaceKind::group, "Sales");
        // The place titled "Own" is listed as "My files": a personal place's own title is not
        // shown, a shared one's is.
        QTest::newRow("both") << QList<FileSpace>{mine, number, group} << "n1" << false
                              << QStringList{"# Yours",
                                             "My files|1.5 of 10 GB||/files/space/p1",
                                             "# Shared",
                                             "Reception|100|selected|/files/space/n1",
                                             "Sales|||/files/space/g1",
                                             "--",
                                             "Trash|||/files/space/p1/trash"};
        // Without a personal place there is no "Yours" heading, and the divider and the trash
        // entry go with it.
        QTest::newRow("only shared") << QList<FileSpace>{group} << "" << false
                                     << QStringList{"# Shared", "Sales|||/files/space/g1"};
        // The trash entry leads to the first personal place, p1, even while p2 is the selected
        // one.
        QTest::newRow("two own") << QList<FileSpace>{mine, second} << "p2" << false
                                 << QStringList{"# Yours", "My files|1.5 of 10 GB||/files/space/p1",
                                                "My files|1.5 of 10 GB|selected|/files/space/p2", "--",
                                                "Trash|||/files/space/p1/trash"};
        // With the trash shown, the mark moves from the place to the trash entry, so p1 is not
        // marked although its id is the selected one.
        QTest::newRow("trash shown") << QList<FileSpace>{mine} << "p1" << true
                                     << QStringList{"# Yours", "My files|1.5 of 10 GB||/files/space/p1", "--",
                                                    "Trash||selected|/files/space/p1/trash"};
        // An id that matches no place marks nothing; the list does not fall back to the first
        // entry.
        QTest::newRow("unknown selection")
            << QList<FileSpace>{mine} << "zz" << false
            << QStringList{"# Yours", "My files|1.5 of 10 GB||/files/space/p1", "--", "Trash|||/files/space/p1/trash"};
    }
    void spaceItems()
    {
        QFETCH(QList<FileSpace>, spaces);
        const QList<SpaceItem> items =
            desktopSpaceItems(l10nOf(QStringLiteral("en")), spaces, fetched(QString, selected), fetched(bool, trash));
        // This has to come before the look at items[1]: QCOMPARE leaves the slot on a mismatch, so
        // past it the list is known to hold a heading and, at index 1, the first place. Each row
        // also needs at least one space, because spaces[0] is read to pick the check.
        QCOMPARE(spaceLines(items), fetched(QStringList, lines));
        // Own places carry their usage bar; shared ones none.
        if (spaces[0].kind == SpaceKind::personal)
            QCOMPARE(items[1].usage, std::optional<double>(0.15));
        else
            QVERIFY(!items[1].usage);
    }

    // The details are the kind and the size joined by a comma, or the kind alone when there is no
    // size.
    void nodeKind_data()
    {
        QTest::addColumn<QString>("lang");
        QTest::addColumn<FileNode>("node");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("details");
        QTest::addColumn<QString>("size");
        // What follows the last dot counts, so "final" is ignored and the kind is "XLSX". The size
        // is 2048 / 1024 = 2 KB.
        QTest::newRow("extension") << "en" << file("a", "report.final.xlsx", 2048) << "XLSX"
                                   << "XLSX, 2 KB"
                                   << "2 KB";
        // "backup" is too long to be taken for an extension, so the general word stands in. The
        // rows show four letters accepted and six refused; five is not covered.
        QTest::newRow("six letters") << "en" << file("a", "archive.backup", 10) << "File"
                                     << "File, 10 B"
                                     << "10 B";
        // The only dot is the first character, so "env" is the name itself and not an extension.
        QTest::newRow("leading dot") << "pl" << file("a", ".env", 10) << "Plik"
                                     << "Plik, 10 B"
                                     << "10 B";
        // Nothing follows the dot, which must give the general word and not an empty kind. The
        // missing size also shows the "-" and the details without a comma.
        QTest::newRow("trailing dot") << "en" << file("a", "name.") << "File"
                                      << "File"
                                      << "-";
        QTest::newRow("folder en") << "en" << folder("Docs") << "Folder"
                                   << "Folder"
                                   << "-";
        // The Polish text is the same word as the English one, so the equal rows are intended.
        QTest::newRow("folder pl") << "pl" << folder("Docs") << "Folder"
                                   << "Folder"
                                   << "-";
    }
    void nodeKind()
    {
        QFETCH(QString, lang);
        QFETCH(FileNode, node);
        QCOMPARE(desktopNodeKind(l10nOf(lang), node), fetched(QString, kind));
        QCOMPARE(nodeDetailsLabel(l10nOf(lang), node), fetched(QString, details));
        QCOMPARE(nodeSizeText(l10nOf(lang), node), fetched(QString, size));
    }

    // The rows close in on each limit from both sides: the labels go between 680 and 660, the type
    // column between 624 and 620, the modified column between 464 and 460. A narrowing view loses
    // them in that order.
    void folderColumns_data()
    {
        QTest::addColumn<double>("width");
        QTest::addColumn<bool>("type");
        QTest::addColumn<bool>("modified");
        QTest::addColumn<bool>("labelled");
        QTest::newRow("700") << 700.0 << true << true << true;
        QTest::newRow("680") << 680.0 << true << true << true;
        QTest::newRow("660") << 660.0 << true << true << false;
        QTest::newRow("624") << 624.0 << true << true << false;
        QTest::newRow("620") << 620.0 << false << true << false;
        QTest::newRow("464") << 464.0 << false << true << false;
        QTest::newRow("460") << 460.0 << false << false << false;
    }
    void folderColumns()
    {
        QFETCH(double, width);
        QCOMPARE(vq::folderColumns(width),
                 (FolderColumns{fetched(bool, type), fetched(bool, modified), fetched(bool, labelled)}));
    }

    // The two narrow windows leave 48 for the margins (580 - 48 = 532, 480 - 48 = 432), while the
    // wide one gets a panel of 640 and not 1232. As in the folder view, the type column goes
    // before the modified one.
    void attachColumns_data()
    {
        QTest::addColumn<double>("window");
        QTest::addColumn<double>("panel");
        QTest::addColumn<bool>("type");
        QTest::addColumn<bool>("modified");
        QTest::newRow("wide window") << 1280.0 << 640.0 << true << true;
        QTest::newRow("580 window") << 580.0 << 532.0 << false << true;
        QTest::newRow("480 window") << 480.0 << 432.0 << false << false;
    }
    void attachColumns()
    {
        QFETCH(double, window);
        // The computed width is also the input of the column check, so both functions are tested
        // together as a chain. The expected width is read with fetched() because QFETCH would
        // declare a second variable named "panel".
        const double panel = attachPanelWidth(window);
        QCOMPARE(panel, fetched(double, panel));
        QCOMPARE(vq::attachColumns(panel), (AttachColumns{fetched(bool, type), fetched(bool, modified)}));
    }

    // The Polish rows cover the three plural forms: 1 takes "plik", 2 and 22 take "pliki", 5 and
    // 12 take "plików". 12 and 22 both end in 2 yet differ, so a rule that looks at the last digit
    // alone would fail here.
    void attachTexts_data()
    {
        QTest::addColumn<QString>("lang");
        QTest::addColumn<qint64>("count");
        QTest::addColumn<QString>("summary");
        QTest::addColumn<QString>("button");
        QTest::newRow("en 0") << "en" << 0LL << "No files chosen"
                              << "Add files";
        QTest::newRow("en 1") << "en" << 1LL << "1 file chosen, 1 KB"
                              << "Add 1 file";
        QTest::newRow("en 3") << "en" << 3LL << "3 files chosen, 1 KB"
                              << "Add 3 files";
        QTest::newRow("pl 0") << "pl" << 0LL << "Nie wybrano plików"
                              << "Dodaj pliki";
        QTest::newRow("pl 1") << "pl" << 1LL << "Wybrano 1 plik, 1 KB"
                              << "Dodaj 1 plik";
        QTest::newRow("pl 2") << "pl" << 2LL << "Wybrano 2 pliki, 1 KB"
                              << "Dodaj 2 pliki";
        QTest::newRow("pl 5") << "pl" << 5LL << "Wybrano 5 plików, 1 KB"
                              << "Dodaj 5 plików";
        QTest::newRow("pl 12") << "pl" << 12LL << "Wybrano 12 plików, 1 KB"
                               << "Dodaj 12 plików";
        QTest::newRow("pl 22") << "pl" << 22LL << "Wybrano 22 pliki, 1 KB"
                               << "Dodaj 22 pliki";
    }
    void attachTexts()
    {
        QFETCH(QString, lang);
        QFETCH(qint64, count);
        // The total is 1024 bytes for any count, hence "1 KB" in the rows. With a count of 0 the
        // size is left out even though one is passed.
        QCOMPARE(attachSummary(l10nOf(lang), count, 1024), fetched(QString, summary));
        QCOMPARE(attachButton(l10nOf(lang), count), fetched(QString, button));
    }

    // Choosing keeps the order of choosing; choosing again takes a file out, and once more puts it last.
    void chosenFiles()
    {
        ChosenFiles chosen;
        chosen.toggle(file("a", "a.txt", 100));
        chosen.toggle(file("b", "b.txt", 200));
        // No size: the file counts as chosen but adds nothing, so the count is 3 and the total is
        // 100 + 200 = 300.
        chosen.toggle(file("c", "c.txt"));
        QCOMPARE(chosen.count(), 3);
        QCOMPARE(chosen.totalBytes(), 300);
        // A newly built node equal to the first one takes that one out, so what is chosen does not
        // hang on the same object being passed again. The list is now b, c, and the next toggle
        // makes it b, c, a.
        chosen.toggle(file("a", "a.txt", 100));
        QVERIFY(!chosen.contains(QStringLiteral("a")));
        chosen.toggle(file("a", "a.txt", 100));
        QStringList ids;
        for (const FileNode &node : chosen.nodes())
            ids << node.id;
        QCOMPARE(ids, (QStringList{"b", "c", "a"}));
    }

    // An empty filter and one of blanks are opposites: the first lists the whole team, the second
    // nobody.
    void contactFilter_data()
    {
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QStringList>("listed");
        QTest::newRow("empty") << "" << QStringList{"Ewa Kowalik", "Łukasz Wrona", "Jan Nowak", "Anna Bis"};
        QTest::newRow("kowal") << "kowal" << QStringList{"Ewa Kowalik"};
        // "Ł" has no Unicode decomposition into "L" and an accent, so stripping accents by
        // normalization would not be enough for this match.
        QTest::newRow("folded") << "lukasz" << QStringList{"Łukasz Wrona"};
        QTest::newRow("capitals") << "ŁUK" << QStringList{"Łukasz Wrona"};
        // The number is stored as "+48221234567", without blanks, so the blank typed in the filter
        // must not count.
        QTest::newRow("number with blank") << "+48 22" << QStringList{"Jan Nowak"};
        // Digits match anywhere in the number: at the start of "101" and at the end of "310".
        QTest::newRow("digits") << "10" << QStringList{"Ewa Kowalik", "Anna Bis"};
        QTest::newRow("blanks") << "   " << QStringList{};
    }
    void contactFilter()
    {
        QFETCH(QString, filter);
        const QList<TeamMember> team{member("Ewa Kowalik", "101"), member("Łukasz Wrona", "202"),
                                     member("Jan Nowak", "+48221234567"), member("Anna Bis", "310")};
        QStringList listed;
        for (const TeamMember &m : team) {
            if (desktopMemberListed(filter, m))
                listed << m.displayName;
        }
        // Also checks that members are listed in the team's order. The column is fetched inside
        // the expression because the local list already has its name.
        QCOMPARE(listed, fetched(QStringList, listed));
    }

    // Any one of organization, name and number is enough for a match, without regard to capitals.
    // A filter of blanks matches nothing, as with the team's members.
    void clientFilter_data()
    {
        QTest::addColumn<QString>("filter");
        QTest::addColumn<bool>("listed");
        QTest::newRow("organization") << "hurtownia" << true;
        QTest::newRow("name") << "marek" << true;
        QTest::newRow("number") << "600 100" << true;
        QTest::newRow("other") << "zenon" << false;
        QTest::newRow("blanks") << "  " << false;
    }
    void clientFilter()
    {
        // The values go in by position: id, name, number, organization.
        ClientContact client{QStringLiteral("c1"), QStringLiteral("Marek Lis"), QStringLiteral("+48 600 100 200"),
                             QStringLiteral("Hurtownia Zbyszko")};
        QCOMPARE(desktopClientListed(fetched(QString, filter), client), fetched(bool, listed));
    }

    // "available" is optional: neither a missing value nor 0 adds a second part to the text. The
    // column's type is the optional itself, so the rows have to stream an std::optional<qint64>
    // and not a bare number.
    void peopleCount_data()
    {
        QTest::addColumn<QString>("lang");
        QTest::addColumn<qint64>("count");
        QTest::addColumn<std::optional<qint64>>("available");
        QTest::addColumn<QString>("text");
        QTest::newRow("pl 0") << "pl" << 0LL << std::optional<qint64>() << "0 osób";
        QTest::newRow("pl 1") << "pl" << 1LL << std::optional<qint64>() << "1 osoba";
        QTest::newRow("pl 3") << "pl" << 3LL << std::optional<qint64>() << "3 osoby";
        QTest::newRow("pl 12") << "pl" << 12LL << std::optional<qint64>() << "12 osób";
        QTest::newRow("pl 22") << "pl" << 22LL << std::optional<qint64>() << "22 osoby";
        QTest::newRow("en 0") << "en" << 0LL << std::optional<qint64>() << "0 people";
        QTest::newRow("en 1") << "en" << 1LL << std::optional<qint64>() << "1 person";
        QTest::newRow("en 5, 2 available") << "en" << 5LL << std::optional<qint64>(2) << "5 people, 2 available";
        QTest::newRow("pl 5, 2 available") << "pl" << 5LL << std::optional<qint64>(2) << "5 osób, 2 dostępne";
        // The word for available follows its own number and not that of the people: 5 takes "osób"
        // while 1 takes "dostępna". The rows around it show the other two forms, "dostępne" for 2
        // and "dostępnych" for 5.
        QTest::newRow("pl 5, 1 available") << "pl" << 5LL << std::optional<qint64>(1) << "5 osób, 1 dostępna";
        QTest::newRow("pl 9, 5 available") << "pl" << 9LL << std::optional<qint64>(5) << "9 osób, 5 dostępnych";
        QTest::newRow("none available") << "en" << 5LL << std::optional<qint64>(0) << "5 people";
    }
    void peopleCount()
    {
        QFETCH(QString, lang);
        QCOMPARE(groupSubtitle(l10nOf(lang), fetched(qint64, count), fetched(std::optional<qint64>, available)),
                 fetched(QString, text));
    }

    void directSubtitle_data()
    {
        QTest::addColumn<QString>("lang");
        QTest::addColumn<bool>("departed");
        QTest::addColumn<std::optional<TeamPresence>>("presence");
        QTest::addColumn<QString>("text");
        // A departed account wins over the presence: "available" is passed and must not appear.
        QTest::newRow("departed") << "en" << true << std::optional(TeamPresence::available) << "101, Account inactive";
        QTest::newRow("no entry") << "en" << false << std::optional<TeamPresence>() << "101";
        // An unknown presence reads the same as no entry at all: the number stands alone, without
        // a comma.
        QTest::newRow("unknown") << "en" << false << std::optional(TeamPresence::unknown) << "101";
        QTest::newRow("busy") << "en" << false << std::optional(TeamPresence::busy) << "101, on a call";
        QTest::newRow("break pl") << "pl" << false << std::optional(TeamPresence::onBreak) << "101, przerwa";
    }
    void directSubtitle()
    {
        QFETCH(QString, lang);
        QCOMPARE(vq::directSubtitle(l10nOf(lang), QStringLiteral("101"), fetched(bool, departed),
                                    fetched(std::optional<TeamPresence>, presence)),
                 fetched(QString, text));
    }

    // The conversation's own location leaves the panel closed; a further part after its id, be it
    // the details or a thread, opens it.
    void panelOpen_data()
    {
        QTest::addColumn<QString>("location");
        QTest::addColumn<bool>("open");
        QTest::newRow("conversation") << "/chat/c/abc" << false;
        QTest::newRow("details") << "/chat/c/abc/details" << true;
        QTest::newRow("thread") << "/chat/c/abc/thread/m1" << true;
    }
    void panelOpen() { QCOMPARE(conversationPanelOpen(fetched(QString, location)), fetched(bool, open)); }

    // Digits are compared (the plus dropped, "00" kept); five at most, in the history's order; the day
    // counts calendar days, also across the spring clock change (29 March 2026 in Warsaw).
    void recentCalls()
    {
        // 09:00 on this day is 07:00 UTC, since the clocks went from 02:00 to 03:00 that night.
        // The call checked last, at 10:00 the day before, was at 09:00 UTC and so just 22 hours
        // earlier; counting whole days of 24 hours would call it today.
        const QDateTime now = at(2026, 3, 29, 9, 0);
        // The number asked for comes down to 48600100200. The first call matches without its plus,
        // the second keeps its "00" and is left out, and the other five match. That makes six, one
        // more than the limit, so the call of 17 March is dropped. The list is not sorted by time:
        // 28 March stands before 29 March, and the facts must keep it so.
        const QList<HistoryCall> calls{
            call(QStringLiteral("+48 600 100 200"), at(2026, 3, 28, 8, 30), true, 187),
            call(QStringLiteral("0048 600 100 200"), at(2026, 3, 28, 8, 0)),
            call(QStringLiteral("48600100200"), at(2026, 3, 29, 8, 0), false),
            call(QStringLiteral("48600100200"), at(2026, 3, 20, 12, 5), true, 60),
            call(QStringLiteral("48600100200"), at(2026, 3, 19, 12, 5), true, 0),
            call(QStringLiteral("48600100200"), at(2026, 3, 18, 12, 5), true, 0),
            call(QStringLiteral("48600100200"), at(2026, 3, 17, 12, 5), true, 0),
        };
        // Returns a capitalised word on purpose: the labels expect it in lower case after the day,
        // as in "Yesterday, outgoing".
        const auto kind = [](const HistoryCall &) { return QStringLiteral("Outgoing"); };
        const QList<ContactFact> facts = recentCallFacts(l10nOf(QStringLiteral("en")), calls,
                                                         QStringLiteral("48 600 100 200"), now, kind, warsawZone);
        QCOMPARE(facts.size(), 5);
        // 187 seconds are 3 * 60 + 7.
        QCOMPARE(facts[0], (ContactFact{QStringLiteral("Yesterday, outgoing"), QStringLiteral("08:30, 3 min 7 s")}));
        // The unanswered call shows its time alone, with no duration.
        QCOMPARE(facts[1], (ContactFact{QStringLiteral("Today, outgoing"), QStringLiteral("08:00")}));
        // Further back than yesterday the label is a date. A full minute keeps its "0 s".
        QCOMPARE(facts[2], (ContactFact{QStringLiteral("Mar 20, outgoing"), QStringLiteral("12:05, 1 min 0 s")}));
        QCOMPARE(facts[4].label, QStringLiteral("Mar 18, outgoing"));
        // Less than 24 hours before now, yet the day before: the 23-hour day of the change.
        QCOMPARE(contactCallDay(l10nOf(QStringLiteral("pl")), at(2026, 3, 28, 10, 0), now, warsawZone),
                 QStringLiteral("Wczoraj"));
    }

    // The system is stored as an int and turned back into AppOs when the row is read.
    void contactRowRadius_data()
    {
        QTest::addColumn<int>("os");
        QTest::addColumn<int>("radius");
        QTest::newRow("windows") << int(AppOs::windows) << 10;
        QTest::newRow("macos") << int(AppOs::macos) << 12;
    }
    void contactRowRadius()
    {
        QCOMPARE(desktopContactRowRadius(PlatformCapabilities{AppOs(fetched(int, os))}), fetched(int, radius));
    }

    // The number is stored without blanks and shown in groups. In the last row the organization
    // equals the grouped form, not the stored one, and is dropped so that the number does not
    // appear twice.
    void clientSubtitle_data()
    {
        QTest::addColumn<std::optional<QString>>("organization");
        QTest::addColumn<QString>("text");
        QTest::newRow("organization") << std::optional<QString>("Hurtownia") << "Hurtownia, +48 600 100 200";
        QTest::newRow("none") << std::optional<QString>() << "+48 600 100 200";
        QTest::newRow("same as number") << std::optional<QString>("+48 600 100 200") << "+48 600 100 200";
    }
    void clientSubtitle()
    {
        ClientContact client{QStringLiteral("c1"), QStringLiteral("Marek"), QStringLiteral("+48600100200"),
                             fetched(std::optional<QString>, organization)};
        QCOMPARE(vq::clientSubtitle(client), fetched(QString, text));
    }
};

// Runs the slots under a QCoreApplication, without a display, so the functions tested here must
// not need fonts, pixmaps or windows. The include after it brings in moc's code, needed because
// the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(DesktopViewTextsTest)
#include "test_desktop_view_texts.moc"
