// The desktop's way in, in the application's root: the first-run screen with the pasted pairing code
// (its field taking clicks anywhere in its box, Tab moving on), the sign-in screen over a PBX address
// with the start at sign-in, and the sign-in frame at both sides of its breakpoint. Against the
// simulated PBX over real TLS, the real Secret Service and the registry stand-in in a file; a QML
// warning fails the test.

#include "../kit/kit_scene.h"
#include "../phone/fake_phone_engine.h"
#include "app/root/app_routing.h"
#include "app/router/app_router.h"
#include "app/theme/pbx_icons.h"
#include "core/open_replies.h"
#include "core/secure_session_store.h"
#include "core/testing/wait_for.h"
#include "desktop/system/desktop_system.h"
#include "desktop/system/mac_desktop_system.h"
#include "desktop/system/user_registry.h"
#include "desktop/system/windows_desktop_system.h"
#include "features/auth/auth_controller.h"
#include "pbx_sim_fixture.h"
#include "replies_ended.h"
#include "testsupport.h"

#include <QClipboard>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QGuiApplication>
#include <QProcess>
#include <QQuickStyle>
#include <QTemporaryDir>
#include <QTest>
#include <QtQuickTest/quicktest.h>

using namespace vq;
using vq::test::KitScene;
using vq::test::KitSceneOptions;

namespace {

QQuickItem *itemNamed(QQuickItem *top, const QString &name)
{
    for (QQuickItem *child : top->childItems()) {
        if (child->objectName() == name && child->isVisible())
            return child;
        if (QQuickItem *found = itemNamed(child, name))
            return found;
    }
    return nullptr;
}

// The native side of the macOS edition, answering nothing.
class SilentChannel final : public NativeChannel {
public:
    Task<QVariant> invoke(QString, QVariant) override { co_return QVariant(); }
};

// The application's root, signed out, against the simulator; the registry is a file of the test's.
struct SignInScene {
    test::PbxSimFixture &sim;
    std::shared_ptr<FileUserRegistry> registry;
    std::shared_ptr<test::FakePhoneEngine> engine = std::make_shared<test::FakePhoneEngine>();
    std::unique_ptr<KitScene> scene;

