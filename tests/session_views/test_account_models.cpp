// The account page's model and the content-trust pieces, without QML: the wording tables, and the page
// against the simulated PBX over real TLS (the Secret Service where the session must leave it).

#include "auth_test_world.h"

#include "app/text/messages.h"
#include "core/keychain_storage.h"
#include "core/testing/wait_for.h"
#include "features/session_views/account_model.h"
#include "features/session_views/device_trust.h"
#include "features/session_views/trust_models.h"

#include "testsupport.h"
#include <QSignalSpy>

#include <QTest>

using namespace vq;
using namespace vq::test;

namespace {

// The language is named outright, so expected texts do not depend on the machine's locale.
const AppLocalizations &english() { return lookupAppLocalizations(QStringLiteral("en")); }

// An id that is not listed gives an empty map, whose values read as empty strings and false. The
// text and true checks made on a row are what show that it was found.
QVariantMap row(const QVariantList &rows, const QString &id)
{
    for (const QVariant &r : rows) {
        if (r.toMap().value(QStringLiteral("id")).toString() == id)
            return r.toMap();
    }
    return {};
}

} // namespace

// One simulator serves the whole class and is reset before each test. A test usually signs in
// first, then attaches a model to the world's scope and waits with QTRY macros, which keep the
// event loop running while replies arrive.
class AccountModelsTest : public QObject {
    Q_OBJECT
    PbxSimFixture sim;

    // Signed in as a new device of the simulator's employee ("This PC", version 1.4.2).
    std::unique_ptr<AuthTestWorld> signedIn(const QString &access = QStringLiteral("full"),
                                            std::shared_ptr<SecureKeyValueStorage> storage = {})
    {
        auto world = std::make_unique<AuthTestWorld>(storage, nullptr, nullptr, englishSystem());
        // The session is made at the simulator first, because its token and device id are needed
        // before the app's side can be filled in.
        const auto session = sim.control("POST", QStringLiteral("/_sim/sessions"),
                                         {{"number", sim.number()},
                                          {"deviceName", "This PC"},
                                          {"appVersion", "1.4.2"},
                                          {"contentAccess", access}})
                                 .json()
                                 .toObject();
        // Kept so that a test can find its own device among the listed rows.
        m_deviceId = session.value(QStringLiteral("deviceId")).toString();
        // With a fake store the session is placed in it directly. Otherwise it goes through the
        // scope's session store, whose writes are asynchronous, so each is waited for before the
        // world is handed over.
        if (world->fake) {
            AuthTestWorld::storeSession(*world->fake, sim, session.value(QStringLiteral("accessToken")).toString());
        } else {
            auto &store = world->scope->read(secureSessionStoreProvider);
            testing::waitFor(
                store.write(StoredSession{sim.apiUrl(), session.value(QStringLiteral("accessToken")).toString()}));
            // The simulator's pin and CA certificate are stored beside the token, since the
            // connection to it is checked as TLS.
            testing::waitFor(
                store.writeTrust(PbxTrust{sim.pin(), QString::fromUtf8(sim.caPem()), false, std::nullopt}));
        }
        return world;
    }
    // Set by signedIn() and replaced at each call, so it has no meaning in a test that signs in
    // another way, such as phoneWordingOfTheDisconnection.
    QString m_deviceId;

private Q_SLOTS:
    void initTestCase()
    {
        // The same version is given to the session in signedIn(), so the own row's "version 1.4.2"
        // holds whichever of the two it comes from.
        QCoreApplication::setApplicationVersion(QStringLiteral("1.4.2"));
        QVERIFY2(sim.start(), qPrintable(sim.errorString()));
    }
    void init()
    {
        vq::test::failOnWarnings();
        // Tests count recorded requests, and withoutPersonNoAvailability expects none for
        // availability although an earlier test sends some, so each must begin with an empty
        // record.
        QVERIFY(sim.reset());
    }

