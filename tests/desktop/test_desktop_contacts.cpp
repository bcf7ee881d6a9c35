// The desktop contacts area in the application's window against the simulator, on the scene's fake
// clock: the filter typed with real keys on both tabs, the count line, one selection shared by both
// tabs that survives a hiding filter and closes when the colleague leaves the list, the effective
// presence in row and detail, the detail's actions, "Message" opening the direct conversation, and the
// 5-second re-read of a failed team list and of a team whose live presence never answers.
#include "app/text/texts.h"
#include "app/theme/pbx_icons.h"
#include "core/open_replies.h"
#include "desktop/contacts/desktop_contacts_model.h"
#include "desktop_app.h"
#include "testsupport.h"

#include <QJsonArray>
#include <QQuickStyle>
#include <QTest>

using namespace vq;

namespace {

// The same paths serve to script refusals and, for the team, to count requests in the simulator's
// log, so they have to match what the application asks for.
const QString teamPath = QStringLiteral("/api/v1/mobile/team");
const QString presencePath = QStringLiteral("/api/v1/mobile/presence");

// The helpers read from two sides: titles(), row() and banner() take the model's list map, while
// detailTitle(), tab() and choose() go through the items in the window. The model side
// dereferences model() unchecked, so the contacts page must have loaded first; open() waits for
// that.
struct ContactsApp : test::DesktopApp {
    DesktopContactsModel *model() const
    {
        // The model is searched by type under the scene's root, so the result is null until the
        // contacts page has created it. That makes the call usable as a wait condition after the
        // router has been sent to the page.
        const auto models = scene->root->findChildren<DesktopContactsModel *>();
        return models.isEmpty() ? nullptr : models.first();
    }
    QStringList titles() const
    {
        QStringList out;
        // Titles come out in the order of the rows, so comparing with a QStringList checks the
        // sorting as well as the content.
        for (const QVariant &row : model()->list().value(QStringLiteral("rows")).toList())
            out << row.toMap().value(QStringLiteral("title")).toString();
        return out;
    }
    // Gives the first row with the title, or an empty map when there is none; a field read from
    // the empty map is an empty string, not an error.
    QVariantMap row(const QString &title) const
    {
        for (const QVariant &row : model()->list().value(QStringLiteral("rows")).toList()) {
            if (row.toMap().value(QStringLiteral("title")).toString() == title)
                return row.toMap();
        }
        return {};
    }
    QString banner() const { return model()->list().value(QStringLiteral("banner")).toString(); }
    // An empty string stands for "no detail open": it is what comes back when no title item is
    // visible.
    QString detailTitle() const
    {
        QQuickItem *title = shown(QStringLiteral("contactDetailTitle"));
        return title ? title->property("text").toString() : QString();
    }
    // Replaces the filter box's text with typed keys.
    void type(const QString &text)
    {
        QQuickItem *box = shown(QStringLiteral("contactsFilter"));
        QVERIFY(box);
        // The click gives the box the keyboard focus the keys need. Select all and Backspace then
        // empty it, so type(QString()) clears the filter.
        click(box);
        QTest::keySequence(&scene->view, QKeySequence::SelectAll);
        QTest::keyClick(&scene->view, Qt::Key_Backspace);
        for (const QChar c : text) {
            // ASCII letters and digits share their upper-case code with Qt's key codes: 'k'
            // becomes 'K', 0x4B, which is Qt::Key_K. Others, such as 'Ł' or '+', have no key
            // worked out here and go as Key_unknown; the text box takes the character from the
            // event's text, not from the key.
            const Qt::Key key = c.isLetterOrNumber() && c.unicode() < 128 ? Qt::Key(c.toUpper().unicode())
                : c == QLatin1Char(' ')                                   ? Qt::Key_Space
                                                                          : Qt::Key_unknown;
            // The text is passed explicitly with each event, so a character goes in exactly as
            // written, upper case included, without a Shift modifier.
            QTest::sendKeyEvent(QTest::Press, &scene->view, key, QString(c), Qt::NoModifier);
            QTest::sendKeyEvent(QTest::Release, &scene->view, key, QString(c), Qt::NoModifier);
        }
    }
    void tab(const QString &label)
    {
        // The tab is found by its visible label, so the caller passes the label in the language
        // selected at that moment.
        QQuickItem *item = withText(label);
        QVERIFY(item);
        click(item);
    }
    void choose(const QString &title)
    {
        // Rows are matched by their entry's title and not by the number in the object name, since
        // a row's number follows its place in the filtered list. The row has to be on screen to
        // take the click; a row hidden by the filter or scrolled away ends in the QFAIL below.
        for (QQuickItem *item : items()) {
            if (item->objectName().startsWith(QLatin1String("contactRow")) && onScreen(item)
                && item->property("entry").toMap().value(QStringLiteral("title")).toString() == title) {
                click(item);
                return;
            }
        }
        QFAIL(qPrintable(QStringLiteral("No row %1").arg(title)));
    }
    // Counts the team reads the simulator has logged so far. The tests compare two counts taken
    // around a tick instead of relying on an absolute number.
    int teamReads(test::PbxSimFixture &sim) const { return int(sim.requests(teamPath, QStringLiteral("GET")).size()); }
};

QJsonObject colleague(const QString &number, const QString &name, const QString &department = {})
{
    // The department key is left out when there is none, rather than sent as an empty string.
    QJsonObject out{{"number", number}, {"displayName", name}};
    if (!department.isEmpty())
        out.insert("departmentName", department);
    return out;
}

} // namespace

