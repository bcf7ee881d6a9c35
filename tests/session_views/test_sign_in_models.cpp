// The models of the address, sign-in, pairing, pairing-link and offline screens, without QML: against
// the simulated PBX over real TLS (the Secret Service where the session must land in it), and on a
// canned transport for a public address that never answers.

#include "auth_test_world.h"

#include "app/text/messages.h"
#include "core/keychain_storage.h"
#include "core/testing/wait_for.h"
#include "features/session_views/address_model.h"
#include "features/session_views/login_model.h"
#include "features/session_views/offline_model.h"
#include "features/session_views/pairing_models.h"

#include "testsupport.h"
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTcpServer>

#include <QTest>

using namespace vq;
using namespace vq::test;

namespace {

// Blocks until the asynchronous read ends. The KeychainStorage is built here on each call, so the
// value comes from the system store and not from an instance a test already holds. An empty
// optional stands apart from a stored empty string.
std::optional<QString> keychainValue(const QString &key)
{
    KeychainStorage keychain;
    return testing::waitFor(keychain.read(key));
}

// A port nobody listens on.
int closedPort()
{
    // Listening without a port number lets the system pick a free one. The return value is read
    // before the server goes out of scope, and its destructor then closes the port, so a later
    // connection to that number is refused.
    QTcpServer server;
    server.listen(QHostAddress::LocalHost);
    return server.serverPort();
}

// Has the shape englishSystem() takes for further overrides. The value is a shared pointer to a
// null shared pointer: the provider itself is still overridden, but what it hands out is no
// fetcher at all.
void noGateway(Scope::Overrides &overrides)
{
    overrides.addValue(pbxGatewayAuthorityFetcherProvider,
                       std::make_shared<std::shared_ptr<PbxGatewayAuthorityFetcher>>());
}

// Returns the base type on purpose: QVariant::fromValue() records the static type of its argument,
// so a pointer to PairingLinkToConfirm would make a variant of another type than the one
// setArrival() is given elsewhere.
std::shared_ptr<const PairingLinkArrival> arrivalFor(PairingPayload payload)
{
    return std::make_shared<PairingLinkToConfirm>(std::move(payload));
}

} // namespace

// One simulator serves the whole class, while each test builds its own AuthTestWorld and attaches
// models to that world's scope. The world takes a storage, a transport, request counts and
// overrides. Where the storage is left empty, world.fake is the store the tests reach into; where
// the transport is left empty, requests go to the simulator over real TLS.
class SignInModelsTest : public QObject {
    Q_OBJECT
    PbxSimFixture sim;

    // The link the address step resolves for the simulator.
    PbxLink checkedLink(AuthTestWorld &world)
    {
        // Runs a real address check with a model of its own, so the link carries whatever trust
        // the check found. This leaves requests in the simulator's log: a test that counts
        // requests must call sim.clearRequests() afterwards. The helper returns a value, which
        // rules out QVERIFY (it returns nothing), so a missing link ends the whole run through
        // qFatal.
        AddressModel address;
        address.attach(*world.scope);
        QSignalSpy ready(&address, &AddressModel::linkReady);
        address.setAddress(sim.baseUrl().toString());
        address.check();
        if (!QTest::qWaitFor([&] { return !ready.isEmpty(); }, 15000))
            qFatal("no link: %s", qPrintable(address.errorText()));
        // The spy holds its own copy of the signal's argument, so the link outlives the model that
        // sent it.
        return ready.first().first().value<PbxLink>();
    }

private Q_SLOTS:
    void initTestCase()
    {
        // The pairing request carries this version as appVersion, and
        // linkToConfirmPairsIntoTheSecretService() compares it.
        QCoreApplication::setApplicationVersion(QStringLiteral("1.4.2"));
        QVERIFY2(sim.start(), qPrintable(sim.errorString()));
    }
    void init()
    {
        vq::test::failOnWarnings();
        // init() runs before each data row as well as before each plain test, so faults, delays
        // and sessions set up in one row do not reach the next.
        QVERIFY(sim.reset());
    }

