// The pairing-link controller and the link listener: which links are kept, replaced, dismissed or
// ignored, when the window comes to the front, and how a later launch hands its link over.

#include "app/root/composition.h"
#include "core/platform_capabilities.h"
#include "desktop/window/desktop_window.h"
#include "features/connect/app_link_listener.h"
#include "features/connect/pairing_link_controller.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalSocket>
#include <QDataStream>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QScopeGuard>

#include <unistd.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <memory>

using namespace vq;

namespace {

// Builds a valid pairing link in which only the number varies. The same number gives the same
// text, so tests can compare whole links.
QString linkFor(const QString &number)
{
    const QJsonObject code{{QStringLiteral("kind"), QStringLiteral("velloquin-pairing")},
                           {QStringLiteral("v"), 2},
                           {QStringLiteral("apiUrl"), QStringLiteral("https://pbx.example.com")},
                           {QStringLiteral("number"), number},
                           {QStringLiteral("token"), QStringLiteral("t").repeated(43)}};
    // The URL-safe alphabet without padding lets the code stand in the query as it is, with no +,
    // / or = to escape.
    return QStringLiteral("velloquin://pair?p=")
           + QString::fromLatin1(QJsonDocument(code).toJson(QJsonDocument::Compact).toBase64(
               QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

// A later launch in miniature (link_handover_helper) handing arguments to the instance on socket.
void startLaterLaunch(QProcess &later, const QString &socket, const QStringList &arguments)
{
    // Starts from the full system environment, so that the helper still finds its libraries, and
    // adds just the socket name.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("VQ_LINK_SOCKET"), socket);
    later.setProcessEnvironment(environment);
    // Returns without waiting. The caller must go on running its event loop, because the listener
    // that answers the helper lives in this process.
    later.start(QCoreApplication::applicationDirPath() + QStringLiteral("/link_handover_helper"), arguments);
}

// Has the application's scheme but no p parameter, so it counts as a broken pairing link and is
// reported as rejected.
const QString kMalformed = QStringLiteral("velloquin://pair?q=1");
// Not a pairing link at all, so it must change nothing and raise nothing.
const QString kIgnored = QStringLiteral("https://example.com/");

// Stands in for the operating system's link source. The signal is emitted directly, so the
// controller has handled the link by the time send() returns and tests can check the state at
// once.
class TestSource final : public PairingLinkSource {
public:
    void send(const QString &text) { Q_EMIT links(text); }
};

// Counts requests to come to the front and can be told to fail them; the other operations finish
// at once without doing anything.
class CountingWindow final : public DesktopWindow {
public:
    int raised = 0;
    bool fail = false;
    vq::Task<> bringToFront() override
    {
        // Counted before the throw, so a failed attempt still shows up in the count.
        ++raised;
        if (fail)
            throw std::runtime_error("no window");
        co_return;
    }
    vq::Task<> hide() override { co_return; }
    vq::Task<> minimize() override { co_return; }
    vq::Task<> toggleMaximize() override { co_return; }
    vq::Task<> requestClose() override { co_return; }
    vq::Task<> quit() override { co_return; }
    vq::Task<> enterCompact(QSize, Qt::Alignment) override { co_return; }
    vq::Task<> leaveCompact() override { co_return; }
    bool isFocused() const override { return false; }
    bool isVisible() const override { return true; }
};

} // namespace

// Goes from small to large: the controller on a hand-driven source, then the listener with a
// helper process, then the real application binary. Tests that choose a socket name put it in
// their own temporary folder, which keeps them apart from each other and from a running
// application.
class PairingLinkTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void newestLinkWinsAndDismissNeedsThePendingOne()
    {
        TestSource source;
        int raised = 0;
        // The second argument is how the controller asks for the window; here it just counts.
        PairingLinkController controller(source, [&raised]() -> vq::Task<> {
            ++raised;
            co_return;
        });
        QSignalSpy changes(&controller, &PairingLinkController::stateChanged);

        source.send(linkFor(QStringLiteral("201")));
        const auto first = controller.state();
        QVERIFY(first && !first->isRejected());
        QCOMPARE(first->payload()->number, QStringLiteral("201"));
        source.send(linkFor(QStringLiteral("201")));
        const auto second = controller.state();
        // The same text sent twice still makes two distinct arrivals, which is what lets dismiss()
        // tell an old one from the pending one.
        QVERIFY(second != first);
        QCOMPARE(changes.count(), 2);

        // A screen that closes late may dismiss the link it was showing. That must not remove the
        // newer one, so a stale argument is ignored.
        controller.dismiss(first);
        QCOMPARE(controller.state(), second);
        controller.dismiss(second);
        QVERIFY(!controller.state());
        // Two arrivals and one effective dismissal; the stale dismissal announced nothing.
        QCOMPARE(changes.count(), 3);
        QCOMPARE(raised, 2);
    }

    void rejectedLinkIsOneSharedArrival()
    {
        TestSource source;
        int raised = 0;
        PairingLinkController controller(source, [&raised]() -> vq::Task<> {
            ++raised;
            co_return;
        });
        QSignalSpy changes(&controller, &PairingLinkController::stateChanged);

        source.send(kIgnored);
        QVERIFY(!controller.state());
        QCOMPARE(raised, 0);

        source.send(kMalformed);
        QVERIFY(controller.state()->isRejected());
        // A second broken link equals the state already held, so no change is announced, though
        // the window is asked for again.
        source.send(kMalformed);
        QCOMPARE(changes.count(), 1);
        QCOMPARE(controller.state(), PairingLinkRejected::instance());

        // An ignored link also leaves an existing rejection in place.
        source.send(kIgnored);
        QCOMPARE(controller.state(), PairingLinkRejected::instance());
        source.send(linkFor(QStringLiteral("305")));
        QCOMPARE(controller.state()->payload()->number, QStringLiteral("305"));
        QCOMPARE(changes.count(), 2);
        // Two broken links and one good one make three; the two ignored links add nothing. Compare
        // the two changes above: the repeated rejection raised the window without changing the
        // state.
        QCOMPARE(raised, 3);
    }

    void windowComesToTheFrontOnDesktopsOnly_data()
    {
        QTest::addColumn<AppOs>("os");
        QTest::addColumn<bool>("failing");
        QTest::addColumn<int>("raised");
        QTest::newRow("windows") << AppOs::windows << false << 1;
        // The attempt is made and counted although the window throws.
        QTest::newRow("windows, window fails") << AppOs::windows << true << 1;
        QTest::newRow("android") << AppOs::android << false << 0;
    }
    void windowComesToTheFrontOnDesktopsOnly()
    {
        QFETCH(AppOs, os);
        QFETCH(bool, failing);
        QFETCH(int, raised);
        auto window = std::make_shared<CountingWindow>();
        window->fail = failing;
        auto source = std::make_shared<TestSource>();
        Scope::Overrides overrides;
        overrides.addValue(platformCapabilitiesProvider, std::make_shared<PlatformCapabilities>(PlatformCapabilities{os}));
        overrides.addValue(desktopWindowProvider, std::static_pointer_cast<DesktopWindow>(window));
        overrides.addValue(pairingLinkSourceProvider, std::static_pointer_cast<PairingLinkSource>(source));
        Scope scope(withApplicationBindings(std::move(overrides)));
        // Reading the provider creates the controller, which then listens to the source. It has to
        // happen before send(), because a signal without a receiver is lost.
        auto &controller = scope.read(pairingLinkProvider);
        source->send(linkFor(QStringLiteral("201")));
        // Checked in all rows: the link is kept on a platform without a window to raise, and when
        // raising it throws.
        QVERIFY(controller.state());
        QCOMPARE(window->raised, raised);
    }

    void firstLaunchLinksReachTheController()
    {
        QTemporaryDir dir;
        auto listener = std::make_shared<AppLinkListener>(dir.filePath(QStringLiteral("instance")));
        // An option and an empty argument stand before the link; neither may be taken for one. The
        // link arrives before any controller exists, so the listener has to hold it.
        QVERIFY(listener->start({QStringLiteral("--background"), QString(), linkFor(QStringLiteral("201"))}));
        Scope::Overrides overrides;
        overrides.addValue(appLinkListenerProvider, listener);
        overrides.addValue(desktopWindowProvider, std::static_pointer_cast<DesktopWindow>(std::make_shared<CountingWindow>()));
        Scope scope(withApplicationBindings(std::move(overrides)));
        auto &controller = scope.read(pairingLinkProvider);
        QTRY_VERIFY(controller.state());
        QCOMPARE(controller.state()->payload()->number, QStringLiteral("201"));
        // The controller has taken the link out of the listener, so it cannot be delivered a
        // second time.
        QVERIFY(listener->takePending().isEmpty());
    }

    void laterLaunchHandsItsLinkOverAndExits()
    {
        QTemporaryDir dir;
        const QString name = dir.filePath(QStringLiteral("instance"));
        auto listener = std::make_shared<AppLinkListener>(name);
        QVERIFY(listener->start({}));
        auto window = std::make_shared<CountingWindow>();
        Scope::Overrides overrides;
        overrides.addValue(appLinkListenerProvider, listener);
        overrides.addValue(desktopWindowProvider, std::static_pointer_cast<DesktopWindow>(window));
        Scope scope(withApplicationBindings(std::move(overrides)));
        auto &controller = scope.read(pairingLinkProvider);
        // Gives a link that should not be there the chance to show up before the state is checked.
        QCoreApplication::processEvents();
        QVERIFY(!controller.state());

        QProcess later;
        // Attached before the process starts, so that a quick exit is not missed.
        QSignalSpy finished(&later, &QProcess::finished);
        startLaterLaunch(later, name, {QStringLiteral("--background"), linkFor(QStringLiteral("305"))});
        // Waits with the event loop running. A blocking wait would keep the listener from serving
        // the very process being waited for.
        QTRY_COMPARE(finished.count(), 1);
        // A crash is reported here and not through the exit code, so both are checked.
        QCOMPARE(later.exitStatus(), QProcess::NormalExit);
        QCOMPARE(later.exitCode(), 0);
        QTRY_VERIFY(controller.state());
        QCOMPARE(controller.state()->payload()->number, QStringLiteral("305"));
        // The link and the launch itself both ask for the window.
        QTRY_COMPARE(window->raised, 2);
    }

    void secondVelloquinProcessHandsItsLinkOverAndExits()
    {
        // This process plays the running instance on the socket every launch of this user looks for.
        AppLinkListener running;
        QVERIFY(running.start({}));
        QSignalSpy arrived(&running, &AppLinkListener::linkArrived);
        QProcess second;
        QSignalSpy finished(&second, &QProcess::finished);
        // The test environment must set VQ_BINARY_DIR to the build folder that holds the
        // application.
        second.start(qEnvironmentVariable("VQ_BINARY_DIR") + QStringLiteral("/bin/Velloquin"),
                     {linkFor(QStringLiteral("201"))});
        // Longer than the usual timeout, because a complete application has to start before it can
        // hand its link over.
        QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 20000);
        QCOMPARE(second.exitStatus(), QProcess::NormalExit);
        QCOMPARE(second.exitCode(), 0);
        QTRY_COMPARE(arrived.count(), 1);
        // No controller is attached here, so the link stays with the listener until it is taken.
        QCOMPARE(running.takePending(), QStringList{linkFor(QStringLiteral("201"))});
    }

    void launchWithoutRunningInstanceDoesNotHandOver()
    {
        QTemporaryDir dir;
        // A wait of zero makes the call give up instead of waiting for an instance to appear, and
        // false tells the launch that it has handed nothing over.
        QVERIFY(!AppLinkListener::handOver({linkFor(QStringLiteral("201"))}, dir.filePath(QStringLiteral("nobody")),
                                           std::chrono::milliseconds(0)));
    }

    void laterLaunchWaitsForAnInstanceStillStarting()
    {
        QTemporaryDir dir;
        const QString name = dir.filePath(QStringLiteral("instance"));
        QProcess later;
        QSignalSpy finished(&later, &QProcess::finished);
        // Nothing listens on the socket yet, so the helper has to keep trying until the listener
        // below starts.
        startLaterLaunch(later, name, {linkFor(QStringLiteral("305"))});
        QVERIFY(later.waitForStarted());
        // The instance starts serving only after the later launch has begun looking for it.
        AppLinkListener listener(name);
        QSignalSpy arrived(&listener, &AppLinkListener::linkArrived);
        QVERIFY(listener.start({}));
        QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 10000);
        QCOMPARE(later.exitCode(), 0);
        QCOMPARE(listener.takePending(), QStringList{linkFor(QStringLiteral("305"))});
    }

