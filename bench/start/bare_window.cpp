// The start benchmark's yardsticks: a bare Qt Quick window of the application's size with one filled
// item, printing "first content frame (cpu N ms)" once its first frame is on the screen, with the
// process's CPU time until then. With "--text-and-box" it also draws one line of text and one rounded,
// bordered box (an input field's shape): the floor page, the least any page of the application draws,
// which shows what the renderer alone adds to the bare window.
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>

#include <time.h>

#include <atomic>
#include <cstdio>
#include <memory>

int main(int argc, char **argv)
{
    QGuiApplication application(argc, argv);
    QQuickWindow view;
    QQmlEngine engine;
    QQmlComponent component(&engine);
    const bool textAndBox = application.arguments().contains(QStringLiteral("--text-and-box"));
    component.setData(textAndBox ? "import QtQuick\n"
                                   "Rectangle { color: \"#f6f5f2\"\n"
                                   "  Text { x: 40; y: 40; font.pixelSize: 24; text: \"Paste the pairing code\" }\n"
                                   "  Rectangle { x: 40; y: 100; width: 400; height: 80; radius: 12; color: \"white\"\n"
                                   "              border.width: 1; border.color: \"#c8c6c0\" } }"
                                 : "import QtQuick\nRectangle { color: \"#f6f5f2\" }",
                      QUrl());
    std::unique_ptr<QQuickItem> item(qobject_cast<QQuickItem *>(component.create()));
    if (!item)
        return 1;
    item->setParentItem(view.contentItem());
    item->setSize(QSizeF(1280, 800));
    view.resize(1280, 800);
    std::atomic<bool> printed{false};
    QObject::connect(
        &view, &QQuickWindow::frameSwapped, &view,
        [&printed] {
            if (!printed.exchange(true)) {
                timespec cpu{};
                clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &cpu);
                std::printf("first content frame (cpu %.1f ms)\n",
                            double(cpu.tv_sec) * 1e3 + double(cpu.tv_nsec) / 1e6);
                std::fflush(stdout);
            }
        },
        Qt::DirectConnection);
    view.show();
    return QGuiApplication::exec();
}
