// The rules of the desktop's sign-in and settings screens on the injected desktop clock: checking a
// pasted pairing code, the sign-in form's checks, the wording and order of the number's devices, and
// the ends and texts of do-not-disturb. Local time is Warsaw's.
#include "desktop/settings/desktop_account.h"
#include "desktop/settings/desktop_settings_screen.h"
#include "desktop/signin/desktop_pairing.h"
#include "l10n/app_localizations.h"

#include <QTest>
#include <QTimeZone>

#include <ctime>

using namespace vq;

// Table-driven checks of plain functions that take the moment, the language and the device list as
// arguments, so no window, server or real clock is involved. Each slot ending in _data fills a
// table, and QTest then runs the slot of the same name once per row, with QFETCH reading the
// columns by name. The helpers above the class build the inputs around one fixed moment, now(),
// and the expected texts depend on it. initTestCase() has to run first, because it sets the zone
// those texts are written in. The metatype declarations let QTest carry these types in table
// columns.
Q_DECLARE_METATYPE(vq::PairedDevice)
Q_DECLARE_METATYPE(vq::LocalDateTime)
Q_DECLARE_METATYPE(std::optional<vq::LocalDateTime>)
Q_DECLARE_METATYPE(std::optional<QString>)

namespace {

// The language is named outright, so the expected texts don't depend on the locale of the machine
// that runs the tests.
const AppLocalizations &english() { return lookupAppLocalizations(u"en"); }
const AppLocalizations &polish() { return lookupAppLocalizations(u"pl"); }

// Made only of letters, digits, "_" and "-", so it goes into the JSON of code() without escaping.
const QString token = QStringLiteral("abcdefghijABCDEFGHIJ0123456789_-abcdefghijk");

// Builds the pairing JSON with a fixed number and token, leaving the address and version to the
// row. The version goes in without quotes, as a JSON number. The address goes in unescaped, so a
// quote or backslash in it would break the JSON.
QString code(const QString &apiUrl, const QString &version = QStringLiteral("2"))
{
    // The three-argument arg() fills all the places in one pass, so a "%" sequence inside the
    // address would not be taken for another place.
    return QStringLiteral(R"({"kind":"velloquin-pairing","v":%1,"apiUrl":"%2","number":"201","token":"%3"})")
        .arg(version, apiUrl, token);
}

// 31 January 2027, 14:05 in Warsaw.
LocalDateTime now() { return localDateTime(2027, 1, 31, 14, 5); }

// A moment in January 2027 by Warsaw's clock, returned in UTC. Warsaw is an hour ahead in January,
// so warsawAt(31, 9, 30) is 08:30 UTC, and the functions under test must convert it back to print
// 09:30.
QDateTime warsawAt(int day, int hour, int minute)
{
    return QDateTime(QDate(2027, 1, day), QTime(hour, minute), QTimeZone("Europe/Warsaw")).toUTC();
}

// A device last seen at 09:30 on the day of now(). The id is the name, so devices in one list need
// different names. contentFrom is left unset, which the "waiting, no start" row relies on.
PairedDevice device(const QString &name, ContentAccess access, bool current = false)
{
    PairedDevice d;
    d.id = name;
    d.name = name;
    d.platform = DevicePlatform::android;
    d.appVersion = QStringLiteral("3.2.1");
    d.lastSeenAt = warsawAt(31, 9, 30);
    d.current = current;
    d.contentAccess = access;
    return d;
}

} // namespace

class DesktopSettingsRulesTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // QTest runs this once before the other slots. tzset() makes the C library read TZ again;
    // without it, a zone already loaded from the machine could stay in use and shift the expected
    // times.
    void initTestCase()
    {
        qputenv("TZ", "Europe/Warsaw");
        tzset();
    }

    // "message" holds the key of a text, not the text itself, and is empty when the code is
    // accepted. An empty "apiUrl" means that no payload may come back.
    void pairingCode_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("apiUrl");
        QTest::newRow("empty") << QString() << "deskCodeEmpty" << QString();
        QTest::newRow("blanks") << QStringLiteral(" \n\t ") << "deskCodeEmpty" << QString();
        QTest::newRow("blanks and line breaks around")
            << QStringLiteral("\n  ") + code(QStringLiteral("https://pbx.example.com:8443")) + QStringLiteral(" \r\n")
            << QString() << QStringLiteral("https://pbx.example.com:8443");
        // An older version has a message of its own, while the newer one in the next row gets the
        // general one for invalid codes.
        QTest::newRow("version 1") << code(QStringLiteral("https://pbx.example.com"), QStringLiteral("1"))
                                   << "scanOutdatedCode" << QString();
        QTest::newRow("version 3") << code(QStringLiteral("https://pbx.example.com"), QStringLiteral("3"))
                                   << "deskCodeInvalid" << QString();
        // The JSON inside is well formed and of version 2, but wrapped in a link as unpadded
        // URL-safe Base64. The check accepts only the bare JSON, so the link is refused.
        QTest::newRow("link of the URL scheme") << QStringLiteral("velloquin://pair?p=")
                + QString::fromLatin1(code(QStringLiteral("https://pbx.example.com"))
                                          .toUtf8()
                                          .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals))
                                                << "deskCodeInvalid" << QString();
        // This row and the next differ in the host: plain HTTP is refused for a public name and
        // accepted for a private network address.
        QTest::newRow("plain HTTP to a public host")
            << code(QStringLiteral("http://pbx.example.com")) << "deskCodeInsecure" << QString();
        QTest::newRow("plain HTTP in the local network") << code(QStringLiteral("http://192.168.1.20:8080"))
                                                         << QString() << QStringLiteral("http://192.168.1.20:8080");
        // A scheme other than HTTP or HTTPS makes the code invalid rather than insecure.
        QTest::newRow("invalid address") << code(QStringLiteral("ftp://pbx.example.com")) << "deskCodeInvalid"
                                         << QString();
        QTest::newRow("not JSON") << QStringLiteral("hello") << "deskCodeInvalid" << QString();
    }
    void pairingCode()
    {
        QFETCH(QString, text);
        QFETCH(QString, message);
        QFETCH(QString, apiUrl);
        const PairingCodeCheck check = checkPairingCode(text);
        // An accepted code may have a null message: fromLatin1() turns it into a null QString,
        // which compares equal to the empty one in the row.
        QCOMPARE(QString::fromLatin1(check.message), message);
        QCOMPARE(check.payload.has_value(), !apiUrl.isEmpty());
        if (check.payload) {
            // Only the beginning is compared, so the check may hand back the address with
            // something after it, such as a closing slash.
            QVERIFY(check.payload->apiUrl.startsWith(apiUrl));
            QCOMPARE(check.payload->number, QStringLiteral("201"));
        }
    }

    // An absent optional in "clipboard" stands for a clipboard that could not be read, which
    // differs from one holding an empty text. Both give no code, as do blanks alone.
    void paste_data()
    {
        QTest::addColumn<std::optional<QString>>("clipboard");
        QTest::addColumn<std::optional<QString>>("pasted");
        QTest::newRow("unreadable") << std::optional<QString>() << std::optional<QString>();
        QTest::newRow("empty") << std::optional<QString>(QString()) << std::optional<QString>();
        QTest::newRow("blanks") << std::optional<QString>(QStringLiteral("  \n ")) << std::optional<QString>();
        QTest::newRow("trimmed") << std::optional<QString>(QStringLiteral("\n {\"a\":1} \n"))
                                 << std::optional<QString>(QStringLiteral("{\"a\":1}"));
    }
    void paste()
    {
        QFETCH(std::optional<QString>, clipboard);
        QFETCH(std::optional<QString>, pasted);
        QCOMPARE(pastedCode(clipboard), pasted);
    }

    // A number passes with two to six digits and no leading zero, counted after the blanks around
    // it are dropped: " 123 " passes as 123, "5" and "1234567" fail on length.
    void signInForm_data()
    {
        QTest::addColumn<QString>("number");
        QTest::addColumn<bool>("numberPasses");
        QTest::newRow("leading zero") << "0123" << false;
        QTest::newRow("one digit") << "5" << false;
        QTest::newRow("seven digits") << "1234567" << false;
        QTest::newRow("letters") << "12a" << false;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("two digits") << "12" << true;
        QTest::newRow("six digits") << "999999" << true;
        QTest::newRow("blanks around") << " 123 " << true;
    }
    void signInForm()
    {
        QFETCH(QString, number);
        QFETCH(bool, numberPasses);
        // A null pointer means the number passes; otherwise the function returns a text's key. The
        // guard below keeps the null out of the lookup, and every refused row must give the same
        // sentence.
        QCOMPARE(internalNumberMessage(number) == nullptr, numberPasses);
        if (!numberPasses)
            QCOMPARE(english().text(QString::fromLatin1(internalNumberMessage(number))),
                     QStringLiteral("Enter the internal number, digits only."));
    }

    // Unlike the number, the password is not trimmed: three blanks count as a password, and only
    // an empty one is refused.
    void password()
    {
        QCOMPARE(QString::fromLatin1(passwordMessage(QString())), QStringLiteral("loginPasswordEmpty"));
        QCOMPARE(passwordMessage(QStringLiteral("   ")), nullptr);
        QCOMPARE(passwordMessage(QStringLiteral("secret")), nullptr);
    }

    // "seen" is the short form, with the time for today and the date for an earlier day; "moment"
    // gives both parts for an earlier day.
    void moments_data()
    {
        QTest::addColumn<bool>("pl");
        QTest::addColumn<QDateTime>("time");
        QTest::addColumn<QString>("seen");
        QTest::addColumn<QString>("moment");
        QTest::newRow("today") << false << warsawAt(31, 9, 30) << "active 09:30"
                               << "today at 09:30";
        // In UTC this is 23:00 on the 30th, so comparing UTC dates would wrongly make it
        // yesterday.
        QTest::newRow("today at midnight") << false << warsawAt(31, 0, 0) << "active 00:00"
                                           << "today at 00:00";
        // One minute before the row above and only some 14 hours before now(), yet shown with its
        // date: the calendar day decides, not the hours passed.
        QTest::newRow("yesterday late") << false << warsawAt(30, 23, 59) << "active Jan 30"
                                        << "Jan 30, 23:59";
        // The same minute as now(), so no time at all has passed and it still counts as today.
        QTest::newRow("Polish today") << true << warsawAt(31, 14, 5) << "aktywny 14:05"
                                      << "dziś o 14:05";
        QTest::newRow("Polish yesterday") << true << warsawAt(30, 8, 0) << "aktywny 30 sty"
                                          << "30 sty, 08:00";
    }
    void moments()
    {
        QFETCH(bool, pl);
        QFETCH(QDateTime, time);
        QFETCH(QString, seen);
        QFETCH(QString, moment);
        const AppLocalizations &l10n = pl ? polish() : english();
        QCOMPARE(deviceSeen(l10n, time, now()), seen);
        QCOMPARE(deviceMoment(l10n, time, now()), moment);
    }

    void deviceOrder_data()
    {
        QTest::addColumn<bool>("manage");
        QTest::addColumn<QStringList>("order");
        // Limited devices move behind the others and keep their listed order, phone2 before
        // phone1. "mine" is limited too, but as the current device it is not treated as waiting.
        QTest::newRow("full access: waiting ones last") << true << QStringList{"mine", "laptop", "phone2", "phone1"};
        QTest::newRow("limited access: as listed") << false << QStringList{"phone2", "mine", "laptop", "phone1"};
    }
    void deviceOrder()
    {
        QFETCH(bool, manage);
        QFETCH(QStringList, order);
        const QList<PairedDevice> devices{device(QStringLiteral("phone2"), ContentAccess::limited),
                                          device(QStringLiteral("mine"), ContentAccess::limited, true),
                                          device(QStringLiteral("laptop"), ContentAccess::full),
                                          device(QStringLiteral("phone1"), ContentAccess::limited)};
        QStringList names;
        for (const PairedDevice &d : orderedDevices(devices, manage))
            names << d.name;
        QCOMPARE(names, order);
    }

    // The same limited device reads as waiting for confirmation when "manage" is true, and as an
    // ordinary row with limited access when it is false.
    void deviceWording_data()
    {
        QTest::addColumn<PairedDevice>("device");
        QTest::addColumn<bool>("manage");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("status");
        PairedDevice waiting = device(QStringLiteral("Pixel"), ContentAccess::limited);
        QTest::newRow("waiting, no start") << waiting << true << "Pixel is waiting for confirmation"
                                           << "Pixel was added to your number. If it is your phone or computer, "
                                              "confirm it. If not, disconnect it.";
        // The row above already holds its own copy of the device, so setting the start here
        // changes only the rows that follow.
        waiting.contentFrom = warsawAt(31, 14, 5);
        QTest::newRow("waiting, added today")
            << waiting << true << "Pixel is waiting for confirmation"
            << "Added today at 14:05. Until confirmed it sees chat and files only from that moment.";
        QTest::newRow("limited, seen by a limited device") << waiting << false << "Pixel"
                                                           << "Chat and files since pairing";
        // Being the current device outweighs limited access: the row says it is active now and
        // gives the version instead of asking for confirmation.
        QTest::newRow("current") << device(QStringLiteral("Desk"), ContentAccess::limited, true) << true << "Desk"
                                 << "Active now, version 3.2.1";
        PairedDevice yesterday = device(QStringLiteral("Laptop"), ContentAccess::full);
        yesterday.lastSeenAt = warsawAt(30, 17, 0);
        QTest::newRow("full, seen yesterday") << yesterday << false << "Laptop"
                                              << "Full access, active Jan 30";
        QTest::newRow("full, seen today") << device(QStringLiteral("Laptop"), ContentAccess::full) << true << "Laptop"
                                          << "Full access, active 09:30";
    }
    void deviceWording()
    {
        QFETCH(PairedDevice, device);
        QFETCH(bool, manage);
        QFETCH(QString, title);
        QFETCH(QString, status);
        QCOMPARE(deviceRowTitle(english(), device, manage), title);
        QCOMPARE(deviceRowStatus(english(), device, manage, now()), status);
    }

    // "hour" is the same minute an hour later, and "tomorrow" is 08:00 on the next calendar day,
    // both carried over the ends of days, months and years.
    void quietEnds_data()
    {
        QTest::addColumn<LocalDateTime>("at");
        QTest::addColumn<LocalDateTime>("hour");
        QTest::addColumn<LocalDateTime>("tomorrow");
        QTest::newRow("afternoon") << now() << localDateTime(2027, 1, 31, 15, 5) << localDateTime(2027, 2, 1, 8, 0);
        // At 00:30 the coming morning still belongs to today, so the end is 08:00 on 1 February,
        // more than 31 hours away.
        QTest::newRow("after midnight") << localDateTime(2027, 1, 31, 0, 30) << localDateTime(2027, 1, 31, 1, 30)
                                        << localDateTime(2027, 2, 1, 8, 0);
        QTest::newRow("year's end") << localDateTime(2026, 12, 31, 23, 30) << localDateTime(2027, 1, 1, 0, 30)
                                    << localDateTime(2027, 1, 1, 8, 0);
        // 2028 is a leap year, so the day after 28 February is the 29th and not 1 March.
        QTest::newRow("leap day") << localDateTime(2028, 2, 28, 9, 0) << localDateTime(2028, 2, 28, 10, 0)
                                  << localDateTime(2028, 2, 29, 8, 0);
    }
    void quietEnds()
    {
        QFETCH(LocalDateTime, at);
        QFETCH(LocalDateTime, hour);
        QFETCH(LocalDateTime, tomorrow);
        QCOMPARE(quietForAnHour(at), hour);
        QCOMPARE(quietUntilTomorrow(at), tomorrow);
    }

    // The number appears in the text only while the quiet time is in force and someone is signed
    // in; otherwise the general sentence stands.
    void quietBoxes_data()
    {
        QTest::addColumn<std::optional<LocalDateTime>>("until");
        QTest::addColumn<std::optional<QString>>("number");
        QTest::addColumn<bool>("inForce");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("text");
        const QString general = QStringLiteral("Silences chat on this computer. Calls to your number keep ringing.");
        const std::optional<QString> signedIn = QStringLiteral("101");
        QTest::newRow("off") << std::optional<LocalDateTime>() << signedIn << false << "Do not disturb is off"
                             << general;
        QTest::newRow("an hour, signed in")
            << std::optional<LocalDateTime>(quietForAnHour(now())) << signedIn << true << "Do not disturb until 15:05"
            << "Chat is quiet. Calls to number 101 still ring.";
        QTest::newRow("tomorrow, signed out")
            << std::optional<LocalDateTime>(quietUntilTomorrow(now())) << std::optional<QString>() << true
            << "Do not disturb until 08:00" << general;
        QTest::newRow("past end") << std::optional<LocalDateTime>(localDateTime(2027, 1, 31, 14, 4)) << signedIn
                                  << false << "Do not disturb is off" << general;
        // The end itself is outside the quiet time: an end of 14:05 is already off at 14:05, just
        // as the 14:04 of the row above is.
        QTest::newRow("end is now") << std::optional<LocalDateTime>(now()) << signedIn << false
                                    << "Do not disturb is off" << general;
    }
    void quietBoxes()
    {
        QFETCH(std::optional<LocalDateTime>, until);
        QFETCH(std::optional<QString>, number);
        QFETCH(bool, inForce);
        QFETCH(QString, title);
        QFETCH(QString, text);
        DesktopPreferences preferences;
        preferences.doNotDisturbUntil = until;
        // The box works out from now() whether the quiet time is in force, so an end that has
        // passed can remain in the preferences and still read as off.
        const QuietBox box = quietBox(english(), preferences, now(), number);
        QCOMPARE(box.inForce, inForce);
        QCOMPARE(box.title, title);
        QCOMPARE(box.text, text);
    }

    void polishQuietTitle()
    {
        DesktopPreferences preferences;
        preferences.doNotDisturbUntil = quietForAnHour(now());
        QCOMPARE(quietBox(polish(), preferences, now(), QStringLiteral("101")).title,
                 QStringLiteral("Nie przeszkadzać do 15:05"));
    }

    // The host is what remains without the scheme, the port and the path, whether it is a name or
    // a numeric address.
    void host_data()
    {
        QTest::addColumn<QString>("apiUrl");
        QTest::addColumn<QString>("host");
        QTest::newRow("port") << "https://pbx.example.com:8443/api"
                              << "pbx.example.com";
        QTest::newRow("plain") << "https://pbx.example.com"
                               << "pbx.example.com";
        QTest::newRow("address") << "http://192.168.1.20:8080"
                                 << "192.168.1.20";
    }
    void host()
    {
        QFETCH(QString, apiUrl);
        QFETCH(QString, host);
        QCOMPARE(pbxHostOf(apiUrl), host);
    }
};

// Runs on a QCoreApplication, so no display is needed. The class is declared in a .cpp file, so
// its moc output has to be included after it.
QTEST_GUILESS_MAIN(DesktopSettingsRulesTest)
#include "test_desktop_settings_rules.moc"
