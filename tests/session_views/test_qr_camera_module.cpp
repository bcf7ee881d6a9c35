// The QR camera is a module of its own: a program that has not asked for it maps neither the module nor
// the QR reader nor Qt Multimedia; the loader finds the module beside the program's code the first time
// it is asked, and its entry opens the system camera (which fails at once where there is none).
#include "../support/mapped_library.h"
#include "core/module_loader.h"
#include "features/session_views/qr_camera/qr_camera.h"

#include <QFile>
#include <QGuiApplication>
#include <QTest>

#include <memory>

using namespace vq;

class TestQrCameraModule : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void loadsWhenFirstAsked()
    {
        QVERIFY(QFile::exists(modulePath(QString::fromLatin1(qrCameraModule))));
        QVERIFY(!test::mapped("libvq_qr_camera"));
        QVERIFY(!test::mapped("libZXing"));
        QVERIFY(!test::mapped("libQt6Multimedia"));

        const auto open =
            reinterpret_cast<QrCameraOpen>(moduleEntry(QString::fromLatin1(qrCameraModule), qrCameraEntry));
        QVERIFY(open);
        QVERIFY(test::mapped("libvq_qr_camera"));
        QVERIFY(test::mapped("libZXing"));
        QVERIFY(test::mapped("libQt6Multimedia"));
        // Asked again, the same entry of the loaded module.
        QVERIFY(reinterpret_cast<QrCameraOpen>(moduleEntry(QString::fromLatin1(qrCameraModule), qrCameraEntry))
                == open);

        bool reported = false;
        std::unique_ptr<QrCamera> camera(open(QrCameraEvents{[](const QString &) {}, [&reported] { reported = true; },
                                                             [&reported] { reported = true; }, [](bool, bool) {}}));
        QVERIFY(camera);
        QTRY_VERIFY_WITH_TIMEOUT(reported, 30000);
    }

    void missingModuleOrEntryThrows()
    {
        QVERIFY_THROWS_EXCEPTION(ModuleError, moduleEntry(QStringLiteral("no_such_module"), "vqOpen"));
        QVERIFY_THROWS_EXCEPTION(ModuleError, moduleEntry(QString::fromLatin1(qrCameraModule), "vqNoSuchEntry"));
    }
};

int main(int argc, char **argv)
{
    // The event loop of a GUI program: the camera's backend needs it.
    QGuiApplication application(argc, argv);
    TestQrCameraModule test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_qr_camera_module.moc"
