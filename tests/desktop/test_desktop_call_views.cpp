// What the desktop call views work out: the running time of a call, where a call panel stands, who is
// on the line as the call dock and the mini call window both name them, and the incoming card's lines
// (the caller as a client, the last call with them) in Warsaw's time.

#include "desktop/calls/desktop_call_views.h"
#include "l10n/app_localizations.h"

#include <QTest>

using namespace vq;
using namespace std::chrono;

namespace {

// Times are both built and formatted in this zone, so the expected texts don't depend on the zone
// of the machine running the tests.
const QTimeZone warsaw("Europe/Warsaw");

// Turns a Warsaw wall-clock time into an absolute timestamp. In December the zone is one hour
// ahead of UTC, so 14:05 here is stored as 13:05 UTC, and the card has to convert it back to print
// 14:05.
Timestamp warsawTime(int year, int month, int day, int hour, int minute)
{
    const QDateTime local(QDate(year, month, day), QTime(hour, minute), warsaw);
    return Timestamp(milliseconds(local.toMSecsSinceEpoch()));
}

// Builds an incoming call. The id joins the number with the start time, so two calls from one
// number at different times stay distinct.
HistoryCall historyCall(const QString &counterparty, bool answered, Timestamp started, qint64 seconds)
{
    HistoryCall call;
    call.id = counterparty + QString::number(started.time_since_epoch().count());
    call.flow = CallFlow::incoming;
    call.answered = answered;
    call.counterparty = counterparty;
    call.startedAt = started;
    call.billableSeconds = seconds;
    return call;
}

// The number doubles as the id, so clients with different numbers also have different ids.
ClientContact client(const QString &number)
{
    ClientContact contact;
    contact.id = number;
    contact.displayName = QStringLiteral("Client");
    contact.phoneNumber = number;
    return contact;
}

} // namespace

// Lets the call type travel through Qt's meta-type system as test data. The macro has to stand at
// global scope, hence the qualified name and its place after the unnamed namespace.
Q_DECLARE_METATYPE(vq::HistoryCall)

class DesktopCallViewsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The text is minutes and seconds, and the minutes run on past 60 instead of turning into
    // hours. Negative times are held at 00:00 and long ones at 5999:59.
    void elapsed_data()
    {
        QTest::addColumn<qint64>("milliseconds");
        QTest::addColumn<QString>("text");
        QTest::newRow("nothing") << qint64(0) << "00:00";
        QTest::newRow("fractions dropped") << qint64(999) << "00:00";
        QTest::newRow("61 s") << qint64(61000) << "01:01";
        QTest::newRow("an hour, not folded") << qint64(3600000) << "60:00";
        // 5999 minutes and 59 seconds are 359999 seconds, so this is the last value printed as it
        // is. The next row, 720000 seconds, would be 12000:00 and is held at the same text.
        QTest::newRow("the longest") << qint64(359999000) << "5999:59";
        QTest::newRow("beyond the longest") << qint64(720000000) << "5999:59";
        QTest::newRow("a start in the future") << qint64(-61000) << "00:00";
    }
    // The start is a fixed UTC moment and the end is derived from it, so neither the clock nor a
    // summer-time change can alter the result. QTEST compares with the named column of the current
    // row.
    void elapsed()
    {
        QFETCH(qint64, milliseconds);
        const QDateTime from(QDate(2026, 12, 15), QTime(13, 0), Qt::UTC);
        QTEST(desktopElapsed(from, from.addMSecs(milliseconds)), "text");
        // The views show nothing before the call is connected.
        QCOMPARE(DesktopCallViews().elapsed(QDateTime(), from), QString());
    }

    // The position has one step, at a width of 860: from there on the panel stands at 416, below
    // it at 16. The rows 859 and 860 pin the boundary, and 1280 shows that the position doesn't
    // grow with the width.
    void panelLeft_data()
    {
        QTest::addColumn<double>("width");
        QTest::addColumn<double>("left");
        QTest::newRow("860") << 860.0 << 416.0;
        QTest::newRow("1280") << 1280.0 << 416.0;
        QTest::newRow("859") << 859.0 << 16.0;
        QTest::newRow("360") << 360.0 << 16.0;
    }
    void panelLeft()
    {
        QFETCH(double, width);
        QTEST(desktopCallPanelLeft(width), "left");
    }

    // The "stored" column is the phone number of one extra client, and empty means no such client.
    // "lines" holds the exact detail lines in order, so an empty list means that the card shows
    // none.
    void cardDetails_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("number");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QList<HistoryCall>>("calls");
        QTest::addColumn<QStringList>("lines");

        // Both moments lie before the "now" that cardDetails() uses, 16:00 on 15 December. One
        // falls on the same Warsaw date and the other four days earlier, which decides between
        // "today" and a printed date.
        const Timestamp today = warsawTime(2026, 12, 15, 14, 5);
        const Timestamp earlier = warsawTime(2026, 12, 11, 14, 5);
        const QString number = QStringLiteral("+48 600-100-200");
        // The caller's number has a plus, a blank and dashes while the history has bare digits, so
        // the match must be made on digits alone. 187 seconds are 3 × 60 + 7, printed as 3 min 7
        // s.
        QTest::newRow("last today") << "en"
                                    << "" << number << ""
                                    << QList<HistoryCall>{historyCall("48600100200", true, today, 187)}
                                    << QStringList{QStringLiteral("Last today at 14:05, 3 min 7 s")};
        // Here the history number carries the plus sign, which must not prevent the match either.
        QTest::newRow("last on an earlier day")
            << "en"
            << "" << number << "" << QList<HistoryCall>{historyCall("+48600100200", true, earlier, 187)}
            << QStringList{QStringLiteral("Last Dec 11, 14:05, 3 min 7 s")};
        QTest::newRow("Polish, today") << "pl"
                                       << "" << number << ""
                                       << QList<HistoryCall>{historyCall("48600100200", true, today, 187)}
                                       << QStringList{QStringLiteral("Ostatnio dziś o 14:05, 3 min 7 s")};
        // The newer call was not answered, so the search goes on to the next one. Its 61 seconds
        // give 1 min 1 s, and its own date is printed, not that of the missed call.
        QTest::newRow("only the first answered call counts")
            << "en"
            << "" << number << ""
            << QList<HistoryCall>{historyCall("48600100200", false, today, 0),
                                  historyCall("48600100200", true, earlier, 61)}
            << QStringList{QStringLiteral("Last Dec 11, 14:05, 1 min 1 s")};
        QTest::newRow("a missed earlier call: no line")
            << "en"
            << "" << number << "" << QList<HistoryCall>{historyCall("48600100200", false, earlier, 0)} << QStringList{};
        // The digits have to agree in full: 600100200 is only the tail of 48600100200, so it
        // counts as another number.
        QTest::newRow("other digits: no line")
            << "en"
            << "" << number << "" << QList<HistoryCall>{historyCall("600100200", true, today, 187)} << QStringList{};
        // With a name present the number gets its own line, grouped in threes after the country
        // code. The client mark is added because the stored digits equal the caller's.
        QTest::newRow("name, number and client") << "en"
                                                 << "Anna Nowak" << number << "48600100200" << QList<HistoryCall>{}
                                                 << QStringList{QStringLiteral("+48 600 100 200, client")};
        QTest::newRow("Polish client") << "pl"
                                       << "Anna Nowak" << number << "48600100200" << QList<HistoryCall>{}
                                       << QStringList{QStringLiteral("+48 600 100 200, klient")};
        // The number line stays but the mark goes, since client matching also compares the full
        // digits, country code included.
        QTest::newRow("without the country code: not the client")
            << "en"
            << "Anna Nowak" << number << "600100200" << QList<HistoryCall>{}
            << QStringList{QStringLiteral("+48 600 100 200")};
        // Without a name the number line is left out, and the client mark goes with it even though
        // the stored client matches.
        QTest::newRow("known by number only: no number line, no client mark")
            << "en"
            << "" << number << "48600100200" << QList<HistoryCall>{} << QStringList{};
        QTest::newRow("no number: nothing read") << "en"
                                                 << "Anna Nowak"
                                                 << ""
                                                 << "" << QList<HistoryCall>{} << QStringList{};
    }
    // Builds the client list and the optional values from the row, then compares the whole list of
    // lines, so a surplus line fails as well as a missing one.
    void cardDetails()
    {
        QFETCH(QString, language);
        QFETCH(QString, name);
        QFETCH(QString, number);
        QFETCH(QString, stored);
        QFETCH(QList<HistoryCall>, calls);

        // An unrelated client is in the list for every row. Rows without a mark therefore show
        // that the number was compared, not merely that the list was empty.
        QList<ClientContact> clients{client(QStringLiteral("222333444"))};
        if (!stored.isEmpty())
            clients.append(client(stored));
        // A fixed "now" on the date of the "today" rows keeps their wording stable whenever the
        // tests run.
        const QDateTime now(QDate(2026, 12, 15), QTime(16, 0), warsaw);
        // Empty text in the table stands for an absent value, so the function gets std::nullopt
        // and not an empty name or number.
        const auto optional = [](const QString &text) {
            return text.isEmpty() ? std::nullopt : std::optional<QString>(text);
        };
        QTEST(incomingCardDetails(lookupAppLocalizations(language), optional(name), optional(number), clients, calls,
                                  now, warsaw),
              "lines");
    }

    // The name comes from the line first and from the directory second. The title is that name, or
    // else the formatted number, or else a translated "unknown" text. The subtitle carries the
    // number only when a name has taken the title.
    void callParty_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("remoteName");
        QTest::addColumn<QString>("directoryName");
        QTest::addColumn<QString>("number");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("subtitle");

        QTest::newRow("the line's name") << "en"
                                         << "Anna Nowak"
                                         << ""
                                         << "600100200"
                                         << "Anna Nowak"
                                         << "Anna Nowak"
                                         << "600 100 200";
        QTest::newRow("a typed number the directory knows") << "en"
                                                            << ""
                                                            << "Adam Kowalski"
                                                            << "202"
                                                            << "Adam Kowalski"
                                                            << "Adam Kowalski"
                                                            << "202";
        // Both sources have a name here, and the directory's must not show up in any of the three
        // results.
        QTest::newRow("the line's name before the directory's") << "en"
                                                                << "Reception"
                                                                << "Adam Kowalski"
                                                                << "202"
                                                                << "Reception"
                                                                << "Reception"
                                                                << "202";
        // The name stays empty although the title has text, so a caller of the function can still
        // tell that nobody was recognised. The subtitle is empty because the number already stands
        // in the title.
        QTest::newRow("a number nobody knows") << "en"
                                               << ""
                                               << ""
                                               << "600100200"
                                               << ""
                                               << "600 100 200"
                                               << "";
        QTest::newRow("no name, no number") << "en"
                                            << ""
                                            << ""
                                            << ""
                                            << ""
                                            << "Unknown number"
                                            << "";
        QTest::newRow("no name, no number, Polish") << "pl"
                                                    << ""
                                                    << ""
                                                    << ""
                                                    << ""
                                                    << "Nieznany numer"
                                                    << "";
    }
    // A failed QTEST leaves the slot at once, so a wrong name is reported before the title and
    // subtitle that depend on it.
    void callParty()
    {
        QFETCH(QString, language);
        QFETCH(QString, remoteName);
        QFETCH(QString, directoryName);
        QFETCH(QString, number);
        const DesktopCallParty party =
            desktopCallParty(lookupAppLocalizations(language), remoteName, directoryName, number);
        QTEST(party.name, "name");
        QTEST(party.title, "title");
        QTEST(party.subtitle, "subtitle");
    }
};

QTEST_MAIN(DesktopCallViewsTest)
#include "test_desktop_call_views.moc"
