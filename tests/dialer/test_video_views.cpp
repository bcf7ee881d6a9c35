// The video views: the note under the party block, the video view's controls and time line and the
// call screen's Video control as tables of cases, then the note and the video view drawn over the
// fake engines in both themes without a QML warning, with the other side's picture on the surface.

#include "../kit/kit_scene.h"
#include "../phone/fake_phone_engine.h"
#include "../phone/fake_video_engine.h"
#include "app/theme/pbx_theme.h"
#include "features/dialer/video_view_rules.h"
#include "features/dialer/video_views.h"
#include "features/phone/video/video_call_controller.h"
#include "l10n/app_localizations.h"

#include <QTest>
#include <QtQuickTest/quicktest.h>

using namespace vq;

Q_DECLARE_METATYPE(std::optional<vq::VideoNotice>)
Q_DECLARE_METATYPE(std::optional<vq::VideoUnavailable>)

namespace {

// The expected texts below spell this name out, so changing it also means changing the rows of
// notes_data and the title and note texts checked further down.
const QString kName = QStringLiteral("Anna Nowak");

// Builds the state of a supported call, a plain voice call unless a phase is given. A
// default-constructed VideoCallState stands for the opposite case: nothingToSay and videoControl
// pass one and expect no note and no control.
VideoCallState callState(VideoPhase phase = VideoPhase::Voice)
{
    VideoCallState s;
    s.supported = true;
    s.callId = QStringLiteral("main");
    s.phase = phase;
    return s;
}

// A pattern whose corners differ, as the other side's test camera gives.
QImage testPattern()
{
    // The size keeps both colour ramps inside a byte: red reaches 63 * 4 = 252 and green 47 * 5 =
    // 235. A larger image would need smaller factors, or the values would wrap and distant pixels
    // could come out alike.
    QImage image(64, 48, QImage::Format_RGBA8888);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, qRgb(x * 4, y * 5, 128));
    }
    return image;
}

// An item of the scene by its object name, also among delegates (which are not QObject children).
QQuickItem *findItem(QQuickItem *from, const QString &name)
{
    // Depth first, the item itself before its children, and the first match wins. Visibility is
    // not looked at, so a hidden item is found too and callers that care must ask isVisible().
    if (from->objectName() == name)
        return from;
    for (QQuickItem *child : from->childItems()) {
        if (QQuickItem *found = findItem(child, name))
            return found;
    }
    return nullptr;
}

} // namespace

// Most slots call the rule functions directly on hand-built states, with no window. The last one
// goes the whole way, from a fake engine's event through the controller's state to the drawn
// items.
class TestVideoViews : public QObject {
    Q_OBJECT

    const AppLocalizationsEn m_en;

private Q_SLOTS:
    // QFETCH reads these columns by name and exact type, and each row must stream its values in
    // the order the columns are added.
    void notes_data()
    {
        QTest::addColumn<VideoCallState>("state");
        QTest::addColumn<bool>("desktop");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("warn");
        QTest::addColumn<int>("buttons");
        // Both helpers leave the phase at Voice, so the note a row expects can come only from the
        // one field it sets.
        auto notice = [](VideoNotice n) { return callState().copyWith([n](VideoCallState &s) { s.notice = n; }); };
        auto unavailable = [](VideoUnavailable u) {
            return callState().copyWith([u](VideoCallState &s) { s.unavailable = u; });
        };
        // The last value is the number of buttons: one while our request waits, two when the other
        // side asks, none on the notes that only inform.
        QTest::newRow("requesting")
            << callState(VideoPhase::Requesting) << true << "video-requesting"
            << "Waiting for Anna Nowak to turn on the camera. They will see you once they agree." << false << 1;
        QTest::newRow("incoming") << callState(VideoPhase::Incoming) << true << "video-incoming"
                                  << "If you agree, we will turn on your front camera. You can turn it off at any time."
                                  << false << 2;
        QTest::newRow("declined") << notice(VideoNotice::Declined) << true << "video-notice-declined"
                                  << "Anna Nowak is not turning on the camera now. The call stays voice." << false << 0;
        QTest::newRow("asked outside") << notice(VideoNotice::AskedOutsideNetwork) << true
                                       << "video-notice-askedOutsideNetwork"
                                       << "Anna Nowak asked for video, but you are outside the company network. For "
                                          "now, video works only on the company network."
                                       << false << 0;
        QTest::newRow("failed") << notice(VideoNotice::Failed) << true << "video-notice-failed"
                                << "Video could not start. The voice call continues." << false << 0;
        QTest::newRow("external") << unavailable(VideoUnavailable::External) << true << "video-unavailable-external"
                                  << "Video works only between colleagues in the Velloquin app." << false << 0;
        QTest::newRow("outside") << unavailable(VideoUnavailable::OutsideNetwork) << true
                                 << "video-unavailable-outsideNetwork"
                                 << "You are outside the company network. For now, video works only on the company "
                                    "network, and the voice call comes first."
                                 << false << 0;
        // This row and the next share one state and differ only in the layout flag, which decides
        // whether the text points to the system privacy settings or the phone's settings. They are
        // also the rows that expect a warning.
        QTest::newRow("no camera, desktop")
            << unavailable(VideoUnavailable::NoCamera) << true << "video-unavailable-noCamera"
            << "No camera access. Allow Velloquin to use the camera in the system privacy settings. The voice call "
               "continues."
            << true << 0;
        QTest::newRow("no camera, phone")
            << unavailable(VideoUnavailable::NoCamera) << false << "video-unavailable-noCamera"
            << "No camera access. Allow Velloquin to use the camera in the phone's settings. The voice call continues."
            << true << 0;
        // With both fields set the notice wins: the key comes from PeerNoCamera, and
        // PeerWithoutVideo stays unmentioned.
        QTest::newRow("notice before unavailable") << notice(VideoNotice::PeerNoCamera).copyWith([](VideoCallState &s) {
            s.unavailable = VideoUnavailable::PeerWithoutVideo;
        }) << true << "video-notice-peerNoCamera"
                                                   << "Anna Nowak has no camera access right now. The call stays voice."
                                                   << false << 0;
    }
    void notes()
    {
        QFETCH(VideoCallState, state);
        QFETCH(bool, desktop);
        QFETCH(QString, key);
        QFETCH(QString, text);
        QFETCH(bool, warn);
        QFETCH(int, buttons);
        const auto note = videoNote(m_en, state, kName, desktop);
        // A failed QVERIFY returns from the slot, so the dereferences below never meet an empty
        // optional.
        QVERIFY(note);
        QCOMPARE(note->key, key);
        QCOMPARE(note->text, text);
        QCOMPARE(note->warn, warn);
        QCOMPARE(note->buttons.size(), buttons);
    }

