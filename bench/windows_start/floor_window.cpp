// The Windows start benchmark's floor: a Qt Quick Controls window of the application's size (a title,
// a text field and a button in the default style), built with the same Windows SDK and flags as the
// application. It prints "first content frame (cpu N ms)" once its first frame is on the screen, with
// the process's CPU time until then, so that bench/windows_start/wine_start.py can set the application's
// first window beside the least a Qt Quick Controls program costs under the same Wine.
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickWindow>

#include <windows.h>

#include <atomic>
#include <cstdio>

namespace {

const char floorQml[] = R"(
import QtQuick
import QtQuick.Controls

ApplicationWindow {
    width: 1280
    height: 800
    visible: true
    title: "Floor"
    Column {
        x: 40
        y: 40
        spacing: 16
        Label { text: "Paste the pairing code"; font.pixelSize: 24 }
        TextField { width: 400; placeholderText: "Code" }
        Button { text: "Continue" }
    }
}
)";

double processCpuMs()
{
    FILETIME created, exited, kernel, user;
    if (!GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user))
        return -1;
    const auto ticks = [](const FILETIME &t) { return (quint64(t.dwHighDateTime) << 32) | t.dwLowDateTime; };
    return double(ticks(kernel) + ticks(user)) / 1e4;
}

} // namespace

int main(int argc, char **argv)
{
    QGuiApplication application(argc, argv);
    QQmlApplicationEngine engine;
    engine.loadData(floorQml);
    if (engine.rootObjects().isEmpty())
        return 1;
    auto *window = qobject_cast<QQuickWindow *>(engine.rootObjects().first());
    if (!window)
        return 1;
    std::atomic<bool> printed{false};
    QObject::connect(
        window, &QQuickWindow::frameSwapped, window,
        [&printed] {
            if (!printed.exchange(true)) {
                std::printf("first content frame (cpu %.1f ms)\n", processCpuMs());
                std::fflush(stdout);
            }
        },
        Qt::DirectConnection);
    return application.exec();
}