    void contentLimitWording_data()
    {
        QTest::addColumn<int>("confirmation"); // -1: none given
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<bool>("dated");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("body");
        QTest::addColumn<bool>("strong");
        const DeviceCopy c(english(), true);
        // The moment is passed as finished text, so these rows test the choice of wording and not
        // the formatting of dates, which pairingMoments covers.
        const QString when = QStringLiteral("March 4, 14:05");
        const QStringList two{QStringLiteral("Anna's phone"), QStringLiteral("Desk")};
        // With no confirmation mode the general notice is expected, the same body as for a mode
        // that has no phone names.
        QTest::newRow("no mode") << -1 << QStringList() << true << c.contentLimitedNotice(when)
                                 << c.contentLimitedNoticeBody() << false;
        QTest::newRow("both, unnamed") << int(ContentConfirmation::phoneOrPortal) << QStringList() << false
                                       << c.contentLimitedNoticeUndated() << c.contentLimitedNoticeBody() << false;
        QTest::newRow("both, one") << int(ContentConfirmation::phoneOrPortal) << two.mid(0, 1) << true
                                   << c.contentLimitedNotice(when) << c.contentConfirmBothOne(two[0]) << false;
        // Several names go into one sentence, joined by a comma and a space: "Anna's phone, Desk".
        QTest::newRow("both, many") << int(ContentConfirmation::phoneOrPortal) << two << true
                                    << c.contentLimitedNotice(when)
                                    << c.contentConfirmBothMany(two.join(QStringLiteral(", "))) << false;
        QTest::newRow("phone, unnamed") << int(ContentConfirmation::phone) << QStringList() << true
                                        << c.contentLimitedNotice(when) << c.contentConfirmPhoneUnnamed() << false;
        QTest::newRow("phone, one") << int(ContentConfirmation::phone) << two.mid(0, 1) << true
                                    << c.contentLimitedNotice(when) << c.contentConfirmPhoneOne(two[0]) << false;
        // The sentence is spelled out here rather than taken from the copy object, so a change to
        // the wording or to the joining of names shows up.
        QTest::newRow("phone, many") << int(ContentConfirmation::phone) << two << true << c.contentLimitedNotice(when)
                                     << QStringLiteral(
                                            "Older conversations appear once this computer is confirmed on one of "
                                            "these devices: Anna's phone, Desk.")
                                     << false;
        // Two names are given, yet the expected body takes none: confirming in the portal does not
        // involve the phones.
        QTest::newRow("portal") << int(ContentConfirmation::portal) << two << true << c.contentLimitedNotice(when)
                                << c.contentConfirmPortal() << false;
        // The date moves from the title to the body in this mode, and it is the one mode whose
        // rows expect strong to be true.
        QTest::newRow("none: the warning look")
            << int(ContentConfirmation::none) << two << true << c.contentConfirmNoneTitle()
            << c.contentConfirmNoneBody(when) << true;
        QTest::newRow("none, undated") << int(ContentConfirmation::none) << QStringList() << false
                                       << c.contentConfirmNoneTitle() << c.contentConfirmNoneBodyUndated() << true;
    }
    void contentLimitWording()
    {
        QFETCH(int, confirmation);
        QFETCH(QStringList, names);
        QFETCH(bool, dated);
        QFETCH(QString, title);
        QFETCH(QString, body);
        QFETCH(bool, strong);
        PairedDevice device;
        device.contentAccess = ContentAccess::limited;
        // For -1 the field is left as PairedDevice sets it up, which is how the case without a
        // mode is made.
        if (confirmation >= 0)
            device.contentConfirmation = ContentConfirmation(confirmation);
        device.confirmingPhones = names;
        // A missing date is passed as an empty optional, not as empty text; that selects the
        // undated wording.
        const auto copy = contentLimitCopy(DeviceCopy(english(), true), device,
                                           dated ? std::optional(QStringLiteral("March 4, 14:05")) : std::nullopt);
        QCOMPARE(copy.title, title);
        QCOMPARE(copy.body, body);
        QCOMPARE(copy.strong, strong);
    }