    void nothingToSay()
    {
        // No note for a quiet voice call, for running video, or for a call without video support.
        QVERIFY(!videoNote(m_en, callState(), kName, true));
        QVERIFY(!videoNote(m_en, callState(VideoPhase::Active), kName, true));
        QVERIFY(!videoNote(m_en, VideoCallState{}, kName, true));
        const auto incoming = videoNote(m_en, callState(VideoPhase::Incoming), kName, true);
        QCOMPARE(incoming->title, QStringLiteral("Anna Nowak wants to switch to video"));
        // The order of the buttons matters: the one that agrees comes last and is the primary one.
        QCOMPARE(incoming->buttons.last().label, QStringLiteral("Turn on camera"));
        QVERIFY(incoming->buttons.last().primary);
    }

    void buttonsPerPlatform()
    {
        PhoneState phone;
        const auto desktop = videoButtons(m_en, callState(VideoPhase::Active), phone, true);
        QCOMPARE(desktop.size(), 4);
        // With the camera off its button offers to turn it on and shows as toggled, and the switch
        // button stays in the row but is disabled. Positions count here: index 1 is the camera,
        // index 2 the switch.
        const auto cameraOff = callState(VideoPhase::Active).copyWith([](VideoCallState &s) { s.cameraOn = false; });
        const auto mobile = videoButtons(m_en, cameraOff, phone, false);
        QCOMPARE(mobile.size(), 5);
        QCOMPARE(mobile[1].label, QStringLiteral("Turn on camera"));
        QVERIFY(mobile[1].toggled);
        QCOMPARE(mobile[2].id, QStringLiteral("switch"));
        QVERIFY(!mobile[2].enabled);
        QVERIFY(mobile.last().danger);
    }

    void elapsedLine()
    {
        // No connectedAt yet, so the line reads 00:00 instead of being empty. The current time is
        // passed in, which keeps the results independent of the real clock.
        PhoneState phone;
        const QDateTime now = QDateTime::fromMSecsSinceEpoch(1700000000000LL);
        QCOMPARE(videoElapsedLine(m_en, phone, now), QStringLiteral("Video, 00:00"));
        // 187 seconds are 3 * 60 + 7, hence 03:07.
        phone.connectedAt = now.addSecs(-187);
        QCOMPARE(videoElapsedLine(m_en, phone, now), QStringLiteral("Video, 03:07"));
        // Minutes run on past the hour: 3725 seconds give 62:05, not 1:02:05.
        phone.connectedAt = now.addSecs(-(62 * 60 + 5));
        QCOMPARE(videoElapsedLine(m_en, phone, now), QStringLiteral("Video, 62:05"));
    }

    void videoControl_data()
    {
        QTest::addColumn<VideoCallState>("state");
        QTest::addColumn<bool>("enabled");
        QTest::newRow("voice") << callState() << true;
        // The phase is still Voice here; the busy flag alone disables the control.
        QTest::newRow("busy") << callState().copyWith([](VideoCallState &s) { s.busy = true; }) << false;
        QTest::newRow("unavailable") << callState().copyWith([](VideoCallState &s) {
            s.unavailable = VideoUnavailable::PeerWithoutVideo;
        }) << false;
        QTest::newRow("requesting") << callState(VideoPhase::Requesting) << false;
    }
    void videoControl()
    {
        QFETCH(VideoCallState, state);
        QFETCH(bool, enabled);
        // The qualifier is needed because this slot has the same name and would hide the free
        // function.
        const auto control = vq::videoControl(m_en, state);
        QVERIFY(control);
        QCOMPARE(control->enabled, enabled);
        QCOMPARE(control->accessibleLabel,
                 enabled ? QStringLiteral("Ask for video") : QStringLiteral("Video unavailable"));
        // Without video support there is no control at all, as opposed to a disabled one.
        QVERIFY(!vq::videoControl(m_en, VideoCallState{}));
    }

