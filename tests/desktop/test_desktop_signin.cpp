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
#include "core/secure_session_store.h"
#include "core/testing/wait_for.h"
#include "desktop/system/mac_desktop_system.h"
#include "desktop/system/user_registry.h"
#include "desktop/system/windows_desktop_system.h"
#include "features/auth/auth_controller.h"
#include "pbx_sim_fixture.h"
#include "testsupport.h"

#include <QClipboard>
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

    SignInScene(test::PbxSimFixture &s, const QString &registryPath, QSize size = QSize(1280, 800),
                AppOs os = AppOs::windows)
        : sim(s)
        , registry(std::make_shared<FileUserRegistry>(registryPath))
    {
        KitSceneOptions options;
        options.os = os;
        options.size = size;
        options.configure = [this](Scope::Overrides &overrides) {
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

    // The Secret Service locked: the new session cannot be kept, so signing in ends busy with the
    // general message and the state stays signed out. Locking needs no prompt, unlocking would (and no
    // prompt is answered here), so this runs last.
    void lockedSecretServiceShowsTheGeneralMessage()
    {
        SignInScene root(sim, registryPath());
        root.openSignIn();
        QProcess lock;
        lock.start(QStringLiteral("gdbus"),
                   {QStringLiteral("call"), QStringLiteral("--session"), QStringLiteral("--dest"),
                    QStringLiteral("org.freedesktop.secrets"), QStringLiteral("--object-path"),
                    QStringLiteral("/org/freedesktop/secrets"), QStringLiteral("--method"),
                    QStringLiteral("org.freedesktop.Secret.Service.Lock"),
                    QStringLiteral("['/org/freedesktop/secrets/collection/login']")});
        QVERIFY(lock.waitForFinished(10000));
        QCOMPARE(lock.exitCode(), 0);

        root.type(QStringLiteral("numberField"), sim.number());
        root.type(QStringLiteral("passwordField"), sim.appPassword());
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Storing the new session failed: ")));
        root.click(QStringLiteral("signInButton"));
        QTRY_VERIFY(root.find(QStringLiteral("loginError")));
        QTRY_COMPARE(root.find(QStringLiteral("loginError"))->property("message").toString(),
                     QStringLiteral("Something went wrong. Try again."));
        QTRY_VERIFY(root.find(QStringLiteral("signInButton"))->isEnabled());
        QCOMPARE(root.auth().state(), AuthState(AuthSignedOut{false}));
        QCOMPARE(root.launchValue(), QStringLiteral("<none>"));
    }
};

QTEST_MAIN(DesktopSignInTest)
#include "test_desktop_signin.moc"
