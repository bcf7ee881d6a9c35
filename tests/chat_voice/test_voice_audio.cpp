// The voice recorder and player over GStreamer on this machine: a test tone at known volumes stands in
// for the microphone, and a sound server of the test's own with a null sink for the speaker. The file
// a recording leaves is read back by the demuxer: AAC-LC, mono, 44.1 kHz, about 64 kbit/s.

#include "features/chat/voice/voice_audio.h"

#include "core/testing/wait_for.h"
#include "sound_server.h"

#include <QDataStream>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gst/gst.h>

#include <cmath>

using namespace vq;
using namespace std::chrono_literals;

namespace {

// Four seconds of a 440 Hz tone in bursts of 50 ms with 50 ms of silence between them (speech-like: the
// noise suppression lets them through, where it would damp a steady tone), peaking at the amplitude;
// above 1 the samples go beyond full scale before the recorder's conversion clips them. A float WAV
// file played at the pace of the clock.
QString tone(const QString &folder, double amplitude)
{
    constexpr int rate = 48000;
    QByteArray samples;
    QDataStream out(&samples, QIODevice::WriteOnly);
    out.setByteOrder(QDataStream::LittleEndian);
    out.setFloatingPointPrecision(QDataStream::SinglePrecision);
    for (int i = 0; i < 4 * rate; ++i) {
        const bool on = (i / (rate / 20)) % 2 == 0;
        out << float(on ? amplitude * std::sin(2 * M_PI * 440 * i / rate) : 0.0);
    }
    QByteArray wav;
    QDataStream header(&wav, QIODevice::WriteOnly);
    header.setByteOrder(QDataStream::LittleEndian);
    header.writeRawData("RIFF", 4);
    header << quint32(36 + samples.size());
    header.writeRawData("WAVEfmt ", 8);
    header << quint32(16) << quint16(3) << quint16(1) << quint32(rate) << quint32(rate * 4) << quint16(4)
           << quint16(32);
    header.writeRawData("data", 4);
    header << quint32(samples.size());
    const QString path = folder + QStringLiteral("/tone-%1.wav").arg(amplitude);
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(wav + samples);
    return QStringLiteral("filesrc location=\"%1\" ! wavparse ! identity sync=true").arg(path);
}

// The caps of the first audio stream of an MPEG-4 file, as its demuxer reads them, and its length.
struct FileAudio {
    QString caps;
    qint64 durationMs = -1;
};

FileAudio readBack(const QString &path)
{
    GError *error = nullptr;
    GstElement *pipeline = gst_parse_launch(
        QStringLiteral("filesrc location=\"%1\" ! qtdemux ! fakesink name=out").arg(path).toUtf8().constData(), &error);
    if (error)
        g_error_free(error);
    FileAudio out;
    if (!pipeline)
        return out;
    gst_element_set_state(pipeline, GST_STATE_PAUSED);
    gst_element_get_state(pipeline, nullptr, nullptr, 10 * GST_SECOND);
    GstElement *sink = gst_bin_get_by_name(GST_BIN(pipeline), "out");
    GstPad *pad = gst_element_get_static_pad(sink, "sink");
    if (GstCaps *caps = gst_pad_get_current_caps(pad)) {
        gchar *text = gst_caps_to_string(caps);
        out.caps = QString::fromUtf8(text);
        g_free(text);
        gst_caps_unref(caps);
    }
    gint64 duration = 0;
    if (gst_element_query_duration(pipeline, GST_FORMAT_TIME, &duration))
        out.durationMs = duration / GST_MSECOND;
    gst_object_unref(pad);
    gst_object_unref(sink);
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(pipeline);
    return out;
}

} // namespace

class VoiceAudioTest : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;

    std::unique_ptr<SystemVoiceRecorder> recorder(SystemVoicePlayer &player, double volume)
    {
        SystemVoiceAudioOptions options;
        options.source = tone(m_dir.path(), volume);
        options.folder = m_dir.path();
        return std::make_unique<SystemVoiceRecorder>(options, [&player] { return player.echoProbe(); });
    }