    void viewsDrawInBothThemes_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }
    void viewsDrawInBothThemes()
    {
        QFETCH(bool, dark);
        auto engine = std::make_shared<test::FakePhoneEngine>();
        test::FakeVideoEngine video;
        // These stream names must match the keys of the frames below and the name later given to
        // frameReady.
        video.currentStreams = VideoStreams{QStringLiteral("main/local"), QStringLiteral("main/remote")};
        video.frames.insert(QStringLiteral("main/remote"), testPattern());
        video.frames.insert(QStringLiteral("main/local"), testPattern());
        // The engine is given the address of a local, so the video engine is declared before the
        // scene, which is then destroyed first.
        engine->video = &video;
        test::KitSceneOptions options;
        options.configure = [engine](Scope::Overrides &overrides) {
            overrides.addValue(phoneEngineProvider, std::static_pointer_cast<PhoneEngine>(engine));
        };
        test::KitScene scene(R"(
Item {
    Column {
        width: 480
        VideoCallNote { objectName: "note"; width: 480; remoteName: "Anna Nowak" }
    }
    VideoCallView { objectName: "view"; anchors.fill: parent; visible: VideoViews.state.phase === VideoEnums.Active; remoteName: "Anna Nowak" }
}
)",
                             options);
        // Set on the running scene: the theme has to follow the system's setting, which the next
        // check confirms.
        scene.scope.read(systemDarkModeProvider).set(dark);
        QCOMPARE(scene.scope.read(pbxThemeProvider).dark(), dark);
        // Read before the call is confirmed, so that the controller exists when the event arrives.
        auto &controller = scene.scope.read(videoCallControllerProvider);
        engine->emitCallConfirmed(QStringLiteral("main"));
        QCOMPARE(controller.state().callId, QStringLiteral("main"));

        // The other side asks: the note shows the request with its two buttons.
        video.emitEvent(VideoOffered{QStringLiteral("main")});
        // State is compared at once because the event changes it synchronously; the items follow
        // through bindings and need the waiting checks.
        QCOMPARE(controller.state().phase, VideoPhase::Incoming);
        auto item = [&](const QString &name) { return findItem(scene.view.contentItem(), name); };
        QTRY_VERIFY(item("videoNote-accept"));
        QVERIFY(QQuickTest::qWaitForPolish(&scene.view));
        QCOMPARE(item("videoNoteTitle")->property("text").toString(),
                 QStringLiteral("Anna Nowak wants to switch to video"));

        // Accepted: the view with four desktop buttons, "You" on the self view and the picture.
        controller.accept();
        QCOMPARE(controller.state().phase, VideoPhase::Active);
        QTRY_VERIFY(item("videoButton-end"));
        // An absence proves something only once the row is built, so this comes after the wait for
        // the end button.
        QVERIFY(!item("videoButton-switch"));
        QVERIFY(item("videoButton-voice"));
        QCOMPARE(item("videoSelfLabel")->property("text").toString(), QStringLiteral("You"));
        QVERIFY(!item("videoNoteCard")->isVisible());
        Q_EMIT video.frameReady(QStringLiteral("main/remote"));
        // The surface's name ends in the streams revision, so it is put together after accept()
        // has made the video active.
        const QString surfaceName = QStringLiteral("remote-") + QString::number(controller.state().streamsRevision);
        QTRY_VERIFY(item(surfaceName));
        // The test and the QML module hold separate copies of the type: read it as an object.
        QQuickItem *surface = item(surfaceName);
        QCOMPARE(surface->property("stream").toString(), QStringLiteral("main/remote"));
        QTRY_VERIFY(surface->property("ready").toBool());
        QVERIFY(QQuickTest::qWaitForPolish(&scene.view));
        const QImage shot = scene.view.grabWindow();
        // Two points far apart on one row: the pattern's red rises from left to right, so a drawn
        // picture differs between them where a plain background would not.
        QVERIFY(shot.pixel(20, 400) != shot.pixel(1200, 400));

        // The other camera goes off: the avatar and the caption instead of the picture.
        video.emitSignal(QStringLiteral("main"), VideoSignal::camera(false));
        // The wait is for visibility, not presence, since findItem also returns hidden items.
        QTRY_VERIFY(item("videoRemoteCameraOff")->isVisible());
        QCOMPARE(item("videoRemoteCameraOff")->property("text").toString(),
                 QStringLiteral("The other person's camera is off"));
    }
};

// Creates the application object that the scene's window needs, then runs each test slot, once per
// row where a _data slot exists.
QTEST_MAIN(TestVideoViews)
#include "test_video_views.moc"
