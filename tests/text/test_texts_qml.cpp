// QML reads the texts through the Texts singleton, and every binding follows a change of language.

#include "app/text/locale_controller.h"
#include "app/text/texts.h"
#include "core/keychain_storage.h"
#include "core/platform_capabilities.h"
#include "core/testing/wait_for.h"
#include "testsupport.h"

#include <QCoroTask>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QSignalSpy>
#include <QTest>

using namespace vq;

// Checks that QML texts come from the Texts singleton and follow its language and platform. Each
// test builds a Scope with fixed providers, attaches it to a QML engine, creates a small object
// whose properties are bound to Texts, and reads those properties from C++. The first test then
// changes the language through QML and expects the bound texts and the stored key to change. The
// second uses an Android platform to get the phone wording.
class TestTextsQml : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Qt Test calls init() before each test function.
    void init() { vq::test::failOnWarnings(); }

    void bindingsFollowTheLanguage()
    {
        KeychainStorage storage;
        // A language stored by an earlier run would be restored and hide the system language, so
        // the key is removed before the controller exists.
        testing::waitFor(storage.remove(localeStorageKey));

        Scope::Overrides overrides;
        // German has no catalogue here, which makes Polish the expected fallback.
        overrides.addValue(systemLanguagesProvider, std::make_shared<Observable<QStringList>>(QStringList{"de-DE"}));
        Scope scope(std::move(overrides));
        LocaleController &controller = scope.read(localeControllerProvider);
        QSignalSpy restored(&controller, &LocaleController::restoreFinished);
        // wait() runs the event loop and returns true only if the signal arrives while it waits.
        // Going on before the restore has finished would let it interfere with the choices made
        // below.
        QVERIFY(restored.wait(10000));

        QQmlEngine engine;
        // The scope is attached before the component is created, because creating the object
        // evaluates the bindings to Texts at once. The engine is declared after the scope and so
        // is destroyed before it.
        scope.attach(engine);
        engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
        QQmlComponent component(&engine);
        component.setData(R"(
import QtQml
import Velloquin
QtObject {
    property string language: Texts.language
    property string chosen: Texts.chosen
    property string cancel: Texts.l10n.text("cancel")
    property string missed: Texts.l10n.plural("historyMissedCount", 5)
    property string attached: Texts.l10n.plural("desktopAttachChosen", 7, { size: "2 MB" })
    property string device: Texts.l10n.device("pairLinkReplaces", { current: "101", next: "102" })
    property string number: Texts.formatPhoneNumber("600123456")
    property bool stored: false
    function choose(code) { Texts.select(code).then(function() { stored = true }) }
}
)",
                          QUrl());
        std::unique_ptr<QObject> object(component.create());
        // A QML error leaves the pointer null, and the message then carries the reason.
        QVERIFY2(object, qPrintable(component.errorString()));

        // The language in use and the chosen one are separate: Polish is in use as the fallback,
        // while chosen stays empty because nobody has picked a language.
        QCOMPARE(object->property("language").toString(), QStringLiteral("pl"));
        QCOMPARE(object->property("chosen").toString(), QString());
        QCOMPARE(object->property("cancel").toString(), QStringLiteral("Anuluj"));
        QCOMPARE(object->property("missed").toString(), QStringLiteral("5 nieodebranych"));
        // Polish uses the same plural form for 5 and 7, "plików" here; the size is filled in by
        // its name.
        QCOMPARE(object->property("attached").toString(), QString::fromUtf8("Wybrano 7 plików, 2 MB"));
        QCOMPARE(object->property("device").toString(),
                 QString::fromUtf8("Ten komputer jest połączony z numerem 101. Połączyć go z 102? "
                                   "Poprzednie połączenie zostanie zastąpione."));
        QCOMPARE(object->property("number").toString(), QStringLiteral("600 123 456"));

        // A QML function with an untyped parameter takes a QVariant, so the string has to be
        // wrapped for invokeMethod() to find it. The call is direct on this thread, and the texts
        // are expected to have changed when it returns.
        QMetaObject::invokeMethod(object.get(), "choose", Q_ARG(QVariant, QStringLiteral("en")));
        QCOMPARE(object->property("language").toString(), QStringLiteral("en"));
        QCOMPARE(object->property("chosen").toString(), QStringLiteral("en"));
        QCOMPARE(object->property("cancel").toString(), QStringLiteral("Cancel"));
        QCOMPARE(object->property("missed").toString(), QStringLiteral("5 missed"));
        QCOMPARE(object->property("attached").toString(), QStringLiteral("7 files chosen, 2 MB"));
        QCOMPARE(object->property("device").toString(),
                 QStringLiteral("This computer is connected to number 101. Connect it to 102? "
                                "The previous connection will be replaced."));
        // Storing takes longer than the change on screen. The promise sets this flag when it
        // resolves, and only then is the key read back.
        QTRY_VERIFY_WITH_TIMEOUT(object->property("stored").toBool(), 10000);
        QCOMPARE(testing::waitFor(storage.read(localeStorageKey)), std::optional<QString>(QStringLiteral("en")));

        // Following the system again: German, so Polish, and the key is gone.
        object->setProperty("stored", false);
        // An empty code drops the choice and goes back to the system language.
        QMetaObject::invokeMethod(object.get(), "choose", Q_ARG(QVariant, QString()));
        QCOMPARE(object->property("cancel").toString(), QStringLiteral("Anuluj"));
        QCOMPARE(object->property("chosen").toString(), QString());
        // The flag was set back to false before the call. Left at true from the first choice, it
        // would end this wait at once.
        QTRY_VERIFY_WITH_TIMEOUT(object->property("stored").toBool(), 10000);
        QCOMPARE(testing::waitFor(storage.read(localeStorageKey)), std::nullopt);

        // A code without a catalogue changes nothing.
        QTest::ignoreMessage(QtWarningMsg, "Texts.select: no catalogue for the language \"de\"");
        // The expected warning has to be announced before the call that causes it. If it did not
        // appear, the test would fail as well.
        QMetaObject::invokeMethod(object.get(), "choose", Q_ARG(QVariant, QStringLiteral("de")));
        QCOMPARE(object->property("language").toString(), QStringLiteral("pl"));
        QCOMPARE(object->property("chosen").toString(), QString());
    }

    void deviceWordingFollowsThePlatform()
    {
        Scope::Overrides overrides;
        // The region is not needed to find a catalogue: en-US gives the English texts.
        overrides.addValue(systemLanguagesProvider, std::make_shared<Observable<QStringList>>(QStringList{"en-US"}));
        overrides.addValue(platformCapabilitiesProvider, std::make_shared<PlatformCapabilities>(PlatformCapabilities{AppOs::android}));
        Scope scope(std::move(overrides));

        QQmlEngine engine;
        scope.attach(engine);
        engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
        QQmlComponent component(&engine);
        component.setData(R"(
import QtQml
import Velloquin
QtObject {
    property bool desktop: Texts.l10n.desktop
    property string system: Texts.l10n.device("languageSystem")
    property string microphone: Texts.l10n.phoneErrorMessage(PhoneEnums.Microphone)
}
)",
                          QUrl());
        std::unique_ptr<QObject> object(component.create());
        QVERIFY2(object, qPrintable(component.errorString()));
        QCOMPARE(object->property("desktop").toBool(), false);
        // The same kind of lookup gave wording about a computer in the first test; on Android the
        // device is called the phone.
        QCOMPARE(object->property("system").toString(), QStringLiteral("Same as the phone"));
        QCOMPARE(object->property("microphone").toString(),
                 QStringLiteral("No access to the microphone. Allow it in the phone's Settings."));
    }
};

QTEST_MAIN(TestTextsQml)
#include "test_texts_qml.moc"
