// The presence words of the PBX and how each presence is drawn, in both languages and themes.

#include "app/theme/pbx_colors.h"
#include "features/presence/team_presence.h"
#include "l10n/app_localizations.h"

#include <QTest>

using namespace vq;

// Checks two separate steps: parseTeamPresence turns a word from the PBX into a TeamPresence, and
// presenceStyle turns that into a label, an optional shape and a colour. The label depends on the
// language and the colour on the theme, so the style table holds both variants of each. It also
// checks that presenceShape and presenceInfo, which give the parts separately, agree with the full
// style. The tests use no server and keep no state between rows.
class TestTeamPresence : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void parse_data()
    {
        QTest::addColumn<QString>("word");
        QTest::addColumn<TeamPresence>("presence");
        QTest::newRow("available") << "available" << TeamPresence::available;
        QTest::newRow("ringing") << "ringing" << TeamPresence::ringing;
        QTest::newRow("busy") << "busy" << TeamPresence::busy;
        // Two words lead to the same presence: in_call reads as busy.
        QTest::newRow("in_call") << "in_call" << TeamPresence::busy;
        QTest::newRow("break") << "break" << TeamPresence::onBreak;
        QTest::newRow("do_not_disturb") << "do_not_disturb" << TeamPresence::doNotDisturb;
        QTest::newRow("unavailable") << "unavailable" << TeamPresence::unavailable;
        // The comparison is case-sensitive, and a word that is not recognised gives unknown
        // instead of an error.
        QTest::newRow("other case") << "Available" << TeamPresence::unknown;
        // The PBX word is "break"; the name of the enum value is not accepted in its place.
        QTest::newRow("onBreak is not a wire word") << "onBreak" << TeamPresence::unknown;
        QTest::newRow("empty") << "" << TeamPresence::unknown;
    }
    void parse()
    {
        QFETCH(QString, word);
        QFETCH(TeamPresence, presence);
        QCOMPARE(parseTeamPresence(word), presence);
    }

    void style_data()
    {
        QTest::addColumn<TeamPresence>("presence");
        QTest::addColumn<QString>("english");
        QTest::addColumn<QString>("polish");
        QTest::addColumn<int>("shape"); // -1: no mark
        QTest::addColumn<QRgb>("light");
        QTest::addColumn<QRgb>("dark");
        // The colours are written as 0xAARRGGBB, all fully opaque.
        QTest::newRow("available") << TeamPresence::available << "Available"
                                   << "Dostępny" << int(PresenceShape::available) << 0xFF167A3Au << 0xFF5CC27Eu;
        QTest::newRow("ringing") << TeamPresence::ringing << "Ringing"
                                 << "Dzwoni" << int(PresenceShape::ringing) << 0xFF0056C5u << 0xFF5AA9FFu;
        QTest::newRow("busy") << TeamPresence::busy << "On a call"
                              << "W rozmowie" << int(PresenceShape::busy) << 0xFFC8000Au << 0xFFFF7B7Eu;
        QTest::newRow("on a break") << TeamPresence::onBreak << "On a break"
                                    << "Przerwa" << int(PresenceShape::away) << 0xFF8A4F00u << 0xFFF0B45Au;
        // Shares both its colours with busy, so only the label and the shape tell the two apart.
        QTest::newRow("do not disturb") << TeamPresence::doNotDisturb << "Do not disturb"
                                        << "Nie przeszkadzać" << int(PresenceShape::doNotDisturb) << 0xFFC8000Au
                                        << 0xFFFF7B7Eu;
        QTest::newRow("unavailable") << TeamPresence::unavailable << "Unavailable"
                                     << "Niedostępny" << int(PresenceShape::unavailable) << 0xFF526073u << 0xFF9FB4C6u;
        // Shares its colours with unavailable but has no shape; -1 stands for the empty optional.
        QTest::newRow("unknown") << TeamPresence::unknown << "Status unknown"
                                 << "Stan nieznany" << -1 << 0xFF526073u << 0xFF9FB4C6u;
    }
    void style()
    {
        QFETCH(TeamPresence, presence);
        QFETCH(QString, english);
        QFETCH(QString, polish);
        QFETCH(int, shape);
        QFETCH(QRgb, light);
        QFETCH(QRgb, dark);
        const AppLocalizationsEn en;
        const AppLocalizationsPl pl;
        const auto inEnglish = presenceStyle(en, PbxColorSet::light(), presence);
        QCOMPARE(inEnglish.label, english);
        QCOMPARE(presenceStyle(pl, PbxColorSet::light(), presence).label, polish);
        // Turns an empty shape into -1, so that one int column covers both cases.
        QCOMPARE(inEnglish.shape ? int(*inEnglish.shape) : -1, shape);
        QCOMPARE(inEnglish.color.rgba(), light);
        // Only the colour is compared for the dark set, since the English label was already
        // checked with the light one.
        QCOMPARE(presenceStyle(en, PbxColorSet::dark(), presence).color.rgba(), dark);
        // The chat's views take the mark and the label with its colour apart.
        const std::optional<PresenceShape> mark = presenceShape(presence);
        QCOMPARE(mark ? int(*mark) : -1, shape);
        // Uses Polish with the dark set, the pairing not yet tried above, so both arguments are
        // seen to reach the result.
        const PresenceInfo info = presenceInfo(pl, PbxColorSet::dark(), presence);
        QCOMPARE(info.label, polish);
        QCOMPARE(info.color.rgba(), dark);
    }
};

// Runs without a GUI application: colours are compared as numbers and nothing is drawn.
QTEST_GUILESS_MAIN(TestTeamPresence)
#include "test_team_presence.moc"
