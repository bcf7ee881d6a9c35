// The tray of the real program on a virtual display: a StatusNotifierWatcher of the test's own hosts
// the icon, whose tooltip and menu are read and clicked over D-Bus. Signed out, then signed in
// against the PBX simulator with a session stored before start.
#include "core/keychain_storage.h"
#include "core/secure_session_store.h"
#include "core/testing/wait_for.h"
#include "pbx_sim_fixture.h"
#include "status_notifier_watcher.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QProcess>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>

using namespace vq;

namespace {

QStringList labels(const QList<testing::DBusMenuEntry> &entries)
{
    QStringList out;
    for (const testing::DBusMenuEntry &entry : entries)
        out << (entry.separator ? QStringLiteral("-") : entry.label);
    return out;
}

std::optional<testing::DBusMenuEntry> entryLabelled(const QString &service, const QString &label)
{
    for (const testing::DBusMenuEntry &entry : testing::statusNotifierMenu(service)) {
        if (entry.label == label)
            return entry;
    }
    return std::nullopt;
}

} // namespace

class DesktopTrayTest : public QObject {
    Q_OBJECT
private:
    // Starts the program and waits until its icon is registered with the watcher.
    void launch(QProcess &program, testing::StatusNotifierWatcher &watcher)
    {
        program.setProcessChannelMode(QProcess::ForwardedChannels);
        // English texts (the test's own locale is C, which the program shows in Polish).
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("en_GB.UTF-8"));
        environment.insert(QStringLiteral("LANG"), QStringLiteral("en_GB.UTF-8"));
        // Under the sanitizers: xkbcommon copies the X server's key names with strndup() from replies
        // that are not NUL-terminated, which the strict string check reports whenever no zero byte
        // happens to follow the reply on the heap. The program's own code keeps the strict check
        // through every other test.
        // Leaks are not checked in the program either: Qt's menu on D-Bus never frees the items it made
        // for the entries the menu held when the icon's registration replaced its first system menu. The
        // application's own objects are checked for leaks by the tests that run it in their process.
        if (environment.contains(QStringLiteral("ASAN_OPTIONS")))
            environment.insert(QStringLiteral("ASAN_OPTIONS"),
                               environment.value(QStringLiteral("ASAN_OPTIONS"))
                                   + ":strict_string_checks=0:detect_leaks=0");
        program.setProcessEnvironment(environment);
        program.start(qEnvironmentVariable("VQ_BINARY_DIR") + QStringLiteral("/bin/Velloquin"),
                      {QStringLiteral("--background")});
        QVERIFY(program.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(!watcher.RegisteredStatusNotifierItems().isEmpty(), 60000);
    }

    void quit(QProcess &program, const QString &service)
    {
        // One click: the program ends.
        const std::optional<testing::DBusMenuEntry> quitEntry =
            entryLabelled(service, QStringLiteral("Quit Velloquin"));
        QVERIFY(quitEntry);
        testing::clickStatusNotifierMenu(service, quitEntry->id);
        QVERIFY(program.waitForFinished(60000));
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), 0);
    }

private Q_SLOTS:
    void signedOut()
    {
        testing::StatusNotifierWatcher watcher;
        QVERIFY(watcher.isRegistered());
        QProcess program;
        const auto stop = qScopeGuard([&program] {
            program.kill();
            program.waitForFinished(5000);
        });
        launch(program, watcher);
        const QString service = watcher.itemService();
        QTRY_COMPARE_WITH_TIMEOUT(testing::statusNotifierToolTip(service, watcher.itemPath()),
                                  QStringLiteral("Velloquin, Phone is off"), 20000);
        QTRY_COMPARE_WITH_TIMEOUT(
            labels(testing::statusNotifierMenu(service)),
            (QStringList{QStringLiteral("Open Velloquin"), QStringLiteral("-"), QStringLiteral("Quit Velloquin")}),
            20000);
        quit(program, service);
    }

    void signedInSetsTheAvailability()
    {
        test::PbxSimFixture sim;
        QVERIFY2(sim.start(), qPrintable(sim.errorString()));
        KeychainStorage storage;
        testing::waitFor(storage.write(SecureSessionStore::apiUrlKey, sim.apiUrl()));
        testing::waitFor(storage.write(SecureSessionStore::accessTokenKey, sim.issueSession(sim.number())));
        testing::waitFor(storage.write(SecureSessionStore::tlsPinKey, sim.pin()));
        testing::waitFor(storage.write(SecureSessionStore::tlsAuthorityKey, QString::fromUtf8(sim.caPem())));
        testing::waitFor(storage.write(SecureSessionStore::tlsFirstUseKey, QStringLiteral("false")));

        testing::StatusNotifierWatcher watcher;
        QVERIFY(watcher.isRegistered());
        QProcess program;
        const auto stop = qScopeGuard([&program] {
            program.kill();
            program.waitForFinished(5000);
        });
        launch(program, watcher);
        const QString service = watcher.itemService();
        QTRY_VERIFY_WITH_TIMEOUT(entryLabelled(service, QStringLiteral("Break")).has_value(), 30000);
        const testing::DBusMenuEntry breakEntry = *entryLabelled(service, QStringLiteral("Break"));
        QCOMPARE(breakEntry.toggleState, 0);
        QCOMPARE(entryLabelled(service, QStringLiteral("Available"))->toggleState, 1);

        testing::clickStatusNotifierMenu(service, breakEntry.id);
        QTRY_COMPARE_WITH_TIMEOUT(
            sim.requests(QStringLiteral("/api/v1/mobile/availability"), QStringLiteral("PATCH")).size(), 1, 20000);
        const QJsonObject sent = sim.requests(QStringLiteral("/api/v1/mobile/availability"), QStringLiteral("PATCH"))
                                     .first()
                                     .toObject()
                                     .value(QStringLiteral("json"))
                                     .toObject();
        QCOMPARE(sent, (QJsonObject{{QStringLiteral("availability"), QStringLiteral("break")}}));
        // The menu comes back with Break ticked.
        QTRY_COMPARE_WITH_TIMEOUT(entryLabelled(service, QStringLiteral("Break"))->toggleState, 1, 20000);
        QCOMPARE(entryLabelled(service, QStringLiteral("Available"))->toggleState, 0);
        quit(program, service);
    }
};

QTEST_GUILESS_MAIN(DesktopTrayTest)
#include "test_desktop_tray.moc"
