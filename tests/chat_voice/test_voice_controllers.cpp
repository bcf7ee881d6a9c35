// The voice recording and playback controllers on the fake clock, over a recorder and a player without
// sound, the real file gateway in a temporary folder and a transfer list driven by hand: short and
// long recordings, the length limit, the waveform, a call that comes up, and playback from the cache,
// after a download, and of files at the target that are not whole.

#include "features/chat/testing/chat_rig.h"
#include "features/chat/testing/voice_fakes.h"
#include "features/chat/voice/voice_controllers.h"
#include "features/chat/voice/voice_views.h"
#include "features/files/file_gateway.h"

#include "core/testing/wait_for.h"

#include <QTemporaryDir>
#include <QTest>

using namespace vq;
using namespace vq::testing;
using namespace vq::test;
using namespace std::chrono_literals;

// Tests the two voice controllers against fakes that the tests steer by hand, and the plain
// functions the views draw with. init() builds a new fixture before each test run, and recording()
// and playback() wire a controller to it. Recording tests move time by advancing the clock;
// playback tests put a file at the download target or replace the transfer list, then read the
// state and the calls the player noted. Both controllers watch the same call flag, which ends or
// refuses their work. Idle equals a default-constructed state, and comparing with that shows that
// nothing was left behind.
Q_DECLARE_METATYPE(QList<double>)

class VoiceControllersTest : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_dir;
    // Shared with the recording controller, as m_files is with the playback one. The recorder,
    // player, call flag and transfers are handed over as raw pointers and must outlive the
    // controllers, which are locals of the test functions.
    std::shared_ptr<FakeClock> m_clock;
    std::unique_ptr<FakeVoiceRecorder> m_recorder;
    std::unique_ptr<FakeVoicePlayer> m_player;
    // True while a call is up. Setting it during a test is how a call arrives.
    std::unique_ptr<Observable<bool>> m_call;
    std::shared_ptr<IoFileGateway> m_files;
    std::unique_ptr<TestTransfers> m_transfers;
    // Every request made through the download callback, including those that queue no job because
    // a file is already there.
    QList<NodeRef> m_downloads;
    // In milliseconds, so five minutes. The controller asks for it through a callback, which lets
    // a test change it before the start.
    qint64 m_limit = 300000;

    std::unique_ptr<VoiceRecordingController> recording()
    {
        VoiceRecordingController::Dependencies deps;
        deps.recorder = m_recorder.get();
        deps.clock = m_clock;
        deps.callScreen = m_call.get();
        deps.limitMs = [this] { return m_limit; };
        return std::make_unique<VoiceRecordingController>(std::move(deps));
    }

    std::unique_ptr<VoicePlaybackController> playback()
    {
        VoicePlaybackController::Dependencies deps;
        deps.player = m_player.get();
        deps.transfers = m_transfers.get();
        // The node is taken by value because the coroutine suspends below; a reference could be
        // left dangling by then.
        deps.download = [this](NodeRef ref) -> Task<> {
            m_downloads << ref;
            // Like the transfer controller: nothing queued while a file is at the target.
            const QString target = co_await m_files->downloadTarget(ref.id, 0, ref.name);
            // A length of 0 already counts as a file being there. That is why an empty file at the
            // target leads to no new download.
            if (m_files->lengthOf(target) >= 0)
                co_return;
            // The status keeps its default here. A test later copies this job, sets its end status
            // and puts it back into the list.
            Transfer job;
            job.id = QStringLiteral("download-") + ref.id;
            job.kind = TransferKind::download;
            job.nodeId = ref.id;
            job.localPath = target;
            job.sizeBytes = ref.sizeBytes;
            m_transfers->set({job});
        };
        deps.files = m_files;
        deps.callScreen = m_call.get();
        return std::make_unique<VoicePlaybackController>(std::move(deps));
    }

    // A voice message of durationMs whose audio is the node "n1" of sizeBytes.
    static Message voiceMessage(qint64 durationMs = 20000, qint64 sizeBytes = 160)
    {
        Message m;
        m.id = QStringLiteral("m1");
        NodeRef audio;
        audio.id = QStringLiteral("n1");
        audio.name = QStringLiteral("nagranie-20250307-090502.m4a");
        // The size a file at the target is measured against: 160 bytes are whole, 0 or 100 are
        // not.
        audio.sizeBytes = sizeBytes;
        audio.mime = QStringLiteral("audio/mp4");
        m.attachments = {audio};
        // With the default 20000 ms, a seek to 0.25 means 5000 ms and one to 0.5 means 10000 ms.
        m.voice = VoiceNote{durationMs, {10, 20}};
        return m;
    }

    // Puts bytes at the message's download target.
    QString placeAudio(qint64 bytes)
    {
        // The id and the name must match those in voiceMessage(), or the file would lie at a path
        // the controller does not look at.
        const QString target =
            waitFor(m_files->downloadTarget(QStringLiteral("n1"), 0, QStringLiteral("nagranie-20250307-090502.m4a")));
        // The file is closed when the function returns, so its full length is on disk before the
        // caller goes on.
        QFile file(target);
        file.open(QIODevice::WriteOnly);
        file.write(QByteArray(bytes, 'a'));
        return target;
    }

    // Records for the given number of ticks.
    std::optional<RecordedVoice> record(VoiceRecordingController &controller, int ticks)
    {
        // Nothing is returned both when the start is refused and when finish() drops the
        // recording, so a test that expects nothing should check the state too.
        if (waitFor(controller.start(QStringLiteral("c1"))) != VoiceStartResult::started)
            return std::nullopt;
        // A tick is 100 ms: 4 ticks make 0.4 s.
        m_clock->advance(VoiceRecordingController::tick * ticks);
        return waitFor(controller.finish());
    }

