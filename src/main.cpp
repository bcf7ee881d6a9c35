// The application's entry point: binds Qt, then starts the application (URL scheme, main window,
// the process-wide scope and the root).

#include "app/root/velloquin_application.h"
#include "app/theme/pbx_icons.h"
#include "desktop/updates/package_info.h"
#include "features/connect/app_link_listener.h"
#ifdef Q_OS_WIN
#include "host/windows_host.h"
#endif

#include <QApplication>
#include <QFont>
#include <QQuickStyle>
#include <QStringList>

#include <string>
#ifdef __GLIBC__
#include <malloc.h>
#endif
#include <vector>

extern "C" Q_DECL_EXPORT int velloquinMain(int argc, char **argv)
{
    // Qt wants the program name first; the host passes only the arguments after it.
    static std::string programName = "Velloquin";
    std::vector<char *> qtArgv{programName.data()};
    QStringList args;
    for (int i = 0; i < argc; ++i) {
        qtArgv.push_back(argv[i]);
        args.append(QString::fromUtf8(argv[i]));
    }
    // The links are copied: their one-time codes leave the process's command line.
    vq::clearLinkArguments(argc, argv);
    static int qtArgc;
    qtArgc = static_cast<int>(qtArgv.size());
    qtArgv.push_back(nullptr);

    // Qt Quick packs small images into one texture sized after the window, 2048 x 1024 pixels (8 MB)
    // for ours from the first small image on; the few small images the application draws share a
    // 512 x 512 one (1 MB), and a larger image has a texture of its own as it would anyway.
    if (!qEnvironmentVariableIsSet("QSG_ATLAS_WIDTH") && !qEnvironmentVariableIsSet("QSG_ATLAS_HEIGHT")) {
        qputenv("QSG_ATLAS_WIDTH", "512");
        qputenv("QSG_ATLAS_HEIGHT", "512");
    }

    // A QApplication: the tray icon and its menu are widgets.
    QApplication application(qtArgc, qtArgv.data());
    QGuiApplication::setApplicationName(QStringLiteral("Velloquin"));
    QGuiApplication::setApplicationVersion(vq::installedPackage().version);
    QQuickStyle::setStyle(QStringLiteral("Basic"));
#ifdef Q_OS_WIN
    if (vq::chooseGraphicsForWine())
        qInfo("Running under Wine: Qt Quick draws through OpenGL");
#endif

#ifndef Q_OS_WIN
    // One instance per user: a later launch hands its arguments (a pairing link) to the running one and
    // ends, also when the link could not be handed over. (On Windows the runner does this.)
    if (vq::AppLinkListener::claimInstance() == vq::InstanceClaim::AnotherRuns) {
        vq::AppLinkListener::handOver(args);
        return 0;
    }
#endif

    vq::loadPbxFonts();
    QGuiApplication::setFont(QFont(QStringLiteral("Geist")));

    vq::VelloquinApplication velloquin(args);
    if (velloquin.failed())
        return 1;
#ifdef __GLIBC__
    // Building the first page (its QML compiled, the drawing paths set up on the render thread) leaves
    // much freed memory in the allocator's pools; once the page is on the screen it goes back to the
    // system instead of staying with the process for its whole life.
    vq::afterFirstFrame(velloquin.window(), [] { malloc_trim(0); });
#endif
#ifdef Q_OS_WIN
    vq::attachToWindowsHost(velloquin);
#endif
    return QGuiApplication::exec();
}
