// The pairing-link controller and the link listener: which links are kept, replaced, dismissed or
// ignored, when the window comes to the front, and how a later launch hands its link over.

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

using namespace vq;

namespace {

QString linkFor(const QString &number)
{
    const QJsonObject code{{QStringLiteral("kind"), QStringLiteral("velloquin-pairing")},
                           {QStringLiteral("v"), 2},
                           {QStringLiteral("apiUrl"), QStringLiteral("https://pbx.example.com")},
                           {QStringLiteral("number"), number},
                           {QStringLiteral("token"), QStringLiteral("t").repeated(43)}};
    return QStringLiteral("velloquin://pair?p=")
           + QString::fromLatin1(QJsonDocument(code).toJson(QJsonDocument::Compact).toBase64(
               QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

const QString kMalformed = QStringLiteral("velloquin://pair?q=1");
const QString kIgnored = QStringLiteral("https://example.com/");

class TestSource final : public PairingLinkSource {
public:
    void send(const QString &text) { Q_EMIT links(text); }
};

class CountingWindow final : public DesktopWindow {
public:
    int raised = 0;
    bool fail = false;
    vq::Task<> bringToFront() override
    {
        ++raised;
        if (fail)
            throw std::runtime_error("no window");
        co_return;
    }
};

} // namespace

class PairingLinkTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void newestLinkWinsAndDismissNeedsThePendingOne()
    {
        TestSource source;
        int raised = 0;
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
        QVERIFY(second != first);
        QCOMPARE(changes.count(), 2);

        controller.dismiss(first);
        QCOMPARE(controller.state(), second);
        controller.dismiss(second);
        QVERIFY(!controller.state());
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
        source.send(kMalformed);
        QCOMPARE(changes.count(), 1);
        QCOMPARE(controller.state(), PairingLinkRejected::instance());

        source.send(kIgnored);
        QCOMPARE(controller.state(), PairingLinkRejected::instance());
        source.send(linkFor(QStringLiteral("305")));
        QCOMPARE(controller.state()->payload()->number, QStringLiteral("305"));
        QCOMPARE(changes.count(), 2);
        QCOMPARE(raised, 3);
    }

    void windowComesToTheFrontOnDesktopsOnly_data()
    {
        QTest::addColumn<AppOs>("os");
        QTest::addColumn<bool>("failing");
        QTest::addColumn<int>("raised");
        QTest::newRow("windows") << AppOs::windows << false << 1;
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
        Scope scope(std::move(overrides));
        auto &controller = scope.read(pairingLinkProvider);
        source->send(linkFor(QStringLiteral("201")));
        QVERIFY(controller.state());
        QCOMPARE(window->raised, raised);
    }

    void firstLaunchLinksReachTheController()
    {
        QTemporaryDir dir;
        auto listener = std::make_shared<AppLinkListener>(dir.filePath(QStringLiteral("instance")));
        QVERIFY(listener->start({QStringLiteral("--background"), QString(), linkFor(QStringLiteral("201"))}));
        Scope::Overrides overrides;
        overrides.addValue(appLinkListenerProvider, listener);
        overrides.addValue(desktopWindowProvider, std::static_pointer_cast<DesktopWindow>(std::make_shared<CountingWindow>()));
        Scope scope(std::move(overrides));
        auto &controller = scope.read(pairingLinkProvider);
        QTRY_VERIFY(controller.state());
        QCOMPARE(controller.state()->payload()->number, QStringLiteral("201"));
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
        Scope scope(std::move(overrides));
        auto &controller = scope.read(pairingLinkProvider);
        QCoreApplication::processEvents();
        QVERIFY(!controller.state());

        QProcess later;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("VQ_LINK_SOCKET"), name);
        later.setProcessEnvironment(environment);
        QSignalSpy finished(&later, &QProcess::finished);
        later.start(QCoreApplication::applicationDirPath() + QStringLiteral("/link_handover_helper"),
                    {QStringLiteral("--background"), linkFor(QStringLiteral("305"))});
        QTRY_COMPARE(finished.count(), 1);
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
        second.start(qEnvironmentVariable("VQ_BINARY_DIR") + QStringLiteral("/bin/Velloquin"),
                     {linkFor(QStringLiteral("201"))});
        QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 20000);
        QCOMPARE(second.exitStatus(), QProcess::NormalExit);
        QCOMPARE(second.exitCode(), 0);
        QTRY_COMPARE(arrived.count(), 1);
        QCOMPARE(running.takePending(), QStringList{linkFor(QStringLiteral("201"))});
    }

    void launchWithoutRunningInstanceDoesNotHandOver()
    {
        QTemporaryDir dir;
        QVERIFY(!AppLinkListener::handOver({linkFor(QStringLiteral("201"))}, dir.filePath(QStringLiteral("nobody"))));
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
        QDataStream(&frame, QIODevice::WriteOnly) << quint32(1 << 30);
        socket.write(frame + QByteArray(1024, 'x'));
        socket.flush();
        QTRY_COMPARE(socket.state(), QLocalSocket::UnconnectedState);
        QCOMPARE(arrived.count(), 0);
    }
};

QTEST_GUILESS_MAIN(PairingLinkTest)
#include "test_pairing_link.moc"
