// The update feed: which item is offered, every rule an offered installer must meet, the release
// notes' language and change lines, strict base64, and the events native code reports.
#include "desktop/updates/desktop_update_offer.h"
#include "desktop/updates/desktop_updater.h"

#include <QTest>

using namespace vq;

namespace {

// The address rows compare installers with this scheme, host and folder. installerUrl() repeats
// them, so a change in one place must be made in the other, or even the plain valid item is
// refused.
const QUrl feedUrl(QStringLiteral("https://updates.example.test/desktop/windows/appcast.xml"));
const QString installedVersion = QStringLiteral("1.3.0");
// The default item has build 12, one above this, so it counts as newer. Items with build 11 or 10
// count as nothing new.
constexpr qint64 installedBuild = 11;

// Takes the number of raw bytes, not of characters. 64 bytes encode to 88 characters ending in two
// equals signs, and 65 bytes also give 88, so only decoding tells them apart. The bytes are
// filler: the parser accepts them, so at this stage it looks at encoding and size and does not
// verify the signature against the file.
QString signatureOf(int bytes) { return QString::fromLatin1(QByteArray(bytes, '\x5a').toBase64()); }

QString installerUrl(const QString &version)
{
    // Both places marked 1 receive the version, so it names the folder as well as the file.
    return QStringLiteral("https://updates.example.test/desktop/windows/%1/Velloquin-%1-x64.exe").arg(version);
}

// The defaults together make an acceptable item. A row changes one thing and leaves the rest
// valid, so a refusal can be put down to that one change.
struct Item {
    QString build = QStringLiteral("12");
    QString version = QStringLiteral("1.4.0");
    // Left unset, the address is built from the version when xml() runs. Changing only the version
    // therefore moves the address along with it, and a row about versions does not fail because of
    // a stale address.
    std::optional<QString> url;
    QString length = QStringLiteral("1000");
    QString signature = signatureOf(64);
    // Inserted as raw XML after the enclosure, so a test can supply whole description elements,
    // with attributes, child elements and CDATA.
    QString descriptions;

    QString xml() const
    {
        // Only the address is escaped, because a quote or ampersand in it would break the
        // attribute. The other fields go in as they are and must already be valid XML text.
        const QString address = (url ? *url : installerUrl(version)).toHtmlEscaped();
        // All values are filled in by one arg() call, which replaces the markers in a single pass.
        // A percent sign inside a value is then not taken for another marker, as it could be with
        // chained calls.
        return QStringLiteral("<item><sparkle:version>%1</sparkle:version>"
                              "<sparkle:shortVersionString>%2</sparkle:shortVersionString>"
                              "<enclosure url=\"%3\" length=\"%4\" sparkle:edSignature=\"%5\" "
                              "type=\"application/octet-stream\"/>%6</item>")
            .arg(build, version, address, length, signature, descriptions);
    }
};

QString feed(const QString &items)
{
    // The sparkle prefix is bound to the same constant the parser is tested against, so the
    // elements written by Item land in the namespace it looks for. The items are inserted
    // unescaped.
    return QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<rss version=\"2.0\" xmlns:sparkle=\"%1\">"
                          "<channel><title>Velloquin</title>%2</channel></rss>")
        .arg(appcastNamespace.toString(), items);
}

// Takes a plain function pointer, so only lambdas without captures can be passed. Each call starts
// from a fresh default item, and no change leaks from one row to another.
Item with(void (*change)(Item &))
{
    Item item;
    change(item);
    return item;
}

// Fixes the feed address, installed build and installed version, so that rows vary only the feed
// and the language. An empty result means nothing newer; an unacceptable feed throws AppcastError
// instead.
std::optional<WindowsUpdatePackage> parse(const QString &text, const QString &language = QStringLiteral("en"))
{
    return parseWindowsAppcast(text, feedUrl, installedBuild, installedVersion, language);
}

} // namespace

