// The application's entry point: prepares the desktop side, creates the process-wide dependency
// scope and starts the root.

#include "app/scope/scope.h"

#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickStyle>
#include <QStringList>

#include <memory>
#include <vector>

extern "C" Q_DECL_EXPORT int velloquinMain(int argc, char **argv)
{
    // Qt wants the program name first; the host passes only the arguments after it.
    static std::string programName = "Velloquin";
    std::vector<char *> qtArgv{programName.data()};
    for (int i = 0; i < argc; ++i)
        qtArgv.push_back(argv[i]);
    static int qtArgc;
    qtArgc = static_cast<int>(qtArgv.size());
    qtArgv.push_back(nullptr);

    QGuiApplication application(qtArgc, qtArgv.data());
    QGuiApplication::setApplicationName(QStringLiteral("Velloquin"));
    QGuiApplication::setApplicationVersion(QStringLiteral(VQ_VERSION));
    QQuickStyle::setStyle(QStringLiteral("Basic"));

    vq::Scope scope;

    QQmlApplicationEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    engine.load(QUrl(QStringLiteral("qrc:/qt/qml/Velloquin/app/qml/Main.qml")));
    if (engine.rootObjects().isEmpty())
        return 1;
    return QGuiApplication::exec();
}