    void onlyTheLockOwnerServes()
    {
        QTemporaryDir dir;
        const QString name = dir.filePath(QStringLiteral("instance"));
        QCOMPARE(AppLinkListener::claimInstance(name), InstanceClaim::Owner);
        // Claiming again from the same process is harmless and gives the same answer, so a launch
        // may claim first and start its listener later.
        QCOMPARE(AppLinkListener::claimInstance(name), InstanceClaim::Owner);
        // Another process sees the lock taken; this one serves, replacing a socket left behind.
        QProcess other;
        // With -n, flock does not wait: it ends with 1 when the lock is held and otherwise runs
        // "true" and ends with 0. It needs a process of its own, since the claim above belongs to
        // this one.
        other.start(QStringLiteral("flock"), {QStringLiteral("-n"), name + QStringLiteral(".lock"), QStringLiteral("true")});
        QVERIFY(other.waitForFinished());
        QCOMPARE(other.exitCode(), 1);
        // An ordinary file at the socket's path plays the leftover of a crashed instance. Binding
        // to a path that exists fails, so start() has to remove it, which it may do because this
        // process holds the lock.
        QFile stale(name);
        QVERIFY(stale.open(QIODevice::WriteOnly));
        stale.close();
        AppLinkListener listener(name);
        QVERIFY(listener.start({}));
        QSignalSpy arrived(&listener, &AppLinkListener::linkArrived);
        QProcess later;
        QSignalSpy finished(&later, &QProcess::finished);
        startLaterLaunch(later, name, {linkFor(QStringLiteral("201"))});
        QTRY_COMPARE(finished.count(), 1);
        QCOMPARE(later.exitCode(), 0);
        QTRY_COMPARE(arrived.count(), 1);
        QCOMPARE(listener.takePending(), QStringList{linkFor(QStringLiteral("201"))});
    }