private Q_SLOTS:
    // Runs before each data row as well, so rows do not see each other's files or calls. A new
    // recorder also starts its file names again at voice-1.
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        m_clock = std::make_shared<FakeClock>();
        m_recorder = std::make_unique<FakeVoiceRecorder>(m_dir->path());
        m_player = std::make_unique<FakeVoicePlayer>();
        m_call = std::make_unique<Observable<bool>>(false);
        m_files = std::make_shared<IoFileGateway>(m_dir->filePath(QStringLiteral("up")),
                                                  m_dir->filePath(QStringLiteral("down")));
        m_transfers = std::make_unique<TestTransfers>();
        // These two are plain values that are not rebuilt above, so they are reset by hand.
        m_downloads.clear();
        m_limit = 300000;
    }

    void shortRecordingsAreDropped_data()
    {
        QTest::addColumn<int>("ticks");
        QTest::addColumn<bool>("kept");
        // The shortest recording kept is 500 ms, that length included.
        QTest::newRow("0.4 s") << 4 << false;
        QTest::newRow("0.5 s") << 5 << true;
    }
    void shortRecordingsAreDropped()
    {
        QFETCH(int, ticks);
        QFETCH(bool, kept);
        auto controller = recording();
        const std::optional<RecordedVoice> voice = record(*controller, ticks);
        QCOMPARE(voice.has_value(), kept);
        const QString path = m_dir->filePath(QStringLiteral("voice-1.m4a"));
        // Dropping a recording also deletes its file; otherwise short taps would fill the folder.
        QCOMPARE(QFileInfo::exists(path), kept);
        if (kept) {
            QCOMPARE(voice->path, path);
            QCOMPARE(voice->durationMs, 500);
            QCOMPARE(voice->bytes, 1000);
            // No level was sent, and the waveform is then a single 0 and not an empty list.
            QCOMPARE(voice->waveform, QList<int>{0});
        }
        QCOMPARE(controller->state(), VoiceRecordingState{});
    }

    void stopsAtTheLimit_data()
    {
        QTest::addColumn<qint64>("limit");
        QTest::newRow("default 5 min") << qint64(300000);
        QTest::newRow("status 60 s") << qint64(60000);
    }
    void stopsAtTheLimit()
    {
        QFETCH(qint64, limit);
        m_limit = limit;
        auto controller = recording();
        QCOMPARE(waitFor(controller->start(QStringLiteral("c1"))), VoiceStartResult::started);
        // Stops one tick short of the limit, to show that the recording is not ended early.
        m_clock->advance(std::chrono::milliseconds(limit) - 100ms);
        QCOMPARE(controller->state().phase, VoiceRecordingPhase::recording);
        m_clock->advance(100ms);
        // Polled for, because stopping the recorder is asynchronous and may end after the clock
        // has moved.
        QTRY_COMPARE(controller->state().phase, VoiceRecordingPhase::stopped);
        QVERIFY(controller->state().limitReached);
        QCOMPARE(controller->state().elapsed, std::chrono::milliseconds(limit));
        // Nothing ticks any more.
        QCOMPARE(m_clock->pending(), 0);
        // The automatic stop keeps the file and the length until finish() collects them; after
        // that the controller is idle again.
        const std::optional<RecordedVoice> voice = waitFor(controller->finish());
        QVERIFY(voice);
        QCOMPARE(voice->durationMs, limit);
        QCOMPARE(controller->state(), VoiceRecordingState{});
        QVERIFY(QFileInfo::exists(voice->path));
    }

    void waveform_data()
    {
        QTest::addColumn<QList<double>>("levels");
        QTest::addColumn<QList<int>>("expected");
        QList<double> thirty;
        QList<int> thirtyValues;
        // The levels become whole percentages by rounding. Cutting off would not do: 0.29 * 100
        // comes out just below 29 in floating point and would give 28.
        for (int i = 0; i < 30; ++i) {
            thirty << i / 100.0;
            thirtyValues << i;
        }
        // More than 48 levels are gathered into 48 buckets, and the loudest of each counts. An
        // average would give 25 for bucket 0 where 50 is expected.
        QList<double> hundred(100, 0.0);
        // Bucket 0 covers levels 0 and 1; bucket 47 covers 97 to 99.
        hundred[1] = 0.5;
        // Level 2 is the first of bucket 1, so this value catches a bucket border that is off by
        // one.
        hundred[2] = 0.9;
        hundred[97] = 0.3;
        // Louder than the 0.3 in the same bucket and above full scale, so the bucket becomes 100.
        hundred[99] = 1.7;
        QList<int> hundredValues(48, 0);
        hundredValues[0] = 50;
        hundredValues[1] = 90;
        hundredValues[47] = 100;
        QTest::newRow("none") << QList<double>{} << QList<int>{0};
        QTest::newRow("30 levels") << thirty << thirtyValues;
        QTest::newRow("100 levels") << hundred << hundredValues;
        // 0.005 is half a percent and rounds up to 1, -0.2 is raised to 0, and 0.994 is 99.4
        // percent and rounds down to 99.
        QTest::newRow("rounded, clamped") << QList<double>{0.005, -0.2, 0.994} << QList<int>{1, 0, 99};
    }
    void waveform()
    {
        QFETCH(QList<double>, levels);
        QFETCH(QList<int>, expected);
        QCOMPARE(voiceWaveformOf(levels), expected);
    }

    // The live bars keep the newest 40 levels; the message gets all of them.
    void levelsFeedTheBarsAndTheWaveform()
    {
        auto controller = recording();
        QCOMPARE(waitFor(controller->start(QStringLiteral("c1"))), VoiceStartResult::started);
        for (int i = 0; i < 100; ++i) {
            // Sends 0.00 to 0.99 in steps of a hundredth, one per tick, so a value names its place
            // in the sequence.
            m_recorder->send(i / 100.0);
            m_clock->advance(100ms);
        }
        QCOMPARE(controller->state().levels.size(), 40);
        // The last 40 of the hundred are 0.60 to 0.99, so the oldest bar left is 0.6.
        QCOMPARE(controller->state().levels.first(), 0.6);
        QCOMPARE(controller->state().elapsed, 10000ms);
        const auto voice = waitFor(controller->finish());
        QCOMPARE(voice->waveform.size(), 48);
        // The first bucket holds 0.00 and 0.01, and the louder gives 1. Had the waveform been made
        // from the 40 live bars, it would begin at 60.
        QCOMPARE(voice->waveform.first(), 1);
        QCOMPARE(voice->waveform.last(), 99);
    }

    void startResults()
    {
        auto controller = recording();
        m_recorder->permission = false;
        QCOMPARE(waitFor(controller->start(QStringLiteral("c1"))), VoiceStartResult::denied);
        QCOMPARE(controller->state(), VoiceRecordingState{});
        m_recorder->permission = true;
        m_recorder->failStart = true;
        QCOMPARE(waitFor(controller->start(QStringLiteral("c1"))), VoiceStartResult::failed);
        // A failed start must leave the controller idle, or the next attempt would meet a
        // half-started recording.
        QCOMPARE(controller->state(), VoiceRecordingState{});
        // The file the failed start left is gone.
        QVERIFY(QDir(m_dir->path()).entryList({QStringLiteral("voice-*")}).isEmpty());
        m_recorder->failStart = false;
        m_call->set(true);
        QCOMPARE(waitFor(controller->start(QStringLiteral("c1"))), VoiceStartResult::inCall);
        // Of the three attempts, the one that failed is the one that reached the recorder. A
        // missing permission and a call in progress are both found before it is started.
        QCOMPARE(m_recorder->starts, 1);
    }

    void anotherComposerDiscardsTheFirstRecording()
    {
        auto controller = recording();
        QCOMPARE(waitFor(controller->start(QStringLiteral("c1"))), VoiceStartResult::started);
        m_clock->advance(2s);
        // One controller serves all composers, each known by its key. Starting for another key
        // ends the first recording without a finish(), and its file goes.
        QCOMPARE(waitFor(controller->start(QStringLiteral("c2/thread/r1"))), VoiceStartResult::started);
        QVERIFY(!QFileInfo::exists(m_dir->filePath(QStringLiteral("voice-1.m4a"))));
        QVERIFY(controller->state().activeFor(QStringLiteral("c2/thread/r1")));
        QVERIFY(!controller->state().activeFor(QStringLiteral("c1")));
        // The two seconds of the first recording are not carried over to the second.
        QCOMPARE(controller->state().elapsed, 0ms);
    }

    void aRingingCallDeletesTheRecording()
    {
        auto controller = recording();
        QCOMPARE(waitFor(controller->start(QStringLiteral("c1"))), VoiceStartResult::started);
        m_clock->advance(3s);
        m_call->set(true);
        // Polled for, since cancelling the recorder and deleting the file take place
        // asynchronously after the flag is set.
        QTRY_COMPARE(controller->state(), VoiceRecordingState{});
        QCOMPARE(m_recorder->cancels, 1);
        QVERIFY(QDir(m_dir->path()).entryList({QStringLiteral("voice-*")}).isEmpty());
        // The tick has to end with the recording, or it would go on counting for an idle
        // controller.
        QCOMPARE(m_clock->pending(), 0);
    }

    // --- playback ---

    void playsACachedFileAndTogglesIt()
    {
        const QString target = placeAudio(160);
        auto controller = playback();
        QCOMPARE(waitFor(controller->toggle(voiceMessage())), VoicePlayResult::ok);
        QCOMPARE(controller->state().phase, VoicePlaybackPhase::playing);
        QCOMPARE(m_player->played.size(), 1);
        QCOMPARE(m_player->played.first().path, target);
        // A whole file at the target is played directly, without asking for a download.
        QVERIFY(m_downloads.isEmpty());
        m_player->reach(4000ms);
        QCOMPARE(controller->state().position, 4000ms);
        QCOMPARE(waitFor(controller->toggle(voiceMessage())), VoicePlayResult::ok);
        QCOMPARE(controller->state().phase, VoicePlaybackPhase::paused);
        // Resumes at the position where it paused. The list of calls below proves that the file
        // was not played anew from the start.
        QCOMPARE(waitFor(controller->toggle(voiceMessage())), VoicePlayResult::ok);
        QCOMPARE(controller->state().phase, VoicePlaybackPhase::playing);
        QCOMPARE(controller->state().position, 4000ms);
        QCOMPARE(m_player->calls, (QStringList{"play", "pause", "resume"}));
        // Reaching the end forgets the message and the position, so the controller is idle and not
        // paused at the end.
        m_player->complete();
        QCOMPARE(controller->state(), VoicePlaybackState{});
    }

    void seekingAMessageNotPlayingStartsThere()
    {
        placeAudio(160);
        auto controller = playback();
        QCOMPARE(waitFor(controller->seek(voiceMessage(), 0.5)), VoicePlayResult::ok);
        // Half of 20000 ms. The position is handed over with the play call, so the beginning is
        // not heard first.
        QCOMPARE(m_player->played.first().position, 10000ms);
        QCOMPARE(controller->state().position, 10000ms);
        // Seeking the current message moves the player.
        QCOMPARE(waitFor(controller->seek(voiceMessage(), 1.5)), VoicePlayResult::ok);
        QCOMPARE(m_player->calls.last(), QStringLiteral("seek 20000"));
        QCOMPARE(controller->state().position, 20000ms);
    }

    // Not yet downloaded: loading until the download is done, then from the start position; toggling
    // while loading does nothing; a failed download returns to idle.
    void downloadsFirst_data()
    {
        QTest::addColumn<bool>("succeeds");
        QTest::newRow("done") << true;
        QTest::newRow("failed") << false;
    }
    void downloadsFirst()
    {
        QFETCH(bool, succeeds);
        auto controller = playback();
        // The answer is ok although nothing plays yet. The position, a quarter of 20000 ms, must
        // be remembered until the download ends.
        QCOMPARE(waitFor(controller->seek(voiceMessage(), 0.25)), VoicePlayResult::ok);
        QCOMPARE(m_downloads.size(), 1);
        QCOMPARE(controller->state().phase, VoicePlaybackPhase::loading);
        QCOMPARE(waitFor(controller->toggle(voiceMessage())), VoicePlayResult::ok);
        QCOMPARE(controller->state().phase, VoicePlaybackPhase::loading);
        Transfer job = m_transfers->transfers().first();
        job.status = succeeds ? TransferJobStatus::done : TransferJobStatus::failed;
        // The file has to be in place before the list reports the job as done, because the
        // controller then goes on to play it.
        if (succeeds)
            placeAudio(160);
        m_transfers->set({job});
        if (succeeds) {
            // After a success there are still asynchronous steps before the sound starts, so this
            // is polled for; a failure is already visible when set() returns.
            QTRY_COMPARE(controller->state().phase, VoicePlaybackPhase::playing);
            QCOMPARE(m_player->played.first().position, 5000ms);
        } else {
            QCOMPARE(controller->state(), VoicePlaybackState{});
            QVERIFY(m_player->played.isEmpty());
        }
    }

    // A file at the target that is not whole starts no download: the playback fails at once.
    void filesAtTheTargetThatAreNotWhole_data()
    {
        QTest::addColumn<qint64>("bytes");
        // The message promises 160 bytes, so both an empty file and one of 100 bytes are too short
        // to play.
        QTest::newRow("empty") << qint64(0);
        QTest::newRow("cut off") << qint64(100);
    }
    void filesAtTheTargetThatAreNotWhole()
    {
        QFETCH(qint64, bytes);
        placeAudio(bytes);
        auto controller = playback();
        QCOMPARE(waitFor(controller->toggle(voiceMessage())), VoicePlayResult::failed);
        // The download was asked for once, but the callback found a file and queued no job. The
        // controller must notice this, or it would stay in loading with nothing to wait for.
        QCOMPARE(m_downloads.size(), 1);
        QCOMPARE(controller->state(), VoicePlaybackState{});
        QVERIFY(m_player->played.isEmpty());
    }

    void failures()
    {
        auto controller = playback();
        Message bare = voiceMessage();
        // Without an attachment there is no audio to look for, so the toggle fails before the
        // player is touched.
        bare.attachments.clear();
        QCOMPARE(waitFor(controller->toggle(bare)), VoicePlayResult::failed);
        placeAudio(160);
        m_player->failPlay = true;
        QCOMPARE(waitFor(controller->toggle(voiceMessage())), VoicePlayResult::failed);
        QCOMPARE(controller->state(), VoicePlaybackState{});
        m_player->failPlay = false;
        // The same message plays after the failure, so a failed attempt leaves nothing that blocks
        // the next.
        QCOMPARE(waitFor(controller->toggle(voiceMessage())), VoicePlayResult::ok);
        // A call stops the playback; nothing plays during it.
        m_call->set(true);
        QCOMPARE(controller->state(), VoicePlaybackState{});
        QCOMPARE(m_player->calls.last(), QStringLiteral("stop"));
        // Toggle and seek can both start a playback, so both have to refuse during a call.
        QCOMPARE(waitFor(controller->toggle(voiceMessage())), VoicePlayResult::inCall);
        QCOMPARE(waitFor(controller->seek(voiceMessage(), 0.5)), VoicePlayResult::inCall);
    }
    // --- what the views draw ---

    void waveformBars_data()
    {
        QTest::addColumn<int>("values");
        QTest::addColumn<double>("width");
        QTest::addColumn<QList<int>>("indices");
        QList<int> all;
        for (int i = 0; i < 48; ++i)
            all << i;
        // 100 px give 20 bars for 48 values, a step of 2.4 rounded down: bar 1 takes index 2, bar
        // 3 takes 7 (7.2) and bar 19 takes 45 (45.6).
        QTest::newRow("48 on 100 px") << 48 << 100.0 << QList<int>{0,  2,  4,  7,  9,  12, 14, 16, 19, 21,
                                                                   24, 26, 28, 31, 33, 36, 38, 40, 43, 45};
        // There is room for 60 bars, but no more are drawn than there are values, so each value is
        // shown once.
        QTest::newRow("48 on 300 px") << 48 << 300.0 << all;
        // At least one bar is drawn, even without any width.
        QTest::newRow("width 0") << 48 << 0.0 << QList<int>{0};
        // With no values the result is a single bar of height 0, so the caller does not get an
        // empty list.
        QTest::newRow("none") << 0 << 100.0 << QList<int>{0};
    }
    void waveformBars()
    {
        QFETCH(int, values);
        QFETCH(double, width);
        QFETCH(QList<int>, indices);
        // Value i is i, so the bars name the indices they sampled.
        QList<int> given;
        for (int i = 0; i < values; ++i)
            given << i;
        QCOMPARE(voiceWaveformBars(given, width), indices);
    }

    void barsAndLimits()
    {
        QCOMPARE(voiceWaveformBarCount(100), 20);
        // At 5 px a bar this width would hold 1000, but the count ends at 200.
        QCOMPARE(voiceWaveformBarCount(5000), 200);
        // 0:05 of 0:20: the bars whose centres lie in the first quarter.
        const double progress = voiceProgress(5000ms, 20000ms);
        QCOMPARE(progress, 0.25);
        // The centre of bar 4 lies at 4.5 / 20 = 0.225, before 0.25; that of bar 5 lies at 0.275,
        // after it.
        QVERIFY(voiceBarPlayed(4, 20, progress));
        QVERIFY(!voiceBarPlayed(5, 20, progress));
        // A length of zero gives no progress and is not divided by.
        QCOMPARE(voiceProgress(5000ms, 0ms), 0.0);
        // A position past the stated length is held at 1, so the bars cannot run beyond the end.
        QCOMPARE(voiceProgress(30000ms, 20000ms), 1.0);
        // 90 seconds are one and a half minutes and are given as 2, not cut down to 1.
        QCOMPARE(voiceLimitMinutes(90000), 2);
        QCOMPARE(voiceLimitMinutes(300000), 5);
    }
};

QTEST_GUILESS_MAIN(VoiceControllersTest)
#include "test_voice_controllers.moc"