    // startsAtSignIn: the system starts programs at sign-in (as Windows does; the registry here is the
    // file stand-in either way).
    SignInScene(test::PbxSimFixture &s, const QString &registryPath, QSize size = QSize(1280, 800),
                AppOs os = AppOs::windows, bool startsAtSignIn = true)
        : sim(s)
        , registry(std::make_shared<FileUserRegistry>(registryPath))
    {
        KitSceneOptions options;
        options.os = os;
        options.size = size;
        options.configure = [this, startsAtSignIn](Scope::Overrides &overrides) {
            overrides.addValue(launchAtLoginSupportProvider,
                               std::make_shared<LaunchAtLoginSupport>(LaunchAtLoginSupport{startsAtSignIn}));
            overrides.addValue(phoneEngineProvider, std::static_pointer_cast<PhoneEngine>(engine));
            overrides.addValue(userRegistryProvider, std::static_pointer_cast<UserRegistry>(registry));
            overrides.addValue(nativeChannelProvider,
                               std::static_pointer_cast<NativeChannel>(std::make_shared<SilentChannel>()));
        };
        options.prepare = [](Scope &scope) {
            testing::waitFor(scope.read(secureSessionStoreProvider).clear());
            scope.read(appRouterProvider);
        };
        scene = std::make_unique<KitScene>("VelloquinApp { anchors.fill: parent }", options);
    }
    SignInScene(const SignInScene &) = delete;
    SignInScene &operator=(const SignInScene &) = delete;
    ~SignInScene()
    {
        scene.reset();
        vq::test::awaitOpenRepliesEnded();
    }
    AppRouter &router() { return scene->scope.read(appRouterProvider); }
    AuthController &auth() { return scene->scope.read(authControllerProvider); }
    QQuickItem *find(const QString &name) { return itemNamed(scene->view.contentItem(), name); }
    bool shown(const QString &name) { return find(name) != nullptr; }
    void click(const QString &name)
    {
        QTRY_VERIFY2(find(name), qPrintable(name));
        QQuickItem *item = find(name);
        QVERIFY2(item, qPrintable(name));
        QTRY_VERIFY(item->isEnabled());
        QVERIFY(QQuickTest::qWaitForPolish(&scene->view));
        const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
        QTest::mouseClick(&scene->view, Qt::LeftButton, {}, centre.toPoint());
    }
    void type(const QString &name, const QString &text)
    {
        QQuickItem *field = find(name);
        QVERIFY2(field, qPrintable(name));
        field->setProperty("text", text);
    }
    QString textOf(const QString &name)
    {
        QQuickItem *item = find(name);
        return item ? item->property("text").toString() : QString();
    }
    QString codeError() { return textOf(QStringLiteral("codeError")); }
    QString launchValue()
    {
        return registry->readString(launchAtLoginKey, launchAtLoginValue).value_or(QStringLiteral("<none>"));
    }
    // Opens the sign-in screen over the simulator's address.
    void openSignIn()
    {
        QTRY_VERIFY(shown(QStringLiteral("desktopFirstRunScreen")));
        click(QStringLiteral("addressButton"));
        QTRY_VERIFY(shown(QStringLiteral("addressScreen")));
        type(QStringLiteral("addressField"), sim.baseUrl().toString());
        click(QStringLiteral("checkButton"));
        QTRY_VERIFY(shown(QStringLiteral("desktopLoginScreen")));
    }
    QJsonObject lastLoginBody()
    {
        const QJsonArray logins = sim.requests(QStringLiteral("/api/v1/mobile/login"), QStringLiteral("POST"));
        return logins.isEmpty() ? QJsonObject() : logins.last().toObject().value(QStringLiteral("json")).toObject();
    }
};

// The Secret Service of the test's session, driven as the desktop's keyring tool would: lock, delete
// and create the login collection. Creating and unlocking go through gnome-keyring's own interface
// with the master password the test session's keyring was made with, so that no prompt is needed.
struct SecretValue {
    QDBusObjectPath session;
    QByteArray parameters;
    QByteArray value;
    QString contentType;
};

QDBusArgument &operator<<(QDBusArgument &argument, const SecretValue &secret)
{
    argument.beginStructure();
    argument << secret.session << secret.parameters << secret.value << secret.contentType;
    argument.endStructure();
    return argument;
}

const QDBusArgument &operator>>(const QDBusArgument &argument, SecretValue &secret)
{
    argument.beginStructure();
    argument >> secret.session >> secret.parameters >> secret.value >> secret.contentType;
    argument.endStructure();
    return argument;
}

} // namespace

Q_DECLARE_METATYPE(SecretValue)

namespace {

const QString secretsService = QStringLiteral("org.freedesktop.secrets");
const QString secretsPath = QStringLiteral("/org/freedesktop/secrets");
const QString loginCollection = QStringLiteral("/org/freedesktop/secrets/collection/login");
const QByteArray keyringPassword = "vq-test";

QDBusMessage callSecrets(const QString &path, const QString &interface, const QString &method,
                         const QVariantList &arguments)
{
    QDBusMessage call = QDBusMessage::createMethodCall(secretsService, path, interface, method);
    call.setArguments(arguments);
    return QDBusConnection::sessionBus().call(call, QDBus::Block, 10000);
}

// The master password in a plain session of this connection.
SecretValue masterPassword()
{
    qDBusRegisterMetaType<SecretValue>();
    const QDBusMessage opened =
        callSecrets(secretsPath, QStringLiteral("org.freedesktop.Secret.Service"), QStringLiteral("OpenSession"),
                    {QStringLiteral("plain"), QVariant::fromValue(QDBusVariant(QString()))});
    return SecretValue{qvariant_cast<QDBusObjectPath>(opened.arguments().value(1)),
                       {},
                       keyringPassword,
                       QStringLiteral("text/plain")};
}

bool lockLogin()
{
    const QDBusMessage answer =
        callSecrets(secretsPath, QStringLiteral("org.freedesktop.Secret.Service"), QStringLiteral("Lock"),
                    {QVariant::fromValue(QList<QDBusObjectPath>{QDBusObjectPath(loginCollection)})});
    return answer.type() == QDBusMessage::ReplyMessage;
}

bool unlockLogin()
{
    const QDBusMessage answer =
        callSecrets(secretsPath, QStringLiteral("org.gnome.keyring.InternalUnsupportedGuiltRiddenInterface"),
                    QStringLiteral("UnlockWithMasterPassword"),
                    {QVariant::fromValue(QDBusObjectPath(loginCollection)), QVariant::fromValue(masterPassword())});
    return answer.type() == QDBusMessage::ReplyMessage;
}

// A keyring without a default collection, as on a fresh desktop that never asked for a new keyring.
bool deleteLogin()
{
    const QDBusMessage answer =
        callSecrets(loginCollection, QStringLiteral("org.freedesktop.Secret.Collection"), QStringLiteral("Delete"), {});
    return answer.type() == QDBusMessage::ReplyMessage;
}

// The login collection again, unlocked, as the default.
bool createLogin()
{
    const QVariantMap properties{{QStringLiteral("org.freedesktop.Secret.Collection.Label"), QStringLiteral("login")}};
    const QDBusMessage made =
        callSecrets(secretsPath, QStringLiteral("org.gnome.keyring.InternalUnsupportedGuiltRiddenInterface"),
                    QStringLiteral("CreateWithMasterPassword"), {properties, QVariant::fromValue(masterPassword())});
    if (made.type() != QDBusMessage::ReplyMessage)
        return false;
    const QDBusObjectPath path = qvariant_cast<QDBusObjectPath>(made.arguments().value(0));
    const QDBusMessage alias =
        callSecrets(secretsPath, QStringLiteral("org.freedesktop.Secret.Service"), QStringLiteral("SetAlias"),
                    {QStringLiteral("default"), QVariant::fromValue(path)});
    return alias.type() == QDBusMessage::ReplyMessage;
}

QString codeOf(const QString &apiUrl, int version)
{
    return QStringLiteral(R"({"kind":"velloquin-pairing","v":%1,"apiUrl":"%2","number":"201","token":"%3"})")
        .arg(version)
        .arg(apiUrl, QStringLiteral("A").repeated(43));
}

} // namespace

