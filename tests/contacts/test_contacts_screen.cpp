// The contacts screen's model driven headless against the PBX simulator over pinned HTTPS, its
// re-read timer on a fake clock: the search, the team header and rows, the write buttons only while
// chat is usable, the client groups, the segments of each system, and a list that fails, recovers by
// itself, or stays on screen while the PBX is down. The Phone segment runs with an injected phone
// platform over a fake of its address book: the access states, asking, a return to the foreground,
// the list with its banners and search, and calls the PBX answers or cannot be asked about.

#include "app/root/composition.h"
#include "app/text/locale_controller.h"
#include "core/app_foreground.h"
#include "core/secure_key_value_storage.h"
#include "core/secure_session_store.h"
#include "core/testing/canned_transport.h"
#include "core/testing/fake_secure_storage.h"
#include "core/testing/wait_for.h"
#include "end_scope.h"
#include "fake_address_book.h"
#include "features/auth/auth_api.h"
#include "features/auth/auth_controller.h"
#include "features/chat/data/collaboration_controller.h"
#include "features/contacts/contacts_screen.h"
#include "features/contacts/phone_contacts.h"
#include "features/phone/phone_controller.h"
#include "pbx_sim_fixture.h"
#include "sim_session.h"

#include <QJsonArray>
#include <QSignalSpy>
#include <QTest>

using namespace vq;

namespace {

// Tests two models over one application scope: the screen's own for the team and the clients, and
// a separate one for the contacts of the phone. begin() signs in, waits for the first
// collaboration status and makes the screen; phoneContacts() needs that scope and makes the second
// model where a test wants it. The PBX side is shaped through the simulator's control and failure
// calls, the phone side through the fields of book. Rows arrive as variant maps, which the helpers
// turn into lists of names to compare.
const QString teamPath = QStringLiteral("/api/v1/mobile/team");
const QString presencePath = QStringLiteral("/api/v1/mobile/presence");
const QString dialPath = QStringLiteral("/api/v1/mobile/outbound-calling/dial");

// An address-book contact: "name: number, number".
AddressBook::Contact bookContact(const QString &line)
{
    // The name serves as the id too, so tests pass "Anna" to choices() or "Klient" to call().
    // "Anna: 1, 2" gives one contact with two numbers; a line without ": " would use its whole
    // text as both name and number.
    const QStringList parts = line.split(QStringLiteral(": "));
    AddressBook::Contact contact{parts.first(), parts.first(), {}};
    for (const QString &number : parts.last().split(QStringLiteral(", ")))
        contact.phones.append({number, QStringLiteral("mobile"), false});
    return contact;
}

QStringList phoneNames(const QVariantMap &list)
{
    // A list without rows, such as one still loading, gives no names, so this can be polled.
    QStringList out;
    for (const QVariant &row : list.value("rows").toList())
        out << row.toMap().value("name").toString();
    return out;
}

// Builds one entry of the team answer. The subscriber id follows from the number, 202 giving
// sub-202, and numbers holds those beside the primary one.
QJsonObject member(const QString &number, const QString &name, QJsonArray numbers = {}, bool self = false)
{
    return QJsonObject{{"subscriberId", "sub-" + number}, {"displayName", name},
                       {"primaryNumber", number},         {"numbers", numbers},
                       {"presence", "available"},         {"self", self}};
}

// Puts group headings in brackets and people without, so one comparison checks grouping and order
// together: [A], Adam, ala.
QStringList names(const QVariantMap &section)
{
    QStringList out;
    for (const QVariant &row : section.value("rows").toList()) {
        const QVariantMap map = row.toMap();
        out << (map.contains("group") ? "[" + map.value("group").toString() + "]" : map.value("name").toString());
    }
    return out;
}

// book and requests are shared with the scope, so a test can change the address book or follow the
// requests while the scope is in use. sim is declared first and destroyed last, when the scope has
// already ended.
struct World {
    test::PbxSimFixture sim;
    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
    // Every request of the scope, so that a test ends only once its requests have.
    std::shared_ptr<testing::WatchedTransport::Counts> requests = std::make_shared<testing::WatchedTransport::Counts>();
    std::unique_ptr<Scope> scope;
    std::unique_ptr<ContactsScreenModel> screen;
    // The phone platform's address book behind the Phone segment.
    std::shared_ptr<test::FakeAddressBook> book = std::make_shared<test::FakeAddressBook>();
    std::unique_ptr<PhoneContactsModel> phone;