class DesktopContactsTest : public QObject {
    Q_OBJECT
    test::PbxSimFixture m_sim;
    // Held by pointer so that each test can script the simulator before the window exists and
    // makes its first reads, and so that cleanup() can destroy the window before the simulator
    // stops.
    std::unique_ptr<ContactsApp> m_app;

    void open()
    {
        m_app = std::make_unique<ContactsApp>();
        m_app->begin(m_sim);
        m_app->router().go(QStringLiteral("/contacts"));
        // The model has to be there before the next line can dereference it. "rows" is also the
        // state of an empty team, so emptyLists() can use this as well; a failed read gives
        // "failed" and would time out here.
        QTRY_VERIFY_WITH_TIMEOUT(m_app->model(), 20000);
        QTRY_COMPARE_WITH_TIMEOUT(m_app->model()->list().value("shows").toString(), QStringLiteral("rows"), 20000);
    }

private Q_SLOTS:
    void initTestCase()
    {
        qputenv("TZ", "Europe/Warsaw");
        // The style has to be chosen before any QML that imports Qt Quick Controls is loaded,
        // hence once here and not per window.
        QQuickStyle::setStyle(QStringLiteral("Basic"));
        QVERIFY(loadPbxFonts());
    }
    void init()
    {
        test::failOnWarnings();
        QVERIFY2(m_sim.start(), qPrintable(m_sim.errorString()));
        // The names serve the filter checks: "kowal" fits both Kowalski and Kowalik, and Łukasz
        // starts with a letter outside ASCII. He has no department either.
        QCOMPARE(m_sim
                     .control("POST", QStringLiteral("/_sim/team"),
                              {{"colleagues",
                                QJsonArray{colleague("202", "Adam Kowalski", "Sales"),
                                           colleague("204", "Ewa Kowalik", "Sales"),
                                           colleague("205", QString::fromUtf8("Łukasz Wrona"))}}})
                     .status,
                 200);
        // The client's organization and spaced phone number give the filter something to match
        // besides the name.
        QCOMPARE(m_sim
                     .control("POST", QStringLiteral("/_sim/contacts"),
                              {{"contacts",
                                QJsonArray{QJsonObject{{"id", "client-1"},
                                                       {"displayName", "Marta Zielna"},
                                                       {"phoneNumber", "+48 22 600 10 20"},
                                                       {"organization", "Example Trading"}}}}})
                     .status,
                 200);
    }
    void cleanup()
    {
        // The order matters: the window goes first so that it starts no new requests, then the
        // replies still open are waited out, and the simulator that answers them stops last. Qt
        // Test runs this after a failed test too.
        m_app.reset();
        QTRY_VERIFY_WITH_TIMEOUT(openNetworkReplies() == 0, 60000);
        m_sim.stop();
    }