class DesktopSignInTest : public QObject {
    Q_OBJECT
    test::PbxSimFixture sim;
    QTemporaryDir folder;

    QString registryPath() const { return folder.filePath(QStringLiteral("user-registry.json")); }

private Q_SLOTS:
    void initTestCase()
    {
        QQuickStyle::setStyle(QStringLiteral("Basic"));
        QVERIFY(loadPbxFonts());
        QCoreApplication::setApplicationVersion(QStringLiteral("1.4.2"));
        QVERIFY2(sim.start(), qPrintable(sim.errorString()));
    }
    void init()
    {
        vq::test::failOnWarnings();
        QVERIFY(sim.reset());
        QFile::remove(registryPath());
    }

    void firstRunChecksTheCodeAndPairs()
    {
        SignInScene root(sim, registryPath());
        QTRY_VERIFY(root.shown(QStringLiteral("desktopFirstRunScreen")));
        QVERIFY(!root.shown(QStringLiteral("sessionEndedNotice")));
        QCOMPARE(root.textOf(QStringLiteral("authFrameVersion")), QStringLiteral("Version 1.4.2"));

        root.click(QStringLiteral("checkCodeButton"));
        QTRY_COMPARE(root.codeError(),
                     QStringLiteral("Paste the pairing code copied in the employee portal or by your administrator."));
        const QString notACode = QStringLiteral("This is not a Velloquin pairing code. Copy the whole code again.");
        const QList<std::pair<QString, QString>> refused{
            {codeOf(QStringLiteral("https://pbx.example.com"), 1),
             QStringLiteral("This is an older pairing code. Ask for a new one.")},
            {codeOf(QStringLiteral("https://pbx.example.com"), 3), notACode},
            {sim.pairingLink(), notACode},
            {codeOf(QStringLiteral("ftp://pbx.example.com"), 2), notACode},
            {codeOf(QStringLiteral("http://pbx.example.com"), 2),
             QStringLiteral("This address is not encrypted and is outside the local network. Use an HTTPS address.")},
        };
        for (const auto &[code, message] : refused) {
            root.type(QStringLiteral("codeField"), code);
            // Typing cleared the last message.
            QVERIFY(!root.shown(QStringLiteral("codeError")));
            root.click(QStringLiteral("checkCodeButton"));
            QTRY_COMPARE(root.codeError(), message);
        }

        // Nothing to paste: the message, the field as it was.
        const QString clipboardEmpty = QStringLiteral("The clipboard is empty. Copy the code in the employee portal "
                                                      "or ask your administrator for it, then try again.");
        const QString typed = root.textOf(QStringLiteral("codeField"));
        for (const QString &clip : {QString(), QStringLiteral("  \n\t ")}) {
            QGuiApplication::clipboard()->setText(clip);
            root.click(QStringLiteral("pasteButton"));
            QTRY_COMPARE(root.codeError(), clipboardEmpty);
            QCOMPARE(root.textOf(QStringLiteral("codeField")), typed);
        }

        // The simulator's code with blanks and line breaks around it: pasted trimmed, then confirmed.
        const QString code = sim.pairingCode();
        QGuiApplication::clipboard()->setText(QStringLiteral("\n  ") + code + QStringLiteral(" \r\n"));
        root.click(QStringLiteral("pasteButton"));
        QTRY_VERIFY(root.shown(QStringLiteral("confirmPairingScreen")));
        QCOMPARE(root.router().visibleLocation(), QStringLiteral("/connect/confirm"));
        root.click(QStringLiteral("pairButton"));
        QTRY_VERIFY(isSignedIn(root.auth().state()));
        QTRY_COMPARE(root.router().location(), QStringLiteral("/history"));
        QTRY_VERIFY(root.shown(QStringLiteral("desktopShell")));

        // The PBX ends the session: the first-run screen says so.
        testing::waitFor(root.auth().sessionRejected());
        QTRY_VERIFY(root.shown(QStringLiteral("desktopFirstRunScreen")));
        QTRY_VERIFY(root.shown(QStringLiteral("sessionEndedNotice")));
    }

