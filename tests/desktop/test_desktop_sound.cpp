// The ring signal, its file (in the temporary folder, never one someone else put under its name), and
// the ringtone and test sound playing into a sound server of the test's own (PulseAudio with a null
// sink in the test's runtime folder).
#include "../support/mapped_library.h"
#include "desktop/sound/ringtone.h"
#include "features/sound/sound.h"
#include "sound_server.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

#include <unistd.h>

using namespace vq;

using vq::test::sinksPlayedInto;

namespace {

qint16 sampleAt(const QByteArray &wav, int index)
{
    return qFromLittleEndian<qint16>(wav.constData() + 44 + 2 * index);
}
quint32 u32At(const QByteArray &wav, int offset) { return qFromLittleEndian<quint32>(wav.constData() + offset); }
quint16 u16At(const QByteArray &wav, int offset) { return qFromLittleEndian<quint16>(wav.constData() + offset); }

// Streams playing into the sound server now.
int playingStreams()
{
    QProcess pactl;
    pactl.start(QStringLiteral("pactl"),
                {QStringLiteral("list"), QStringLiteral("short"), QStringLiteral("sink-inputs")});
    pactl.waitForFinished(5000);
    const QByteArray out = pactl.readAllStandardOutput().trimmed();
    return out.isEmpty() ? 0 : int(out.split('\n').size());
}

// Whether the player has finished reading its file. A player that goes while its file is still being
// read leaves the reader's sample behind in Qt's loading thread, so every test waits for this first.
bool settled(const SoundEffect *player)
{
    return player && player->status().load != SoundEffectStatus::Load::loading
        && player->status().load != SoundEffectStatus::Load::none;
}

} // namespace

class DesktopSoundTest : public QObject {
    Q_OBJECT
private:
    QTemporaryDir m_folder;
    test::SoundServer m_server{{QStringLiteral("sink_name=ring"), QStringLiteral("sink_name=ring2")}};

    QString ringPath() const { return m_folder.filePath(QStringLiteral("cache/velloquin-ring.wav")); }

private Q_SLOTS:
    void initTestCase() { QVERIFY(m_server.start()); }

    void cleanupTestCase() { m_server.stop(); }

    // The sounds play through the sound module, loaded with the first ring: before it the program maps
    // neither the module nor Qt Multimedia.
    void theSoundModuleLoadsWithTheFirstRing()
    {
        QVERIFY(!test::mapped("libvq_sound"));
        QVERIFY(!test::mapped("libQt6Multimedia"));
        GeneratedRingtone ringtone(ringPath());
        GeneratedTestSound sound(ringPath());
        ringtone.stop();
        QVERIFY(!ringtone.player());
        QVERIFY(!test::mapped("libQt6Multimedia"));
        ringtone.start();
        QVERIFY(ringtone.player());
        QVERIFY(test::mapped("libvq_sound"));
        QVERIFY(test::mapped("libQt6Multimedia"));
        QTRY_VERIFY_WITH_TIMEOUT(settled(ringtone.player()), 20000);
        ringtone.stop();
    }

    void header()
    {
        const QByteArray wav = ringtoneWav();
        QCOMPARE(wav.size(), 96044);
        QCOMPARE(wav.left(4), QByteArray("RIFF"));
        QCOMPARE(u32At(wav, 4), 96036U);
        QCOMPARE(wav.mid(8, 8), QByteArray("WAVEfmt "));
        QCOMPARE(u32At(wav, 16), 16U);
        QCOMPARE(u16At(wav, 20), quint16(1));
        QCOMPARE(u16At(wav, 22), quint16(1));
        QCOMPARE(u32At(wav, 24), 16000U);
        QCOMPARE(u32At(wav, 28), 32000U);
        QCOMPARE(u16At(wav, 32), quint16(2));
        QCOMPARE(u16At(wav, 34), quint16(16));
        QCOMPARE(wav.mid(36, 4), QByteArray("data"));
        QCOMPARE(u32At(wav, 40), 96000U);
    }