    // The filter as typed on both tabs; blanks list no one but the count line counts everyone; one
    // selection for both tabs, kept while the filter hides its row.
    void filterAndSelection()
    {
        open();
        // Taken before anything is typed, so this is the full list. The count text is kept to
        // compare with later, when the filter leaves no rows.
        const int everyone = int(m_app->titles().size());
        const QString count = m_app->model()->list().value("count").toString();
        QCOMPARE(count, QStringLiteral("%1 people").arg(everyone));
        QVERIFY(m_app->shown(QStringLiteral("contactsCount")));
        QVERIFY(m_app->titles().contains(QStringLiteral("Ewa Kowalik")));
        QVERIFY(m_app->row(QStringLiteral("Ewa Kowalik")).value("subtitle").toString() == QStringLiteral("204, Sales"));
        QCOMPARE(m_app->detailTitle(), QString());
        QVERIFY(m_app->withText(QStringLiteral("Choose a contact")));
        // The scene runs as the Windows edition: rows rounded 10.
        QTRY_VERIFY(m_app->shown(QStringLiteral("contactRow0")));
        QCOMPARE(m_app->shown(QStringLiteral("contactRow0"))->property("radius").toReal(), 10.0);

        m_app->type(QStringLiteral("kowal"));
        QTRY_COMPARE(m_app->titles(), (QStringList{"Adam Kowalski", "Ewa Kowalik"}));
        // A plain "l" has to find "Ł". That letter has no Unicode decomposition, so stripping
        // accents after normalizing would not turn it into "L"; it needs a mapping of its own.
        m_app->type(QStringLiteral("lukasz"));
        QTRY_COMPARE(m_app->titles(), QStringList{QString::fromUtf8("Łukasz Wrona")});
        m_app->type(QString::fromUtf8("ŁUK"));
        QTRY_COMPARE(m_app->titles(), QStringList{QString::fromUtf8("Łukasz Wrona")});

        // Two spaces are a filter that matches no one, unlike an empty box, which lists everyone
        // again further down.
        m_app->type(QStringLiteral("  "));
        QTRY_COMPARE(m_app->titles(), QStringList());
        QCOMPARE(m_app->banner(), QStringLiteral("No results."));
        QCOMPARE(m_app->model()->list().value("count").toString(), count);
        m_app->tab(QStringLiteral("Clients"));
        QTRY_COMPARE(m_app->model()->tab(), 1);
        // Nothing was typed on this tab: the blanks entered on Team still apply, so the filter
        // text belongs to both tabs.
        QCOMPARE(m_app->banner(), QStringLiteral("No results."));
        // Matches through the organization "Example Trading"; the next filter matches through the
        // phone number, with its plus sign and space.
        m_app->type(QStringLiteral("trading"));
        QTRY_COMPARE(m_app->titles(), QStringList{"Marta Zielna"});
        m_app->type(QStringLiteral("+48 22"));
        QTRY_COMPARE(m_app->titles(), QStringList{"Marta Zielna"});

        m_app->type(QString());
        m_app->tab(QStringLiteral("Team"));
        QTRY_COMPARE(m_app->model()->tab(), 0);
        QTRY_VERIFY(m_app->titles().contains(QStringLiteral("Ewa Kowalik")));
        m_app->choose(QStringLiteral("Ewa Kowalik"));
        QTRY_COMPARE(m_app->detailTitle(), QStringLiteral("Ewa Kowalik"));
        m_app->tab(QStringLiteral("Clients"));
        QTRY_COMPARE(m_app->model()->tab(), 1);
        QCOMPARE(m_app->detailTitle(), QStringLiteral("Ewa Kowalik"));
        m_app->tab(QStringLiteral("Team"));
        m_app->type(QStringLiteral("lukasz"));
        // Wait until the filter has really hidden Ewa's row. Only then does the unchanged detail
        // title show that the selection outlives its row.
        QTRY_COMPARE(m_app->titles(), QStringList{QString::fromUtf8("Łukasz Wrona")});
        QCOMPARE(m_app->detailTitle(), QStringLiteral("Ewa Kowalik"));

        // A client's detail: Call and Copy number, no Message.
        m_app->tab(QStringLiteral("Clients"));
        // "lukasz" is still in the box and would hide Marta, so it is cleared before her row is
        // chosen.
        m_app->type(QString());
        QTRY_VERIFY(m_app->titles().contains(QStringLiteral("Marta Zielna")));
        m_app->choose(QStringLiteral("Marta Zielna"));
        QTRY_COMPARE(m_app->detailTitle(), QStringLiteral("Marta Zielna"));
        QVERIFY(m_app->shown(QStringLiteral("contactCall")));
        QVERIFY(m_app->shown(QStringLiteral("contactCopy")));
        QVERIFY(!m_app->shown(QStringLiteral("contactMessage")));
    }