    // A socket's path alone does not prove who serves it. Here another user got there first, and
    // handOver() must refuse without writing a single byte, as the link carries a pairing token.
    void serverOfAnotherUserGetsNothing()
    {
        if (::geteuid() != 0)
            QSKIP("Serving as another user needs root");
        QTemporaryDir dir;
        // QTemporaryDir opens its folder to the owner alone; the other user needs write and
        // execute rights on it to create a socket there.
        QFile::setPermissions(dir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                                              | QFileDevice::ReadOther | QFileDevice::WriteOther
                                              | QFileDevice::ExeOther);
        // Encoded before the fork, so the child has just plain bytes to deal with.
        const QByteArray path = QFile::encodeName(dir.filePath(QStringLiteral("instance")));
        // The child stays with system calls and leaves through _exit. A normal return would run
        // the rest of the test in a second process and delete the parent's temporary folder.
        const pid_t child = ::fork();
        if (child == 0) {
            // Serves the socket as "nobody" and ends with 1 when anything was written to it.
            if (::setgid(65534) != 0 || ::setuid(65534) != 0)
                ::_exit(2);
            const int server = ::socket(AF_UNIX, SOCK_STREAM, 0);
            sockaddr_un address{};
            address.sun_family = AF_UNIX;
            // The structure starts zeroed and the last byte is left alone, so the path is
            // terminated even when it is cut.
            std::strncpy(address.sun_path, path.constData(), sizeof address.sun_path - 1);
            if (::bind(server, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 || ::listen(server, 1) != 0)
                ::_exit(3);
            // Blocks until the parent connects. The read then gives 1 when a byte was sent and 0
            // when the connection was closed without one.
            const int client = ::accept(server, nullptr, nullptr);
            char byte;
            ::_exit(client >= 0 && ::read(client, &byte, 1) > 0 ? 1 : 0);
        }
        QVERIFY(child > 0);
        QVERIFY(!AppLinkListener::handOver({linkFor(QStringLiteral("201"))}, QFile::decodeName(path)));
        int status = 0;
        // Collects the child, so that its exit code can be read and no zombie is left.
        QCOMPARE(::waitpid(child, &status, 0), child);
        QVERIFY(WIFEXITED(status));
        // Tells a silent connection (0) from a written byte (1), a failed change of user (2) and a
        // socket that could not be served (3).
        QCOMPARE(WEXITSTATUS(status), 0);
    }

    void eightLaunchesOfVelloquinAtOnce()
    {
        // One becomes the instance; the seven others hand their links to it and end with 0.
        std::vector<std::unique_ptr<QProcess>> launches;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // Switches on the debug messages of the link category, which are the one thing the test
        // can see of the links inside the instance.
        environment.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("vq.links.debug=true"));
        for (int i = 0; i < 8; ++i) {
            auto launch = std::make_unique<QProcess>();
            launch->setProcessEnvironment(environment);
            launch->start(qEnvironmentVariable("VQ_BINARY_DIR") + QStringLiteral("/bin/Velloquin"),
                          {linkFor(QString::number(201 + i))});
            launches.push_back(std::move(launch));
        }
        const auto ended = [&launches] {
            return std::count_if(launches.begin(), launches.end(),
                                 [](const auto &launch) { return launch->state() == QProcess::NotRunning; });
        };
        // The loop must run for the process states to be updated. Seven is the settled result: the
        // eighth stays open as the instance.
        QTRY_COMPARE_WITH_TIMEOUT(ended(), 7, 30000);
        QProcess *instance = nullptr;
        for (const auto &launch : launches) {
            // The one still running is the instance; it has no exit code yet, so the checks below
            // are for the others.
            if (launch->state() != QProcess::NotRunning) {
                instance = launch.get();
                continue;
            }
            QCOMPARE(launch->exitStatus(), QProcess::NormalExit);
            QCOMPARE(launch->exitCode(), 0);
        }
        QVERIFY(instance);
        // Its own link and the seven handed over.
        QByteArray log;
        const auto linksSeen = [&] {
            // Output comes in pieces that may split a line, so it is collected and the whole text
            // is counted anew each time.
            log += instance->readAllStandardError();
            return log.count("A link entered the pairing-link stream");
        };
        QTRY_COMPARE_WITH_TIMEOUT(linksSeen(), 8, 20000);
        // The instance would otherwise run on and keep the user's socket and lock while later
        // tests run.
        instance->terminate();
        QVERIFY(instance->waitForFinished(10000));
    }

