// The pickers' own work: a picked file's name, size and media type from its path, photos for a message
// scaled to at most 2560 pixels wide and written as JPEG copies, and a picker the system cannot open
// giving no list (so the screen says why) instead of failing.

#include "features/files/file_pickers.h"

#include "core/testing/wait_for.h"

#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QTemporaryDir>
#include <QTest>

using namespace vq;

class FilePickersTest : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;

private Q_SLOTS:
    void pickedFromAPath_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("mime");
        QTest::newRow("capitals") << "Photo.JPG"
                                  << "image/jpeg";
        QTest::newRow("no extension") << "notes"
                                      << "application/octet-stream";
        QTest::newRow("unknown") << "data.xyz"
                                 << "application/octet-stream";
        // A backslash is part of the name on this system, not a folder.
        QTest::newRow("backslash") << "a\\b.pdf"
                                   << "application/pdf";
    }
    void pickedFromAPath()
    {
        QFETCH(QString, name);
        QFETCH(QString, mime);
        QFile file(m_dir.filePath(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("12345");
        file.close();
        const PickedFile picked = NativeFilePickers::pickedOf(file.fileName());
        QCOMPARE(picked.name, name);
        QCOMPARE(picked.sizeBytes, 5);
        QCOMPARE(picked.mime, mime);
        QCOMPARE(picked.path, file.fileName());
    }

    void photosForAMessage_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QSize>("scaled");
        QTest::newRow("wide") << QSize(3000, 1500) << QSize(2560, 1280);
        QTest::newRow("small stays") << QSize(800, 600) << QSize(800, 600);
    }
    void photosForAMessage()
    {
        QFETCH(QSize, size);
        QFETCH(QSize, scaled);
        QImage image(size, QImage::Format_RGB32);
        image.fill(Qt::darkCyan);
        const QString path = m_dir.filePath("shot.png");
        QVERIFY(image.save(path));
        NativeFilePickers pickers(m_dir.filePath("photos"));
        const PickedFile copy = pickers.messageCopy(NativeFilePickers::pickedOf(path));
        QCOMPARE(copy.name, QStringLiteral("shot.jpg"));
        QCOMPARE(copy.mime, QStringLiteral("image/jpeg"));
        QVERIFY(copy.path.startsWith(m_dir.filePath("photos") + "/"));
        QImageReader reader(copy.path);
        QCOMPARE(reader.format(), QByteArray("jpeg"));
        QCOMPARE(reader.size(), scaled);
        QCOMPARE(copy.sizeBytes, QFile(copy.path).size());
        QVERIFY(QFile::exists(path));
    }

    void anUnreadablePhotoFails()
    {
        const QString path = m_dir.filePath("broken.jpg");
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("not an image");
        file.close();
        NativeFilePickers pickers(m_dir.filePath("photos"));
        QVERIFY_THROWS_EXCEPTION(FileGatewayException, pickers.messageCopy(NativeFilePickers::pickedOf(path)));
    }

    void aPickerTheSystemRefusesGivesNoList()
    {
        // No widgets application here: the system offers no file dialog.
        NativeFilePickers pickers;
        const auto picked = testing::waitFor(pickFiles([&pickers] { return pickers.files(); }));
        QVERIFY(!picked);
        const auto chosen =
            testing::waitFor(pickFiles([]() -> Task<QList<PickedFile>> { co_return QList<PickedFile>(); }));
        QVERIFY(chosen && chosen->isEmpty());
    }
};

QTEST_MAIN(FilePickersTest)
#include "test_file_pickers.moc"