    // An empty team and client book: the count line and the banners of the empty lists, in both languages.
    void emptyLists()
    {
        // Both empty answers are set before open(), so the first read already returns them.
        QCOMPARE(m_sim.control("POST", QStringLiteral("/_sim/team"), {{"answer", QJsonArray()}}).status, 200);
        QCOMPARE(m_sim.control("POST", QStringLiteral("/_sim/contacts"), {{"answer", QJsonArray()}}).status, 200);
        open();
        QCOMPARE(m_app->model()->list().value("count").toString(), QStringLiteral("0 people"));
        QCOMPARE(m_app->banner(), QStringLiteral("There is nobody with an internal number yet."));
        QTRY_VERIFY(m_app->shown(QStringLiteral("contactsBanner")));
        m_app->tab(QStringLiteral("Clients"));
        QTRY_COMPARE(m_app->banner(), QStringLiteral("The company contact list is empty."));
        // The language changes while the window is open, so the tab must now be found by its
        // Polish label, and the count line is expected in the new wording.
        m_app->scene->scope.read(textsProvider).select(QStringLiteral("pl"));
        m_app->tab(QString::fromUtf8("Zespół"));
        QTRY_COMPARE(m_app->model()->list().value("count").toString(), QString::fromUtf8("0 osób"));
    }