    void socketWithoutRuntimeFolderIsTheUsersAlone_data()
    {
        QTest::addColumn<bool>("tempTaken");
        QTest::newRow("in the temporary folder") << false;
        QTest::newRow("temporary one open to others: in the data folder") << true;
    }
    // When the runtime folder is not set, the socket goes into a folder named after the user id,
    // and that folder must belong to the user and be closed to others.
    void socketWithoutRuntimeFolderIsTheUsersAlone()
    {
        QFETCH(bool, tempTaken);
        QTemporaryDir temp;
        const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
        const QByteArray tmpdir = qgetenv("TMPDIR");
        qunsetenv("XDG_RUNTIME_DIR");
        qputenv("TMPDIR", QFile::encodeName(temp.path()));
        // Runs on every way out, including the early return of a failed check, so later tests see
        // the former environment.
        const auto restore = qScopeGuard([&] {
            qputenv("XDG_RUNTIME_DIR", runtime);
            // An empty value is taken as not having been set, and the variable is removed again.
            if (tmpdir.isEmpty())
                qunsetenv("TMPDIR");
            else
                qputenv("TMPDIR", tmpdir);
        });
        const QString own = temp.filePath(QStringLiteral("velloquin-%1").arg(::getuid()));
        // Puts a folder of the right name in place that others can read and enter. It belongs to
        // this user, so the permissions alone must make the listener turn it down.
        if (tempTaken) {
            QVERIFY(QDir().mkpath(own));
            QVERIFY(QFile::setPermissions(own, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadOther
                                                   | QFile::ExeOther));
        }

        // Has to come after the changes to the environment, since the name is worked out from it.
        const QString name = AppLinkListener::defaultServerName();
        const QFileInfo folder(QFileInfo(name).path());
        QCOMPARE(folder.fileName(), QStringLiteral("velloquin-%1").arg(::getuid()));
        // Both sides are true when the temporary folder was free, and both false when it was taken
        // and the data folder was used.
        QCOMPARE(folder.absoluteFilePath() == QFileInfo(own).absoluteFilePath(), !tempTaken);
        QCOMPARE(folder.ownerId(), ::getuid());
        // Qt reports the current user's rights in the User flags next to the Owner ones. They are
        // masked out, so what remains must be exactly rwx for the owner and nothing for group or
        // others.
        QCOMPARE(folder.permissions() & ~(QFile::ReadUser | QFile::WriteUser | QFile::ExeUser),
                 QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        // Serving and connecting prove that the name works as a socket and is not just a
        // well-formed path.
        AppLinkListener listener(name);
        QVERIFY(listener.start({}));
        QLocalSocket socket;
        socket.connectToServer(name);
        QVERIFY(socket.waitForConnected(1000));
    }

    void oversizedHandOverIsDropped()
    {
        QTemporaryDir dir;
        const QString name = dir.filePath(QStringLiteral("instance"));
        AppLinkListener listener(name);
        QVERIFY(listener.start({}));
        QSignalSpy arrived(&listener, &AppLinkListener::linkArrived);
        QLocalSocket socket;
        socket.connectToServer(name);
        QVERIFY(socket.waitForConnected(1000));
        QByteArray frame;
        // The frame begins with its length. This one announces 1 << 30, or 1073741824 bytes, and
        // is followed by 1024.
        QDataStream(&frame, QIODevice::WriteOnly) << quint32(1 << 30);
        socket.write(frame + QByteArray(1024, 'x'));
        socket.flush();
        // The listener has to hang up on the announced length; waiting for the rest would keep the
        // connection open and fail here by timeout.
        QTRY_COMPARE(socket.state(), QLocalSocket::UnconnectedState);
        QCOMPARE(arrived.count(), 0);
    }
};

QTEST_GUILESS_MAIN(PairingLinkTest)
#include "test_pairing_link.moc"
