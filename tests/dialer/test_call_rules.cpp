// The rules the dialer, the keypad, the call screen and the transfer picker share, as tables.

#include "features/dialer/call_rules.h"
#include "l10n/app_localizations.h"

#include <QTest>

using namespace vq;

namespace {

// Fills in the three fields that the owner lookup tests need and leaves the rest of the TeamMember
// at its defaults. Set self for the user's own entry, which numberOwner has to pass over.
TeamMember colleague(const QString &name, const QString &number, bool self = false)
{
    TeamMember m;
    m.displayName = name;
    m.primaryNumber = number;
    m.self = self;
    return m;
}

// The id is built from the name, so two clients in one list need different names to have different
// ids.
ClientContact client(const QString &name, const QString &number)
{
    // The values are matched by position, so a change in the field order of ClientContact has to
    // be followed here.
    return ClientContact{QStringLiteral("c-") + name, name, number, std::nullopt};
}

} // namespace

// Qt Test pairs the slots by name: a slot ending in _data fills a table, and the slot without the
// ending runs once for every row of it. A new case for a rule is therefore one more row, with no
// new code.
class TestCallRules : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Part seconds are cut, not rounded: 462500 ms is 462 whole seconds, 7 * 60 + 42, so 07:42.
    // Minutes do not roll over into hours: 11107 s is 185 * 60 + 7, so 185:07. A start later than
    // now gives 00:00 instead of a negative time.
    void elapsed_data()
    {
        QTest::addColumn<qint64>("ms");
        QTest::addColumn<QString>("text");
        QTest::newRow("start") << 0LL << "00:00";
        QTest::newRow("under a second") << 999LL << "00:00";
        QTest::newRow("seconds") << 7000LL << "00:07";
        QTest::newRow("a minute") << 60000LL << "01:00";
        QTest::newRow("minutes") << 462500LL << "07:42";
        QTest::newRow("75 minutes") << 4500000LL << "75:00";
        QTest::newRow("3 h 5 min 7 s") << 11107000LL << "185:07";
        QTest::newRow("start in the future") << -5000LL << "00:00";
    }
    void elapsed()
    {
        QFETCH(qint64, ms);
        QFETCH(QString, text);
        // A fixed start keeps the result independent of the clock of the machine.
        const QDateTime start = QDateTime::fromMSecsSinceEpoch(1700000000000LL);
        QCOMPARE(elapsedText(start, start.addMSecs(ms)), text);
    }

    // Three keys and two gaps fill the width: 3 * 64.6667 + 2 * 28 is 250. At 200 the key stops at
    // 52 and the gap falls to 20, which takes 196. The limit holds a key at 72 on a wide page, but
    // a limit of 40 gives way to the least size of 52.
    void keySizes_data()
    {
        QTest::addColumn<double>("width");
        QTest::addColumn<double>("maxKeySize");
        QTest::addColumn<double>("key");
        QTest::addColumn<double>("gap");
        QTest::newRow("250 wide") << 250.0 << 72.0 << 64.6667 << 28.0;
        QTest::newRow("200 wide") << 200.0 << 72.0 << 52.0 << 20.0;
        QTest::newRow("wide, limited") << 600.0 << 72.0 << 72.0 << 28.0;
        QTest::newRow("limit under the least") << 400.0 << 40.0 << 52.0 << 20.0;
    }
    void keySizes()
    {
        QFETCH(double, width);
        QFETCH(double, maxKeySize);
        QFETCH(double, key);
        QFETCH(double, gap);
        const double k = keySizeFor(width, maxKeySize);
        // The table holds a rounded third, so the sizes are compared within a tolerance; on
        // failure the computed size is printed.
        QVERIFY2(qAbs(k - key) < 0.001, qPrintable(QString::number(k)));
        QCOMPARE(keyGapFor(k), gap);
    }

    // The height sets a limit between the same two bounds, 52 and 72, that keySizes uses; a height
    // of 500 falls between them.
    void dialerKeys_data()
    {
        QTest::addColumn<double>("height");
        QTest::addColumn<double>("key");
        QTest::newRow("600 tall") << 600.0 << 72.0;
        QTest::newRow("420 tall") << 420.0 << 52.0;
        QTest::newRow("500 tall") << 500.0 << 61.2;
    }
    void dialerKeys()
    {
        QFETCH(double, height);
        QFETCH(double, key);
        QVERIFY(qAbs(dialerMaxKeySize(height) - key) < 0.001);
    }

    // Numbers match by their digits, so the stored "+48 600-100-200" is found with or without the
    // plus. 300 belongs to both Ola and Firm, and the colleague wins. Text without a digit must
    // match nobody, and a client's name gets a suffix that a colleague's does not.
    void owner_data()
    {
        QTest::addColumn<QString>("number");
        QTest::addColumn<QString>("owner"); // empty: none
        QTest::newRow("colleague") << "101"
                                   << "Piotr Zieliński";
        QTest::newRow("own entry is skipped") << "201"
                                              << "";
        QTest::newRow("client by its digits") << "48600100200"
                                              << "Marta, client";
        QTest::newRow("client typed with a plus") << "+48600100200"
                                                  << "Marta, client";
        QTest::newRow("colleague before client") << "300"
                                                 << "Ola";
        QTest::newRow("no digits") << "*#"
                                   << "";
        QTest::newRow("nobody") << "999"
                                << "";
    }
    void owner()
    {
        QFETCH(QString, number);
        QFETCH(QString, owner);
        const QList<TeamMember> team{colleague(QStringLiteral("Me"), QStringLiteral("201"), true),
                                     colleague(QStringLiteral("Piotr Zieliński"), QStringLiteral("101")),
                                     colleague(QStringLiteral("Ola"), QStringLiteral("300"))};
        const QList<ClientContact> clients{client(QStringLiteral("Marta"), QStringLiteral("+48 600-100-200")),
                                           client(QStringLiteral("Firm"), QStringLiteral("300"))};
        const AppLocalizationsEn en;
        // No owner becomes a null QString, which compares equal to the empty text in the table.
        QCOMPARE(numberOwner(en, number, team, clients).value_or(QString()), owner);
    }

    // The suffix comes from the localisation passed in, and spaces in the stored number do not
    // hinder the match.
    void ownerInPolish()
    {
        const AppLocalizationsPl pl;
        QCOMPARE(numberOwner(pl, QStringLiteral("600100200"), {},
                             {client(QStringLiteral("Jan"), QStringLiteral("600 100 200"))}),
                 QStringLiteral("Jan, klient"));
    }

    // Length is counted in digits alone: "*+12345#6" has nine characters but six digits, so it
    // stays inside like "123456".
    void outside_data()
    {
        QTest::addColumn<QString>("number");
        QTest::addColumn<bool>("outside");
        QTest::newRow("three digits") << "101" << false;
        QTest::newRow("six digits") << "123456" << false;
        QTest::newRow("nine digits") << "600100200" << true;
        QTest::newRow("signs do not count") << "*+12345#6" << false;
    }
    void outside()
    {
        QFETCH(QString, number);
        QFETCH(bool, outside);
        QCOMPARE(reachesOutside(number), outside);
    }

    // A query can be called directly when it is made of digits, "*", "#" or "+". A space, a letter
    // or an empty query rules it out, and so does the number of the caller already on the line.
    void direct_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QString>("remote");
        QTest::addColumn<QString>("direct"); // empty: none
        QTest::newRow("digits") << "123"
                                << "202"
                                << "123";
        QTest::newRow("the caller's number") << "202"
                                             << "202"
                                             << "";
        QTest::newRow("service code") << "*88#"
                                      << "202"
                                      << "*88#";
        QTest::newRow("space") << "12 34"
                               << "202"
                               << "";
        QTest::newRow("letters") << "anna"
                                 << "202"
                                 << "";
        QTest::newRow("empty") << ""
                               << "202"
                               << "";
        QTest::newRow("no caller number") << "+48"
                                          << ""
                                          << "+48";
    }
    void direct()
    {
        QFETCH(QString, query);
        QFETCH(QString, remote);
        QFETCH(QString, direct);
        // An empty cell stands for a call without a known number, so it is passed as an absent
        // value and not as an empty string.
        std::optional<QString> remoteNumber;
        if (!remote.isEmpty())
            remoteNumber = remote;
        QCOMPARE(directNumber(query, remoteNumber).value_or(QString()), direct);
    }
};

// The rules are plain functions, so the test runs without a GUI application. The moc include below
// is needed because the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(TestCallRules)
#include "test_call_rules.moc"