    void pairingMoments_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QDateTime>("moment");
        QTest::addColumn<QString>("text");
        // The year matches the fixed "now" of the test body, so the text is expected without a
        // year.
        const QDateTime thisYear(QDate(2026, 3, 4), QTime(14, 5), QTimeZone::utc());
        QTest::newRow("this year") << "en" << thisYear << "March 4, 14:05";
        // One year back falls in 2025, which differs from the year of "now", so the year is
        // written out.
        QTest::newRow("last year") << "en" << thisYear.addYears(-1) << "March 4, 2025, 14:05";
        QTest::newRow("Polish") << "pl" << thisYear << "4 marca, 14:05";
        // The moment is 23:30 at five hours ahead of UTC. Shown in UTC it becomes 18:30 on the
        // same day.
        QTest::newRow("another zone") << "en" << QDateTime(QDate(2026, 3, 4), QTime(23, 30), QTimeZone(3600 * 5))
                                      << "March 4, 18:30";
    }
    void pairingMoments()
    {
        QFETCH(QString, language);
        QFETCH(QDateTime, moment);
        QFETCH(QString, text);
        // The current time is an argument, so the rows give the same result in whatever year the
        // test runs.
        const QDateTime now(QDate(2026, 12, 14), QTime(19, 0), QTimeZone::utc());
        QCOMPARE(formatPairingMoment(lookupAppLocalizations(language), moment, now, QTimeZone::utc()), text);
    }

    void trustErrors_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("text");
        const PlatformCapabilities desktop{AppOs::windows};
        // The code is in lower case here and in upper case in the next row, which shows that the
        // comparison ignores case.
        QTest::newRow("forbidden, any case")
            << "mobile_device_confirmation_forbidden" << onDevice(english(), desktop).deviceTrustForbidden();
        QTest::newRow("gone") << "MOBILE_DEVICE_NOT_FOUND"
                              << "This device is no longer on this number. The list of phones and computers has been "
                                 "refreshed.";
        // A code without a text of its own falls back to the general API message. The expected
        // text is built with status 500 while the test passes 404, so the two statuses must lead
        // to the same words.
        QTest::newRow("other") << "MOBILE_SOMETHING"
                               << apiErrorMessage(english(), ApiException(500, "MOBILE_SOMETHING", "x"), desktop);
    }
    void trustErrors()
    {
        QFETCH(QString, code);
        QFETCH(QString, text);
        QCOMPARE(deviceTrustErrorMessage(english(), ApiException(404, code, QStringLiteral("x")),
                                         PlatformCapabilities{AppOs::windows}),
                 text);
    }

    void identityDevicesAndAvailability()
    {
        auto world = signedIn();
        // Both devices are added before the model is attached, so its first read of the list
        // already has them. The phone has full access and the laptop is limited, which puts them
        // in different groups on the page.
        const auto other = sim.addDevice({{"number", sim.number()}, {"name", "Anna's phone"}, {"platform", "android"}});
        const auto waiting = sim.addDevice(
            {{"number", sim.number()}, {"name", "New laptop"}, {"platform", "windows"}, {"contentAccess", "limited"}});
        AccountModel account;
        account.attach(*world->scope);
        // The stored session is taken up asynchronously, so the identity is checked after this
        // wait.
        QTRY_VERIFY(account.signedIn());
        QCOMPARE(account.name(), QStringLiteral("Test Employee"));
        QCOMPARE(account.numberLine(), QStringLiteral("Number 201"));
        QVERIFY(account.hasPerson());
        QCOMPARE(account.availabilityLabel(), QStringLiteral("Available"));
        QCOMPARE(account.availabilityShape(), QStringLiteral("available"));

        QTRY_COMPARE(account.devicesStatus(), QStringLiteral("ready"));
        // The count covers this computer, the phone and the laptop. The laptop is waiting for
        // confirmation, so it appears under the pending ids and the listed rows come to two.
        QCOMPARE(account.countText(), QStringLiteral("3 devices"));
        QCOMPARE(account.pendingIds(), QStringList{waiting.value(QStringLiteral("id")).toString()});
        const QVariantList rows = account.listedDevices();
        QCOMPARE(rows.size(), 2);
        const QVariantMap mine = row(rows, m_deviceId);
        QCOMPARE(mine.value(QStringLiteral("status")).toString(), QStringLiteral("Active now, version 1.4.2"));
        QCOMPARE(mine.value(QStringLiteral("tag")).toString(), QStringLiteral("This computer"));
        // This computer's own row offers no disconnection; that has its own path through
        // disconnectThis().
        QVERIFY(!mine.value(QStringLiteral("canDisconnect")).toBool());
        QVERIFY(mine.value(QStringLiteral("computer")).toBool());
        const QVariantMap phone = row(rows, other.value(QStringLiteral("id")).toString());
        QVERIFY(phone.value(QStringLiteral("canDisconnect")).toBool());
        QVERIFY(!phone.value(QStringLiteral("computer")).toBool());
        // The time of the last visit depends on when the test runs, so the check stops before it.
        QVERIFY(phone.value(QStringLiteral("status")).toString().startsWith(QStringLiteral("Full access, last seen ")));

        // Break: one PATCH, the row disabled until it is answered.
        QVERIFY(sim.delay(QStringLiteral("PATCH"), QStringLiteral("/api/v1/mobile/availability"), 200));
        account.chooseAvailability(QStringLiteral("onBreak"));
        // The flag is up as soon as the call returns, before any reply; the page relies on this to
        // block a second choice.
        QVERIFY(account.savingAvailability());
        QTRY_VERIFY(!account.savingAvailability());
        QCOMPARE(account.availabilityLabel(), QStringLiteral("Break"));
        // One choice has three names: "onBreak" for the model, "away" for the shape shown and
        // "break" in the request body checked below.
        QCOMPARE(account.availabilityShape(), QStringLiteral("away"));
        QCOMPARE(sim.requests(QStringLiteral("/api/v1/mobile/availability"), QStringLiteral("PATCH")).size(), 1);
        QCOMPARE(sim.requests(QStringLiteral("/api/v1/mobile/availability"))
                     .first()
                     .toObject()
                     .value(QStringLiteral("json"))
                     .toObject()
                     .value(QStringLiteral("availability"))
                     .toString(),
                 QStringLiteral("break"));
        // The value in force sends nothing.
        account.chooseAvailability(QStringLiteral("onBreak"));
        // A turn of the event loop gives a request the chance to start before the count is taken,
        // so the unchanged 1 means something.
        QCoreApplication::processEvents();
        QVERIFY(!account.savingAvailability());
        QCOMPARE(sim.requests(QStringLiteral("/api/v1/mobile/availability"), QStringLiteral("PATCH")).size(), 1);
        // A failure keeps the old value and says so until the next attempt.
        QVERIFY(sim.failWithCode(QStringLiteral("PATCH"), QStringLiteral("/api/v1/mobile/availability"), 500,
                                 QStringLiteral("MOBILE_INTERNAL"), QStringLiteral("No.")));
        account.chooseAvailability(QStringLiteral("offline"));
        QTRY_VERIFY(account.availabilityFailed());
        QVERIFY(!account.savingAvailability());
        // The label stays at the value last accepted by the server, so the page does not show a
        // state that was refused.
        QCOMPARE(account.availabilityLabel(), QStringLiteral("Break"));
        account.chooseAvailability(QStringLiteral("offline"));
        // The failure mark goes when the new attempt starts, before its result is known.
        QVERIFY(!account.availabilityFailed());
        QTRY_COMPARE(account.availabilityLabel(), QStringLiteral("Offline"));
    }

    void languagePicker()
    {
        auto world = signedIn();
        AccountModel account;
        account.attach(*world->scope);
        QTRY_VERIFY(account.signedIn());
        // Empty text is the value for following the system's language.
        QCOMPARE(account.languageValue(), QString());
        QCOMPARE(account.languageLabel(), QStringLiteral("Same as the system"));
        QVariantList options = account.languageOptions();
        // The options are the system, Polish and English, in that order. Each language is labelled
        // in itself, with its name in the current language as detail; the current language has no
        // detail, since that would repeat its label.
        QCOMPARE(options[0].toMap().value(QStringLiteral("detail")).toString(), QStringLiteral("Now: English"));
        QCOMPARE(options[1].toMap().value(QStringLiteral("detail")).toString(), QStringLiteral("Polish"));
        QVERIFY(!options[2].toMap().contains(QStringLiteral("detail")));

        account.chooseLanguage(QStringLiteral("pl"));
        // The change of language takes effect later than the call, so the value is waited for
        // before any text is compared.
        QTRY_COMPARE(account.languageValue(), QStringLiteral("pl"));
        QCOMPARE(account.languageLabel(), QStringLiteral("Polski"));
        // The list held so far is a copy with English texts, so it has to be fetched again after
        // the change.
        options = account.languageOptions();
        QCOMPARE(options[0].toMap().value(QStringLiteral("label")).toString(), QStringLiteral("Jak w systemie"));
        QCOMPARE(options[0].toMap().value(QStringLiteral("detail")).toString(), QStringLiteral("Teraz: polski"));
        QVERIFY(!options[1].toMap().contains(QStringLiteral("detail")));
        QCOMPARE(options[2].toMap().value(QStringLiteral("detail")).toString(), QStringLiteral("Angielski"));
        account.chooseLanguage(QString());
        QTRY_COMPARE(account.languageValue(), QString());
        // A text outside the picker is back in English too, so the return to the system's language
        // reached the rest of the page.
        QCOMPARE(account.numberLine(), QStringLiteral("Number 201"));
        // The device list the page reads is not left asking when the test ends.
        QTRY_VERIFY(account.devicesStatus() != u"loading");
    }

    void withoutPersonNoAvailability()
    {
        // The person is removed before signing in, so the identity arrives without one from the
        // start.
        QVERIFY(sim.putEmployee({{"number", sim.number()}, {"person", false}}).contains(QStringLiteral("number")));
        auto world = signedIn();
        AccountModel account;
        account.attach(*world->scope);
        QTRY_VERIFY(account.signedIn());
        QVERIFY(!account.hasPerson());
        // With no person to name, the page shows the identity's label. std::get throws in any
        // other state than AuthSignedIn, so this has to come after the wait for signing in.
        QCOMPARE(account.name(), std::get<AuthSignedIn>(world->auth().state()).identity.label);
        // The call must be dropped inside the model: the row is hidden without a person, but the
        // method can still be called.
        account.chooseAvailability(QStringLiteral("onBreak"));
        QCoreApplication::processEvents();
        QVERIFY(sim.requests(QStringLiteral("/api/v1/mobile/availability")).isEmpty());
        QTRY_VERIFY(account.devicesStatus() != u"loading");
    }

    void confirmAndRevokeOtherDevices()
    {
        auto world = signedIn();
        // The id contains a slash on purpose. It has to be escaped in the request, or the server
        // would see two path segments.
        sim.addDevice({{"number", sim.number()}, {"name", "Odd phone"}, {"id", "a/b"}, {"contentAccess", "limited"}});
        AccountModel account;
        account.attach(*world->scope);
        // The list must have arrived before the banner is attached, because its title is compared
        // at once, without a wait.
        QTRY_COMPARE(account.pendingIds(), QStringList{QStringLiteral("a/b")});

        DeviceTrustModel banner;
        banner.setDeviceId(QStringLiteral("a/b"));
        // The compact form names the device in its title; the full form, checked further down,
        // names the number instead.
        banner.setCompact(true);
        banner.attach(*world->scope);
        QCOMPARE(banner.title(), QStringLiteral("Odd phone is waiting for confirmation"));
        // The text between the two checked ends is the time of pairing, which changes from run to
        // run.
        QVERIFY(banner.text().startsWith(QStringLiteral("Added ")));
        QVERIFY(banner.text().endsWith(
            QStringLiteral(". Until then it sees chat and files only from the moment it connected.")));
        banner.setCompact(false);
        QCOMPARE(banner.title(), QStringLiteral("New phone or computer on number 201"));
        QCOMPARE(banner.revokeTitle(), QStringLiteral("Disconnect Odd phone?"));
        // The spy is connected before the call, so the signal cannot be missed however soon it
        // comes.
        QSignalSpy done(&banner, &DeviceTrustModel::done);

        banner.revoke();
        // The banner is busy from the call until the reply, and free again once done has been
        // emitted.
        QVERIFY(banner.busy());
        QTRY_COMPARE(done.size(), 1);
        QCOMPARE(done.first().first().toString(), QStringLiteral("Odd phone is disconnected."));
        QVERIFY(!banner.busy());
        // The path is read from the last POST in its encoded form, where a/b has become a%2Fb and
        // stays one segment.
        const auto revokes = sim.requests(QString(), QStringLiteral("POST"));
        QCOMPARE(revokes.last().toObject().value(QStringLiteral("path")).toString(),
                 QStringLiteral("/api/v1/mobile/devices/a%2Fb/revoke"));
        // Nothing in the test asks for a new list here; the revocation itself has to lead to the
        // device leaving the page.
        QTRY_VERIFY(account.pendingIds().isEmpty());

        // Gone meanwhile: the server's code, and the list is read again.
        const auto gone =
            sim.addDevice({{"number", sim.number()}, {"name", "Gone phone"}, {"contentAccess", "limited"}});
        const QString goneId = gone.value(QStringLiteral("id")).toString();
        auto &list = world->scope->read(pairedDevicesProvider);
        // The device was added at the simulator without the app's knowledge, so the shared list
        // has to be read again before it can be pending.
        list.refresh();
        QTRY_COMPARE(account.pendingIds(), QStringList{goneId});
        DeviceTrustModel late;
        late.setDeviceId(goneId);
        late.attach(*world->scope);
        QSignalSpy lateDone(&late, &DeviceTrustModel::done);
        // A second session revokes the device directly at the server. The app's list still shows
        // it, which is the stale state this part needs.
        const QString otherToken = sim.issueSession(sim.number(), QStringLiteral("Another computer"));
        QCOMPARE(sim.request("POST", QStringLiteral("/api/v1/mobile/devices/%1/revoke").arg(goneId), "{}",
                             {{"authorization", "Bearer " + otherToken.toUtf8()}, {"content-type", "application/json"}})
                     .status,
                 200);
        // The number of reads is taken before the attempt, so a higher number afterwards proves
        // that the error itself caused a new read.
        const int reads = sim.requests(QStringLiteral("/api/v1/mobile/devices"), QStringLiteral("GET")).size();
        late.confirm();
        QTRY_COMPARE(lateDone.size(), 1);
        // The refusal also arrives through done, with the text for a device that is gone, so the
        // page has one signal to handle for both outcomes.
        QCOMPARE(lateDone.first().first().toString(),
                 QStringLiteral(
                     "This device is no longer on this number. The list of phones and computers has been refreshed."));
        QTRY_VERIFY(sim.requests(QStringLiteral("/api/v1/mobile/devices"), QStringLiteral("GET")).size() > reads);
        QTRY_VERIFY(!account.pendingIds().contains(goneId));
    }

    void limitedDeviceSeesItsNoticeAndNothingPending()
    {
        // This time the computer under test is itself limited, so it may not confirm or disconnect
        // the others.
        auto world = signedIn(QStringLiteral("limited"));
        sim.addDevice({{"number", sim.number()}, {"name", "Other new"}, {"contentAccess", "limited"}});
        sim.addDevice({{"number", sim.number()}, {"name", "Full phone"}});
        AccountModel account;
        account.attach(*world->scope);
        ContentTrustModel trust;
        trust.attach(*world->scope);
        QTRY_VERIFY(account.signedIn());
        // All three devices are listed, "Other new" among them. For a device with full access that
        // one would be pending instead.
        QTRY_COMPARE(account.listedDevices().size(), 3);
        QTRY_VERIFY(trust.limited());
        QVERIFY(account.pendingIds().isEmpty());
        QVERIFY(trust.pendingIds().isEmpty());
        const QVariantList rows = account.listedDevices();
        QCOMPARE(rows.size(), 3);
        // The rule covers every row, the own one included, so the loop needs no exceptions.
        for (const QVariant &r : rows)
            QVERIFY(!r.toMap().value(QStringLiteral("canDisconnect")).toBool());
        QVERIFY(row(rows, m_deviceId)
                    .value(QStringLiteral("contentLine"))
                    .toString()
                    .startsWith(QStringLiteral("Chat and files from ")));
        QVERIFY(trust.noticeTitle().startsWith(QStringLiteral("This computer sees chat and files from ")));
        // Just "Full phone" is offered for confirming: "Other new" is limited as well and cannot
        // vouch for this computer.
        QCOMPARE(trust.noticeBody(),
                 QStringLiteral("Older conversations appear once this computer is confirmed on Full phone or in "
                                "the employee portal."));
        QVERIFY(!trust.strong());

        // Confirmed elsewhere: the next read lifts the notice and says so once.
        QSignalSpy trusted(&trust, &ContentTrustModel::trusted);
        // The confirmation comes from another session at the server, and the app learns of it at
        // the refresh that follows.
        const QString otherToken = sim.issueSession(sim.number(), QStringLiteral("Desk"));
        QCOMPARE(sim.request("POST", QStringLiteral("/api/v1/mobile/devices/%1/confirm").arg(m_deviceId), "{}",
                             {{"authorization", "Bearer " + otherToken.toUtf8()}, {"content-type", "application/json"}})
                     .status,
                 200);
        world->scope->read(pairedDevicesProvider).refresh();
        QTRY_COMPARE(trusted.size(), 1);
        QVERIFY(!trust.limited());
        // The title is empty once the limit is lifted, so a view bound to it has no old notice
        // left to show.
        QVERIFY(trust.noticeTitle().isEmpty());
    }

    void disconnectThisComputer()
    {
        // The real keychain is used here because the test has to look into it afterwards and find
        // the session gone.
        auto world = signedIn(QStringLiteral("full"), std::make_shared<KeychainStorage>());
        auto &auth = world->auth();
        QTRY_VERIFY(isSignedIn(auth.state()));
        AccountModel account;
        account.attach(*world->scope);
        QCOMPARE(account.disconnectTitle(), QStringLiteral("Disconnect this computer?"));
        QCOMPARE(account.disconnectLabel(), QStringLiteral("Disconnect this computer"));
        // A computer has no list of consequences to show, while the phone wording tested below has
        // three.
        QVERIFY(account.disconnectPoints().isEmpty());

        // The first logout is refused with 503. The session must survive that, since the server
        // still counts this device as connected.
        QVERIFY(sim.failWithCode(QStringLiteral("POST"), QStringLiteral("/api/v1/mobile/logout"), 503,
                                 QStringLiteral("MOBILE_UNAVAILABLE"), QStringLiteral("Busy.")));
        account.disconnectThis();
        QTRY_VERIFY(account.disconnectFailed());
        QVERIFY(isSignedIn(auth.state()));

        // The second attempt is answered normally. The failure mark is gone as soon as it starts,
        // and the stored session is cleared with the state.
        account.disconnectThis();
        QVERIFY(!account.disconnectFailed());
        QTRY_COMPARE(auth.state(), AuthState(AuthSignedOut{false}));
        // A separate storage object reads the keychain, so the result comes from the store and not
        // from the object the app used.
        KeychainStorage keychain;
        QVERIFY(!testing::waitFor(keychain.read(SecureSessionStore::accessTokenKey)));
        // The pin goes together with the token, so no trust in the old server is left behind after
        // the disconnection.
        QVERIFY(!testing::waitFor(keychain.read(SecureSessionStore::tlsPinKey)));
        QVERIFY(!account.signedIn());
    }

    void phoneWordingOfTheDisconnection()
    {
        // The platform is replaced through the scope's overrides, which are fixed when the scope
        // is built. All wording that depends on it then follows Android, on whatever system the
        // test runs.
        AuthTestWorld world({}, {}, {}, englishSystem([](Scope::Overrides &o) {
                                o.addValue(
                                    platformCapabilitiesProvider,
                                    std::make_shared<PlatformCapabilities>(PlatformCapabilities{AppOs::android}));
                            }));
        // signedIn() is not used, because the session needs the name "Pixel", which the title
        // repeats.
        AuthTestWorld::storeSession(*world.fake, sim, sim.issueSession(sim.number(), QStringLiteral("Pixel")));
        QTRY_VERIFY(isSignedIn(world.auth().state()));
        AccountModel account;
        account.attach(*world.scope);
        // On a phone the title names the device, where the computer's says "this computer".
        QCOMPARE(account.disconnectTitle(), QStringLiteral("Disconnect Pixel?"));
        QCOMPARE(account.disconnectMessage(), QStringLiteral("This cannot be undone from this phone."));
        QCOMPARE(account.disconnectPoints().size(), 3);
        QCOMPARE(account.disconnectPoints()[0].toMap().value(QStringLiteral("text")).toString(),
                 QStringLiteral("The phone stops ringing as number 201. The number's other devices keep working."));
        QCOMPARE(account.languageLabel(), QStringLiteral("Same as the phone"));
        // The list of devices is still being read when the last text is checked, so the test waits
        // for it before the world is taken down.
        QTRY_VERIFY(account.devicesStatus() != u"loading");
    }
};

QTEST_GUILESS_MAIN(AccountModelsTest)
#include "test_account_models.moc"
