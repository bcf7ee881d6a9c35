// The sound module loads when first asked: a program that has not asked for it maps neither the module
// nor Qt Multimedia; the loader finds it beside the program's code, and both its entries open players
// that play: a short sound from a file and a recording from memory, into a null sink of a sound server
// of the test's own.
#include "../support/mapped_library.h"
#include "core/module_loader.h"
#include "features/sound/sound.h"
#include "sound_server.h"

#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

#include <memory>

using namespace vq;

namespace {

void putU32(QByteArray &out, quint32 value)
{
    const quint32 little = qToLittleEndian(value);
    out.append(reinterpret_cast<const char *>(&little), 4);
}

void putU16(QByteArray &out, quint16 value)
{
    const quint16 little = qToLittleEndian(value);
    out.append(reinterpret_cast<const char *>(&little), 2);
}

// Two seconds of a quiet 440 Hz square wave, 16 kHz mono 16-bit PCM.
QByteArray wav()
{
    constexpr quint32 samples = 32000;
    QByteArray out;
    out.append("RIFF");
    putU32(out, 36 + samples * 2);
    out.append("WAVEfmt ");
    putU32(out, 16);
    putU16(out, 1);
    putU16(out, 1);
    putU32(out, 16000);
    putU32(out, 32000);
    putU16(out, 2);
    putU16(out, 16);
    out.append("data");
    putU32(out, samples * 2);
    for (quint32 i = 0; i < samples; ++i)
        putU16(out, quint16((i / 18) % 2 ? 2000 : -2000));
    return out;
}

} // namespace

class TestSoundModule : public QObject {
    Q_OBJECT

    test::SoundServer m_server{{QStringLiteral("sink_name=sound")}};

private Q_SLOTS:
    void initTestCase() { QVERIFY(m_server.start()); }
    void cleanupTestCase() { m_server.stop(); }

    void loadsWhenFirstAsked()
    {
        QVERIFY(QFile::exists(modulePath(QString::fromLatin1(soundModule))));
        QVERIFY(!test::mapped("libvq_sound"));
        QVERIFY(!test::mapped("libQt6Multimedia"));

        const auto openEffect =
            reinterpret_cast<SoundEffectOpen>(moduleEntry(QString::fromLatin1(soundModule), soundEffectEntry));
        const auto openPlayer =
            reinterpret_cast<RecordingPlayerOpen>(moduleEntry(QString::fromLatin1(soundModule), recordingPlayerEntry));
        QVERIFY(openEffect);
        QVERIFY(openPlayer);
        QVERIFY(test::mapped("libvq_sound"));
        QVERIFY(test::mapped("libQt6Multimedia"));
    }

    // A short sound from a file, once, on the output named so.
    void playsASoundEffect()
    {
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("tone.wav"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(wav());
        file.close();

        int changes = 0;
        const auto open =
            reinterpret_cast<SoundEffectOpen>(moduleEntry(QString::fromLatin1(soundModule), soundEffectEntry));
        std::unique_ptr<SoundEffect> effect(open(SoundEffectEvents{[&changes] { ++changes; }}));
        effect->setFile(path);
        effect->setLoops(1);
        effect->setVolume(0.5F);
        effect->setOutput("sound");
        effect->play();
        QTRY_VERIFY_WITH_TIMEOUT(effect->status().playing, 20000);
        QVERIFY(changes > 0);
        QCOMPARE(effect->status().file, path);
        // It may report playing while it still reads its file.
        QTRY_COMPARE_WITH_TIMEOUT(effect->status().load, SoundEffectStatus::Load::ready, 20000);
        QCOMPARE(effect->status().loops, 1);
        QCOMPARE(effect->status().volume, 0.5F);
        QTRY_COMPARE_WITH_TIMEOUT(test::sinksPlayedInto(), QStringList{QStringLiteral("sound")}, 20000);
        effect->stop();
        QTRY_VERIFY_WITH_TIMEOUT(!effect->status().playing, 10000);
    }

    // A recording from memory starts and plays to its end; bytes that are no sound are answered false;
    // a start that a stop supersedes, or whose player goes, is answered false.
    void playsARecording()
    {
        const auto open =
            reinterpret_cast<RecordingPlayerOpen>(moduleEntry(QString::fromLatin1(soundModule), recordingPlayerEntry));
        int ends = 0;
        qint64 last = -1;
        RecordingPlayerEvents events;
        events.onPosition = [&last](qint64 at) { last = at; };
        events.onEnd = [&ends] { ++ends; };
        std::unique_ptr<RecordingPlayer> player(open(events));

        std::optional<bool> started;
        player->play(wav(), 500, [&started](bool playing) { started = playing; });
        QTRY_VERIFY_WITH_TIMEOUT(started.has_value(), 20000);
        QCOMPARE(*started, true);
        QTRY_VERIFY_WITH_TIMEOUT(last >= 500, 10000);
        QTRY_COMPARE_WITH_TIMEOUT(ends, 1, 20000);

        started.reset();
        player->play(QByteArray(4000, 'x'), 0, [&started](bool playing) { started = playing; });
        QTRY_VERIFY_WITH_TIMEOUT(started.has_value(), 20000);
        QCOMPARE(*started, false);

        started.reset();
        player->play(wav(), 0, [&started](bool playing) { started = playing; });
        player->stop();
        QCOMPARE(started, std::optional<bool>(false));

        started.reset();
        player->play(wav(), 0, [&started](bool playing) { started = playing; });
        player.reset();
        QCOMPARE(started, std::optional<bool>(false));
    }

    void missingEntryThrows()
    {
        QVERIFY_THROWS_EXCEPTION(ModuleError, moduleEntry(QString::fromLatin1(soundModule), "vqNoSuchEntry"));
    }
};

int main(int argc, char **argv)
{
    // The event loop of a GUI program: the players' backend needs it.
    QGuiApplication application(argc, argv);
    TestSoundModule test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_sound_module.moc"
