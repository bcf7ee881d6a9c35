// Calling customers from the phone's contacts (the phone edition's rules; the desktop never reaches
// them): dialable numbers, the PBX's dial answers read and acted on, the emergency fallback with the
// PBX down (the simulator over pinned HTTPS), the address book read through a fake of the platform's
// port, the entries and their search, and the desktop's inert gateway.

#include "core/http_transport.h"
#include "core/testing/wait_for.h"
#include "fake_address_book.h"
#include "features/contacts/phone_contacts.h"
#include "l10n/app_localizations.h"
#include "pbx_sim_fixture.h"

#include <QJsonDocument>
#include <QTest>

using namespace vq;

namespace {

// Checks the path from a stored phone number to a call step. Stored text is normalised to a
// dialable number, a resolver asks the PBX about it, and the answer becomes a call, a handset
// hand-over or a message. The PBX cases run against a simulator started inside the test, while the
// address book cases read a fake port that the test fills beforehand and inspects afterwards.
// Asynchronous calls are driven to their end with waitFor, so the checks themselves read as plain
// sequential code.
const AppLocalizations &english() { return lookupAppLocalizations(u"en"); }

using test::FakeAddressBook;

// The name fills the first two fields, and each number is stored as mobile with no label of its
// own. That is why the subtitle expected for Anna further down starts with "Mobile".
DeviceContact contact(const QString &name, QStringList numbers)
{
    DeviceContact c{name, name, {}};
    for (const QString &n : numbers)
        c.phones.append(DevicePhone{n, DevicePhoneKind::mobile, std::nullopt});
    return c;
}

} // namespace