// Each slot ending in _data fills the rows for the slot with the same name. The class keeps no
// members, so tests and rows do not depend on one another or on their order.
class UpdateFeedTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The build offered (0: none) or the failure's text ("*": any failure).
    void choosesTheNewestAcceptableItem_data()
    {
        // The values of each row must follow the order of these columns. Their types must match
        // exactly as well, which is why the builds are written as qint64(12) and not as plain 12.
        QTest::addColumn<QString>("text");
        QTest::addColumn<qint64>("build");
        QTest::addColumn<QString>("error");
        // The item arrives by value, so the changed copy can be altered further by the caller. The
        // version and address keep their defaults whatever the build.
        const auto build = [](const char *number, Item item = {}) {
            item.build = QString::fromLatin1(number);
            return item;
        };
        // The address is fixed to the 1.4.0 installer here, so malformed version text, such as one
        // with a blank or a line feed, never gets into the address.
        const auto version = [](const char *text) {
            Item item;
            item.version = QString::fromLatin1(text);
            item.url = installerUrl(QStringLiteral("1.4.0"));
            return item;
        };
        // The same text is expected for several different rules and does not say which one was
        // broken, so a row has to break its rule in an otherwise valid item.
        const QString invalid = QStringLiteral("Invalid Windows update enclosure");

        QTest::newRow("valid") << feed(Item{}.xml()) << qint64(12) << QString();
        QTest::newRow("no channel") << QStringLiteral("<rss><other/></rss>") << qint64(0)
                                    << QStringLiteral("Missing appcast channel");
        // The channel has to be a direct child of the root. One nested deeper is not searched for.
        QTest::newRow("channel below the root's child")
            << QStringLiteral("<rss><x><channel/></x></rss>") << qint64(0) << QStringLiteral("Missing appcast channel");
        // The prefix puts this channel in another namespace, and the local name alone is not
        // enough to match.
        QTest::newRow("prefixed channel") << QStringLiteral("<rss xmlns:a=\"urn:a\"><a:channel/></rss>") << qint64(0)
                                          << QStringLiteral("Missing appcast channel");
        QTest::newRow("malformed") << QStringLiteral("<rss><channel>") << qint64(0) << QStringLiteral("*");
        // A channel without items is a normal answer with no offer, unlike a feed with no channel
        // at all, which is a failure.
        QTest::newRow("empty channel") << feed({}) << qint64(0) << QString();
        // Build 11 equals the installed one and 10 is older. Neither is newer, so their enclosures
        // must not be examined: the wrong address and the undecodable signature would otherwise
        // turn a plain "nothing new" into a failure.
        Item broken = build("11");
        broken.url = QStringLiteral("http://elsewhere.test/x.exe");
        Item brokenOlder = build("10");
        brokenOlder.signature = QStringLiteral("!!");
        QTest::newRow("nothing newer, broken enclosures unread")
            << feed(broken.xml() + brokenOlder.xml()) << qint64(0) << QString();
        // Build 13 wins over the valid build 12, and only then is its address checked. The
        // expected result is a failure, not a fall back to 12. The valid item stands first in the
        // feed, so position does not decide either.
        Item otherFolder = build("13");
        otherFolder.url = QStringLiteral("https://updates.example.test/desktop/windows/other/Velloquin-1.4.0-x64.exe");
        QTest::newRow("newest in another folder blocks an older valid one")
            << feed(Item{}.xml() + otherFolder.xml()) << qint64(0) << invalid;
        // Keeps the default build 12, so next to build 13 it is newer than the installed build but
        // not the newest, and its bad address must not matter.
        Item brokenTwelve;
        brokenTwelve.url = QStringLiteral("https://elsewhere.test/");
        QTest::newRow("newest first, older broken unread")
            << feed(build("13").xml() + brokenTwelve.xml()) << qint64(13) << QString();
        Item firstOfTwo = build("13");
        Item secondOfTwo = build("13");
        secondOfTwo.length = QStringLiteral("2000");
        QTest::newRow("same build twice: the first")
            << feed(firstOfTwo.xml() + secondOfTwo.xml()) << qint64(13) << QString();
        // The build of the first item is read even though a valid, higher one follows. One
        // unreadable build number fails the whole feed, because the newest item cannot be
        // determined without it.
        QTest::newRow("non-numeric build before the newest")
            << feed(build("x").xml() + build("13").xml()) << qint64(0) << QStringLiteral("*");
        // An item without a build is a failure; it is not skipped as if it were absent.
        QTest::newRow("missing build") << feed(QStringLiteral("<item/>")) << qint64(0) << QStringLiteral("*");
        QTest::newRow("two-part version") << feed(version("1.4").xml()) << qint64(0) << invalid;
        QTest::newRow("leading letter") << feed(version("v1.4.0").xml()) << qint64(0) << invalid;
        QTest::newRow("suffix") << feed(version("1.4.0-beta").xml()) << qint64(0) << invalid;
        // The version is taken as written. Blanks around it are not trimmed before the check.
        QTest::newRow("leading blank") << feed(version(" 1.4.0").xml()) << qint64(0) << invalid;
        // A pattern ending in a dollar sign also matches just before a final line feed, so this
        // row guards against a version check written that way.
        QTest::newRow("trailing line feed") << feed(version("1.4.0\n").xml()) << qint64(0) << invalid;
        // Build 12 is newer than 11, yet version 1.2.9 is lower than 1.3.0. A higher build number
        // does not excuse a lower version.
        QTest::newRow("older than installed")
            << feed(with([](Item &i) { i.version = QStringLiteral("1.2.9"); }).xml()) << qint64(0) << invalid;
        // An equal version is accepted as long as the build is higher, so a rebuilt 1.3.0 can be
        // offered over an installed 1.3.0.
        QTest::newRow("same as installed")
            << feed(with([](Item &i) { i.version = QStringLiteral("1.3.0"); }).xml()) << qint64(12) << QString();
        // The accepted lengths run from 1 to 268435456 bytes, both included. The upper end is 256
        // times 1048576, and the rows test each end and the value just beyond it.
        QTest::newRow("length 0") << feed(with([](Item &i) { i.length = QStringLiteral("0"); }).xml()) << qint64(0)
                                  << invalid;
        QTest::newRow("length 1") << feed(with([](Item &i) { i.length = QStringLiteral("1"); }).xml()) << qint64(12)
                                  << QString();
        QTest::newRow("length 256 MiB") << feed(with([](Item &i) { i.length = QStringLiteral("268435456"); }).xml())
                                        << qint64(12) << QString();
        QTest::newRow("length over 256 MiB")
            << feed(with([](Item &i) { i.length = QStringLiteral("268435457"); }).xml()) << qint64(0) << invalid;
        QTest::newRow("length not a number")
            << feed(with([](Item &i) { i.length = QStringLiteral("1k"); }).xml()) << qint64(0) << QStringLiteral("*");
        // Signatures of 63 and 65 bytes are correct base64, so they pass decoding and are refused
        // for their size. The signature rows further down fail earlier, while decoding, and so may
        // carry a different text.
        QTest::newRow("signature 63 bytes")
            << feed(with([](Item &i) { i.signature = signatureOf(63); }).xml()) << qint64(0) << invalid;
        QTest::newRow("signature 65 bytes")
            << feed(with([](Item &i) { i.signature = signatureOf(65); }).xml()) << qint64(0) << invalid;
        QTest::newRow("signature not base64") << feed(with([](Item &i) { i.signature = QStringLiteral("@@@@"); }).xml())
                                              << qint64(0) << QStringLiteral("*");
        // Drops the two padding characters and leaves 86 of the 88. The data itself is complete,
        // but the missing padding alone is enough for a refusal.
        QTest::newRow("signature without padding")
            << feed(with([](Item &i) { i.signature.chop(2); }).xml()) << qint64(0) << QStringLiteral("*");
        // The blank falls between two groups of four characters. QByteArray::fromBase64 skips such
        // characters by default, so this row fails if the strict decoder is replaced by it.
        QTest::newRow("signature with a blank")
            << feed(with([](Item &i) { i.signature.insert(4, QLatin1Char(' ')); }).xml()) << qint64(0)
            << QStringLiteral("*");
        QTest::newRow("unencrypted scheme")
            << feed(with([](Item &i) {
                        i.url = installerUrl(i.version).replace(QStringLiteral("https:"), QStringLiteral("http:"));
                    }).xml())
            << qint64(0) << invalid;
        // The host stays the same and only a user name is put before it, so comparing hosts alone
        // would let this address through.
        QTest::newRow("user name") << feed(
            with([](Item &i) {
                i.url = installerUrl(i.version).replace(QStringLiteral("://"), QStringLiteral("://eve@"));
            }).xml()) << qint64(0) << invalid;
        // The host name is unchanged here; the port has to agree with the feed as well.
        QTest::newRow("other port") << feed(
            with([](Item &i) {
                i.url = installerUrl(i.version).replace(QStringLiteral(".test/"), QStringLiteral(".test:8443/"));
            }).xml()) << qint64(0) << invalid;
        QTest::newRow("other host") << feed(
            with([](Item &i) {
                i.url = installerUrl(i.version).replace(QStringLiteral("updates."), QStringLiteral("downloads."));
            }).xml()) << qint64(0) << invalid;
        QTest::newRow("query") << feed(
            with([](Item &i) { i.url = installerUrl(i.version) + QStringLiteral("?a=1"); }).xml())
                               << qint64(0) << invalid;
        QTest::newRow("fragment") << feed(
            with([](Item &i) { i.url = installerUrl(i.version) + QStringLiteral("#a"); }).xml())
                                  << qint64(0) << invalid;
        // After resolving the dots this is exactly the valid address, and it is still refused. The
        // path has to be right as written, without relying on normalisation.
        QTest::newRow("dot segments resolve to the folder") << feed(
            with([](Item &i) {
                i.url =
                    QStringLiteral("https://updates.example.test/desktop/windows/x/../1.4.0/Velloquin-1.4.0-x64.exe");
            }).xml()) << qint64(0) << invalid;
        QTest::newRow("missing enclosure")
            << feed(QStringLiteral("<item><sparkle:version>12</sparkle:version>"
                                   "<sparkle:shortVersionString>1.4.0</sparkle:shortVersionString></item>"))
            << qint64(0) << QStringLiteral("*");
        // The prefix is u here, bound to the right namespace, and the item is accepted: elements
        // are matched by namespace and not by prefix. The enclosure has no type attribute, so that
        // attribute is not required.
        QTest::newRow("another prefix for the namespace")
            << QStringLiteral("<rss xmlns:u=\"%1\"><channel><item><u:version>12</u:version>"
                              "<u:shortVersionString>1.4.0</u:shortVersionString><enclosure url=\"%2\" length=\"5\" "
                              "u:edSignature=\"%3\"/></item></channel></rss>")
                   .arg(appcastNamespace.toString(), installerUrl(QStringLiteral("1.4.0")), signatureOf(64))
            << qint64(12) << QString();
        // The reverse case: the familiar prefix is bound to another namespace, so the build counts
        // as missing.
        QTest::newRow("version outside the namespace is not read")
            << QStringLiteral("<rss xmlns:sparkle=\"urn:other\"><channel><item><sparkle:version>12</sparkle:version>"
                              "</item></channel></rss>")
            << qint64(0) << QStringLiteral("*");
        QTest::newRow("unprefixed version is not read")
            << feed(QStringLiteral("<item><version>12</version></item>")) << qint64(0) << QStringLiteral("*");
    }
    // A row ends either in a returned result or in an AppcastError, and each path first checks
    // that it was the expected one. Other exception types are not caught here, so even a row
    // expecting any failure insists on AppcastError.
    void choosesTheNewestAcceptableItem()
    {
        QFETCH(QString, text);
        QFETCH(qint64, build);
        QFETCH(QString, error);
        try {
            const std::optional<WindowsUpdatePackage> package = parse(text);
            QVERIFY2(error.isEmpty(), qPrintable(QStringLiteral("no failure, expected ") + error));
            // No package is compared as 0. That cannot be confused with a real offer, since an
            // offered build is above 11.
            QCOMPARE(package ? package->build : 0, build);
        } catch (const AppcastError &e) {
            QVERIFY2(!error.isEmpty(), e.what());
            if (error != QStringLiteral("*"))
                QCOMPARE(QString::fromUtf8(e.what()), error);
        }
    }

    // The downgrade guard fails closed: an installed version it cannot compare offers nothing, while
    // a feed with nothing newer stays a plain "nothing new".
    void installedVersionThatCannotBeComparedOffersNothing_data()
    {
        QTest::addColumn<QString>("installed");
        QTest::addColumn<bool>("offered");
        QTest::newRow("three numbers") << "1.3.0" << true;
        // 1.4.0 is plainly higher than 0.2.0, but the suffix makes the installed version something
        // other than three numbers, so no comparison is attempted and the offer is refused.
        QTest::newRow("a build of work in progress") << "0.2.0-dev" << false;
        QTest::newRow("two numbers") << "1.3" << false;
        QTest::newRow("leading letter") << "v1.3.0" << false;
        QTest::newRow("unknown") << "" << false;
    }
    void installedVersionThatCannotBeComparedOffersNothing()
    {
        QFETCH(QString, installed);
        QFETCH(bool, offered);
        // The same acceptable item is used in every row, so only the installed version decides the
        // outcome.
        const QString text = feed(Item{}.xml());
        if (offered) {
            QCOMPARE(parseWindowsAppcast(text, feedUrl, installedBuild, installed, QStringLiteral("en"))->build, 12);
        } else {
            QVERIFY_THROWS_EXCEPTION(
                AppcastError, parseWindowsAppcast(text, feedUrl, installedBuild, installed, QStringLiteral("en")));
        }
        // Runs for every row, including those that threw above. With no newer item the installed
        // version is not judged, so a development build sees "nothing new" and not an error.
        QVERIFY(!parseWindowsAppcast(feed(QString()), feedUrl, installedBuild, installed, QStringLiteral("en")));
    }

    void packageHoldsTheOffer()
    {
        Item item;
        item.length = QStringLiteral("4096");
        const std::optional<WindowsUpdatePackage> package = parse(feed(item.xml()));
        QVERIFY(package);
        // The notes are empty because the item has no description, and the size comes from the
        // enclosure's length. The extra parentheses keep the macro from splitting the braces at
        // their commas.
        QCOMPARE(package->offer, (DesktopUpdateOffer{QStringLiteral("1.4.0"), QString(), 4096}));
        QCOMPARE(package->installerUrl, QUrl(installerUrl(QStringLiteral("1.4.0"))));
        // The package holds the decoded 64 bytes, not the base64 text from the feed.
        QCOMPARE(package->signature, QByteArray(64, '\x5a'));
    }

    void notesFollowTheLanguage_data()
    {
        QTest::addColumn<QString>("descriptions");
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("notes");
        // The Polish notes are split over plain text, a child element and a CDATA section. The
        // expected result joins all three in order: "Pol", "ski" and " & więcej".
        const QString both =
            QStringLiteral("<description xml:lang=\"en\">English</description>"
                           "<description xml:lang=\"pl\">Pol<b>ski</b><![CDATA[ & więcej]]></description>");
        QTest::newRow("pl") << both << QStringLiteral("pl") << QStringLiteral("Polski & więcej");
        // With no description in the wanted language, the first one in the feed is used.
        QTest::newRow("de: the first") << both << QStringLiteral("de") << QStringLiteral("English");
        QTest::newRow("case-sensitive") << both << QStringLiteral("PL") << QStringLiteral("English");
        // The description without the attribute stands first, so it would also win as the
        // fallback. Expecting the second one shows that a missing language and an empty one are
        // told apart.
        QTest::newRow("no attribute never matches")
            << QStringLiteral("<description>Plain</description><description xml:lang=\"\">Empty tag</description>")
            << QString() << QStringLiteral("Empty tag");
        QTest::newRow("none") << QString() << QStringLiteral("pl") << QString();
        // Notes keep their surrounding blanks and line feed. Tidying happens later, when changes()
        // splits them into lines.
        QTest::newRow("not trimmed") << QStringLiteral("<description>  a \n</description>") << QStringLiteral("en")
                                     << QStringLiteral("  a \n");
    }
    void notesFollowTheLanguage()
    {
        QFETCH(QString, descriptions);
        QFETCH(QString, language);
        QFETCH(QString, notes);
        Item item;
        item.descriptions = descriptions;
        const std::optional<WindowsUpdatePackage> package = parse(feed(item.xml()), language);
        QVERIFY(package);
        QCOMPARE(package->offer.notes, notes);
    }

    void changesAreTheNoteLines_data()
    {
        QTest::addColumn<QString>("notes");
        QTest::addColumn<QStringList>("changes");
        // The blank line is dropped, which leaves three entries from four lines. Either marker is
        // removed, as are the carriage return and the leading blanks of the last line.
        QTest::newRow("four lines") << QStringLiteral("- Faster start\n\n* Quieter ring\r\n  Fixed the tray")
                                    << QStringList{QStringLiteral("Faster start"), QStringLiteral("Quieter ring"),
                                                   QStringLiteral("Fixed the tray")};
        QTest::newRow("empty") << QString() << QStringList{};
        // The line is not blank before its marker is taken off, so it stays as one empty entry.
        QTest::newRow("marker only") << QStringLiteral("-") << QStringList{QString()};
        QTest::newRow("one marker removed") << QStringLiteral("-- twice") << QStringList{QStringLiteral("- twice")};
    }
    void changesAreTheNoteLines()
    {
        QFETCH(QString, notes);
        QFETCH(QStringList, changes);
        QCOMPARE((DesktopUpdateOffer{QStringLiteral("1.4.0"), notes, 1}).changes(), changes);
    }

    void offersCompareByValue()
    {
        const DesktopUpdateOffer a{QStringLiteral("1.4.0"), QStringLiteral("n"), 5};
        QCOMPARE(a, (DesktopUpdateOffer{QStringLiteral("1.4.0"), QStringLiteral("n"), 5}));
        // Equal offers must hash alike, or a hashed container could hold the same offer twice.
        QCOMPARE(qHash(a), qHash(DesktopUpdateOffer{QStringLiteral("1.4.0"), QStringLiteral("n"), 5}));
        // An unknown size is different from a known one, even when version and notes agree.
        QVERIFY(a != (DesktopUpdateOffer{QStringLiteral("1.4.0"), QStringLiteral("n"), std::nullopt}));
    }

    void base64IsDecodedStrictly_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<bool>("valid");
        QTest::newRow("canonical") << QByteArray("YWJj") << true;
        QTest::newRow("padded") << QByteArray("YWI=") << true;
        QTest::newRow("padding missing") << QByteArray("YWI") << false;
        // These characters belong to the URL-safe variant of base64, which is not accepted as a
        // substitute.
        QTest::newRow("url alphabet") << QByteArray("-_-_") << false;
        QTest::newRow("blank") << QByteArray("YW Jj") << false;
        QTest::newRow("non-zero tail bits") << QByteArray("YWJ=") << false;
        // Each half is valid alone, but padding may only end the text.
        QTest::newRow("trailing data after padding") << QByteArray("YWI=YWI=") << false;
    }
    void base64IsDecodedStrictly()
    {
        QFETCH(QByteArray, text);
        QFETCH(bool, valid);
        QCOMPARE(decodeBase64Strictly(text).has_value(), valid);
    }

    void nativeCallsBecomeEvents()
    {
        // The map has no notes entry, and the resulting offer has empty notes: a missing key is
        // tolerated.
        const QVariantMap found{{QStringLiteral("version"), QStringLiteral("2.0.0")},
                                {QStringLiteral("sizeBytes"), qint64(77)}};
        const auto offer = std::get<DesktopUpdateFound>(*parseDesktopUpdateEvent(QStringLiteral("found"), found)).offer;
        QCOMPARE(offer, (DesktopUpdateOffer{QStringLiteral("2.0.0"), QString(), 77}));
        // A negative size becomes an unknown size and does not fail the event. The missing version
        // is accepted here too, whereas a version of the wrong type, as in the next check, throws.
        const auto negative = std::get<DesktopUpdateFound>(
            *parseDesktopUpdateEvent(QStringLiteral("found"), QVariantMap{{QStringLiteral("sizeBytes"), -1}}));
        QCOMPARE(negative.offer.sizeBytes, std::nullopt);
        QVERIFY_THROWS_EXCEPTION(
            std::invalid_argument,
            parseDesktopUpdateEvent(QStringLiteral("found"), QVariantMap{{QStringLiteral("version"), 3}}));
        // The text "9" is not converted to a number, so received falls back to 0, while the real
        // number 100 is kept.
        const auto progress = std::get<DesktopUpdateProgress>(*parseDesktopUpdateEvent(
            QStringLiteral("progress"),
            QVariantMap{{QStringLiteral("received"), QStringLiteral("9")}, {QStringLiteral("expected"), 100}}));
        QCOMPARE(progress.received, 0);
        QCOMPARE(progress.expected, 100);
        const auto failed = [](const QVariant &kind) {
            return std::get<DesktopUpdateFailed>(
                       *parseDesktopUpdateEvent(QStringLiteral("failed"), QVariantMap{{QStringLiteral("kind"), kind}}))
                .failure;
        };
        QCOMPARE(failed(QStringLiteral("network")), DesktopUpdateFailure::network);
        QCOMPARE(failed(QStringLiteral("signature")), DesktopUpdateFailure::signature);
        // A kind that is not recognised still reports a failure, under the general value.
        QCOMPARE(failed(QStringLiteral("disk")), DesktopUpdateFailure::other);
        // The argument is a number and not a map, so this event must not depend on its arguments.
        QVERIFY(std::holds_alternative<DesktopUpdateReady>(*parseDesktopUpdateEvent(QStringLiteral("ready"), 5)));
        // An unknown event name gives an empty result and does not throw.
        QVERIFY(!parseDesktopUpdateEvent(QStringLiteral("relaunch"), {}));
    }
};

// The moc file included next is needed because the class with Q_OBJECT is defined in this source
// file and not in a header.
QTEST_MAIN(UpdateFeedTest)
#include "test_update_feed.moc"