    // The code field is drawn three lines high: a click anywhere in it, low in the box too, puts the
    // caret there, so typing lands in the field. Tab and Shift+Tab move the focus on and back instead of
    // typing a tab; Enter starts a new line.
    void codeFieldTakesTheClickAndTheKeysWhereItIsDrawn()
    {
        SignInScene root(sim, registryPath());
        QTRY_VERIFY(root.shown(QStringLiteral("desktopFirstRunScreen")));
        QVERIFY(QQuickTest::qWaitForPolish(&root.scene->view));
        QQuickItem *box = root.find(QStringLiteral("codeBox"));
        QQuickItem *field = root.find(QStringLiteral("codeField"));
        QVERIFY(box && field);
        QVERIFY(!field->hasActiveFocus());
        // Three quarters down the box, well below the first line.
        const QPointF low = box->mapToScene(QPointF(box->width() / 2, box->height() * 3 / 4));
        QTest::mouseClick(&root.scene->view, Qt::LeftButton, {}, low.toPoint());
        QTRY_VERIFY(field->hasActiveFocus());
        for (const char key : {'c', 'o', 'd', 'e'})
            QTest::keyClick(&root.scene->view, key);
        QCOMPARE(root.textOf(QStringLiteral("codeField")), QStringLiteral("code"));
        QTest::keyClick(&root.scene->view, Qt::Key_Return);
        QTest::keyClick(&root.scene->view, 'x');
        QCOMPARE(root.textOf(QStringLiteral("codeField")), QStringLiteral("code\nx"));

        QTest::keyClick(&root.scene->view, Qt::Key_Tab);
        QTRY_VERIFY(root.find(QStringLiteral("checkCodeButton"))->hasActiveFocus());
        QCOMPARE(root.textOf(QStringLiteral("codeField")), QStringLiteral("code\nx"));
        QTest::keyClick(&root.scene->view, Qt::Key_Backtab, Qt::ShiftModifier);
        QTRY_VERIFY(field->hasActiveFocus());
        QTest::keyClick(&root.scene->view, Qt::Key_Tab, Qt::ShiftModifier);
        QTRY_VERIFY(!field->hasActiveFocus());
        QVERIFY(!root.textOf(QStringLiteral("codeField")).contains(QLatin1Char('\t')));
    }

    void signOutByTheUserShowsNoNotice()
    {
        SignInScene root(sim, registryPath());
        QTRY_VERIFY(root.shown(QStringLiteral("desktopFirstRunScreen")));
        root.type(QStringLiteral("codeField"), sim.pairingCode());
        root.click(QStringLiteral("checkCodeButton"));
        QTRY_VERIFY(root.shown(QStringLiteral("pairButton")));
        root.click(QStringLiteral("pairButton"));
        QTRY_COMPARE(root.router().location(), QStringLiteral("/history"));
        testing::waitFor(root.auth().logout());
        QCOMPARE(root.auth().state(), AuthState(AuthSignedOut{false}));
        QTRY_VERIFY(root.shown(QStringLiteral("desktopFirstRunScreen")));
        QTRY_VERIFY(!root.shown(QStringLiteral("sessionEndedNotice")));
    }

