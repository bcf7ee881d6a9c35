// The language choice: which language shows, and how the choice is kept in the real Secret Service.

#include "app/text/locale_controller.h"
#include "core/keychain_storage.h"
#include "core/testing/wait_for.h"

#include <QApplicationStateChangeEvent>
#include <QCoroTask>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>

#include <map>
#include <optional>

using namespace vq;

namespace {

// Replaces the system's languages with a fixed list, so the results do not depend on the machine.
// The list sits in an Observable, which a test can change later through the same provider.
Scope::Overrides systemPrefers(const QStringList &languages)
{
    Scope::Overrides overrides;
    overrides.addValue(systemLanguagesProvider, std::make_shared<Observable<QStringList>>(languages));
    return overrides;
}

// Reads through a storage object of its own, so the answer is what was really saved and not what a
// controller holds in memory. An empty optional means that there is no key.
std::optional<QString> stored()
{
    KeychainStorage storage;
    return testing::waitFor(storage.read(localeStorageKey));
}

// Prepares or clears the stored choice and returns when storage has finished; std::nullopt removes
// the key. A test that needs a stored choice calls it before it reads the controller.
void store(const std::optional<QString> &value)
{
    KeychainStorage storage;
    if (value)
        testing::waitFor(storage.write(localeStorageKey, *value));
    else
        testing::waitFor(storage.remove(localeStorageKey));
}

// Waits for the controller's read of the stored choice.
bool waitForRestore(LocaleController &controller)
{
    if (controller.restored())
        return true;
    // The flag is checked first because a spy made after the signal would miss it and wait the
    // full 10 s for nothing.
    QSignalSpy finished(&controller, &LocaleController::restoreFinished);
    return finished.wait(10000);
}

} // namespace

// Most tests take the same path: set the stored value, build a Scope with chosen system languages,
// read the controller from it, wait for its restore, then act and compare. Storage is shared by
// all of them, while each Scope has a controller of its own.
class TestLocaleController : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // QtTest runs init() before each test function and each data row, so a choice saved by one
    // does not reach the next.
    void init() { store(std::nullopt); }

    void resolution_data();
    void resolution();
    void followsTheSystemWithoutAChoice_data();
    void followsTheSystemWithoutAChoice();
    void choosingEnglishStoresIt();
    void followingTheSystemDeletesTheKey();
    void restoresTheStoredChoice();
    void ignoresAStoredCodeItCannotShow();
    void aChoiceMadeDuringRestoreWins();
    void rejectsUnknownCodes();
    void systemLanguagesAreReadAgainWhenTheSystemSaysSo_data();
    void systemLanguagesAreReadAgainWhenTheSystemSaysSo();
    void defaultSystemLanguagesAreTheSystemLocales();
    void followsChangesOfTheSystemLanguages();
};

void TestLocaleController::resolution_data()
{
    // An empty string in this column stands for no choice; resolution() turns it into
    // std::nullopt.
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<QStringList>("system");
    QTest::addColumn<QString>("language");
    // No listed language has a catalogue here, so Polish is the fallback.
    QTest::newRow("German system") << "" << QStringList{"de-DE"} << "pl";
    // Polish is only the last resort: German is passed over, and the English after it wins over
    // the fallback.
    QTest::newRow("German then English") << "" << QStringList{"de-DE", "en-GB"} << "en";
    QTest::newRow("English system") << "" << QStringList{"en-US"} << "en";
    // The order of the list decides: "fr" is skipped and "pl-PL" is met before "en-US".
    QTest::newRow("Polish before English") << "" << QStringList{"fr", "pl-PL", "en-US"} << "pl";
    QTest::newRow("no system languages") << "" << QStringList{} << "pl";
    QTest::newRow("C locale") << "" << QStringList{"C"} << "pl";
    // A code without a catalogue is skipped like any other, here on the way to "en".
    QTest::newRow("Hebrew by its old code") << "" << QStringList{"iw-IL", "en"} << "en";
    // A choice wins even where the system's list names only the other language.
    QTest::newRow("choice over system") << "en" << QStringList{"pl-PL"} << "en";
    QTest::newRow("Polish choice") << "pl" << QStringList{"en-US"} << "pl";
}

