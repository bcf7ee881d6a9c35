// The phone dock's dial box: keypad keys typed at the selection, the keypad's filter, and what dialling
// calls: a number as it stands, or the first colleague a name matches (never the user).
#include "desktop/shell/phone_dock.h"

#include <QTest>

using namespace vq;

// Both types are table cells below, which QTest keeps by meta type. The declarations belong at
// global scope, outside the unnamed namespace.
Q_DECLARE_METATYPE(vq::DialBoxValue)
Q_DECLARE_METATYPE(vq::DockDial)

namespace {

TeamMember member(const QString &name, const QString &number, bool self = false)
{
    TeamMember m;
    m.displayName = name;
    m.primaryNumber = number;
    m.self = self;
    return m;
}

// The order matters: the user stands first and also matches "ewa", so a search that forgot to
// leave the user out would return 201 instead of 202.
const QList<TeamMember> team{
    member(QStringLiteral("Ewa Kowalik"), QStringLiteral("201"), true),
    member(QStringLiteral("Ewa Nowak"), QStringLiteral("202")),
    member(QString::fromUtf8("Łukasz Wrona"), QStringLiteral("203")),
    member(QStringLiteral("Ewa Zielińska"), QStringLiteral("204")),
};

} // namespace

// Tests three functions that turn values into values: a key pressed at a selection, a filtered
// text and a dial target. They need no window, and the constant team list is all that the rows
// share.
class PhoneDockTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void press_data()
    {
        QTest::addColumn<DialBoxValue>("before");
        QTest::addColumn<QString>("key");
        QTest::addColumn<DialBoxValue>("after");
        // The numbers after the text are the two ends of the selection. With both at 2 the key
        // goes in after "12", giving "12534" with the caret behind it at 3.
        QTest::newRow("caret between 2 and 3") << DialBoxValue{"1234", 2, 2} << "5" << DialBoxValue{"12534", 3, 3};
        QTest::newRow("23 selected") << DialBoxValue{"1234", 1, 3} << "9" << DialBoxValue{"194", 2, 2};
        // The ends may come in either order: 3 to 1 replaces the same "23" as 1 to 3.
        QTest::newRow("selected backwards") << DialBoxValue{"1234", 3, 1} << "9" << DialBoxValue{"194", 2, 2};
        // Ends of -1 mean there is no caret yet, and the key is then added at the end.
        QTest::newRow("never focused") << DialBoxValue{"12", -1, -1} << "#" << DialBoxValue{"12#", 3, 3};
        QTest::newRow("empty") << DialBoxValue{} << "*" << DialBoxValue{"*", 1, 1};
        QTest::newRow("at the start") << DialBoxValue{"12", 0, 0} << "0" << DialBoxValue{"012", 1, 1};
    }
    void press()
    {
        QFETCH(DialBoxValue, before);
        QFETCH(QString, key);
        QFETCH(DialBoxValue, after);
        QCOMPARE(pressDockKey(before, key[0]), after);
    }

    void keypadFilter_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("kept");
        QTest::newRow("pasted letters") << "12ab3"
                                        << "123";
        QTest::newRow("allowed signs") << "+48 600*1#"
                                       << "+48 600*1#";
        QTest::newRow("other signs") << "(22) 101-20"
                                     << "22 10120";
        // Digits of another script are dropped, so a general Unicode digit test would let too much
        // through.
        QTest::newRow("other digits") << QString::fromUtf8("١٢3") << "3";
    }
    void keypadFilter()
    {
        QFETCH(QString, typed);
        QFETCH(QString, kept);
        QCOMPARE(keypadFiltered(typed), kept);
    }

    void dial_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<DockDial>("dial");
        QTest::newRow("blank") << "   " << DockDial{};
        // The outer blanks go, while the inner ones and the hyphens stay.
        QTest::newRow("a number as it stands") << " +48 22 123-45-67 " << DockDial{DockCall{"+48 22 123-45-67", {}}};
        QTest::newRow("keypad signs") << "*72#" << DockDial{DockCall{"*72#", {}}};
        QTest::newRow("nobody") << "zz" << DockDial{DockNobodyFound{}};
        QTest::newRow("two match: the first, never the user")
            << "ewa" << DockDial{DockCall{"202", QStringLiteral("Ewa Nowak")}};
        // Folding covers more than case: Ł has no Unicode decomposition, so removing accents alone
        // would not turn it into L.
        QTest::newRow("folded") << "LUK" << DockDial{DockCall{"203", QString::fromUtf8("Łukasz Wrona")}};
        // By name alone the first match would be 202; the digits in the text lead to 204.
        QTest::newRow("a name with digits matches by number")
            << "ewa 204" << DockDial{DockCall{"204", QString::fromUtf8("Ewa Zielińska")}};
        // A letter of another script makes a name; only the user's number holds the 1.
        QTest::newRow("the user's number never") << QString::fromUtf8("Ж1") << DockDial{DockNobodyFound{}};
    }
    void dial()
    {
        QFETCH(QString, text);
        QFETCH(DockDial, dial);
        QCOMPARE(dockDialTarget(text, team), dial);
    }

    // An empty team gives the same answer as a name that nobody has, not the empty result of a
    // blank box.
    void nameWhileTheTeamLoads() { QCOMPARE(dockDialTarget(QStringLiteral("ewa"), {}), DockDial{DockNobodyFound{}}); }
};

QTEST_GUILESS_MAIN(PhoneDockTest)
#include "test_desktop_phone_dock.moc"