    void signInChecksTheFormAndRegistersTheStart()
    {
        SignInScene root(sim, registryPath());
        root.openSignIn();
        QVERIFY(root.shown(QStringLiteral("authFramePanel")));
        // Learned on this first connection: the fingerprint to compare, and the button that confirms it.
        QVERIFY(root.shown(QStringLiteral("firstUseBox")));
        const QString fingerprint = root.textOf(QStringLiteral("fingerprintLine"));
        QVERIFY2(QRegularExpression(QStringLiteral("^PBX certificate fingerprint: ([0-9A-F]{4} ){15}[0-9A-F]{4}$"))
                     .match(fingerprint)
                     .hasMatch(),
                 qPrintable(fingerprint));
        QCOMPARE(root.textOf(QStringLiteral("signInButton")), QStringLiteral("Fingerprint matches, sign in"));
        QCOMPARE(root.textOf(QStringLiteral("launchLabel")), QStringLiteral("Open at sign-in to Windows"));

        const QString invalid = QStringLiteral("Enter the internal number, digits only.");
        root.type(QStringLiteral("passwordField"), QStringLiteral("x"));
        for (const QString &number : {QStringLiteral("0123"), QStringLiteral("5"), QStringLiteral("1234567")}) {
            root.type(QStringLiteral("numberField"), number);
            root.click(QStringLiteral("signInButton"));
            QTRY_COMPARE(root.find(QStringLiteral("numberField"))->property("errorText").toString(), invalid);
        }
        QVERIFY(root.lastLoginBody().isEmpty());

        // Enter in the number moves on; in the password it submits. The password of blanks is sent as it is.
        root.type(QStringLiteral("numberField"), QStringLiteral(" 201 "));
        root.type(QStringLiteral("passwordField"), QStringLiteral("   "));
        QQuickItem *numberInput =
            qvariant_cast<QQuickItem *>(root.find(QStringLiteral("numberField"))->property("input"));
        numberInput->forceActiveFocus();
        QTest::keyClick(&root.scene->view, Qt::Key_Return);
        QQuickItem *passwordInput =
            qvariant_cast<QQuickItem *>(root.find(QStringLiteral("passwordField"))->property("input"));
        QTRY_VERIFY(passwordInput->hasActiveFocus());
        QVERIFY(root.lastLoginBody().isEmpty());
        QTest::keyClick(&root.scene->view, Qt::Key_Return);
        QTRY_VERIFY(!root.lastLoginBody().isEmpty());
        QCOMPARE(root.lastLoginBody().value(QStringLiteral("number")).toString(), QStringLiteral("201"));
        QCOMPARE(root.lastLoginBody().value(QStringLiteral("password")).toString(), QStringLiteral("   "));
        // Refused by the PBX: its message, and the screen usable again.
        QTRY_VERIFY(root.find(QStringLiteral("loginError")));
        QTRY_COMPARE(root.find(QStringLiteral("loginError"))->property("message").toString(),
                     QStringLiteral("Incorrect number or app password."));
        QTRY_VERIFY(root.find(QStringLiteral("signInButton"))->isEnabled());
        QCOMPARE(root.launchValue(), QStringLiteral("<none>"));

        // Signed in with the box on: the start at sign-in is registered.
        root.type(QStringLiteral("passwordField"), sim.appPassword());
        root.click(QStringLiteral("signInButton"));
        QTRY_VERIFY(isSignedIn(root.auth().state()));
        QTRY_COMPARE(root.launchValue(), launchAtLoginCommand(QCoreApplication::applicationFilePath()));
        QVERIFY(root.launchValue().endsWith(QStringLiteral("\" --background")));
        QTRY_COMPARE(root.router().location(), QStringLiteral("/history"));
    }