    // A break over "available" shows in row and detail; an unknown presence has no row label and
    // "Status unknown" in the detail; the own entry has no actions; "Message" opens the conversation.
    void presenceAndActions()
    {
        // The two fields disagree on purpose: 204 is "available" by presence but on "break" by
        // availability, and the break is expected to win.
        QCOMPARE(m_sim
                     .control("POST", QStringLiteral("/_sim/presence"),
                              {{"number", "204"}, {"presence", "available"}, {"availability", "break"}})
                     .status,
                 200);
        QCOMPARE(m_sim.control("POST", QStringLiteral("/_sim/presence"), {{"number", "205"}, {"presence", "mystery"}})
                     .status,
                 200);
        // Live presence never answers, so the rows keep the presence the team list carries.
        QVERIFY(m_sim.fail({{"method", "GET"}, {"path", presencePath}, {"status", 503}, {"times", 0}}));
        open();
        QCOMPARE(m_app->row(QStringLiteral("Ewa Kowalik")).value("presenceLabel").toString(),
                 QStringLiteral("On a break"));
        QCOMPARE(m_app->row(QString::fromUtf8("Łukasz Wrona")).value("presenceLabel").toString(), QString());
        m_app->choose(QStringLiteral("Ewa Kowalik"));
        QTRY_COMPARE(m_app->detailTitle(), QStringLiteral("Ewa Kowalik"));
        QCOMPARE(m_app->shown(QStringLiteral("contactDetailPresence"))->property("text").toString(),
                 QStringLiteral("On a break"));
        // The text starts with a comma because the presence stands in an item of its own before
        // it; together they read "On a break, Sales, number 204".
        QCOMPARE(m_app->shown(QStringLiteral("contactDetailSubtitle"))->property("text").toString(),
                 QStringLiteral(", Sales, number 204"));
        // No chat person has number 204: only Call.
        QVERIFY(m_app->shown(QStringLiteral("contactCall")));
        QVERIFY(!m_app->shown(QStringLiteral("contactMessage")));
        QVERIFY(!m_app->shown(QStringLiteral("contactCopy")));
        m_app->choose(QString::fromUtf8("Łukasz Wrona"));
        // The detail is already open with Ewa's presence, so this waits for the text to change to
        // that of the newly chosen colleague.
        QTRY_COMPARE(m_app->shown(QStringLiteral("contactDetailPresence"))->property("text").toString(),
                     QStringLiteral("Status unknown"));

        // The own entry: no actions.
        QString own;
        // The own entry is recognized by its "self" flag, because its name comes from the
        // simulator's account and not from this test's data.
        for (const QVariant &row : m_app->model()->list().value("rows").toList()) {
            if (row.toMap().value("self").toBool())
                own = row.toMap().value("title").toString();
        }
        QVERIFY(!own.isEmpty());
        QCOMPARE(m_app->row(own).value("suffix").toString(), QStringLiteral("(you)"));
        m_app->choose(own);
        QTRY_COMPARE(m_app->detailTitle(), own);
        QVERIFY(!m_app->shown(QStringLiteral("contactCall")));
        QVERIFY(!m_app->shown(QStringLiteral("contactMessage")));

        // Adam (202) is a chat person: Message opens the direct conversation.
        m_app->choose(QStringLiteral("Adam Kowalski"));
        // The button depends on the chat people as well as on the team row, so it may appear some
        // time after the detail does.
        QTRY_VERIFY_WITH_TIMEOUT(m_app->shown(QStringLiteral("contactMessage")), 15000);
        // The PBX refuses once: the snack says so and the detail stays.
        QVERIFY(m_sim.fail({{"method", "POST"},
                            {"path", QStringLiteral("/api/v1/mobile/chat/conversations")},
                            {"status", 500},
                            {"times", 1}}));
        m_app->click(m_app->shown(QStringLiteral("contactMessage")));
        QTRY_VERIFY_WITH_TIMEOUT(m_app->withText(QStringLiteral("That did not work. Try again in a moment.")), 15000);
        QCOMPARE(m_app->router().location(), QStringLiteral("/contacts"));
        QCOMPARE(m_app->detailTitle(), QStringLiteral("Adam Kowalski"));
        // The refusal was set for one request, so the same button now gets through and the router
        // moves to the conversation.
        m_app->click(m_app->shown(QStringLiteral("contactMessage")));
        QTRY_VERIFY_WITH_TIMEOUT(m_app->router().location().startsWith(QLatin1String("/chat/c/")), 15000);
        // The simulator fixture is shared by the tests of this class, and the presence refusal set
        // above does not run out by itself.
        QVERIFY(m_sim.clearFailures());
    }

    // The detail lists the colleague's calls from the shared call history.
    void recentCallsFromTheHistory()
    {
        // The counterparty is Ewa's internal number, which ties the call to her detail. Its 125
        // seconds are 2 × 60 + 5, shown as "2 min 5 s".
        QCOMPARE(m_sim
                     .control("POST", QStringLiteral("/_sim/calls"),
                              {{"add",
                                QJsonArray{QJsonObject{{"counterparty", "204"},
                                                       {"direction", "inbound"},
                                                       {"disposition", "answered"},
                                                       {"billableSeconds", 125},
                                                       {"minutesAgo", 5}}}}})
                     .status,
                 200);
        open();
        m_app->choose(QStringLiteral("Ewa Kowalik"));
        QTRY_COMPARE(m_app->detailTitle(), QStringLiteral("Ewa Kowalik"));
        // Looks the section up afresh on each call and gives an empty list while it is absent, so
        // it can be polled until the call history has arrived.
        const auto recent = [&]() -> QVariantList {
            for (const QVariant &section : m_app->model()->detail().value("sections").toList()) {
                if (section.toMap().value("title").toString() == QStringLiteral("Recent calls"))
                    return section.toMap().value("facts").toList();
            }
            return {};
        };
        QTRY_COMPARE_WITH_TIMEOUT(recent().size(), 1, 20000);
        QVERIFY(recent().constFirst().toMap().value("label").toString().contains(QStringLiteral(", incoming")));
        QVERIFY(recent().constFirst().toMap().value("value").toString().endsWith(QStringLiteral(", 2 min 5 s")));
    }