void TestLocaleController::resolution()
{
    QFETCH(QString, chosen);
    QFETCH(QStringList, system);
    QFETCH(QString, language);
    QCOMPARE(resolveLanguage(chosen.isEmpty() ? std::nullopt : std::optional<QString>(chosen), system), language);
}

void TestLocaleController::followsTheSystemWithoutAChoice_data()
{
    // The word for "cancel" serves as the probe, since it differs between the two catalogues.
    QTest::addColumn<QStringList>("system");
    QTest::addColumn<QString>("cancel");
    QTest::newRow("German: Polish") << QStringList{"de-DE"} << "Anuluj";
    QTest::newRow("English") << QStringList{"en-US"} << "Cancel";
    QTest::newRow("German then English: English") << QStringList{"de-DE", "en-US"} << "Cancel";
}

void TestLocaleController::followsTheSystemWithoutAChoice()
{
    QFETCH(QStringList, system);
    QFETCH(QString, cancel);
    Scope scope(systemPrefers(system));
    LocaleController &controller = scope.read(localeControllerProvider);
    QVERIFY(waitForRestore(controller));
    // The shown language comes from the system while the choice itself stays empty; the controller
    // does not turn one into the other.
    QCOMPARE(controller.state().chosen, std::nullopt);
    QCOMPARE(controller.l10n().cancel(), cancel);
    // Places without a window speak the window's language, also when the system's first language
    // has no catalogue.
    QCOMPARE(catalogueOutsideUi(scope).cancel(), cancel);
}

void TestLocaleController::choosingEnglishStoresIt()
{
    Scope scope(systemPrefers({"de-DE"}));
    LocaleController &controller = scope.read(localeControllerProvider);
    QVERIFY(waitForRestore(controller));
    // The German system falls back to Polish, so the switch to English below is a real change.
    QCOMPARE(controller.language(), QStringLiteral("pl"));

    QSignalSpy stateChanges(&controller, &LocaleController::stateChanged);
    QSignalSpy languageChanges(&controller, &LocaleController::languageChanged);
    // The task is kept and not waited for yet, so the checks that follow see the state before the
    // write is known to be done.
    auto task = controller.select(QStringLiteral("en"));
    // The state changes at once, before storage has answered.
    QCOMPARE(controller.state().chosen, std::optional<QString>(QStringLiteral("en")));
    QCOMPARE(controller.language(), QStringLiteral("en"));
    QCOMPARE(stateChanges.count(), 1);
    QCOMPARE(languageChanges.count(), 1);
    // Only after the task has ended may storage be read, as the write could still be under way
    // before that.
    testing::waitFor(std::move(task));
    QCOMPARE(stored(), std::optional<QString>(QStringLiteral("en")));
    QCOMPARE(catalogueOutsideUi(scope).cancel(), QStringLiteral("Cancel"));
}

void TestLocaleController::followingTheSystemDeletesTheKey()
{
    // Stored before the Scope exists, so that the controller's restore finds it.
    store(QStringLiteral("en"));
    Scope scope(systemPrefers({"de-DE"}));
    LocaleController &controller = scope.read(localeControllerProvider);
    QVERIFY(waitForRestore(controller));
    QCOMPARE(controller.language(), QStringLiteral("en"));

    // Without a choice the German system counts again and gives Polish. English came from storage,
    // so both the language and the key have to change.
    testing::waitFor(controller.select(std::nullopt));
    QCOMPARE(controller.state().chosen, std::nullopt);
    QCOMPARE(controller.language(), QStringLiteral("pl"));
    QCOMPARE(stored(), std::nullopt);
}