    // platform, when given, replaces the one the screen would take from the scope and so decides
    // which segments it offers. The result is false when the simulator does not start, or when
    // sign-in or the collaboration status does not come in time.
    bool begin(std::optional<PlatformCapabilities> platform = std::nullopt)
    {
        // A test may start the simulator earlier to set it up.
        if (!sim.isRunning() && !sim.start())
            return false;
        Scope::Overrides overrides;
        // Requests pass the counting wrapper and then go over the real network.
        overrides.addValue(httpClientAdapterProvider,
                           std::make_shared<std::shared_ptr<HttpTransport>>(std::make_shared<testing::WatchedTransport>(
                               std::make_shared<NetworkTransport>(sim.pinnedSslConfiguration()), requests)));
        overrides.addValue(
            secureKeyValueStorageProvider,
            std::static_pointer_cast<SecureKeyValueStorage>(std::make_shared<testing::FakeSecureStorage>()));
        // The scope's timers follow this clock and so fire when a test advances it, while the
        // waits in the tests run in real time.
        overrides.addValue(clockProvider, std::static_pointer_cast<Clock>(clock));
        // Made for Android on any machine, so the phone contacts can be tested on a desktop too.
        overrides.addValue(deviceContactsGatewayProvider,
                           std::make_shared<std::shared_ptr<DeviceContactsGateway>>(
                               deviceContactsGatewayFor(PlatformCapabilities{AppOs::android}, book)));
        scope = std::make_unique<Scope>(withApplicationBindings(std::move(overrides)));
        // The session is stored before the auth controller is first read below, which is expected
        // to come up signed in.
        test::storeSimSession(*scope, sim);
        // English unless a test chooses otherwise, whatever the machine's language.
        testing::waitFor(scope->read(localeControllerProvider).select(QStringLiteral("en")));
        auto &auth = scope->read(authControllerProvider);
        if (!QTest::qWaitFor([&] { return std::holds_alternative<AuthSignedIn>(auth.state()); }, 10000))
            return false;
        auto inputs = ContactsScreenModel::inputsOf(*scope);
        if (platform)
            inputs.platform = *platform;
        screen = std::make_unique<ContactsScreenModel>();
        screen->setInputs(std::move(inputs));
        // The collaboration status's first read ends before anything else is asked.
        auto &collaboration = scope->read(collaborationProvider);
        return QTest::qWaitFor([&] { return collaboration.state().status.has_value(); }, 15000);
    }
    // Both models were given parts of the scope, so they go before it. phone is null in tests that
    // did not ask for it, and reset() accepts that.
    ~World()
    {
        phone.reset();
        screen.reset();
        test::endScope(scope, *requests);
    }
    bool answerTeam(const QJsonValue &answer)
    {
        // The answer stands for the whole team, the signed-in user included: a test that wants the
        // own row adds it with self set.
        return sim.control("POST", QStringLiteral("/_sim/team"), {{"answer", answer}}).status == 200;
    }
    // The Phone segment's model, once its first access check has answered.
    PhoneContactsModel &phoneContacts()
    {
        // Each call makes a new model and ends the one before, so a test calls this once and keeps
        // the reference.
        phone = std::make_unique<PhoneContactsModel>();
        phone->setInputs(PhoneContactsModel::inputsOf(*scope));
        // A timeout just warns; the test's own checks then fail with the state that was reached.
        if (!QTest::qWaitFor([&] { return phone->shows() != u"waiting"; }, 15000))
            qWarning("The access check did not answer");
        return *phone;
    }
    // The Phone segment's list once it shows what was loaded and whether customer calling is available.
    bool phoneListed()
    {
        // Waits for two independent answers, the address book's and the PBX's, because the banner
        // about calling and canCall() depend on the second. A failed list also ends the wait,
        // since it is no longer loading.
        return QTest::qWaitFor(
            [&] {
                return phone->list().value("shows").toString() != u"loading"
                    && scope->read(outboundCallingProvider).available().has_value();
            },
            15000);
    }
    // A return to the foreground, as after a visit to the phone's settings.
    void returnToForeground()
    {
        auto &foreground = scope->read(appForegroundProvider);
        // A return is the step from background to foreground, so the value has to go to false
        // before it is set to true.
        foreground.set(false);
        foreground.set(true);
    }
    bool shows(const QString &what, bool clients = false)
    {
        // The team and the clients each have their own state; the flag chooses which one is
        // awaited.
        return QTest::qWaitFor(
            [&] { return (clients ? screen->clients() : screen->team()).value("shows").toString() == what; }, 15000);
    }
    // Dropped requests count as well, so a test can see a re-read reach a PBX that is down.
    int teamReads() { return int(sim.requests(teamPath, QStringLiteral("GET")).size()); }
    // The PBX closes every connection of the team path without an answer until cleared.
    bool teamDown() { return sim.fail({{"method", "GET"}, {"path", teamPath}, {"drop", true}, {"times", 0}}); }
};

// The extra arguments go to begin(), for tests that choose a platform. Being a macro, it lets a
// failed begin() return from the test itself.
#define BEGIN(world, ...) QVERIFY2(world.begin(__VA_ARGS__), qPrintable(world.sim.errorString()))

} // namespace