    void samples_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<int>("value");
        QTest::newRow("first") << 0 << 0;
        QTest::newRow("second") << 1 << 9;
        QTest::newRow("100") << 100 << -2560;
        QTest::newRow("pause starts") << 6400 << 0;
        QTest::newRow("pause middle") << 8000 << 0;
        QTest::newRow("pause ends") << 9600 << 0;
        QTest::newRow("silence starts") << 16000 << 0;
        QTest::newRow("last") << 47999 << 0;
    }
    void samples()
    {
        QFETCH(int, index);
        QFETCH(int, value);
        QCOMPARE(int(sampleAt(ringtoneWav(), index)), value);
    }

    void shape()
    {
        const QByteArray wav = ringtoneWav();
        int highest = 0;
        int lowest = 0;
        for (int i = 0; i < 48000; ++i) {
            highest = std::max<int>(highest, sampleAt(wav, i));
            lowest = std::min<int>(lowest, sampleAt(wav, i));
        }
        QCOMPARE(highest, 16318);
        QCOMPARE(lowest, -16318);
        for (int i = 6400; i <= 9600; ++i)
            QCOMPARE(sampleAt(wav, i), qint16(0));
        for (int i = 16000; i < 48000; ++i)
            QCOMPARE(sampleAt(wav, i), qint16(0));
        QCOMPARE(sampleAt(wav, 9701), sampleAt(wav, 101));
    }

    void ringFileIsRewrittenWhenItDiffers()
    {
        GeneratedRingtone ringtone(ringPath());
        ringtone.start();
        QFile file(ringPath());
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), ringtoneWav());
        file.close();
        // Read to its end before the test cuts it: Qt's reader of a file cut under it never finishes.
        QTRY_VERIFY_WITH_TIMEOUT(settled(ringtone.player()), 20000);
        ringtone.stop();

        // Cut short (or planted): written again at the next start.
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(file.resize(1000));
        file.close();
        ringtone.start();
        QCOMPARE(QFileInfo(ringPath()).size(), 96044);
        ringtone.stop();
        QTRY_VERIFY_WITH_TIMEOUT(settled(ringtone.player()), 20000);

        // Same length, other bytes.
        QVERIFY(file.open(QIODevice::ReadWrite));
        file.seek(2000);
        file.write(QByteArray(100, '\x7f'));
        file.close();
        GeneratedTestSound sound(ringPath());
        sound.play();
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), ringtoneWav());
        QTRY_VERIFY_WITH_TIMEOUT(settled(sound.player()), 20000);
    }

    // The ring file is "velloquin-ring.wav" in the temporary folder, made for this user only.
    void ringFileIsInTheTemporaryFolder()
    {
        QCOMPARE(ringFilePath(), QDir::tempPath() + QStringLiteral("/velloquin-ring.wav"));
        const QString path = m_folder.filePath(QStringLiteral("tmp/velloquin-ring.wav"));
        QCOMPARE(readyRingFile(path, ringPath()), path);
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), ringtoneWav());
        QCOMPARE(
            file.permissions()
                & (QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ReadOther | QFileDevice::WriteOther),
            QFileDevice::Permissions());
    }

    // Under the ring file's name in a shared folder, something that is not this user's own file: it is
    // neither written nor played, and the ringtone rings from the fallback file.
    void aRingNameHeldByAnotherRingsFromTheFallback_data()
    {
        QTest::addColumn<QString>("held");
        QTest::newRow("link to another file") << "link";
        QTest::newRow("another user's file") << "foreign";
        QTest::newRow("a file others may write") << "open";
        QTest::newRow("folder") << "folder";
    }
    void aRingNameHeldByAnotherRingsFromTheFallback()
    {
        QFETCH(QString, held);
        const QString shared = m_folder.filePath(QStringLiteral("shared-") + held);
        const QString path = shared + QStringLiteral("/velloquin-ring.wav");
        const QString fallback = m_folder.filePath(QStringLiteral("fallback-") + held + QStringLiteral("/ring.wav"));
        const QString other = shared + QStringLiteral("/other.wav");
        QVERIFY(QDir().mkpath(shared));
        const QByteArray planted("not the ring signal");
        QFile plant(held == QLatin1String("link") ? other : path);
        if (held == QLatin1String("folder")) {
            QVERIFY(QDir().mkpath(path));
        } else {
            QVERIFY(plant.open(QIODevice::WriteOnly));
            plant.write(planted);
            plant.close();
        }
        if (held == QLatin1String("link")) {
            QVERIFY(QFile::link(other, path));
        } else if (held == QLatin1String("foreign")) {
            if (::geteuid() != 0)
                QSKIP("Only the superuser can make another user's file.");
            QCOMPARE(::chown(QFile::encodeName(path).constData(), 65534, 65534), 0);
        } else if (held == QLatin1String("open")) {
            QVERIFY(plant.setPermissions(plant.permissions() | QFileDevice::WriteOther));
        }

        GeneratedRingtone ringtone(path, {}, fallback);
        ringtone.start();
        QVERIFY(ringtone.player());
        QCOMPARE(ringtone.player()->status().file, fallback);
        QFile written(fallback);
        QVERIFY(written.open(QIODevice::ReadOnly));
        QCOMPARE(written.readAll(), ringtoneWav());
        if (held != QLatin1String("folder")) {
            QVERIFY(plant.open(QIODevice::ReadOnly));
            QCOMPARE(plant.readAll(), planted);
        }
        QTRY_VERIFY_WITH_TIMEOUT(settled(ringtone.player()), 20000);
        ringtone.stop();

        // The test sound takes the same way; with neither usable it says so.
        GeneratedTestSound sound(path, {}, path);
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, sound.play());
    }

    // The speaker chosen for calls, named as the media engine names it, rings; a choice no longer
    // plugged in falls back to the system's (the first sink here).
    void soundsPlayOnTheChosenSpeaker()
    {
        {
            GeneratedRingtone ringtone(ringPath(), [] { return QStringLiteral("pulsesink:ring2"); });
            ringtone.start();
            QTRY_VERIFY_WITH_TIMEOUT(settled(ringtone.player()), 20000);
            QTRY_COMPARE_WITH_TIMEOUT(sinksPlayedInto(), QStringList{QStringLiteral("ring2")}, 20000);
            ringtone.stop();
            QTRY_COMPARE_WITH_TIMEOUT(playingStreams(), 0, 10000);
        }
        GeneratedTestSound sound(ringPath(), [] { return QStringLiteral("pulsesink:unplugged"); });
        sound.play();
        QTRY_VERIFY_WITH_TIMEOUT(settled(sound.player()), 20000);
        QTRY_COMPARE_WITH_TIMEOUT(sinksPlayedInto(), QStringList{QStringLiteral("ring")}, 20000);
        sound.player()->stop();
        QTRY_COMPARE_WITH_TIMEOUT(playingStreams(), 0, 10000);
    }

    void ringtoneRingsOnce()
    {
        GeneratedRingtone ringtone(ringPath());
        ringtone.stop();
        ringtone.start();
        ringtone.stop();
        ringtone.start();
        ringtone.start();
        QVERIFY(ringtone.isPlaying());
        QCOMPARE(ringtone.player()->status().loops, SoundEffect::forever);
        QCOMPARE(ringtone.player()->status().volume, 0.8F);
        QTRY_VERIFY_WITH_TIMEOUT(ringtone.player()->status().playing, 20000);
        ringtone.stop();
        QVERIFY(!ringtone.isPlaying());
        QTRY_VERIFY_WITH_TIMEOUT(!ringtone.player()->status().playing, 10000);
        QTRY_COMPARE_WITH_TIMEOUT(playingStreams(), 0, 10000);
    }

    void testSoundPlaysOneCycle()
    {
        GeneratedTestSound sound(ringPath());
        sound.play();
        QCOMPARE(sound.player()->status().loops, 1);
        QTRY_VERIFY_WITH_TIMEOUT(sound.player()->status().playing, 10000);
        // One 3-second cycle: the player is not looping.
        QCOMPARE(sound.player()->status().loopsRemaining, 1);
    }
};

QTEST_MAIN(DesktopSoundTest)
#include "test_desktop_sound.moc"
