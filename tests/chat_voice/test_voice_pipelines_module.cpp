// The voice messages' pipelines are a module of their own: a program with the voice room's recorder and
// player maps neither the module nor GStreamer until the first recording or playback; the first
// recording loads both, and records. (Recording, playing and the levels are tested in test_voice_audio.)
#include "../support/mapped_library.h"
#include "core/module_loader.h"
#include "core/testing/wait_for.h"
#include "features/chat/voice/pipelines/voice_pipelines.h"
#include "features/chat/voice/voice_audio.h"

#include <QCoreApplication>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace vq;

class TestVoicePipelinesModule : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void loadsWithTheFirstRecording()
    {
        QVERIFY(QFile::exists(modulePath(QString::fromLatin1(voicePipelinesModule))));
        QTemporaryDir folder;
        SystemVoicePlayer player;
        SystemVoiceAudioOptions options;
        options.source = QStringLiteral("audiotestsrc is-live=true wave=sine freq=440 volume=0.1");
        options.folder = folder.path();
        SystemVoiceRecorder recorder(options, [&player] { return player.echoProbe(); });
        testing::waitFor(player.stop());
        testing::waitFor(player.pause());
        QCOMPARE(testing::waitFor(recorder.stop()), std::optional<QString>());
        QVERIFY(!player.created());
        QVERIFY(!test::mapped("libvq_voice_pipelines"));
        QVERIFY(!test::mapped("libgstreamer-1.0"));

        QSignalSpy levels(&recorder, &VoiceRecorder::level);
        const QString path = recorder.newPath();
        testing::waitFor(recorder.start(path));
        QVERIFY(test::mapped("libvq_voice_pipelines"));
        QVERIFY(test::mapped("libgstreamer-1.0"));
        QTRY_VERIFY_WITH_TIMEOUT(levels.count() >= 5, 20000);
        QCOMPARE(testing::waitFor(recorder.stop()), std::optional(path));
        QVERIFY(recorder.lengthOf(path) > 0);
        // The recording's silent echo probe is the player's; its own pipeline is still unbuilt.
        QVERIFY(!player.created());
    }

    void missingEntryThrows()
    {
        QVERIFY_THROWS_EXCEPTION(ModuleError, moduleEntry(QString::fromLatin1(voicePipelinesModule), "vqNoSuchEntry"));
    }
};

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    TestVoicePipelinesModule test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_voice_pipelines_module.moc"
