// The start benchmark's yardstick: a bare Qt Quick window of the application's size with one filled
// item, printing "first content frame" once its first frame is on the screen.
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>

#include <atomic>
#include <cstdio>
#include <memory>

int main(int argc, char **argv)
{
    QGuiApplication application(argc, argv);
    QQuickWindow view;
    QQmlEngine engine;
    QQmlComponent component(&engine);
    component.setData("import QtQuick\nRectangle { color: \"#f6f5f2\" }", QUrl());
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
                std::fputs("first content frame\n", stdout);
                std::fflush(stdout);
            }
        },
        Qt::DirectConnection);
    view.show();
    return QGuiApplication::exec();
}
