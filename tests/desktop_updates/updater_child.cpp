// A process that runs the application's scope with the update settings of a test (the simulator as
// update host, trusted only here, the test's key and folder) and drives the update controller: it
// downloads what the first check offers; the update then installs and ends the process as the
// application would. Its one argument is a JSON object: "host", "caFile", "folder", "publicKey",
// "build", "version". It prints every phase it passes and, when the flow fails, "failed <kind>",
// then exits with code 3.

#include "app/root/composition.h"
#include "desktop/updates/desktop_update_controller.h"
#include "desktop/updates/update_settings.h"

#include <QFile>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMetaEnum>

#include <cstdio>

using namespace vq;

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    if (argc < 2)
        return 2;
    const QJsonObject config = QJsonDocument::fromJson(QByteArray(argv[1])).object();
    QFile caFile(config.value(QStringLiteral("caFile")).toString());
    if (!caFile.open(QIODevice::ReadOnly))
        return 2;
    DesktopUpdateSettings settings;
    settings.updateHost = config.value(QStringLiteral("host")).toString();
    settings.releasePublicKey = config.value(QStringLiteral("publicKey")).toString().toLatin1();
    settings.installedBuild = config.value(QStringLiteral("build")).toInteger();
    settings.installedVersion = config.value(QStringLiteral("version")).toString();
    settings.supportFolder = config.value(QStringLiteral("folder")).toString();
    settings.transferTimeout = std::chrono::seconds(20);
    settings.trustOverride = QSslCertificate::fromData(caFile.readAll());

    Scope::Overrides overrides;
    overrides.addValue(desktopUpdateSettingsProvider, std::make_shared<DesktopUpdateSettings>(settings));
    Scope scope(withApplicationBindings(std::move(overrides)));
    std::shared_ptr<DesktopUpdateController> controller = scope.share(desktopUpdateControllerProvider);
    DesktopUpdateController *flow = controller.get();
    QObject::connect(flow, &DesktopUpdateController::stateChanged, &app, [flow] {
        const DesktopUpdateState &state = flow->state();
        std::printf("%s\n", QMetaEnum::fromType<DesktopUpdatePhase>().valueToKey(int(state.phase)));
        std::fflush(stdout);
        if (state.phase == DesktopUpdatePhase::available) {
            flow->update();
        } else if (state.phase == DesktopUpdatePhase::failed) {
            const bool signature = state.failure == DesktopUpdateFailure::signature;
            std::printf("failed %s\n", signature ? "signature" : "other");
            std::fflush(stdout);
            QCoreApplication::exit(3);
        }
    });
    return app.exec();
}