    void signInWithTheBoxClearedRemovesTheStart()
    {
        FileUserRegistry(registryPath()).writeString(launchAtLoginKey, launchAtLoginValue, QStringLiteral("old"));
        SignInScene root(sim, registryPath());
        root.openSignIn();
        QVERIFY(root.find(QStringLiteral("launchRow")));
        root.click(QStringLiteral("launchRow"));
        root.type(QStringLiteral("numberField"), sim.number());
        root.type(QStringLiteral("passwordField"), sim.appPassword());
        QCOMPARE(root.launchValue(), QStringLiteral("old"));
        root.click(QStringLiteral("signInButton"));
        QTRY_VERIFY(isSignedIn(root.auth().state()));
        QTRY_COMPARE(root.launchValue(), QStringLiteral("<none>"));
    }

    // Under macOS: its wording of the start at login, and the drag strip above a narrow page.
    void macOsWordingAndInset()
    {
        SignInScene root(sim, registryPath(), QSize(759, 800), AppOs::macos);
        QTRY_VERIFY(root.shown(QStringLiteral("desktopFirstRunScreen")));
        QVERIFY(root.shown(QStringLiteral("titleBarInsetStrip")));
        root.openSignIn();
        QCOMPARE(root.textOf(QStringLiteral("launchLabel")), QStringLiteral("Open at login to macOS"));
    }

    void frameAtItsBreakpoint_data()
    {
        QTest::addColumn<int>("width");
        QTest::newRow("759") << 759;
        QTest::newRow("760") << 760;
    }
    void frameAtItsBreakpoint()
    {
        QFETCH(int, width);
        const bool wide = width >= 760;
        SignInScene root(sim, registryPath(), QSize(width, 800));
        QTRY_VERIFY(root.shown(QStringLiteral("desktopFirstRunScreen")));
        QCOMPARE(root.shown(QStringLiteral("authFramePanel")), wide);
        QCOMPARE(root.shown(QStringLiteral("firstRunLanguage")), !wide);
        root.openSignIn();
        QCOMPARE(root.shown(QStringLiteral("loginLanguage")), !wide);
        QVERIFY(QQuickTest::qWaitForPolish(&root.scene->view));
        const QQuickItem *number = root.find(QStringLiteral("numberBlock"));
        const QQuickItem *password = root.find(QStringLiteral("passwordBlock"));
        // Side by side when wide, one above the other when narrow.
        QCOMPARE(number->y() == password->y(), wide);
    }

    // The Secret Service locked: a session could not be kept, so the sign-in is not sent and the page
    // names the password store with its own words; the form is usable again.
    void lockedSecretServiceIsNamedAndNothingIsSent()
    {
        SignInScene root(sim, registryPath());
        root.openSignIn();
        QVERIFY(lockLogin());
        root.type(QStringLiteral("numberField"), sim.number());
        root.type(QStringLiteral("passwordField"), sim.appPassword());
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Secure storage refuses to write: ")));
        root.click(QStringLiteral("signInButton"));
        QTRY_VERIFY(root.find(QStringLiteral("loginError")));
        const QString message = root.find(QStringLiteral("loginError"))->property("message").toString();
        QVERIFY2(message.startsWith(QLatin1String("The system's password store refused to save the sign-in: "))
                     && message.endsWith(QLatin1String(". Nothing was sent to the PBX. Unlock the password store "
                                                       "(keyring) or give it a default collection, then try again.")),
                 qPrintable(message));
        // The reason in our words: none of the store's own, nor the D-Bus objects they name.
        QVERIFY2(!message.contains(QLatin1String("/org/")), qPrintable(message));
        QTRY_VERIFY(root.find(QStringLiteral("signInButton"))->isEnabled());
        QCOMPARE(root.auth().state(), AuthState(AuthSignedOut{false}));
        QVERIFY(root.lastLoginBody().isEmpty());
        QCOMPARE(root.launchValue(), QStringLiteral("<none>"));

        // Unlocked: the same form signs in.
        QVERIFY(unlockLogin());
        root.click(QStringLiteral("signInButton"));
        QTRY_VERIFY(isSignedIn(root.auth().state()));
        QVERIFY(!root.auth().unsavedReason());
    }