// Qt Test runs the private slots as tests. A slot whose name ends in _data supplies rows for the
// slot without that ending, which then runs once per row, so the two names must change together.
class TestCustomerCalling : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void dialable_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("dialable"); // empty: none
        // The bracketed zero goes as a unit, then the spaces and hyphens: +48 (0) 22 123-45-67
        // leaves +48, 22 and 1234567.
        QTest::newRow("trunk zero and groups") << "+48 (0) 22 123-45-67"
                                               << "+48221234567";
        // A leading 00 is rewritten as a plus, so this spelling and +48 600 100 200 give the same
        // dialable number.
        QTest::newRow("double zero") << "0048 600 100 200"
                                     << "+48600100200";
        QTest::newRow("en dash") << QString::fromUtf8("600\u2013100\u2013200") << "600100200";
        QTest::newRow("minus sign") << QString::fromUtf8("600\u2212100") << "600100";
        // Only the tight form (0) is dropped. With spaces inside the brackets the zero counts as a
        // digit and stays after the 48.
        QTest::newRow("zero in spaced brackets") << "+48 ( 0 ) 22 1234567"
                                                 << "+480221234567";
        // One leading zero is kept as part of the number; only a double zero turns into a plus.
        QTest::newRow("single leading zero") << "0 22 123"
                                             << "022123";
        QTest::newRow("emergency") << "112"
                                   << "112";
        // Two digits are too few, while the three of 112 above are enough.
        QTest::newRow("two digits") << "12"
                                    << "";
        QTest::newRow("service code") << "*100#"
                                      << "";
        // A plus after the start rejects the whole number; it is not skipped like a space.
        QTest::newRow("plus inside") << "+48 12+3"
                                     << "";
        // Letters also reject the whole text, so the result is not cut down to 600100200.
        QTest::newRow("extension word") << "600 100 200 ext 5"
                                        << "";
        QTest::newRow("21 digits") << "123456789012345678901"
                                   << "";
    }
    void dialable()
    {
        QFETCH(QString, stored);
        QFETCH(QString, dialable);
        QCOMPARE(dialableNumber(stored).value_or(QString()), dialable);
    }

    void dialAnswers_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<int>("step");
        QTest::addColumn<QString>("text");
        QTest::newRow("pbx") << R"({"outcome": "pbx", "dialString": "9600"})" << int(OutboundStep::call) << "9600";
        QTest::newRow("emergency") << R"({"outcome": "emergency", "dialString": "112"})" << int(OutboundStep::call)
                                   << "112";
        // The outcome word alone is not enough for a call: with a missing or empty dial string the
        // step becomes the refusal message.
        QTest::newRow("pbx without dial string") << R"({"outcome": "pbx"})" << int(OutboundStep::message)
                                                 << "The PBX does not allow calls from your number to this number.";
        QTest::newRow("pbx with an empty one")
            << R"({"outcome": "pbx", "dialString": ""})" << int(OutboundStep::message)
            << "The PBX does not allow calls from your number to this number.";
        // The 112 in the answer must not survive parsing, so the step's text is empty as well.
        QTest::newRow("handset drops its dial string")
            << R"({"outcome": "handset", "dialString": "112"})" << int(OutboundStep::handset) << "";
        // An outcome word outside the known set ends in the refusal message rather than in a call
        // or a parse error.
        QTest::newRow("unknown word") << R"({"outcome": "later"})" << int(OutboundStep::message)
                                      << "The PBX does not allow calls from your number to this number.";
    }
    void dialAnswers()
    {
        QFETCH(QString, answer);
        QFETCH(int, step);
        QFETCH(QString, text);
        const OutboundDial dial = OutboundDial::fromJson(QJsonDocument::fromJson(answer.toUtf8()).object());
        if (dial.outcome == OutboundDialOutcome::handset || dial.outcome == OutboundDialOutcome::notAllowed)
            QVERIFY(!dial.dialString);
        const OutboundStep next = outboundStep(english(), dial);
        QCOMPARE(int(next.kind), step);
        QCOMPARE(next.text, text);
    }

    void theSimulatorsAnswersAndThePbxDown_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<bool>("down");
        QTest::addColumn<int>("step");
        QTest::addColumn<QString>("text");
        // The expected text is what the PBX answers, not the dialable number: +48600100200 comes
        // back without its plus and with a 9 in front.
        QTest::newRow("dial string") << "+48 600 100 200" << false << int(OutboundStep::call) << "948600100200";
        QTest::newRow("set to pbx without dial string")
            << "+48 600 100 201" << false << int(OutboundStep::message)
            << "The PBX does not allow calls from your number to this number.";
        QTest::newRow("down, 112") << "112" << true << int(OutboundStep::handset) << "";
        // This normalises to +48112, which the fallback does not treat as the emergency number
        // 112, so the user gets the message.
        QTest::newRow("down, +48 112") << "+48 112" << true << int(OutboundStep::message)
                                       << "Could not reach the PBX. Try again.";
        QTest::newRow("down, other") << "600 100 200" << true << int(OutboundStep::message)
                                     << "Could not reach the PBX. Try again.";
    }
    void theSimulatorsAnswersAndThePbxDown()
    {
        QFETCH(QString, stored);
        QFETCH(bool, down);
        QFETCH(int, step);
        QFETCH(QString, text);
        test::PbxSimFixture sim;
        QVERIFY2(sim.start(), qPrintable(sim.errorString()));
        // The key is the dialable form, without the spaces of the stored number. The entry has an
        // outcome but no dial string, which the second row relies on.
        QVERIFY(sim.control("POST", QStringLiteral("/_sim/outbound-calling"),
                            {{"destinations", QJsonObject{{"+48600100201", QJsonObject{{"outcome", "pbx"}}}}}})
                    .status
                == 200);
        // Only the dial request is made to fail. The simulator keeps running, and a session is
        // still issued from it below.
        if (down)
            QVERIFY(sim.fail(
                {{"method", "POST"}, {"path", "/api/v1/mobile/outbound-calling/dial"}, {"drop", true}, {"times", 0}}));
        ApiClientOptions options;
        options.baseUrl = sim.apiUrl();
        options.transport = std::make_shared<NetworkTransport>(sim.pinnedSslConfiguration());
        const QString token = sim.issueSession(sim.number());
        // The token is captured by copy because the closure is stored in the options. A coroutine
        // lambda reads its captures through the closure object, so that object must live until the
        // task has finished.
        options.token = [token]() -> Task<std::optional<QString>> { co_return std::optional<QString>(token); };
        const std::optional<ApiClient> client = ApiClient(options);
        const OutboundDialResolver resolver = outboundDialResolver(client);
        // The number passes through the entry builder, so the dial request gets the same
        // normalised value a contact entry would offer.
        const auto entries = phoneContactEntries({contact(QStringLiteral("Client"), {stored})});
        QCOMPARE(entries.size(), 1);
        const OutboundStep next =
            testing::waitFor(customerCallStep(resolver, english(), entries.first().choices.first().dialable));
        QCOMPARE(int(next.kind), step);
        QCOMPARE(next.text, text);
    }

    void signedOutFallsBackToEmergencyNumbers()
    {
        // The co_return is never reached, but it makes the lambda a coroutine. Without it the
        // exception would leave the call itself instead of arriving through the task.
        const OutboundDialResolver signedOut = [](QString) -> Task<OutboundDial> {
            throw std::logic_error("Not signed in");
            co_return OutboundDial{};
        };
        QCOMPARE(testing::waitFor(resolveOutboundDial(signedOut, QStringLiteral("997")))->outcome,
                 OutboundDialOutcome::handset);
        // With the extra zero, 0112 is no emergency number, so the failed resolver leaves no
        // result at all.
        QVERIFY(!testing::waitFor(resolveOutboundDial(signedOut, QStringLiteral("0112"))));
    }

    void permissions_data()
    {
        QTest::addColumn<int>("permission");
        QTest::addColumn<DeviceContactsAccess>("access");
        QTest::newRow("granted") << int(AddressBook::Permission::granted) << DeviceContactsAccess::allowed;
        QTest::newRow("limited") << int(AddressBook::Permission::limited) << DeviceContactsAccess::limited;
        QTest::newRow("not determined") << int(AddressBook::Permission::notDetermined)
                                        << DeviceContactsAccess::notAsked;
        QTest::newRow("denied") << int(AddressBook::Permission::denied) << DeviceContactsAccess::denied;
        // Permanently denied and restricted both map to blocked, while a plain denial keeps its
        // own value.
        QTest::newRow("permanently denied")
            << int(AddressBook::Permission::permanentlyDenied) << DeviceContactsAccess::blocked;
        QTest::newRow("restricted") << int(AddressBook::Permission::restricted) << DeviceContactsAccess::blocked;
    }
    void permissions()
    {
        QFETCH(int, permission);
        QFETCH(DeviceContactsAccess, access);
        auto book = std::make_shared<FakeAddressBook>();
        book->state = AddressBook::Permission(permission);
        NativeContactsGateway gateway(book);
        QCOMPARE(testing::waitFor(gateway.check()), access);
    }

    void theAddressBookAsListed()
    {
        auto book = std::make_shared<FakeAddressBook>();
        // Five records go in and three come out: the one without an id and the one without numbers
        // are dropped.
        book->book = {
            {QStringLiteral("1"),
             QStringLiteral("  "),
             {{"+48 600 000 000", "mobile", false}, {"22 1", "home", false}}},
            {std::nullopt, QStringLiteral("No id"), {{"600", "mobile", false}}},
            {QStringLiteral("2"), QStringLiteral("No numbers"), {}},
            {QStringLiteral("3"), QStringLiteral(" zofia "), {{"601", "iPhone", false}, {"602", "_$!<Boat>!$_", true}}},
            {QStringLiteral("4"), QStringLiteral("Adam"), {{"603", "companyMain", false}, {"604", "_$!< >!$_", true}}},
        };
        NativeContactsGateway gateway(book);
        const QList<DeviceContact> contacts = testing::waitFor(gateway.load());
        QCOMPARE(contacts.size(), 3);
        // A name of only spaces is replaced by the contact's first number, and the contact is
        // sorted by that.
        QCOMPARE(contacts.at(0).name, QStringLiteral("+48 600 000 000"));
        QCOMPARE(contacts.at(1).name, QStringLiteral("Adam"));
        QCOMPARE(contacts.at(1).phones.at(0).kind, DevicePhoneKind::work);
        // Once the _$!< and >!$_ wrapping is removed only a space remains, which counts as no
        // label.
        QVERIFY(!contacts.at(1).phones.at(1).label);
        QCOMPARE(contacts.at(2).name, QStringLiteral("zofia"));
        QCOMPARE(contacts.at(2).phones.at(0).kind, DevicePhoneKind::mobile);
        QCOMPARE(contacts.at(2).phones.at(1).label, QStringLiteral("Boat"));
        // A custom label wins over the wording for the kind; the next check shows the kind's
        // wording when there is none.
        QCOMPARE(phoneLabel(english(), contacts.at(2).phones.at(1)), QStringLiteral("Boat"));
        QCOMPARE(phoneLabel(english(), contacts.at(0).phones.at(1)), QStringLiteral("Home"));
        testing::waitFor(gateway.showContact(QStringLiteral("3")));
        QCOMPARE(book->opened, QStringList{"3"});
    }

    void entriesAndTheirSearch()
    {
        // Anna's two spellings both become +48600100200 and merge into one choice. Service has no
        // dialable number and gets no entry. Bartek keeps two choices, 6001 and 223334455.
        const auto entries = phoneContactEntries({
            contact(QStringLiteral("Anna"), {"+48 600 100 200", "0048 600 100 200"}),
            contact(QStringLiteral("Service"), {"*100#"}),
            contact(QStringLiteral("Bartek"), {"600 1", "22 333 44 55"}),
        });
        QCOMPARE(entries.size(), 2);
        QCOMPARE(entries.at(0).choices.size(), 1);
        QCOMPARE(phoneContactSubtitle(english(), entries.at(0)), QStringLiteral("Mobile, +48 600 100 200"));
        QCOMPARE(phoneContactSubtitle(english(), entries.at(1)), QStringLiteral("2 numbers"));
        const auto names = [&](const QString &query) {
            QStringList out;
            for (const auto &entry : matchingPhoneContacts(entries, query))
                out << entry.contact.name;
            return out;
        };
        QCOMPARE(names(QStringLiteral("600 1")), (QStringList{"Anna", "Bartek"}));
        QCOMPARE(names(QStringLiteral("ann")), QStringList{"Anna"});
        QCOMPARE(names(QStringLiteral("bart")), QStringList{"Bartek"});
        // The stored text 22 333 44 55 does not contain 3334, but its digits 223334455 do, so the
        // search has to look past the spacing.
        QCOMPARE(names(QStringLiteral("3334")), QStringList{"Bartek"});
        QCOMPARE(names(QStringLiteral("xyz")), QStringList{});
    }

    void theDesktopHasNoAddressBook()
    {
        // A working fake is passed in on purpose: the platform alone must decide that the book
        // stays out of reach.
        const auto gateway =
            deviceContactsGatewayFor(PlatformCapabilities{AppOs::windows}, std::make_shared<FakeAddressBook>());
        QCOMPARE(testing::waitFor(gateway->check()), DeviceContactsAccess::blocked);
        QCOMPARE(testing::waitFor(gateway->request()), DeviceContactsAccess::blocked);
        QVERIFY(testing::waitFor(gateway->load()).isEmpty());
        testing::waitFor(gateway->showContact(QStringLiteral("1")));
        // The same kind of fake on Android is the counterpart: access starts as not asked, and the
        // request grants it.
        const auto phone =
            deviceContactsGatewayFor(PlatformCapabilities{AppOs::android}, std::make_shared<FakeAddressBook>());
        QCOMPARE(testing::waitFor(phone->check()), DeviceContactsAccess::notAsked);
        QCOMPARE(testing::waitFor(phone->request()), DeviceContactsAccess::allowed);
    }
};

// The macro supplies main with an application object, and the moc include below is needed because
// the Q_OBJECT class is defined in a source file.
QTEST_MAIN(TestCustomerCalling)
#include "test_customer_calling.moc"
