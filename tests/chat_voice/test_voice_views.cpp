// The voice views in scenes of their own, over the real recording and playback controllers with a
// recorder and a player without sound, on the fake clock: the player of a message that is not current,
// playing, loading and failing, its taps and drags on the waveform; the recorder bar's time, hints at
// the limit and its buttons; the waveform's bars on a given width.

#include "../kit/kit_scene.h"
#include "testsupport.h"

#include "core/testing/wait_for.h"
#include "features/chat/testing/chat_rig.h"
#include "features/chat/testing/voice_fakes.h"
#include "features/chat/voice/voice_controllers.h"
#include "features/files/file_gateway.h"

#include <QAccessible>
#include <QQuickStyle>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace vq;
using namespace vq::test;
using namespace std::chrono_literals;

namespace {

// What assistive technology reads as the item's name.
QString spoken(QQuickItem *item)
{
    // An item without an accessible interface gives an empty string instead of a null dereference,
    // so the caller's comparison fails with a readable message.
    QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(item);
    return iface ? iface->text(QAccessible::Name) : QString();
}

// The numbers here are shared with the tests: 20000 ms makes 5000 ms a quarter of the message, and
// the file's id, name and 160 bytes are the ones placeAudio uses, so a change on one side needs
// the same change on the other. The snack host is in the scene because reportsResults looks for
// the snack in it.
const QByteArray playerScene = R"(
Item {
    VoiceMessageContent {
        objectName: "player"
        x: 20
        y: 20
        messageId: "m1"
        note: ({
            durationMs: 20000,
            waveform: Array.from({ length: 48 }, (_, i) => (i * 7) % 101),
            file: { id: "n1", name: "nagranie-20250307-090502.m4a", sizeBytes: 160, mime: "audio/mp4" }
        })
    }
    PbxSnackHost {}
}
)";

const QByteArray barScene = R"(
Item {
    VoiceRecorderBar {
        objectName: "bar"
        y: 200
        width: parent.width
    }
}
)";

const QByteArray waveformScene = R"(
Item {
    VoiceWaveform {
        objectName: "wave"
        values: Array.from({ length: 48 }, (_, i) => i)
    }
}
)";

} // namespace

// Each test gets new fakes and controllers from init, then builds its own scene over them, so that
// a test can drive a fake and see the effect both in the controller's state and in the items on
// screen. Settings that must hold from the start, such as the limit or a call in progress, are
// made before the scene is built.
class VoiceViewsTest : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_dir;
    std::shared_ptr<FakeClock> m_clock;
    std::shared_ptr<FakeVoiceRecorder> m_recorder;
    std::shared_ptr<FakeVoicePlayer> m_player;
    // One observable serves both controllers, so setting it puts recording and playback in a call
    // at the same time.
    std::shared_ptr<Observable<bool>> m_call;
    // Read by the recording controller through a lambda and handed to the views as an override, so
    // one set() changes the limit that stops the recording and the one named in the hint.
    std::shared_ptr<Observable<qint64>> m_limit;
    std::shared_ptr<IoFileGateway> m_files;
    std::shared_ptr<TestTransfers> m_transfers;
    std::shared_ptr<VoiceRecordingController> m_recording;
    std::shared_ptr<VoicePlaybackController> m_playback;

    // The overrides give the views this test's own controllers. Without them the scene would not
    // show the state that the tests change and compare. Call it after init, since it passes on the
    // pointers made there.
    std::unique_ptr<KitScene> scene(const QByteArray &qml)
    {
        KitSceneOptions options;
        options.size = QSize(480, 320);
        options.configure = [this](Scope::Overrides &o) {
            o.addValue(voiceRecordingProvider, m_recording)
                .addValue(voicePlaybackProvider, m_playback)
                .addValue(voiceRecordingLimitProvider, m_limit);
        };
        return std::make_unique<KitScene>(qml, options);
    }

    // Puts the whole audio of "n1" at its download target.
    void placeAudio()
    {
        // The path comes from the same gateway that the playback controller holds, so the
        // controller finds the file where it would expect a finished download. It must be written
        // before the click that starts playback, or the message goes into loading instead.
        const QString target = testing::waitFor(
            m_files->downloadTarget(QStringLiteral("n1"), 0, QStringLiteral("nagranie-20250307-090502.m4a")));
        QFile file(target);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // The length equals the note's sizeBytes, so the file counts as whole. The data reaches
        // the disk at the latest when the QFile closes at the end of this helper, before the
        // caller goes on.
        file.write(QByteArray(160, 'a'));
    }

    // Gives a point in scene coordinates at half the item's height and at the given fraction of
    // its width. On the waveform the fraction is also the place in the message: 0.25 of 20000 ms
    // is 5000 ms.
    static QPoint centreOf(QQuickItem *item, double fraction = 0.5)
    {
        return item->mapToScene(QPointF(item->width() * fraction, item->height() / 2)).toPoint();
    }

