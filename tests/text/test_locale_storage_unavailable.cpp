// The language choice when secure storage cannot be reached (no session bus): the system's language
// stays in force at start, and a choice still applies while its storing fails.

#include "app/text/locale_controller.h"
#include "core/secure_key_value_storage.h"
#include "core/testing/wait_for.h"

#include <QCoroTask>
#include <QSignalSpy>
#include <QTest>

using namespace vq;

class TestLocaleStorageUnavailable : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void choiceAppliesWhenStoringFails()
    {
        Scope::Overrides overrides;
        overrides.addValue(systemLanguagesProvider, std::make_shared<Observable<QStringList>>(QStringList{"en-US"}));
        Scope scope(std::move(overrides));
        LocaleController &controller = scope.read(localeControllerProvider);
        QSignalSpy restored(&controller, &LocaleController::restoreFinished);
        QVERIFY(restored.wait(30000));
        QCOMPARE(controller.state().chosen, std::nullopt);
        QCOMPARE(controller.language(), QStringLiteral("en"));

        auto task = controller.select(QStringLiteral("pl"));
        QCOMPARE(controller.language(), QStringLiteral("pl"));
        QVERIFY_THROWS_EXCEPTION(SecureStorageException, testing::waitFor(std::move(task)));
        QCOMPARE(controller.state().chosen, std::optional<QString>(QStringLiteral("pl")));
        QCOMPARE(controller.language(), QStringLiteral("pl"));
    }
};

int main(int argc, char **argv)
{
    // No session bus, no display to start one from: the Secret Service is out of reach.
    qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    qunsetenv("DISPLAY");
    QCoreApplication app(argc, argv);
    TestLocaleStorageUnavailable test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_locale_storage_unavailable.moc"
