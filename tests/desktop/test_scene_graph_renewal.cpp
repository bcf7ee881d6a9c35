// The window's renderer is replaced at the frame after a change of page (never more often than the
// minimum gap) and at the steady interval, and the scene it draws afterwards is the same: the items keep
// their nodes, and a change made after the renewal is drawn.

#include "core/clock.h"
#include "desktop/window/scene_graph_renewal.h"

#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QQuickItem>
#include <QQuickView>
#include <QTemporaryDir>
#include <QTest>

using namespace vq;
using namespace std::chrono_literals;

namespace {

// Rectangles, a long wrapped text and a list, so that the renderer holds batches of several kinds.
constexpr char renewalScene[] = R"(
import QtQuick
Rectangle {
    width: 320; height: 240; color: "white"
    Rectangle { objectName: "mark"; x: 10; y: 10; width: 40; height: 40; radius: 6; color: "#1060c0" }
    Text {
        x: 60; y: 10; width: 250; wrapMode: Text.Wrap; font.pixelSize: 11
        text: "Zażółć gęślą jaźń — spotkanie o 10:00. ".repeat(12)
    }
    ListView {
        x: 10; y: 130; width: 300; height: 100; model: 20
        delegate: Rectangle { width: 300; height: 20; color: index % 2 ? "#eeeeee" : "#dddddd"
            Text { x: 4; text: "Row " + index } }
    }
}
)";

} // namespace

class SceneGraphRenewalTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init()
    {
        QVERIFY(m_dir.isValid());
        QFile file(m_dir.filePath(QStringLiteral("Scene.qml")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(renewalScene);
        file.close();
        m_clock = std::make_unique<FakeClock>();
        m_view = std::make_unique<QQuickView>();
        m_view->setResizeMode(QQuickView::SizeViewToRootObject);
        m_view->setSource(QUrl::fromLocalFile(file.fileName()));
        QVERIFY2(m_view->status() == QQuickView::Ready, qPrintable(m_view->errors().value(0).toString()));
        m_view->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_view.get()));
    }
    void cleanup()
    {
        m_view.reset();
        m_clock.reset();
    }

    void renewedAtTheFrameAfterAChangeOfPageAndDrawsTheSame()
    {
        FakeClock &clock = *m_clock;
        auto *renewal = new SceneGraphRenewal(*m_view, clock);
        const QImage before = m_view->grabWindow();
        QCOMPARE(renewal->renewals(), 0);

        renewal->sceneChanged();
        const QImage after = m_view->grabWindow();
        QCOMPARE(renewal->renewals(), 1);
        QCOMPARE(after, before);

        // A change made after the renewal is drawn by the new renderer.
        m_view->rootObject()->findChild<QQuickItem *>(QStringLiteral("mark"))->setProperty("color", QColor(Qt::red));
        const QImage changed = m_view->grabWindow();
        QCOMPARE(renewal->renewals(), 1);
        const qreal ratio = m_view->effectiveDevicePixelRatio();
        QCOMPARE(changed.pixelColor(QPoint(30, 30) * ratio), QColor(Qt::red));
        QCOMPARE(before.pixelColor(QPoint(30, 30) * ratio), QColor(0x10, 0x60, 0xc0));
    }

    void notMoreOftenThanTheMinimumGap()
    {
        FakeClock &clock = *m_clock;
        auto *renewal = new SceneGraphRenewal(*m_view, clock, 60s, 5min);
        renewal->sceneChanged();
        (void)m_view->grabWindow();
        QCOMPARE(renewal->renewals(), 1);

        clock.advance(59s);
        renewal->sceneChanged();
        (void)m_view->grabWindow();
        QCOMPARE(renewal->renewals(), 1);

        clock.advance(1s);
        renewal->sceneChanged();
        (void)m_view->grabWindow();
        QCOMPARE(renewal->renewals(), 2);
    }

    void renewedAtTheIntervalOnAPageLeftOpen()
    {
        FakeClock &clock = *m_clock;
        auto *renewal = new SceneGraphRenewal(*m_view, clock, 60s, 5min);
        (void)m_view->grabWindow();
        QCOMPARE(renewal->renewals(), 0);
        clock.advance(5min);
        (void)m_view->grabWindow();
        QCOMPARE(renewal->renewals(), 1);
        clock.advance(5min);
        (void)m_view->grabWindow();
        QCOMPARE(renewal->renewals(), 2);
    }

private:
    QTemporaryDir m_dir;
    std::unique_ptr<FakeClock> m_clock;
    std::unique_ptr<QQuickView> m_view;
};

QTEST_MAIN(SceneGraphRenewalTest)
#include "test_scene_graph_renewal.moc"