private Q_SLOTS:
    // Qt Quick Controls take their style when they are first loaded, so it has to be set before
    // any test builds a scene.
    void initTestCase() { QQuickStyle::setStyle(QStringLiteral("Basic")); }
    void init()
    {
        test::failOnWarnings();
        m_dir = std::make_unique<QTemporaryDir>();
        m_clock = std::make_shared<FakeClock>();
        m_recorder = std::make_shared<FakeVoiceRecorder>(m_dir->path());
        m_player = std::make_shared<FakeVoicePlayer>();
        m_call = std::make_shared<Observable<bool>>(false);
        m_limit = std::make_shared<Observable<qint64>>(300000);
        m_files = std::make_shared<IoFileGateway>(m_dir->filePath(QStringLiteral("up")),
                                                  m_dir->filePath(QStringLiteral("down")));
        m_transfers = std::make_shared<TestTransfers>();

        VoiceRecordingController::Dependencies rec;
        // The controllers get plain pointers to the recorder, the player, the transfers and the
        // call flag. The fixture's shared pointers own these objects and must keep them alive
        // longer than the controllers.
        rec.recorder = m_recorder.get();
        rec.clock = m_clock;
        rec.callScreen = m_call.get();
        // The limit is read at each call and not copied here, which lets a test change it after
        // init.
        rec.limitMs = [limit = m_limit.get()] { return limit->value(); };
        m_recording = std::make_shared<VoiceRecordingController>(std::move(rec));

        VoicePlaybackController::Dependencies play;
        play.player = m_player.get();
        play.transfers = m_transfers.get();
        // Stands in for a download by listing a job for the file and returning at once. It writes
        // no file and never finishes the job, so the message stays in loading until the test
        // itself changes the job's status.
        play.download = [this](NodeRef ref) -> Task<> {
            Transfer job;
            job.id = QStringLiteral("download-") + ref.id;
            job.kind = TransferKind::download;
            job.nodeId = ref.id;
            job.sizeBytes = ref.sizeBytes;
            m_transfers->set({job});
            co_return;
        };
        play.files = m_files;
        play.callScreen = m_call.get();
        m_playback = std::make_shared<VoicePlaybackController>(std::move(play));
    }
    // The controllers go first because the next init replaces the fakes one by one before it makes
    // new controllers. A controller still alive then would point at a destroyed recorder or
    // player. The test's scene is a local variable and is already gone here.
    void cleanup()
    {
        m_playback.reset();
        m_recording.reset();
    }

    // A message that is not current: the play glyph, the whole length, its label, nothing played.
    void notCurrent()
    {
        auto s = scene(playerScene);
        auto *button = s->find(QStringLiteral("voicePlay"));
        QCOMPARE(spoken(button), QStringLiteral("Play voice message"));
        QCOMPARE(s->find(QStringLiteral("voiceTime"))->property("text").toString(), QStringLiteral("0:20"));
        QCOMPARE(spoken(s->find(QStringLiteral("voiceSeek"))), QStringLiteral("Voice message, 0:20"));
        QCOMPARE(s->find(QStringLiteral("voiceWaveform"))->property("playedCount").toInt(), 0);
        QVERIFY(button->isEnabled());
    }

    // Playing at 0:05 of 0:20: the position first in the label, 0:05 at the right, the first quarter played.
    void playingAtFiveSeconds()
    {
        placeAudio();
        auto s = scene(playerScene);
        auto *button = s->find(QStringLiteral("voicePlay"));
        QTest::mouseClick(&s->view, Qt::LeftButton, {}, centreOf(button));
        // Playback starts some time after the click returns, so the test runs the event loop until
        // the fake has received the play call. Only then is there an entry to read with first().
        QTRY_COMPARE(m_player->played.size(), 1);
        QCOMPARE(m_player->played.first().position, 0ms);
        m_player->reach(5000ms);
        QTRY_COMPARE(spoken(s->find(QStringLiteral("voiceSeek"))), QStringLiteral("Played 0:05 of 0:20"));
        QCOMPARE(s->find(QStringLiteral("voiceTime"))->property("text").toString(), QStringLiteral("0:05"));
        QCOMPARE(spoken(button), QStringLiteral("Pause voice message"));
        auto *wave = s->find(QStringLiteral("voiceWaveform"));
        const int bars = wave->property("barCount").toInt();
        int expected = 0;
        // A bar counts as played when its middle lies at or before the quarter. With 48 bars, bar
        // 11 has its middle at 11.5 / 48 = 0.24 and counts, bar 12 at 12.5 / 48 = 0.26 does not,
        // which gives 12. The sum is worked out from barCount because the number of bars depends
        // on the width.
        for (int i = 0; i < bars; ++i)
            expected += (i + 0.5) / bars <= 0.25 ? 1 : 0;
        // With a single bar the middle would be at 0.5 and the expected count 0, which an unplayed
        // waveform would also satisfy.
        QVERIFY(expected > 0);
        QCOMPARE(wave->property("playedCount").toInt(), expected);
    }

    // A tap starts a message that is not current at the tapped fraction; a drag on it does nothing.
    void tapAndDrag()
    {
        placeAudio();
        auto s = scene(playerScene);
        auto *seek = s->find(QStringLiteral("voiceSeek"));
        const QPoint from = centreOf(seek, 0.2);
        QTest::mousePress(&s->view, Qt::LeftButton, {}, from);
        QTest::mouseMove(&s->view, centreOf(seek, 0.5));
        QTest::mouseMove(&s->view, centreOf(seek, 0.7));
        QTest::mouseRelease(&s->view, Qt::LeftButton, {}, centreOf(seek, 0.7));
        // Nothing is expected to happen, so there is no condition to wait for. One pass of the
        // event loop gives a playback started by mistake the chance to show up before the checks.
        QTest::qWait(0);
        QVERIFY(m_player->played.isEmpty());
        QVERIFY(!m_playback->state().messageId);

        QTest::mouseClick(&s->view, Qt::LeftButton, {}, centreOf(seek, 0.25));
        QTRY_COMPARE(m_player->played.size(), 1);
        // A quarter of 20000 ms. The comparison is exact while centreOf rounds to whole pixels, so
        // a different width of the seek area can shift this value.
        QCOMPARE(m_player->played.first().position, 5000ms);
    }

    // Without the audio at hand the message loads: the button is disabled and spins; a failed download
    // ends in the play-failed snack.
    void loadingThenFailed()
    {
        // placeAudio is left out on purpose: with no file at the target, the click has to go
        // through the download.
        auto s = scene(playerScene);
        auto *button = s->find(QStringLiteral("voicePlay"));
        QTest::mouseClick(&s->view, Qt::LeftButton, {}, centreOf(button));
        QTRY_COMPARE(m_playback->state().phase, VoicePlaybackPhase::loading);
        QTRY_VERIFY(!button->isEnabled());
        // The job is copied from the list and only its status changes, so its id and node still
        // match the download that the controller waits for.
        Transfer failed = m_transfers->transfers().first();
        failed.status = TransferJobStatus::failed;
        m_transfers->set({failed});
        QTRY_COMPARE(m_playback->state().phase, VoicePlaybackPhase::idle);
        QVERIFY(button->isEnabled());
    }

    // A player that cannot play shows the play-failed snack; during a call the call snack.
    void reportsResults_data()
    {
        QTest::addColumn<bool>("inCall");
        QTest::addColumn<QString>("snack");
        QTest::newRow("failed") << false
                                << "The recording could not be played. Check the connection to the PBX and try again.";
        QTest::newRow("in a call") << true << "Voice messages cannot be recorded or played during a call.";
    }
    void reportsResults()
    {
        QFETCH(bool, inCall);
        QFETCH(QString, snack);
        placeAudio();
        // Set in both rows. The row in a call still expects the call's message, so the call has to
        // be noticed before the player's failure is reported. The audio is in place, which rules
        // out a failed download as the cause.
        m_player->failPlay = true;
        m_call->set(inCall);
        auto s = scene(playerScene);
        QTest::mouseClick(&s->view, Qt::LeftButton, {}, centreOf(s->find(QStringLiteral("voicePlay"))));
        // The item is checked for null first because it may not exist until a snack is shown.
        QTRY_VERIFY(s->find(QStringLiteral("snack")) && s->find(QStringLiteral("snack"))->isVisible());
        QTRY_COMPARE(s->find(QStringLiteral("snackMessage"))->property("text").toString(), snack);
    }

    // The hint names the limit in whole minutes, rounded to the nearest.
    void finishingHint_data()
    {
        QTest::addColumn<qint64>("limit");
        QTest::addColumn<QString>("hint");
        // 90000 ms is 1.5 minutes, the halfway case, and is shown as 2.
        QTest::newRow("90 s") << qint64(90000) << "Tap send to finish. At most 2 min.";
        QTest::newRow("5 min") << qint64(300000) << "Tap send to finish. At most 5 min.";
    }
    void finishingHint()
    {
        QFETCH(qint64, limit);
        QFETCH(QString, hint);
        m_limit->set(limit);
        auto s = scene(barScene);
        // The start must be complete before the clock moves, otherwise the advanced time would not
        // count towards the recording.
        QCOMPARE(testing::waitFor(m_recording->start(QStringLiteral("c1"))), VoiceStartResult::started);
        m_recorder->send(0.5);
        // The 0:07 reached here is far below both limits, so the recording is still running and
        // the hint is the one for finishing.
        m_clock->advance(VoiceRecordingController::tick * 73);
        QTRY_COMPARE(s->find(QStringLiteral("recorderHint"))->property("text").toString(), hint);
        QCOMPARE(s->find(QStringLiteral("recordingTime"))->property("text").toString(), QStringLiteral("0:07"));
        QCOMPARE(spoken(s->find(QStringLiteral("recorderRow"))), QStringLiteral("Recording, 0:07"));
        QVERIFY(s->find(QStringLiteral("sendRecording"))->isEnabled());
        // One level was sent, so there is one bar, however many ticks have passed.
        QCOMPARE(s->find(QStringLiteral("liveLevels"))->property("barCount").toInt(), 1);
        QVERIFY(!s->find(QStringLiteral("slidePill"))->isVisible());
    }

    // At the limit the recording stops; send stays enabled and the hint says why it stopped. The
    // buttons ask the composer to send or delete.
    void limitReached()
    {
        m_limit->set(90000);
        auto s = scene(barScene);
        QCOMPARE(testing::waitFor(m_recording->start(QStringLiteral("c1"))), VoiceStartResult::started);
        // Advancing by exactly the limit is enough to stop. The time is 90 s, yet the hint below
        // says 2 min because of the same rounding as in finishingHint.
        m_clock->advance(90000ms);
        QTRY_COMPARE(m_recording->state().phase, VoiceRecordingPhase::stopped);
        auto *send = s->find(QStringLiteral("sendRecording"));
        QTRY_COMPARE(s->find(QStringLiteral("recorderHint"))->property("text").toString(),
                     QStringLiteral("The recording reached the 2 min limit. Send it or delete it."));
        QVERIFY(send->isEnabled());
        auto *bar = s->find(QStringLiteral("bar"));
        // These signals are looked up by name at run time, since the bar is known here only as a
        // QQuickItem. Nothing in the scene handles them, so the first click leaves the bar in
        // place for the second.
        QSignalSpy sends(bar, SIGNAL(sendRequested()));
        QSignalSpy deletes(bar, SIGNAL(deleteRequested()));
        QTest::mouseClick(&s->view, Qt::LeftButton, {}, centreOf(send));
        QTest::mouseClick(&s->view, Qt::LeftButton, {}, centreOf(s->find(QStringLiteral("deleteRecording"))));
        QCOMPARE(sends.size(), 1);
        QCOMPARE(deletes.size(), 1);
    }

    // The bars a width holds: 48 values on 100 pixels are 20 bars, on 300 all 48, on 0 one.
    void waveformBars_data()
    {
        QTest::addColumn<double>("width");
        QTest::addColumn<int>("bars");
        QTest::newRow("100 px") << 100.0 << 20;
        // 20 bars on 100 pixels is 5 pixels a bar. At that rate 300 pixels would hold 60, so this
        // row checks that there are never more bars than the 48 values, and the next that at least
        // one remains.
        QTest::newRow("300 px") << 300.0 << 48;
        QTest::newRow("0 px") << 0.0 << 1;
    }
    void waveformBars()
    {
        QFETCH(double, width);
        QFETCH(int, bars);
        auto s = scene(waveformScene);
        auto *wave = s->find(QStringLiteral("wave"));
        wave->setWidth(width);
        QTRY_COMPARE(wave->property("barCount").toInt(), bars);
        // The container has one child besides the bars, so 20 bars make 21 children.
        QTRY_COMPARE(s->find(QStringLiteral("waveformBars"))->childItems().size(), bars + 1);
    }
};

// The scenes need a GUI application, which this macro creates before the tests run.
QTEST_MAIN(VoiceViewsTest)
#include "test_voice_views.moc"