void TestLocaleController::restoresTheStoredChoice()
{
    {
        // The first Scope ends with this block. The controller made after it has to get the choice
        // from storage.
        Scope scope(systemPrefers({"en-US"}));
        LocaleController &controller = scope.read(localeControllerProvider);
        QVERIFY(waitForRestore(controller));
        testing::waitFor(controller.select(QStringLiteral("pl")));
    }
    // A new start: the first frame follows the system, then the stored choice applies.
    Scope scope(systemPrefers({"en-US"}));
    LocaleController &controller = scope.read(localeControllerProvider);
    // These two checks describe the time before the restore has finished, so nothing that serves
    // events may be put between reading the controller and them.
    QCOMPARE(controller.state().chosen, std::nullopt);
    QCOMPARE(controller.language(), QStringLiteral("en"));
    // Made before the wait, so that the change the restore brings is counted: English to Polish,
    // exactly once.
    QSignalSpy languageChanges(&controller, &LocaleController::languageChanged);
    QVERIFY(waitForRestore(controller));
    QCOMPARE(controller.state().chosen, std::optional<QString>(QStringLiteral("pl")));
    QCOMPARE(controller.language(), QStringLiteral("pl"));
    QCOMPARE(languageChanges.count(), 1);
}

void TestLocaleController::ignoresAStoredCodeItCannotShow()
{
    // "de" stands for a saved code that has no catalogue.
    store(QStringLiteral("de"));
    Scope scope(systemPrefers({"en-US"}));
    LocaleController &controller = scope.read(localeControllerProvider);
    // Watches from before the restore ends: an unusable code must not even cause a passing change
    // that is taken back.
    QSignalSpy stateChanges(&controller, &LocaleController::stateChanged);
    QVERIFY(waitForRestore(controller));
    QCOMPARE(controller.state().chosen, std::nullopt);
    QCOMPARE(controller.language(), QStringLiteral("en"));
    QCOMPARE(stateChanges.count(), 0);
}

void TestLocaleController::aChoiceMadeDuringRestoreWins()
{
    store(QStringLiteral("pl"));
    Scope scope(systemPrefers({"de-DE"}));
    LocaleController &controller = scope.read(localeControllerProvider);
    // Chosen while the restore of "pl" has not been waited for. The late answer from storage must
    // not replace the newer choice.
    auto task = controller.select(QStringLiteral("en"));
    QVERIFY(waitForRestore(controller));
    // Both the restore and the write have ended before the checks, so they see the final state in
    // memory and in storage.
    testing::waitFor(std::move(task));
    QCOMPARE(controller.state().chosen, std::optional<QString>(QStringLiteral("en")));
    QCOMPARE(stored(), std::optional<QString>(QStringLiteral("en")));
}

void TestLocaleController::rejectsUnknownCodes()
{
    Scope scope(systemPrefers({"en-US"}));
    LocaleController &controller = scope.read(localeControllerProvider);
    QVERIFY(waitForRestore(controller));
    // The exception has to come from the call itself, not from waiting for the task it returns.
    // State and storage are checked afterwards because a rejected code must leave no trace in
    // either.
    QVERIFY_THROWS_EXCEPTION(std::invalid_argument, (void)controller.select(QStringLiteral("de")));
    QCOMPARE(controller.state().chosen, std::nullopt);
    QCOMPARE(stored(), std::nullopt);
}

void TestLocaleController::followsChangesOfTheSystemLanguages()
{
    Scope scope(systemPrefers({"de-DE"}));
    LocaleController &controller = scope.read(localeControllerProvider);
    QVERIFY(waitForRestore(controller));
    QSignalSpy languageChanges(&controller, &LocaleController::languageChanged);
    // Sets the Observable that systemPrefers() put in place. The controller follows at once,
    // without the event loop running in between.
    scope.read(systemLanguagesProvider).set({"en-GB"});
    QCOMPARE(controller.language(), QStringLiteral("en"));
    QCOMPARE(languageChanges.count(), 1);
}

void TestLocaleController::systemLanguagesAreReadAgainWhenTheSystemSaysSo_data()
{
    // Picks which of two events tells the program to look at the system's languages again; both
    // must have the same effect.
    QTest::addColumn<bool>("activated");
    QTest::newRow("locale changed") << false;
    QTest::newRow("application came to the front") << true;
}