class TestContactsScreen : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void searching_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QStringList>("rows");
        QTest::addColumn<QString>("banner");
        // The rows keep the order of the simulator's answer: Anna Nowak stands before Adam
        // Kowalski.
        QTest::newRow("nothing typed") << "" << QStringList{"Me", "Anna Nowak", "Adam Kowalski"} << "";
        // The spaces around the text and the case of its letters do not matter.
        QTest::newRow("capitals and spaces") << " ANNA " << QStringList{"Anna Nowak"} << "";
        // 02 is a part of both 202 and 302.
        QTest::newRow("part of a primary number") << "02" << QStringList{"Anna Nowak", "Adam Kowalski"} << "";
        // 555100 is one of Anna's other numbers, and the search looks at the primary number alone.
        QTest::newRow("part of another number") << "555" << QStringList{} << "No results.";
    }
    void searching()
    {
        QFETCH(QString, typed);
        QFETCH(QStringList, rows);
        QFETCH(QString, banner);
        World world;
        QVERIFY(world.sim.start());
        QVERIFY(world.answerTeam(QJsonArray{member(world.sim.number(), "Me", {}, true),
                                            member("202", "Anna Nowak", {"555100"}), member("302", "Adam Kowalski")}));
        BEGIN(world);
        QVERIFY(world.shows("rows"));
        // The result is read right after this without a wait, so the filter must work on the rows
        // already loaded.
        world.screen->search(typed);
        const QVariantMap team = world.screen->team();
        QCOMPARE(names(team), rows);
        QCOMPARE(team.value("banner").toString(), banner);
        // The header counts the whole team, however many rows the search leaves.
        QCOMPARE(team.value("header").toString(), rows.isEmpty() ? QString() : QStringLiteral("3 people"));
        if (!rows.isEmpty() && rows.first() == QLatin1String("Me")) {
            const QVariantMap own = team.value("rows").toList().first().toMap();
            QCOMPARE(own.value("ownMark").toString(), QStringLiteral(" (you)"));
            QVERIFY(own.value("self").toBool());
        }
    }

    // An empty team is a list that was read, not a failure: it shows "rows" with a text of its
    // own, different from the one for a search without results.
    void anEmptyTeamSaysSo()
    {
        World world;
        QVERIFY(world.sim.start());
        QVERIFY(world.answerTeam(QJsonArray{}));
        BEGIN(world);
        QVERIFY(world.shows("rows"));
        QCOMPARE(world.screen->team().value("banner").toString(),
                 QStringLiteral("There is nobody with an internal number yet."));
    }

    void writeButtonsOnlyWhileChatIsUsable()
    {
        World world;
        BEGIN(world);
        QVERIFY(world.shows("rows"));
        auto &collaboration = world.scope->read(collaborationProvider);
        QVERIFY(QTest::qWaitFor([&] { return collaboration.state().status.has_value(); }, 10000));
        // personId is filled while the person can be written to, so it stands here for the button.
        // The model is asked afresh at each call, which the wait below relies on; a stored list
        // would not change.
        const auto personOf = [&](int row) {
            return world.screen->team().value("rows").toList().at(row).toMap().value("personId").toString();
        };
        // The notice is not accepted yet: calls only.
        QVERIFY(personOf(1).isEmpty());
        testing::waitFor(collaboration.acceptNotice());
        QVERIFY(QTest::qWaitFor([&] { return !personOf(1).isEmpty(); }, 10000));
        QVERIFY(personOf(0).isEmpty()); // the user's own row
        QSignalSpy opened(world.screen.get(), &ContactsScreenModel::openConversation);
        world.screen->write(personOf(1));
        // wait() sees signals that come while it runs, so this relies on write() answering later
        // through the event loop and not within the call.
        QVERIFY(opened.wait(10000));
        QVERIFY(opened.first().first().toString().startsWith(QStringLiteral("/chat/c/")));
    }

    // The names are picked for their edges: an empty one, the same letter in both cases, and an
    // accented first letter.
    void clientGroups()
    {
        World world;
        QVERIFY(world.sim.start());
        QVERIFY(
            world.sim
                .control("POST", QStringLiteral("/_sim/contacts"),
                         {{"contacts",
                           QJsonArray{QJsonObject{{"id", "1"}, {"displayName", "bob"}, {"phoneNumber", "600100200"}},
                                      QJsonObject{{"id", "2"},
                                                  {"displayName", "ala"},
                                                  {"phoneNumber", "601"},
                                                  {"organization", "Ala Sp. z o.o."}},
                                      QJsonObject{{"id", "3"}, {"displayName", ""}, {"phoneNumber", "123"}},
                                      QJsonObject{{"id", "4"}, {"displayName", "Ábel"}, {"phoneNumber", "124"}},
                                      QJsonObject{{"id", "5"}, {"displayName", "Adam"}, {"phoneNumber", "125"}}}}})
                .status
            == 200);
        BEGIN(world);
        world.screen->setSegment(int(ContactsSegment::clients));
        QVERIFY(world.shows("rows", true));
        const QVariantMap clients = world.screen->clients();
        // The nameless client comes first under [#]. Case does not split a group, so Adam and ala
        // share [A]. The accented letter is not folded into A: it has a group of its own, placed
        // after [B].
        QCOMPARE(names(clients), (QStringList{"[#]", "", "[A]", "Adam", "ala", "[B]", "bob", "[Á]", "Ábel"}));
        QCOMPARE(clients.value("caption").toString(), QStringLiteral("The company's client book, shared by the team."));
        // Headings count as rows: 0 is [#], 1 the nameless client, 2 [A], 3 Adam and 4 ala. With
        // an organization, the detail is its name followed by the number.
        QCOMPARE(clients.value("rows").toList().at(4).toMap().value("detail").toString(),
                 QStringLiteral("Ala Sp. z o.o., 601"));
        // Row 6 is bob, who has no organization, so the detail is the number alone, with its nine
        // digits in groups of three.
        QCOMPARE(clients.value("rows").toList().at(6).toMap().value("detail").toString(),
                 QStringLiteral("600 100 200"));
        // Finds ala by the organization, in any case. A group with no client left loses its
        // heading too.
        world.screen->search(QStringLiteral("sp. z"));
        QCOMPARE(names(world.screen->clients()), (QStringList{"[A]", "ala"}));
        world.screen->search(QStringLiteral("zzz"));
        QCOMPARE(world.screen->clients().value("banner").toString(), QStringLiteral("No results."));
    }

    void clientGroupOfAName_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("group");
        QTest::newRow("lower case") << "ala"
                                    << "A";
        QTest::newRow("empty") << ""
                               << "#";
        // The letter and its accent are two code points here. The group must take both, or the
        // name would land under a plain E.
        QTest::newRow("combining accent") << QString::fromUtf8("e\u0301va") << QString::fromUtf8("E\u0301");
        QTest::newRow("Polish letter") << QString::fromUtf8("żaneta") << QString::fromUtf8("Ż");
    }
    void clientGroupOfAName()
    {
        QFETCH(QString, name);
        QFETCH(QString, group);
        QCOMPARE(clientGroup(name), group);
    }

    // The number of segments tells the systems apart: Android has the Phone segment as the third,
    // Windows does not.
    void segmentsOfEachSystem_data()
    {
        QTest::addColumn<int>("os");
        QTest::addColumn<int>("count");
        QTest::newRow("Windows") << int(AppOs::windows) << 2;
        QTest::newRow("Android") << int(AppOs::android) << 3;
    }
    void segmentsOfEachSystem()
    {
        QFETCH(int, os);
        QFETCH(int, count);
        World world;
        // The injected platform decides, so both rows run on any machine.
        BEGIN(world, PlatformCapabilities{AppOs(os)});
        QCOMPARE(world.screen->segments().size(), count);
        // Asking for a segment the system does not have must leave the choice on the team.
        world.screen->setSegment(int(ContactsSegment::phone));
        QCOMPARE(world.screen->segment(), count == 3 ? int(ContactsSegment::phone) : int(ContactsSegment::team));
    }

    void theTeamRecoversByItselfWhenThePbxAnswersAgain()
    {
        World world;
        QVERIFY(world.sim.start());
        // Set before begin(), so that no read succeeds and the failure has no earlier rows to fall
        // back on.
        QVERIFY(world.teamDown());
        BEGIN(world);
        QVERIFY(world.shows("failed"));
        QCOMPARE(world.screen->team().value("failure").toString(),
                 QStringLiteral("No connection to the PBX. The list refreshes by itself when the connection is back."));
        // Cleared before the clock moves, because the test advances it just once and that one
        // re-read has to succeed.
        QVERIFY(world.sim.clearFailures());
        world.clock->advance(ContactsScreenModel::rereadInterval);
        // The re-read runs with the failure still on screen, not placeholder rows.
        QCOMPARE(world.screen->team().value("shows").toString(), QStringLiteral("failed"));
        QVERIFY(world.shows("rows"));
    }

    void aShownTeamStaysWhileThePbxIsDown()
    {
        World world;
        QVERIFY(world.sim.start());
        // Live presence is never known here, so the team is read again every 5 seconds.
        QVERIFY(world.sim.fail({{"method", "GET"}, {"path", presencePath}, {"status", 503}, {"times", 0}}));
        BEGIN(world);
        QVERIFY(world.shows("rows"));
        QVERIFY(world.teamDown());
        // Three rounds, since a list that survives one failure could still be lost at the next.
        for (int i = 0; i < 3; ++i) {
            const int before = world.teamReads();
            world.clock->advance(ContactsScreenModel::rereadInterval);
            // Advancing the clock starts a re-read; its arrival at the simulator shows that the
            // timer keeps going after a failure.
            QVERIFY(QTest::qWaitFor([&] { return world.teamReads() > before; }, 10000));
            // Checked here as soon as the re-read has arrived, and the names again after the
            // failure is known: neither moment may empty the list.
            QCOMPARE(world.screen->team().value("shows").toString(), QStringLiteral("rows"));
            // The screen does not show this failure, so it is read from the provider behind it.
            QVERIFY(QTest::qWaitFor([&] { return world.scope->read(teamListProvider).state().hasError(); }, 15000));
            QCOMPARE(names(world.screen->team()).size(), 3);
        }
        // The PBX answers again, so that the last read ends before the test does.
        QVERIFY(world.sim.clearFailures());
    }

    void phoneAccess_data()
    {
        QTest::addColumn<int>("permission");
        QTest::addColumn<bool>("checkFails");
        QTest::addColumn<QString>("shows");
        QTest::addColumn<QString>("notice");
        QTest::addColumn<QString>("button");
        const QString show = QStringLiteral("Show contacts");
        const QString settings = QStringLiteral("Open Settings");
        const QString refused = QStringLiteral("Access to contacts was not granted.");
        const QString off =
            QStringLiteral("Access to contacts is turned off. Turn it on for Velloquin in the phone settings.");
        using P = AddressBook::Permission;
        QTest::newRow("not asked") << int(P::notDetermined) << false << "intro"
                                   << "" << show;
        QTest::newRow("denied") << int(P::denied) << false << "intro" << refused << show;
        // The fake holds granted, yet the silent check throws. That counts as a refusal, not as
        // access, and the button still lets the user ask.
        QTest::newRow("a failed check") << int(P::granted) << true << "intro" << refused << show;
        // For this state and for restricted the button leads to the settings instead of asking; a
        // plain denial above can be asked about again.
        QTest::newRow("permanently denied") << int(P::permanentlyDenied) << false << "intro" << off << settings;
        QTest::newRow("restricted") << int(P::restricted) << false << "intro" << off << settings;
        // With access there is nothing to explain, so the notice and the button are empty.
        QTest::newRow("granted") << int(P::granted) << false << "list"
                                 << ""
                                 << "";
    }
    void phoneAccess()
    {
        QFETCH(int, permission);
        QFETCH(bool, checkFails);
        QFETCH(QString, shows);
        QFETCH(QString, notice);
        QFETCH(QString, button);
        World world;
        // Set before begin() so that the model's first check already meets this case.
        world.book->state = AddressBook::Permission(permission);
        world.book->checkFails = checkFails;
        BEGIN(world);
        PhoneContactsModel &phone = world.phoneContacts();
        QCOMPARE(phone.shows(), shows);
        const QVariantMap intro = phone.intro();
        QCOMPARE(intro.value("notice").toString(), notice);
        QCOMPARE(intro.value("button").toString(), button);
        if (shows == u"intro") {
            QCOMPARE(intro.value("header").toString(), QStringLiteral("Contacts on this phone"));
            QCOMPARE(intro.value("facts").toStringList().size(), 2);
            // loads counts the calls to contacts(): without access the address book must not be
            // read at all.
            QCOMPARE(world.book->loads, 0);
        }
        // The fake notes the visit as "settings" in the same list that takes the ids of opened
        // cards.
        if (button == u"Open Settings") {
            phone.openSettings();
            QTRY_COMPARE(world.book->opened, QStringList{"settings"});
        }
    }

    void phoneAskingAndReturning()
    {
        World world;
        world.book->state = AddressBook::Permission::denied;
        // The prompt is refused as well, so asking leads back to where it began.
        world.book->afterPrompt = AddressBook::Permission::denied;
        // One number in two spellings, +48 and 0048, to check that numbers are compared by what
        // they dial.
        world.book->book = {bookContact("Anna: +48 600 100 200, 0048 600 100 200")};
        BEGIN(world);
        PhoneContactsModel &phone = world.phoneContacts();
        phone.ask();
        // The intro is shown before and after the question, so the end of asking is the sign that
        // the answer has come.
        QTRY_VERIFY(!phone.intro().value("asking").toBool());
        QCOMPARE(phone.shows(), QStringLiteral("intro"));
        // Access granted in the phone's settings is seen on the return, without a restart.
        world.book->state = AddressBook::Permission::granted;
        // The model is not told of the new permission; it has to check again by itself on the
        // return.
        world.returnToForeground();
        QTRY_COMPARE(phone.shows(), QStringLiteral("list"));
        QVERIFY(world.phoneListed());
        QCOMPARE(phoneNames(phone.list()), QStringList{"Anna"});
        // Both numbers dial the same: one choice, no picker.
        QVERIFY(phone.choices(QStringLiteral("Anna")).isEmpty());
        // A contact added meanwhile appears on the next return.
        world.book->book.append(bookContact("Bartek: 600 1, 22 333 44 55"));
        world.returnToForeground();
        QTRY_COMPARE(phoneNames(phone.list()), (QStringList{"Anna", "Bartek"}));
        // Each return with access loaded the book once: the first gave Anna, the second added
        // Bartek. While access was refused nothing was loaded.
        QCOMPARE(world.book->loads, 2);
        const QVariantList choices = phone.choices(QStringLiteral("Bartek"));
        // Bartek's two numbers dial differently, so both are offered.
        QCOMPARE(choices.size(), 2);
        // The label joins the kind of number and the number itself, so the choices can be told
        // apart.
        QCOMPARE(choices.last().toMap().value("label").toString(), QStringLiteral("Mobile, 22 333 44 55"));
        QCOMPARE(phone.list().value("rows").toList().last().toMap().value("detail").toString(),
                 QStringLiteral("2 numbers"));
    }

    void phoneList_data()
    {
        QTest::addColumn<int>("permission");
        QTest::addColumn<bool>("available");
        QTest::addColumn<QStringList>("contacts");
        QTest::addColumn<QString>("query");
        QTest::addColumn<QString>("shows");
        QTest::addColumn<QStringList>("rows");
        QTest::addColumn<QStringList>("banners"); // what applies of: calling off, limited, the banner's text
        using P = AddressBook::Permission;
        const QStringList two{"Anna: +48 600 100 200", "Bartek: 22 333 44 55"};
        const QString none = QStringLiteral("This phone has no contacts with a number that can be called.");
        QTest::newRow("everything") << int(P::granted) << true << two << ""
                                    << "rows" << QStringList{"Anna", "Bartek"} << QStringList{};
        // Without customer calling the contacts stay listed and a banner tells why they cannot be
        // called.
        QTest::newRow("calling customers off") << int(P::granted) << false << two << ""
                                               << "rows" << QStringList{"Anna", "Bartek"} << QStringList{"calling off"};
        QTest::newRow("digits with a space") << int(P::granted) << true << two << "600 1"
                                             << "rows" << QStringList{"Anna"} << QStringList{};
        QTest::newRow("a name") << int(P::granted) << true << two << "ann"
                                << "rows" << QStringList{"Anna"} << QStringList{};
        QTest::newRow("digits of no number") << int(P::granted) << true << two << "999"
                                             << "rows" << QStringList{} << QStringList{"No results."};
        // *100# is not a number that can be called, so the contact is left out. With full access
        // and nobody left, the whole list counts as empty.
        QTest::newRow("a service code only") << int(P::granted) << true << QStringList{"Service: *100#"} << ""
                                             << "empty" << QStringList{} << QStringList{};
        // With limited access an empty list keeps showing "rows", unlike the case above, so that
        // the limited banner has a place to stand.
        QTest::newRow("limited, none shared") << int(P::limited) << true << QStringList{} << ""
                                              << "rows" << QStringList{} << QStringList{"limited", none};
    }
    void phoneList()
    {
        QFETCH(int, permission);
        QFETCH(bool, available);
        QFETCH(QStringList, contacts);
        QFETCH(QString, query);
        QFETCH(QString, shows);
        QFETCH(QStringList, rows);
        QFETCH(QStringList, banners);
        World world;
        QVERIFY(world.sim.start());
        // Set before begin(), so that the scope's first question about customer calling gets this
        // answer.
        QVERIFY(world.sim.control("POST", QStringLiteral("/_sim/outbound-calling"), {{"available", available}}).status
                == 200);
        world.book->state = AddressBook::Permission(permission);
        for (const QString &line : contacts)
            world.book->book.append(bookContact(line));
        BEGIN(world);
        PhoneContactsModel &phone = world.phoneContacts();
        // The contacts may not be loaded yet; the query must then apply to the rows that come
        // later.
        phone.setQuery(query);
        QVERIFY(world.phoneListed());
        const QVariantMap list = phone.list();
        QCOMPARE(list.value("shows").toString(), shows);
        QCOMPARE(phoneNames(list), rows);
        // Collects the banners in a fixed order, so one comparison proves both those expected and
        // the absence of the other kinds.
        QStringList shown;
        if (list.contains("callingOff"))
            shown << "calling off";
        if (list.contains("limited"))
            shown << "limited";
        if (list.contains("banner"))
            shown << list.value("banner").toString();
        QCOMPARE(shown, banners);
        if (shows == u"empty")
            QCOMPARE(list.value("emptyTitle").toString(), QStringLiteral("No contacts with a number"));
        // The test does not settle the state of the phone line, so canDial() is asked. When
        // customer calling is off, the result must be false whatever the line does.
        QCOMPARE(phone.canCall(), available && world.scope->read(phoneControllerProvider).canDial());
    }

    void phoneLoadFailsThenRetries()
    {
        World world;
        world.book->state = AddressBook::Permission::granted;
        // Access is granted and the reading itself fails, so this must show as a failed list and
        // not as the intro.
        world.book->loadFails = true;
        world.book->book = {bookContact("Anna: 600 100 200")};
        BEGIN(world);
        PhoneContactsModel &phone = world.phoneContacts();
        QVERIFY(world.phoneListed());
        QCOMPARE(phone.list().value("shows").toString(), QStringLiteral("failed"));
        QCOMPARE(phone.list().value("failure").toString(),
                 QStringLiteral("Could not read the contacts on this phone."));
        world.book->loadFails = false;
        // Neither the clock nor the foreground moves here, so the second load comes from retry()
        // alone.
        phone.retry();
        QTRY_COMPARE(phoneNames(phone.list()), QStringList{"Anna"});
    }

    void phoneCalls_data()
    {
        QTest::addColumn<QString>("number");
        QTest::addColumn<QJsonObject>("dial"); // empty: the PBX answers the dial request with 503
        QTest::addColumn<QString>("message"); // empty: the handset offer
        // Builds the simulator's setting for one destination: the key is the number called, the
        // value the PBX's decision about it.
        const auto answer = [](const QString &destination, const QJsonObject &dial) {
            return QJsonObject{{"destinations", QJsonObject{{destination, dial}}}};
        };
        // 112 leads to the handset offer although the dial request would fail: an emergency call
        // must not depend on the PBX.
        QTest::newRow("emergency, the PBX failing") << "112" << QJsonObject{} << "";
        // With the country code it is not taken for an emergency number. It is asked about like
        // any other and so ends in the PBX's failure.
        QTest::newRow("an unknown emergency form, the PBX failing")
            << "+48 112" << QJsonObject{} << "Could not reach the PBX. Try again.";
        // The key has no spaces: the number is sent to the PBX as 600100200.
        QTest::newRow("the PBX says handset") << "600 100 200" << answer("600100200", {{"outcome", "handset"}}) << "";
        // An outcome of pbx with nothing to dial cannot become a call, so the user is told that it
        // is not allowed.
        QTest::newRow("pbx without a dial string") << "600 100 200" << answer("600100200", {{"outcome", "pbx"}})
                                                   << "The PBX does not allow calls from your number to this number.";
    }
    void phoneCalls()
    {
        QFETCH(QString, number);
        QFETCH(QJsonObject, dial);
        QFETCH(QString, message);
        World world;
        QVERIFY(world.sim.start());
        // An empty object stands for the failing PBX. With times at 0 the failure lasts until
        // clearFailures().
        if (dial.isEmpty())
            QVERIFY(world.sim.fail({{"method", "POST"}, {"path", dialPath}, {"status", 503}, {"times", 0}}));
        else
            QVERIFY(world.sim.control("POST", QStringLiteral("/_sim/outbound-calling"), dial).status == 200);
        world.book->state = AddressBook::Permission::granted;
        // With a single number, call() has no choice to offer first.
        world.book->book = {bookContact("Klient: " + number)};
        BEGIN(world);
        PhoneContactsModel &phone = world.phoneContacts();
        QVERIFY(world.phoneListed());
        QSignalSpy offered(&phone, &PhoneContactsModel::handsetOffered);
        QSignalSpy messages(&phone, &PhoneContactsModel::message);
        phone.call(QStringLiteral("Klient"));
        // A call ends in one offer or one message. The sum must be exactly 1, so getting both
        // would fail too.
        QTRY_VERIFY_WITH_TIMEOUT(offered.size() + messages.size() == 1, 15000);
        if (!message.isEmpty()) {
            QCOMPARE(messages.first().first().toString(), message);
            return;
        }
        // The optional holds a value for the numbers that get this far, 112 and 600 100 200; the
        // rows with a message have returned above.
        const QString dialable = *dialableNumber(number);
        // Argument 1 names the number and argument 3 is the text of the button for the contact's
        // card.
        QCOMPARE(offered.first().at(1).toString(), "Call " + dialable + " over the mobile network");
        QCOMPARE(offered.first().at(3).toString(), QStringLiteral("Open contact card"));
        phone.openCard(QStringLiteral("Klient"));
        QTRY_COMPARE(world.book->opened, QStringList{"Klient"});
        world.book->cardFails = true;
        phone.openCard(QStringLiteral("Klient"));
        // No message came during the offer or the first card, so this first one belongs to the
        // card that failed to open.
        QTRY_COMPARE(messages.size(), 1);
        QCOMPARE(messages.first().first().toString(),
                 QStringLiteral("Could not open the contact. Dial the number in the Phone app."));
        QVERIFY(world.sim.clearFailures());
    }

    void polishTexts()
    {
        World world;
        BEGIN(world);
        // The screen was made while the language was English, so its texts must follow a later
        // change without a new model.
        testing::waitFor(world.scope->read(localeControllerProvider).select(QStringLiteral("pl")));
        QVERIFY(world.shows("rows"));
        // Polish has a plural form of its own for 3, which a pair of singular and plural as in
        // English would not give.
        QCOMPARE(world.screen->team().value("header").toString(), QStringLiteral("3 osoby"));
        QCOMPARE(world.screen->segments().first().toMap().value("label").toString(), QStringLiteral("Zespół"));
        // Row 0 is the user's own, so row 1 is the first colleague who can be called.
        QCOMPARE(world.screen->team().value("rows").toList().at(1).toMap().value("callLabel").toString(),
                 QStringLiteral("Zadzwoń do: Adam Kowalski"));
    }
};

QTEST_MAIN(TestContactsScreen)
#include "test_contacts_screen.moc"