    // A failed team list is read again on the next tick and shown without the user; with live presence
    // never answering the team is read every 5 seconds, and a colleague gone closes the detail.
    void rereads()
    {
        // The first read of the team fails; live presence never answers.
        QVERIFY(m_sim.fail({{"method", "GET"}, {"path", teamPath}, {"status", 503}, {"times", 1}}));
        // A count of 0 keeps the refusal in force for as long as it is set, unlike the single
        // refusal above. The repeated team reads below depend on it.
        QVERIFY(m_sim.fail({{"method", "GET"}, {"path", presencePath}, {"status", 503}, {"times", 0}}));
        // The window is started by hand because open() waits for rows, and here the first state
        // must be the failure.
        m_app = std::make_unique<ContactsApp>();
        m_app->begin(m_sim);
        m_app->router().go(QStringLiteral("/contacts"));
        QTRY_VERIFY_WITH_TIMEOUT(m_app->model(), 20000);
        QTRY_COMPARE_WITH_TIMEOUT(m_app->model()->list().value("shows").toString(), QStringLiteral("failed"), 20000);
        QVERIFY(m_app->shown(QStringLiteral("contactsFailure")));
        // The re-read is driven by the scene's fake clock, so the test moves it by one interval
        // instead of waiting. The answer still travels in real time, hence the timeouts below.
        m_app->scene->clock->advance(DesktopContactsModel::rereadInterval);
        // The failure stays on screen while the list is read again.
        QCOMPARE(m_app->model()->list().value("shows").toString(), QStringLiteral("failed"));
        QTRY_COMPARE_WITH_TIMEOUT(m_app->model()->list().value("shows").toString(), QStringLiteral("rows"), 15000);
        m_app->choose(QStringLiteral("Ewa Kowalik"));
        QTRY_COMPARE(m_app->detailTitle(), QStringLiteral("Ewa Kowalik"));

        // Two rounds show that the tick repeats. The count is taken before the clock moves, so a
        // read caused by the tick cannot slip into it.
        for (int i = 0; i < 2; ++i) {
            const int before = m_app->teamReads(m_sim);
            m_app->scene->clock->advance(DesktopContactsModel::rereadInterval);
            QTRY_VERIFY_WITH_TIMEOUT(m_app->teamReads(m_sim) > before, 15000);
        }
        // The new team leaves out Ewa, whose detail is open. The change reaches the window with
        // the next tick, without any user action.
        QCOMPARE(m_sim
                     .control("POST", QStringLiteral("/_sim/team"),
                              {{"colleagues", QJsonArray{colleague("202", "Adam Kowalski", "Sales")}}})
                     .status,
                 200);
        m_app->scene->clock->advance(DesktopContactsModel::rereadInterval);
        QTRY_VERIFY_WITH_TIMEOUT(!m_app->titles().contains(QStringLiteral("Ewa Kowalik")), 15000);
        QTRY_VERIFY(m_app->withText(QStringLiteral("Choose a contact")));
        QCOMPARE(m_app->detailTitle(), QString());
        QVERIFY(m_sim.clearFailures());
    }
};

// The .moc file is included after this because the Q_OBJECT class is defined in this .cpp and not
// in a header.
QTEST_MAIN(DesktopContactsTest)
#include "test_desktop_contacts.moc"