    // A keyring without a default collection: the pairing code is not sent, so not spent, and the page
    // says why; once the keyring has its collection the same code pairs.
    void noDefaultCollectionKeepsTheCode()
    {
        SignInScene root(sim, registryPath());
        QTRY_VERIFY(root.shown(QStringLiteral("desktopFirstRunScreen")));
        QVERIFY(deleteLogin());
        QGuiApplication::clipboard()->setText(sim.pairingCode());
        root.click(QStringLiteral("pasteButton"));
        QTRY_VERIFY(root.shown(QStringLiteral("confirmPairingScreen")));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Secure storage refuses to write: ")));
        root.click(QStringLiteral("pairButton"));
        QTRY_VERIFY(root.find(QStringLiteral("pairingError")));
        const QString message = root.find(QStringLiteral("pairingError"))->property("message").toString();
        QVERIFY2(message.startsWith(QLatin1String("The system's password store refused to save the sign-in: "))
                     && message.contains(QLatin1String("Nothing was sent to the PBX, so the code still works.")),
                 qPrintable(message));
        QTRY_VERIFY(root.find(QStringLiteral("pairButton"))->isEnabled());
        QCOMPARE(sim.requests(QStringLiteral("/api/v1/mobile/pair")).size(), 0);
        QCOMPARE(root.auth().state(), AuthState(AuthSignedOut{false}));

        QVERIFY(createLogin());
        root.click(QStringLiteral("pairButton"));
        QTRY_VERIFY(isSignedIn(root.auth().state()));
        QVERIFY(!root.auth().unsavedReason());
        QVERIFY(testing::waitFor(root.scene->scope.read(secureSessionStoreProvider).read()));
    }

    // The keyring takes the probe and then locks while the PBX answers: the user is signed in for
    // this run and the shell says so; once the keyring is unlocked, the next try stores the session
    // and the strip goes.
    void storeFailingOnlyOnTheFinalWriteSignsInForThisRun()
    {
        SignInScene root(sim, registryPath());
        root.openSignIn();
        QVERIFY(sim.delay(QStringLiteral("POST"), QStringLiteral("/api/v1/mobile/login"), 1500));
        root.type(QStringLiteral("numberField"), sim.number());
        root.type(QStringLiteral("passwordField"), sim.appPassword());
        root.click(QStringLiteral("signInButton"));
        // The request is on its way, so the probe is behind it: the keyring locks now.
        QTRY_VERIFY(!root.lastLoginBody().isEmpty());
        QVERIFY(lockLogin());
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Storing the new session failed: ")));
        QTRY_VERIFY(isSignedIn(root.auth().state()));
        QVERIFY(root.auth().unsavedReason());
        QTRY_VERIFY(root.shown(QStringLiteral("desktopShell")));
        QTRY_VERIFY(root.shown(QStringLiteral("sessionNotRememberedStrip")));
        const QString strip = root.textOf(QStringLiteral("sessionNotRememberedText"));
        QVERIFY2(strip.startsWith(QLatin1String("Signed in until Velloquin closes: the system's password store "
                                                "cannot save the sign-in (")),
                 qPrintable(strip));
        QVERIFY2(!strip.contains(QLatin1String("()")) && !strip.contains(QLatin1String("/org/")), qPrintable(strip));
        QVERIFY(!testing::waitFor(root.scene->scope.read(secureSessionStoreProvider).read()));

        QVERIFY(unlockLogin());
        root.scene->clock->advance(AuthController::kStoreRetryInterval);
        QTRY_VERIFY(!root.auth().unsavedReason());
        QTRY_VERIFY(!root.shown(QStringLiteral("sessionNotRememberedStrip")));
        const auto stored = testing::waitFor(root.scene->scope.read(secureSessionStoreProvider).read());
        QVERIFY(stored);
        QCOMPARE(*stored, std::get<AuthSignedIn>(root.auth().state()).session);
    }

    // Where the system starts no programs at sign-in, the sign-in offers no start and registers none.
    void noStartOfferedWhereTheSystemHasNone()
    {
        SignInScene root(sim, registryPath(), QSize(1280, 800), AppOs::windows, false);
        root.openSignIn();
        QVERIFY(!root.shown(QStringLiteral("launchRow")));
        root.type(QStringLiteral("numberField"), sim.number());
        root.type(QStringLiteral("passwordField"), sim.appPassword());
        root.click(QStringLiteral("signInButton"));
        QTRY_VERIFY(isSignedIn(root.auth().state()));
        QTRY_COMPARE(root.router().location(), QStringLiteral("/history"));
        QCOMPARE(root.launchValue(), QStringLiteral("<none>"));
    }
};

QTEST_MAIN(DesktopSignInTest)
#include "test_desktop_signin.moc"
