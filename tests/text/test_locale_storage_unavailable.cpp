// The language choice when secure storage cannot be reached (no session bus): the system's language
// stays in force at start, and a choice still applies while its storing fails.

#include "app/text/locale_controller.h"
#include "core/secure_key_value_storage.h"

#include <QCoroTask>
#include <QSignalSpy>
#include <QTest>

#include <QEventLoop>

#include <exception>

using namespace vq;

namespace {

// Runs a task to its end and hands back its failure, if any. (QCoro::waitFor never returns from a
// task that throws.)
std::exception_ptr failureOf(QCoro::Task<> task)
{
    QEventLoop loop;
    bool done = false;
    std::exception_ptr failure;
    auto run = [&]() -> QCoro::Task<> {
        try {
            co_await task;
        } catch (...) {
            failure = std::current_exception();
        }
        done = true;
        loop.quit();
    };
    auto running = run();
    if (!done)
        loop.exec();
    return failure;
}

} // namespace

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
        const std::exception_ptr failure = failureOf(std::move(task));
        QVERIFY(failure);
        QVERIFY_THROWS_EXCEPTION(SecureStorageException, std::rethrow_exception(failure));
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
