// The tray's images come from their files in the application's resources: the Windows and Linux icon
// from "tray.ico" with every size it holds, and the macOS template from "tray-template.png", the mark's
// letter in black on a clear ground, marked as a template for the menu bar to tint.

#include "desktop/tray/desktop_tray.h"

#include <QGuiApplication>
#include <QIcon>
#include <QImage>
#include <QTest>

using namespace vq;

class DesktopTrayImageTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void iconHoldsTheSizesOfItsFile()
    {
        const QIcon icon = trayImage(false);
        QVERIFY(!icon.isNull());
        QVERIFY(!icon.isMask());
        const QList<QSize> sizes = icon.availableSizes();
        for (const int side : {16, 20, 24, 32, 48, 64, 256})
            QVERIFY2(sizes.contains(QSize(side, side)), qPrintable(QString::number(side)));
        // The brand mark: its blue ground at the corner's inside, its white letter in the middle.
        const QImage image = icon.pixmap(QSize(32, 32)).toImage();
        QCOMPARE(image.size(), QSize(32, 32));
        QVERIFY(qBlue(image.pixel(8, 24)) > 150 && qRed(image.pixel(8, 24)) < 100);
        QCOMPARE(qAlpha(image.pixel(0, 0)), 0);
    }

    void macOSTemplateIsTheLetterAlone()
    {
        const QIcon icon = trayImage(true);
        QVERIFY(icon.isMask());
        QCOMPARE(icon.availableSizes(), QList<QSize>{QSize(36, 36)});
        const QImage image = icon.pixmap(QSize(36, 36)).toImage().convertToFormat(QImage::Format_ARGB32);
        // Clear where the mark's ground is, black where its letter is.
        QCOMPARE(qAlpha(image.pixel(5, 30)), 0);
        QCOMPARE(qAlpha(image.pixel(18, 18)), 0);
        QVERIFY(qAlpha(image.pixel(17, 26)) > 200);
        QCOMPARE(qGray(image.pixel(17, 26)), 0);
    }
};

QTEST_MAIN(DesktopTrayImageTest)
#include "test_desktop_tray_image.moc"
