// What a colleague row says, in both languages: the shown presence, the own mark, the on-this-call
// mark and the detail line.

#include "app/theme/pbx_colors.h"
#include "features/contacts/team_member_summary.h"
#include "l10n/app_localizations.h"

#include <QTest>

using namespace vq;

// Checks the text and mark that teamMemberSummary makes from one TeamMember, a language, a colour
// set and whether the member is on the current call. The table covers which state wins when
// several hold: this call first, then busy, then a break, then the plain presence. Each row builds
// a fresh member, so nothing carries over between rows. A short second test looks at the Polish
// words.
class TestTeamMemberSummary : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void summary_data()
    {
        QTest::addColumn<TeamPresence>("presence");
        QTest::addColumn<bool>("onBreak");
        QTest::addColumn<bool>("self");
        QTest::addColumn<bool>("onThisCall");
        QTest::addColumn<QString>("department");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("ownMark");
        QTest::addColumn<QString>("detail");
        QTest::addColumn<int>("shape");
        // The detail line is the number and the department joined by a comma.
        QTest::newRow("available") << TeamPresence::available << false << false << false << "Sales"
                                   << "Available"
                                   << ""
                                   << "202, Sales" << int(PresenceShape::available);
        // The break flag replaces both the label and the shape of an available member.
        QTest::newRow("available on a break") << TeamPresence::available << true << false << false << ""
                                              << "On a break"
                                              << ""
                                              << "202" << int(PresenceShape::away);
        // Unknown has no shape of its own, so the away shape here comes from the break.
        QTest::newRow("unknown on a break") << TeamPresence::unknown << true << false << false << ""
                                            << "On a break"
                                            << ""
                                            << "202" << int(PresenceShape::away);
        // The flag is still set, but busy decides the label and the shape.
        QTest::newRow("a call outranks a break") << TeamPresence::busy << true << false << false << ""
                                                 << "On a call"
                                                 << ""
                                                 << "202" << int(PresenceShape::busy);
        QTest::newRow("own entry") << TeamPresence::available << false << true << false << ""
                                   << "Available"
                                   << " (you)"
                                   << "202" << int(PresenceShape::available);
        // Being on this call hides even unavailable, and the row takes the busy shape.
        QTest::newRow("on this call") << TeamPresence::unavailable << false << false << true << "Support"
                                      << "On this call with you"
                                      << ""
                                      << "202, Support" << int(PresenceShape::busy);
    }
    void summary()
    {
        QFETCH(TeamPresence, presence);
        QFETCH(bool, onBreak);
        QFETCH(bool, self);
        QFETCH(bool, onThisCall);
        QFETCH(QString, department);
        QFETCH(QString, label);
        QFETCH(QString, ownMark);
        QFETCH(QString, detail);
        QFETCH(int, shape);
        TeamMember m;
        m.displayName = QStringLiteral("Adam Kowalski");
        m.primaryNumber = QStringLiteral("202");
        m.presence = presence;
        m.onBreak = onBreak;
        m.self = self;
        // An empty column leaves the department unset, so the detail is "202" with no comma after
        // it.
        if (!department.isEmpty())
            m.departmentName = department;
        const AppLocalizationsEn en;
        const auto text = teamMemberSummary(en, PbxColorSet::light(), m, onThisCall);
        QCOMPARE(text.name, QStringLiteral("Adam Kowalski"));
        QCOMPARE(text.presence.label, label);
        QCOMPARE(text.ownMark, ownMark);
        QCOMPARE(text.detail, detail);
        // Every row expects a shape, so it is read without a check; both sides are compared as int
        // because the column is one.
        QCOMPARE(int(*text.presence.shape), shape);
        // The table has no colour column; only the mark for this call has its colour checked,
        // against the danger colour of the same light set.
        if (onThisCall)
            QCOMPARE(text.presence.color, PbxColorSet::light().color(PbxColors::Token_danger));
    }

    void inPolish()
    {
        // No name or presence is set, since neither affects the own mark or the on-this-call label
        // checked here.
        TeamMember m;
        m.primaryNumber = QStringLiteral("201");
        m.self = true;
        const AppLocalizationsPl pl;
        QCOMPARE(teamMemberSummary(pl, PbxColorSet::dark(), m, false).ownMark, QStringLiteral(" (Ty)"));
        QCOMPARE(teamMemberSummary(pl, PbxColorSet::dark(), m, true).presence.label, QStringLiteral("Rozmawia z Tobą"));
    }
};

// No GUI application is needed, as only texts, shapes and colour values are compared.
QTEST_GUILESS_MAIN(TestTeamMemberSummary)
#include "test_team_member_summary.moc"
