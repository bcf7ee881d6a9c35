// The media engine is a module of its own: a program that has not asked for it maps neither the module
// nor GStreamer nor libnice; the first session (or the warm-up, or the device list) loads it from beside
// the program's code, and a session made through it negotiates as before.
#include "../support/mapped_library.h"
#include "core/module_loader.h"
#include "core/testing/wait_for.h"
#include "features/phone/media/media_engine.h"
#include "features/phone/media/media_session.h"
#include "features/phone/media/media_stack.h"

#include <QFile>
#include <QGuiApplication>
#include <QTest>

using namespace vq;
using namespace vq::media;

class TestMediaEngineModule : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void loadsWithTheFirstSession()
    {
        QVERIFY(QFile::exists(modulePath(QString::fromLatin1(mediaEngineModule))));
        QVERIFY(!test::mapped("libvq_media_engine"));
        QVERIFY(!test::mapped("libgstreamer-1.0"));
        QVERIFY(!test::mapped("libgstwebrtc-1.0"));
        QVERIFY(!test::mapped("libnice"));

        MediaOptions options;
        options.audio = AudioEndpoints::Test;
        options.camera = CameraSource::None;
        options.loopbackOnlyForTests = true;
        MediaSession session({}, options);
        QVERIFY(test::mapped("libvq_media_engine"));
        QVERIFY(test::mapped("libgstreamer-1.0"));
        QCOMPARE(session.state(), MediaSession::State::New);
        QCOMPARE(ensureMediaStack(), QString());

        // The engine is loaded once: asked again, the same one.
        MediaEngine *engine = mediaEngine();
        QVERIFY(engine);
        QCOMPARE(mediaEngine(), engine);
        QCOMPARE(mediaEngineError(), QString());

        // Its session makes a complete offer, and reports through the session's signals.
        int changes = 0;
        connect(&session, &MediaSession::stateChanged, this, [&changes] { ++changes; });
        const QString offer = testing::waitFor(session.createOffer());
        QVERIFY(offer.contains(QStringLiteral("m=audio")));
        QVERIFY(offer.contains(QStringLiteral("a=candidate:")));
        // ICE (GStreamer's libnice plug-in) came with the offer.
        QVERIFY(test::mapped("libnice"));
        session.close();
        QCOMPARE(session.state(), MediaSession::State::Closed);
        QVERIFY(changes >= 1);
    }

    void missingModuleThrows()
    {
        QVERIFY_THROWS_EXCEPTION(ModuleError, moduleEntry(QString::fromLatin1(mediaEngineModule), "vqNoSuchEntry"));
    }
};

int main(int argc, char **argv)
{
    QGuiApplication application(argc, argv);
    TestMediaEngineModule test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_media_engine_module.moc"