private Q_SLOTS:
    // The recording's file, its format and its length.
    void recordsAnMpeg4AacFile()
    {
        SystemVoicePlayer player;
        auto rec = recorder(player, 0.1);
        QVERIFY(rec->hasPermission());
        const QString path = rec->newPath();
        QVERIFY2(QRegularExpression(QStringLiteral("^%1/voice-[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-"
                                                   "[0-9a-f]{12}\\.m4a$")
                                        .arg(QRegularExpression::escape(m_dir.path())))
                     .match(path)
                     .hasMatch(),
                 qPrintable(path));
        QSignalSpy levels(rec.get(), &VoiceRecorder::level);
        testing::waitFor(rec->start(path));
        // Ten levels a second: about two seconds of sound.
        QTRY_VERIFY_WITH_TIMEOUT(levels.count() >= 20, 20000);
        const std::optional<QString> done = testing::waitFor(rec->stop());
        QCOMPARE(done, std::optional(path));
        const qint64 bytes = rec->lengthOf(path);
        QVERIFY(bytes > 0);

        const FileAudio audio = readBack(path);
        QVERIFY2(audio.caps.startsWith(QStringLiteral("audio/mpeg")), qPrintable(audio.caps));
        QVERIFY2(audio.caps.contains(QStringLiteral("mpegversion=(int)4")), qPrintable(audio.caps));
        QVERIFY2(audio.caps.contains(QStringLiteral("profile=(string)lc")), qPrintable(audio.caps));
        QVERIFY2(audio.caps.contains(QStringLiteral("rate=(int)44100")), qPrintable(audio.caps));
        QVERIFY2(audio.caps.contains(QStringLiteral("channels=(int)1")), qPrintable(audio.caps));
        QVERIFY2(audio.durationMs >= 1500, qPrintable(QString::number(audio.durationMs)));
        // About 64 kbit/s (the container and the encoder's first frames add a little).
        const double kbits = bytes * 8.0 / audio.durationMs;
        QVERIFY2(kbits > 48 && kbits < 80, qPrintable(QString::number(kbits)));

        testing::waitFor(rec->deleteFile(path));
        QCOMPARE(rec->lengthOf(path), qint64(-1));
    }

    // The level reported for a tone: (dBFS + 50) / 50, clamped to 0..1.
    void reportsLevels_data()
    {
        QTest::addColumn<double>("volume");
        QTest::addColumn<double>("expected");
        QTest::newRow("-20 dBFS") << 0.1 << 0.6;
        QTest::newRow("-60 dBFS") << 0.001 << 0.0;
        QTest::newRow("+3 dBFS") << 1.4125 << 1.0;
    }
    void reportsLevels()
    {
        QFETCH(double, volume);
        QFETCH(double, expected);
        SystemVoicePlayer player;
        auto rec = recorder(player, volume);
        const QString path = rec->newPath();
        QList<double> seen;
        connect(rec.get(), &VoiceRecorder::level, this, [&](double value) { seen << value; });
        testing::waitFor(rec->start(path));
        QTRY_VERIFY_WITH_TIMEOUT(seen.size() >= 15, 20000);
        testing::waitFor(rec->cancel());
        QCOMPARE(rec->lengthOf(path), qint64(-1));
        // The first reports may still see the filters settle: the later ones hold the tone's level (the
        // echo canceller and the noise suppression take about 2 dB off these bursts).
        const double last = seen.last();
        QVERIFY2(qAbs(last - expected) < 0.05, qPrintable(QString::number(last)));
    }

    void missingFiles()
    {
        SystemVoicePlayer player;
        auto rec = recorder(player, 0.1);
        const QString path = m_dir.filePath(QStringLiteral("voice-none.m4a"));
        QCOMPARE(rec->lengthOf(path), qint64(-1));
        testing::waitFor(rec->deleteFile(path));
        // Stopping before any recording gives nothing.
        QCOMPARE(testing::waitFor(rec->stop()), std::optional<QString>());
    }

    // At sign-out the recordings left in the temporary folder go; nothing else does.
    void leftoverRecordingsAreRemoved()
    {
        QTemporaryDir folder;
        const QStringList names{"voice-1b4e28ba-2fa1-4d3b-a3f5-ef19b5a7633b.m4a", "voice-x.txt", "other.m4a"};
        for (const QString &name : names) {
            QFile file(folder.filePath(name));
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        removeLeftoverVoiceRecordings(folder.path());
        QCOMPARE(QDir(folder.path()).entryList(QDir::Files, QDir::Name), (QStringList{"other.m4a", "voice-x.txt"}));
    }

    void stoppingThePlayerBeforeAnyPlayCreatesNothing()
    {
        SystemVoicePlayer player;
        QSignalSpy phases(&player, &VoicePlayer::phaseChanged);
        testing::waitFor(player.stop());
        QVERIFY(!player.created());
        QCOMPARE(phases.count(), 0);
    }

    // A recording played into a null sink of a sound server of our own: it plays, pauses, seeks and
    // plays to its end; a missing file fails.
    void playsARecording()
    {
        test::SoundServer server{{QStringLiteral("sink_name=voice")}};
        QVERIFY(server.start());

        SystemVoicePlayer player;
        QString path;
        {
            auto rec = recorder(player, 0.1);
            path = rec->newPath();
            QSignalSpy levels(rec.get(), &VoiceRecorder::level);
            testing::waitFor(rec->start(path));
            QTRY_VERIFY_WITH_TIMEOUT(levels.count() >= 15, 20000);
            QVERIFY(testing::waitFor(rec->stop()).has_value());
        }

        QList<VoicePlayerPhase> phases;
        QList<std::chrono::milliseconds> positions;
        connect(&player, &VoicePlayer::phaseChanged, this, [&](VoicePlayerPhase p) { phases << p; });
        connect(&player, &VoicePlayer::positionChanged, this, [&](std::chrono::milliseconds at) { positions << at; });
        testing::waitFor(player.play(path, 500ms));
        QCOMPARE(phases, QList{VoicePlayerPhase::playing});
        // It plays into the server's null sink, from half a second on.
        QTRY_VERIFY_WITH_TIMEOUT(!positions.isEmpty(), 10000);
        QVERIFY2(positions.first() >= 500ms, qPrintable(QString::number(positions.first().count())));
        testing::waitFor(player.pause());
        testing::waitFor(player.seek(100ms));
        testing::waitFor(player.resume());
        QTRY_VERIFY_WITH_TIMEOUT(phases.contains(VoicePlayerPhase::completed), 20000);
        QCOMPARE(phases.mid(0, 3),
                 (QList{VoicePlayerPhase::playing, VoicePlayerPhase::paused, VoicePlayerPhase::playing}));

        bool failed = false;
        try {
            testing::waitFor(player.play(m_dir.filePath(QStringLiteral("gone.m4a")), 0ms));
        } catch (const VoiceAudioError &) {
            failed = true;
        }
        QVERIFY(failed);
        QFile::remove(path);
    }
};

QTEST_GUILESS_MAIN(VoiceAudioTest)
#include "test_voice_audio.moc"