void TestLocaleController::systemLanguagesAreReadAgainWhenTheSystemSaysSo()
{
    QFETCH(bool, activated);
    // The reader below holds a reference to this list, so a later assignment changes what the next
    // read returns. It is declared before the Scope and therefore outlives it.
    QStringList system{QStringLiteral("de-DE")};
    Scope::Overrides overrides;
    overrides.add(systemLanguagesProvider,
                  [&](Scope &) { return std::make_shared<SystemLanguages>([&] { return system; }); });
    Scope scope(std::move(overrides));
    LocaleController &controller = scope.read(localeControllerProvider);
    QVERIFY(waitForRestore(controller));
    QCOMPARE(controller.language(), QStringLiteral("pl"));
    QSignalSpy languageChanges(&controller, &LocaleController::languageChanged);

    system = {QStringLiteral("en-GB"), QStringLiteral("pl-PL")};
    // The new list alone changes nothing yet: it is only read when an event asks for it.
    QCOMPARE(languageChanges.count(), 0);
    QEvent localeChanged(QEvent::LocaleChange);
    QApplicationStateChangeEvent active(Qt::ApplicationActive);
    QEvent &event = activated ? static_cast<QEvent &>(active) : localeChanged;
    // sendEvent() delivers before it returns, so the result can be compared without waiting.
    // English is now first in the list, and the language goes from "pl" to "en".
    QCoreApplication::sendEvent(QCoreApplication::instance(), &event);
    QCOMPARE(controller.language(), QStringLiteral("en"));
    QCOMPARE(languageChanges.count(), 1);
    // The same languages again change nothing.
    QCoreApplication::sendEvent(QCoreApplication::instance(), &event);
    QCOMPARE(languageChanges.count(), 1);
}

void TestLocaleController::defaultSystemLanguagesAreTheSystemLocales()
{
    // Without a reader of its own it reads the system's languages, again when the system's locale
    // changes: here the environment's German then English, as Qt lists them for that setting.
    const QByteArray names[] = {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"};
    // An empty optional records that a variable was not set, which is different from set but
    // empty.
    std::map<QByteArray, std::optional<QByteArray>> saved;
    for (const QByteArray &name : names)
        saved[name] =
            qEnvironmentVariableIsSet(name.constData()) ? std::optional(qgetenv(name.constData())) : std::nullopt;
    // Runs on every way out, also when a comparison fails and returns early, so later tests get
    // the old environment back. The event comes after the variables, so whoever reads them again
    // sees the restored values.
    const auto restore = qScopeGuard([&] {
        for (const auto &[name, value] : saved) {
            if (value)
                qputenv(name.constData(), *value);
            else
                qunsetenv(name.constData());
        }
        QEvent changed(QEvent::LocaleChange);
        QCoreApplication::sendEvent(QCoreApplication::instance(), &changed);
    });
    // Created before the environment changes, so the expected list can only come from the event
    // sent below. It is declared after the guard and is gone by the time the guard sends its own
    // event.
    SystemLanguages languages;
    qputenv("LANGUAGE", "de_DE:en_US");
    // LC_ALL overrides the other locale variables, so the result does not depend on what the
    // machine had set.
    qputenv("LC_ALL", "de_DE.UTF-8");
    qunsetenv("LC_MESSAGES");
    qputenv("LANG", "de_DE.UTF-8");
    QEvent changed(QEvent::LocaleChange);
    QCoreApplication::sendEvent(QCoreApplication::instance(), &changed);
    // Qt lists each of the two languages in three forms, with its country, with its script too,
    // and alone, which makes six entries. The order of LANGUAGE is kept, German before English.
    QCOMPARE(languages.value(), (QStringList{"de-DE", "de-Latn-DE", "de", "en-US", "en-Latn-US", "en"}));
}

// A QCoreApplication is enough: the events are sent to the application object directly, and no
// window is needed.
QTEST_GUILESS_MAIN(TestLocaleController)
#include "test_locale_controller.moc"
