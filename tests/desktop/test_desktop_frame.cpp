// The desktop frame's title bar: its buttons minimise, maximise and ask to close the window, and the
// page sits below the 40-pixel bar.
#include "app/theme/pbx_icons.h"
#include "desktop/window/desktop_window.h"
#include "testsupport.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickView>
#include <QSignalSpy>
#include <QTest>

using namespace vq;

class DesktopFrameTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        QQuickStyle::setStyle(QStringLiteral("Basic"));
        QVERIFY(loadPbxFonts());
    }
    void init() { vq::test::failOnWarnings(); }

    void titleBarButtons()
    {
        Scope scope;
        QQuickView view;
        scope.attach(*view.engine());
        view.engine()->addImportPath(QStringLiteral("qrc:/qt/qml"));
        prepareDesktopWindow(view, false);
        view.resize(800, 600);

        QQmlComponent component(view.engine());
        component.setData("import QtQuick\nimport Velloquin\n"
                          "DesktopFrame { anchors.fill: parent\n Item { objectName: \"page\"; anchors.fill: parent } }",
                          QUrl());
        std::unique_ptr<QQuickItem> frame(qobject_cast<QQuickItem *>(component.create()));
        QVERIFY2(frame, qPrintable(component.errorString()));
        frame->setParentItem(view.contentItem());
        QVERIFY(QTest::qWaitForWindowExposed(&view));

        const auto *page = frame->findChild<QQuickItem *>(QStringLiteral("page"));
        QVERIFY(page);
        QCOMPARE(page->mapToScene(QPointF(0, 0)), QPointF(0, 40));
        QCOMPARE(page->height(), 560.0);

        QSignalSpy closeRequested(WindowCloseGuard::of(&view), &WindowCloseGuard::closeRequested);
        QTest::mouseClick(&view, Qt::LeftButton, {}, QPoint(800 - 23, 20));
        QCOMPARE(closeRequested.count(), 1);
        QVERIFY(view.isVisible());

        QTest::mouseClick(&view, Qt::LeftButton, {}, QPoint(800 - 69, 20));
        QTRY_VERIFY(view.windowStates() & Qt::WindowMaximized);
        QTest::mouseClick(&view, Qt::LeftButton, {}, QPoint(view.width() - 69, 20));
        QTRY_VERIFY(!(view.windowStates() & Qt::WindowMaximized));

        QTest::mouseClick(&view, Qt::LeftButton, {}, QPoint(view.width() - 115, 20));
        QTRY_VERIFY(view.windowStates() & Qt::WindowMinimized);
    }
};

QTEST_MAIN(DesktopFrameTest)
#include "test_desktop_frame.moc"