    void addressRulesSendNothing_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("error");
        QTest::newRow("plain http, public host")
            << "http://pbx.example.com"
            << "This address is not encrypted and is outside the local network. Use an HTTPS address.";
        QTest::newRow("no host") << "https://"
                                 << "Check the address. Enter the PBX domain or IP address.";
    }
    void addressRulesSendNothing()
    {
        QFETCH(QString, address);
        QFETCH(QString, error);
        // No answer is prepared, as none should be asked for: the transport is here for its list
        // of requests, which must stay empty.
        auto canned = std::make_shared<testing::CannedTransport>();
        AuthTestWorld world({}, canned, {}, englishSystem());
        AddressModel model;
        model.attach(*world.scope);
        model.setAddress(address);
        model.check();
        QCOMPARE(model.errorText(), error);
        QVERIFY(!model.checking());
        QVERIFY(!model.unreachable());
        // A request put off to the event loop would not be in the list yet right after check().
        // One round of events gives it the chance to show up before the list is checked.
        QCoreApplication::processEvents();
        QVERIFY(canned->requests.isEmpty());
    }

    void silentPublicAddressOffersTheChecklist()
    {
        auto canned = std::make_shared<testing::CannedTransport>();
        // The request is recorded and ends without an answer, which for a public host must lead to
        // the checklist instead of a plain link error.
        canned->on("GET", QStringLiteral("/api/v1/runtime"), testing::CannedAnswer::noAnswer());
        AuthTestWorld world({}, canned, {}, englishSystem(noGateway));
        AddressModel model;
        model.attach(*world.scope);
        QSignalSpy ready(&model, &AddressModel::linkReady);
        model.setAddress(QStringLiteral("pbx.example.com"));
        model.check();
        // Checked with no event loop in between: check() has to mark the model busy before it
        // returns, or a second press could slip in.
        QVERIFY(model.checking());
        QCOMPARE(model.checkLabel(), QStringLiteral("Checking..."));
        // The go key during a check starts none.
        model.check();
        QTRY_VERIFY(!model.checking());
        // Two calls of check() and one request: the second call was dropped, not queued for later.
        // The count is taken after the first check has ended, when a queued one would have had its
        // turn.
        QCOMPARE(canned->sent("GET", QStringLiteral("/api/v1/runtime")).size(), 1);
        QVERIFY(model.unreachable());
        QCOMPARE(model.errorText(), QStringLiteral("The PBX does not answer at this address."));
        QCOMPARE(model.checkLabel(), QStringLiteral("Try again"));
        QCOMPARE(model.codeButtonLabel(), QStringLiteral("Paste the code"));
        QCOMPARE(canned->requests.first().url.toString(), QStringLiteral("https://pbx.example.com/api/v1/runtime"));

        // The next check clears the checklist and the text before it starts.
        canned->on(
            "GET", QStringLiteral("/api/v1/runtime"),
            testing::CannedAnswer::json(200, QJsonObject{{QStringLiteral("webRtcUrl"), QStringLiteral("wss://x")}}));
        model.check();
        // This and the next two checks run before any event is processed, so they see what check()
        // itself did and not the effect of the answer.
        QVERIFY(model.checking());
        QVERIFY(!model.unreachable());
        QVERIFY(model.errorText().isEmpty());
        QTRY_COMPARE(ready.size(), 1);
        const auto link = ready.first().first().value<PbxLink>();
        // The link keeps the API root only: the version and the runtime path of the request are
        // not part of it. It has no pin, unlike the links the simulator's own certificate leads
        // to.
        QCOMPARE(link.url, QStringLiteral("https://pbx.example.com/api"));
        QVERIFY(!link.isPinned());
        QCOMPARE(model.checkLabel(), QStringLiteral("Check address"));
    }

    void linkFailuresShowTheLinkText_data()
    {
        QTest::addColumn<bool>("closed");
        QTest::newRow("runtime dropped on the pinned link") << false;
        QTest::newRow("closed port") << true;
    }
    void linkFailuresShowTheLinkText()
    {
        QFETCH(bool, closed);
        AuthTestWorld world({}, {}, {}, englishSystem());
        // Qt sends a request again when the connection closes without an answer: drop every try.
        QVERIFY(sim.fail({{"method", "GET"}, {"path", "/api/v1/runtime"}, {"drop", true}, {"times", 10}}));
        AddressModel model;
        model.attach(*world.scope);
        QSignalSpy ready(&model, &AddressModel::linkReady);
        // Both rows use the loopback address and differ only in the port. With the simulator's
        // port the connection is made and the runtime request is dropped; with the closed port
        // there is no connection, and the fault set above is never met.
        const int port = closed ? closedPort() : sim.port();
        model.setAddress(QStringLiteral("https://127.0.0.1:%1").arg(port));
        model.check();
        QTRY_VERIFY_WITH_TIMEOUT(!model.checking(), 15000);
        QVERIFY(ready.isEmpty());
        // unreachable() stands for the checklist of a public address, not for the failure of the
        // same name. It stays false here even in the row whose error is
        // PbxLinkFailure::unreachable, because the address is a local one.
        QVERIFY(!model.unreachable());
        const auto failure = closed ? PbxLinkFailure::unreachable : PbxLinkFailure::httpsUnreachable;
        // The expected text is taken from the same message function and English catalogue the
        // screen draws on, so the test fixes which failure is shown and leaves the wording free.
        QCOMPARE(model.errorText(), pbxLinkMessage(lookupAppLocalizations(QStringLiteral("en")), failure));
    }

    void signInRules_data()
    {
        QTest::addColumn<QString>("number");
        QTest::addColumn<bool>("accepted");
        // The three refused rows mark the edges of the rule: no leading zero, and neither one
        // digit nor seven. The accepted row shows that blanks around a number are cut off before
        // the rule is applied.
        QTest::newRow("leading zero") << "0100" << false;
        QTest::newRow("one digit") << "7" << false;
        QTest::newRow("seven digits") << "1234567" << false;
        QTest::newRow("blanks around") << " 201 " << true;
    }
    void signInRules()
    {
        QFETCH(QString, number);
        QFETCH(bool, accepted);
        AuthTestWorld world({}, {}, {}, englishSystem());
        const PbxLink link = checkedLink(world);
        // checkedLink() has just talked to the simulator. Clearing its log makes the later look at
        // the login requests concern submit() alone.
        QVERIFY(sim.clearRequests());
        LoginModel model;
        model.attach(*world.scope);
        model.setLink(QVariant::fromValue(link));
        model.setNumber(number);
        // The number and the password both get blanks around them, and only the number may lose
        // them. A password can contain blanks that matter, so the model must not trim it.
        const QString password = QStringLiteral(" ") + sim.appPassword() + QStringLiteral(" ");
        model.setPassword(password);
        model.submit();
        if (!accepted) {
            QCOMPARE(model.numberError(), QStringLiteral("Enter the internal number, digits only."));
            QVERIFY(!model.busy());
            // Lets a request that was only queued reach the simulator's log before the log is
            // checked for being empty.
            QCoreApplication::processEvents();
            QVERIFY(sim.requests(QStringLiteral("/api/v1/mobile/login")).isEmpty());
            return;
        }
        QVERIFY(model.numberError().isEmpty());
        QVERIFY(model.busy());
        QCOMPARE(model.actionLabel(), QStringLiteral("Signing in..."));
        // The password goes as typed: with its blanks, the simulator refuses it.
        QTRY_VERIFY(!model.busy());
        QCOMPARE(model.errorText(), QStringLiteral("Incorrect number or app password."));
        const auto body = sim.requests(QStringLiteral("/api/v1/mobile/login"))
                              .first()
                              .toObject()
                              .value(QStringLiteral("json"))
                              .toObject();
        // The number typed as " 201 " arrives as 201, while the password arrives with both its
        // blanks. The body is what the simulator received, not what the model says it sent.
        QCOMPARE(body.value(QStringLiteral("number")).toString(), QStringLiteral("201"));
        QCOMPARE(body.value(QStringLiteral("password")).toString(), password);

        model.setPassword(sim.appPassword());
        model.submit();
        // The old error has to go as the new try starts, not when its answer comes, so this is
        // checked before events run.
        QVERIFY(model.errorText().isEmpty());
        QTRY_VERIFY(isSignedIn(world.auth().state()));
        // A successful sign-in does not set the model back to idle, so the form cannot be sent a
        // second time while the screen is still there.
        QVERIFY(model.busy());
    }

    void emptyPasswordIsRefused()
    {
        AuthTestWorld world({}, {}, {}, englishSystem());
        LoginModel model;
        model.attach(*world.scope);
        // This link is put together by hand with no pin, so no address check is needed. The
        // missing pin is also why firstUse() is false and the fingerprint line is empty below.
        model.setLink(QVariant::fromValue(PbxLink{sim.apiUrl(), std::nullopt}));
        model.setNumber(QStringLiteral("201"));
        model.submit();
        QCOMPARE(model.passwordError(), QStringLiteral("Enter your password."));
        QVERIFY(!model.busy());
        QVERIFY(!model.firstUse());
        QVERIFY(model.fingerprintLine().isEmpty());
    }

    void firstUseShowsTheFingerprint()
    {
        AuthTestWorld world({}, {}, {}, englishSystem());
        LoginModel model;
        model.attach(*world.scope);
        // The simulator's certificate is accepted through a pin found during the check, and a
        // pinned link is what makes the sign-in page show the fingerprint for comparison.
        model.setLink(QVariant::fromValue(checkedLink(world)));
        QVERIFY(model.firstUse());
        QCOMPARE(model.authority(), QStringLiteral("127.0.0.1:%1").arg(sim.port()));
        // One group of four hex digits and fifteen more make 16 groups, or 64 digits: the 32 bytes
        // of the fingerprint in full, with none cut off.
        static const QRegularExpression shape(
            QStringLiteral("^PBX certificate fingerprint: [0-9A-F]{4}( [0-9A-F]{4}){15}$"));
        QVERIFY2(shape.match(model.fingerprintLine()).hasMatch(), qPrintable(model.fingerprintLine()));
        // Without blanks the prefix "PBXcertificatefingerprint:" is 3 + 11 + 11 + 1 = 26
        // characters long, so mid(26) leaves just the digits. The pin is in lower case and the
        // screen shows upper case, hence toLower().
        QCOMPARE(model.fingerprintLine().remove(QLatin1Char(' ')).mid(26).toLower(), sim.pin());
    }

    void linkToConfirmPairsIntoTheSecretService()
    {
        AuthTestWorld world(std::make_shared<KeychainStorage>(), {}, {}, englishSystem());
        auto &auth = world.auth();
        // The controller first has to finish looking for a stored session. A link sent earlier
        // would meet a state that is still loading.
        QTRY_COMPARE(auth.state(), AuthState(AuthSignedOut{false}));
        PairingLinkModel links;
        links.attach(*world.scope);
        QCOMPARE(links.kind(), QStringLiteral("none"));
        // Emits the source's signal directly, in place of the system handing a link to the app.
        // The model must already be attached, since a signal reaches only those connected when it
        // is sent.
        Q_EMIT world.scope->read(pairingLinkSourceProvider).links(sim.pairingLink());
        QTRY_COMPARE(links.kind(), QStringLiteral("confirm"));

        ConfirmPairingModel confirm;
        confirm.attach(*world.scope);
        // The arrival passes from the link model to the confirm model as an opaque variant, the
        // way the page would hand it on. It is what sets fromLink() and, with it, the "Cancel"
        // label.
        confirm.setArrival(links.arrival());
        QVERIFY(confirm.fromLink());
        QCOMPARE(confirm.authority(), QStringLiteral("127.0.0.1:%1").arg(sim.port()));
        QCOMPARE(confirm.number(), QStringLiteral("201"));
        QVERIFY(confirm.replaceNotice().isEmpty());
        QCOMPARE(confirm.title(), QStringLiteral("Connect this computer"));
        QCOMPARE(confirm.actionLabel(), QStringLiteral("Connect the computer"));
        QCOMPARE(confirm.secondLabel(), QStringLiteral("Cancel"));

        confirm.pair();
        QCOMPARE(confirm.actionLabel(), QStringLiteral("Connecting..."));
        // While pairing, neither button reacts.
        confirm.pair();
        confirm.second();
        // second() means cancel for a link. Had it worked during pairing, the arrival would be
        // gone and the kind would be "none" here.
        QCOMPARE(links.kind(), QStringLiteral("confirm"));
        QTRY_VERIFY(isSignedIn(auth.state()));
        QTRY_COMPARE(links.kind(), QStringLiteral("none"));
        const auto pairs = sim.requests(QStringLiteral("/api/v1/mobile/pair"), QStringLiteral("POST"));
        // pair() was called twice, yet one POST went out. The token can be used for one pairing,
        // and a second request could fail after the first had succeeded.
        QCOMPARE(pairs.size(), 1);
        const auto body = pairs.first().toObject().value(QStringLiteral("json")).toObject();
        QCOMPARE(body.value(QStringLiteral("token")).toString(), sim.pairingToken());
        QVERIFY(!body.value(QStringLiteral("deviceName")).toString().isEmpty());
        QCOMPARE(body.value(QStringLiteral("platform")).toString(), QStringLiteral("windows"));
        QCOMPARE(body.value(QStringLiteral("appVersion")).toString(), QStringLiteral("1.4.2"));
        // Points into the controller's current state, so it holds only as long as the controller
        // stays signed in: use it before the logout below.
        const auto *in = std::get_if<AuthSignedIn>(&auth.state());
        // The macro repeats the read until the value matches, which covers a write that finishes
        // after the state has changed. It proves that the token reached the real store.
        QTRY_COMPARE(keychainValue(SecureSessionStore::accessTokenKey), in->session.accessToken);
        // The Secret Service outlives this test, unlike the fake store of the other worlds, so the
        // test signs out and waits for that to end.
        testing::waitFor(auth.logout());
    }

    void expiredCodeWording_data()
    {
        QTest::addColumn<bool>("fromLink");
        QTest::addColumn<QString>("error");
        QTest::newRow("from a link") << true
                                     << "The code in the link has expired. Go back to the portal and choose Connect "
                                        "this computer again.";
        QTest::newRow("from a code") << false << "This code has expired. Ask for a new one.";
    }
    void expiredCodeWording()
    {
        QFETCH(bool, fromLink);
        QFETCH(QString, error);
        AuthTestWorld world({}, {}, {}, englishSystem());
        const auto code = sim.newPairingCode(sim.number());
        // Expires the code in the simulator while the payload itself stays well formed. It still
        // parses, and the refusal comes from the PBX in answer to pair().
        QVERIFY(
            sim.control("POST", QStringLiteral("/_sim/pairing-codes/expire"), {{"token", code.value("token")}}).status
            == 200);
        const PairingPayload payload = PairingPayload::parse(code.value(QStringLiteral("code")).toString());
        ConfirmPairingModel confirm;
        confirm.attach(*world.scope);
        // The same payload goes in by two doors. setArrival() marks it as coming from a link and
        // setPayload() as pasted, which alone decides the label of the second button and the
        // advice in the error.
        if (fromLink)
            confirm.setArrival(QVariant::fromValue(arrivalFor(payload)));
        else
            confirm.setPayload(QVariant::fromValue(payload));
        QCOMPARE(confirm.secondLabel(), fromLink ? QStringLiteral("Cancel") : QStringLiteral("Paste another code"));
        confirm.pair();
        QTRY_VERIFY(!confirm.busy());
        QCOMPARE(confirm.errorText(), error);
        QVERIFY(!isSignedIn(world.auth().state()));
    }

    void replacementNoticeOnlyForAnotherNumber()
    {
        AuthTestWorld world({}, {}, {}, englishSystem());
        // The session is in the fake store before world.auth() is first called, and the controller
        // signs in from what it finds there.
        AuthTestWorld::storeSession(*world.fake, sim, sim.issueSession(sim.number()));
        QTRY_VERIFY(isSignedIn(world.auth().state()));
        const PairingPayload same = PairingPayload::parse(sim.pairingCode());
        // A copy that differs in the number only, so the PBX is the same for both and the number
        // alone must bring up the notice.
        PairingPayload other = same;
        other.number = QStringLiteral("202");
        ConfirmPairingModel confirm;
        confirm.attach(*world.scope);
        confirm.setArrival(QVariant::fromValue(arrivalFor(same)));
        QVERIFY(confirm.replaceNotice().isEmpty());
        // Setting a new arrival on the same model must work out the notice afresh: it was empty
        // for 201 and now names 201 and 202.
        confirm.setArrival(QVariant::fromValue(arrivalFor(other)));
        QCOMPARE(confirm.replaceNotice(),
                 onDevice(lookupAppLocalizations(QStringLiteral("en")))
                     .pairLinkReplaces(QStringLiteral("201"), QStringLiteral("202")));
        // A code (not a link) never shows it.
        ConfirmPairingModel fromCode;
        fromCode.attach(*world.scope);
        fromCode.setPayload(QVariant::fromValue(other));
        QVERIFY(fromCode.replaceNotice().isEmpty());
        // For a pasted code the second button leads back to the paste page. The model does not
        // navigate by itself; it sends goBack, once for one press.
        QSignalSpy back(&fromCode, &ConfirmPairingModel::goBack);
        fromCode.second();
        QCOMPARE(back.size(), 1);
    }

    void rejectedLinkAndItsReplacement()
    {
        AuthTestWorld world({}, {}, {}, englishSystem());
        PairingLinkModel links;
        links.attach(*world.scope);
        auto &source = world.scope->read(pairingLinkSourceProvider);
        Q_EMIT source.links(QStringLiteral("velloquin://pair?p=bm90LWpzb24"));
        QTRY_COMPARE(links.kind(), QStringLiteral("rejected"));
        // Taken before the next link so the two can be compared. A growing serial lets a page tell
        // a new arrival from the one it shows even when the kind is the same.
        const int serial = links.serial();
        Q_EMIT source.links(sim.pairingLink());
        QTRY_COMPARE(links.kind(), QStringLiteral("confirm"));
        QVERIFY(links.serial() > serial);
        // A link with no payload at all must be rejected too, and must take the place of the valid
        // one that is still waiting for confirmation.
        Q_EMIT source.links(QStringLiteral("velloquin://pair"));
        QTRY_COMPARE(links.kind(), QStringLiteral("rejected"));
        links.close();
        QCOMPARE(links.kind(), QStringLiteral("none"));
    }

    void offlinePage_data()
    {
        QTest::addColumn<bool>("otherPin");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("tone");
        QTest::addColumn<QString>("title");
        QTest::newRow("no answer") << false << "unreachable"
                                   << "muted"
                                   << "No connection to the PBX";
        QTest::newRow("another authority") << true << "changed"
                                           << "destructive"
                                           << "The PBX certificate has changed";
    }
    void offlinePage()
    {
        QFETCH(bool, otherPin);
        QFETCH(QString, kind);
        QFETCH(QString, tone);
        QFETCH(QString, title);
        AuthTestWorld world({}, {}, {}, englishSystem());
        AuthTestWorld::storeSession(*world.fake, sim, sim.issueSession(sim.number()));
        // Each row breaks one thing in a valid stored session. Here the address stays right and
        // the trust is replaced by a pin of the proper length, 2 x 32 = 64 digits, that does not
        // match: the PBX answers but is not recognised. The other row keeps the trust and moves
        // the address to a closed port.
        if (otherPin) {
            world.fake->values.remove(SecureSessionStore::tlsAuthorityKey);
            world.fake->values.insert(SecureSessionStore::tlsPinKey, QStringLiteral("ef").repeated(32));
        } else {
            world.fake->values.insert(SecureSessionStore::apiUrlKey,
                                      QStringLiteral("https://127.0.0.1:%1/api").arg(closedPort()));
        }
        // Asked for only after the stored values were changed, so that the controller restores the
        // broken session and not the valid one.
        auto &auth = world.auth();
        QTRY_VERIFY_WITH_TIMEOUT(std::holds_alternative<AuthOffline>(auth.state()), 15000);
        OfflineModel offline;
        offline.attach(*world.scope);
        QCOMPARE(offline.kind(), kind);
        QCOMPARE(offline.tone(), tone);
        QCOMPARE(offline.title(), title);
        // Both rows offer a single step, and a single step needs no heading. Its text is compared
        // only in the row about reachability.
        QCOMPARE(offline.steps().size(), 1);
        QVERIFY(offline.stepsTitle().isEmpty());
        if (!otherPin)
            QCOMPARE(offline.steps().first(),
                     QStringLiteral("The PBX may work only on the company network. Switch to the office Wi-Fi."));

        // Try again goes through loading; with the PBX's own trust back it signs in.
        AuthTestWorld::storeSession(*world.fake, sim, sim.issueSession(sim.number()));
        // Connected before retry(), because the first change comes at once. The list holds variant
        // indexes: 0 is the first alternative of AuthState, and it must come before the signed-in
        // one.
        QList<int> states;
        connect(&auth, &AuthController::stateChanged, &offline, [&] { states << int(auth.state().index()); });
        offline.retry();
        QTRY_VERIFY_WITH_TIMEOUT(isSignedIn(auth.state()), 15000);
        QCOMPARE(states.first(), 0);
    }

    void signingOutWhileOfflineSendsNothing()
    {
        AuthTestWorld world({}, {}, {}, englishSystem());
        AuthTestWorld::storeSession(*world.fake, sim, sim.issueSession(sim.number()));
        // Only the address is spoilt, so the session itself still looks complete and the
        // controller ends up offline instead of signed out.
        world.fake->values.insert(SecureSessionStore::apiUrlKey,
                                  QStringLiteral("https://127.0.0.1:%1/api").arg(closedPort()));
        auto &auth = world.auth();
        QTRY_VERIFY_WITH_TIMEOUT(std::holds_alternative<AuthOffline>(auth.state()), 15000);
        QVERIFY(sim.clearRequests());
        OfflineModel offline;
        offline.attach(*world.scope);
        offline.signOut();
        // Signing out has to reach its end although the PBX cannot be reached: an offline user
        // must not be held in the session by a network error.
        QTRY_COMPARE(auth.state(), AuthState(AuthSignedOut{false}));
        QVERIFY(sim.requests().isEmpty());
    }

    void aStepEndingAfterItsPageChangesNothing()
    {
        auto counts = std::make_shared<testing::WatchedTransport::Counts>();
        AuthTestWorld world({}, {}, counts, englishSystem());
        const PbxLink link = checkedLink(world);
        // The delay of 300 ms keeps the login answer away long enough for the model to be
        // destroyed first.
        QVERIFY(sim.delay(QStringLiteral("POST"), QStringLiteral("/api/v1/mobile/login"), 300));
        // Held by pointer so the test can destroy it in the middle of the step, as closing the
        // page would do. The world and its controller live on.
        auto model = std::make_unique<LoginModel>();
        model->attach(*world.scope);
        model->setLink(QVariant::fromValue(link));
        model->setNumber(QStringLiteral("201"));
        model->setPassword(QStringLiteral("wrong"));
        model->submit();
        QVERIFY(model->busy());
        const int sent = counts->sent;
        model.reset();
        // The answer lands in no model; the state stays signed out.
        QTRY_VERIFY(counts->finished == sent);
        // Anything that the finished request put into the event queue runs now, so a late change
        // of state or a touch of the dead model would happen before the last check.
        QCoreApplication::processEvents();
        QCOMPARE(world.auth().state(), AuthState(AuthSignedOut{false}));
    }

    // The keyring refuses to write. (A locked collection of the real Secret Service makes the write wait
    // for an unlock prompt that no headless session answers, so the store refuses instead.) Its probe
    // write comes before anything is sent: the page names the store in its own words, once, with no
    // doubled full stop, and the PBX sees no sign-in.
    void refusedKeyringIsNamedAndNothingIsSent()
    {
        AuthTestWorld world({}, {}, {}, englishSystem());
        auto &auth = world.auth();
        QTRY_COMPARE(auth.state(), AuthState(AuthSignedOut{false}));
        // The link is fetched while the store still works. From the next line on writes fail, so
        // the refusal belongs to the sign-in.
        const PbxLink link = checkedLink(world);
        world.fake->failWrites(100);
        // init() turns warnings into failures, so the expected one has to be announced before
        // submit(). The test also fails if the warning never comes.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Secure storage refuses to write")));
        LoginModel model;
        model.attach(*world.scope);
        model.setLink(QVariant::fromValue(link));
        model.setNumber(sim.number());
        model.setPassword(sim.appPassword());
        QVERIFY(sim.clearRequests());
        model.submit();
        QTRY_VERIFY_WITH_TIMEOUT(!model.busy(), 15000);
        QCOMPARE(
            model.errorText(),
            QStringLiteral("The system's password store refused to save the sign-in: it reported an error. Nothing "
                           "was sent to the PBX. Unlock the password store (keyring) or give it a default "
                           "collection, then try again."));
        // The log was cleared after the address check, so an empty answer here means that the
        // refusal came before the password left the computer.
        QVERIFY(sim.requests(QStringLiteral("/api/v1/mobile/login")).isEmpty());
        QCOMPARE(auth.state(), AuthState(AuthSignedOut{false}));
    }
};

// The models need an event loop for timers and the network but no window, so a QCoreApplication
// will do. The moc file below is included because the Q_OBJECT class lives in this source file.
QTEST_GUILESS_MAIN(SignInModelsTest)
#include "test_sign_in_models.moc"
