/*
 * Sets up a fake call with video and steps it to a named moment, so a preview can be drawn without
 * a real phone line or camera. addVideoSample binds the fakes into the scope's overrides and fills
 * both streams with still pictures. Once the scope exists, playVideoMoment starts and confirms the
 * call, then drives the controller and the fake video engine in turn. Both halves use the same
 * call key, from which the stream names are also built.
 */
#include "video_sample.h"

#include "fake_phone_engine.h"
#include "fake_video_engine.h"
#include "features/phone/video/video_call_controller.h"

#include <QPainter>

namespace vq::render {

namespace {

const QString kCall = QStringLiteral("main");

// What a test camera shows: colour bars over a gradient, so that cropping and mirroring show.
QImage pattern()
{
    QImage image(640, 480, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient gradient(0, 0, 0, 480);
    gradient.setColorAt(0, QColor(0x3a, 0x4a, 0x5c));
    gradient.setColorAt(1, QColor(0x10, 0x14, 0x1a));
    painter.fillRect(image.rect(), gradient);
    const QList<QColor> bars{Qt::white, Qt::yellow, Qt::cyan, Qt::green, Qt::magenta, Qt::red, Qt::blue};
    // Seven bars of 80 pixels run from x = 40 to x = 600 (the last starts at 40 + 6 * 80 = 520),
    // leaving 40 pixels of gradient on either side.
    for (int i = 0; i < bars.size(); ++i)
        painter.fillRect(QRect(40 + i * 80, 120, 80, 200), bars[i]);
    return image;
}

} // namespace

struct VideoSample {
    std::shared_ptr<test::FakePhoneEngine> engine = std::make_shared<test::FakePhoneEngine>();
    test::FakeVideoEngine video;
};

QStringList videoMoments()
{
    return {QStringLiteral("requesting"), QStringLiteral("incoming"), QStringLiteral("active"),
            QStringLiteral("cameraoff"),  QStringLiteral("selfoff"),  QStringLiteral("weak"),
            QStringLiteral("declined"),   QStringLiteral("nocamera")};
}

std::shared_ptr<VideoSample> addVideoSample(Scope::Overrides &overrides)
{
    auto sample = std::make_shared<VideoSample>();
    // The phone engine gets the address of a member of the sample, so the returned sample must be
    // kept while the scope can still use that engine.
    sample->engine->video = &sample->video;
    sample->video.current = kCall;
    sample->video.currentStreams = VideoStreams{kCall + QStringLiteral("/local"), kCall + QStringLiteral("/remote")};
    sample->video.frames.insert(kCall + QStringLiteral("/local"), pattern());
    sample->video.frames.insert(kCall + QStringLiteral("/remote"), pattern().mirrored(true, false));
    overrides.addValue(phoneEngineProvider, std::static_pointer_cast<PhoneEngine>(sample->engine));
    overrides.addValue(cameraPermissionProvider,
                       std::static_pointer_cast<CameraPermission>(std::make_shared<test::FakeCameraPermission>()));
    return sample;
}

bool playVideoMoment(Scope &scope, VideoSample &sample, const QString &moment)
{
    if (!videoMoments().contains(moment))
        return false;
    auto &controller = scope.read(videoCallControllerProvider);
    // The phone follows a call of its own with a colleague's extension (video is for colleagues; on
    // phones video moves the sound to the loudspeaker, which a phone without a call would answer by
    // ending the video).
    sample.engine->emitCallStarted(kCall, true, QStringLiteral("102"));
    sample.engine->emitCallConfirmed(kCall);
    if (moment == u"requesting") {
        controller.request();
    } else if (moment == u"declined") {
        controller.request();
        sample.video.emitSignal(kCall, VideoSignal::declined(VideoDeclineReason::User));
    } else if (moment == u"nocamera") {
        // Set before the request, which takes its outcome from here.
        sample.video.requestResult = VideoStartResult::NoCamera;
        controller.request();
    } else {
        // The remaining moments begin with the other side's offer: "incoming" stops there,
        // "active" stops after accepting, and the others change one thing in the accepted call.
        sample.video.emitEvent(VideoOffered{kCall});
        if (moment != u"incoming")
            controller.accept();
        if (moment == u"cameraoff")
            sample.video.emitSignal(kCall, VideoSignal::camera(false));
        else if (moment == u"selfoff")
            controller.toggleCamera();
        else if (moment == u"weak")
            sample.video.emitEvent(VideoRemotePicture{kCall, false});
    }
    for (const QString &stream : sample.video.frames.keys())
        Q_EMIT sample.video.frameReady(stream);
    return true;
}

} // namespace vq::render
