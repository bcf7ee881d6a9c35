#pragma once
// A video engine the test drives by hand: it records what the video controller asks, answers the
// start operations with the results the test sets (at once, or when the test releases them) and
// emits the video events the test chooses. Also the camera permission and screen-awake fakes.

#include "features/phone/video/video_call_engine.h"

#include <QCoro/QCoroSignal>

#include <QHash>
#include <QList>
#include <QStringList>

namespace vq::test {

class FakeVideoEngine final : public VideoCallEngine {
    Q_OBJECT
public:
    vq::Task<VideoStartResult> requestVideo(QString callId) override
    {
        requests.append(callId);
        co_return co_await startResult(requestResult);
    }
    vq::Task<VideoStartResult> acceptVideo(QString callId) override
    {
        accepts.append(callId);
        co_return co_await startResult(acceptResult);
    }
    vq::Task<> endVideo(QString callId) override
    {
        ends.append(callId);
        co_return;
    }
    void sendSignal(const QString &callId, const VideoSignal &signal) override { sent.append({callId, signal}); }
    void setCameraOn(const QString &callId, bool on) override { cameraSwitches.append({callId, on}); }
    vq::Task<> switchCamera(QString callId) override
    {
        cameraFlips.append(callId);
        co_return;
    }
    std::optional<VideoStreams> streams(const QString &) const override { return currentStreams; }
    std::optional<QString> currentCallId() const override { return current; }
    bool companyNetwork() const override { return onCompanyNetwork; }
    QImage frame(const QString &stream) const override { return frames.value(stream); }

    // Lets the starts held back by deferStarts answer.
    void releaseStarts() { Q_EMIT startsReleased(); }

    void emitEvent(const VideoEngineEvent &event) { Q_EMIT videoEvent(event); }
    void emitSignal(const QString &callId, const VideoSignal &signal)
    {
        emitEvent(VideoSignalReceived{callId, signal});
    }

    // The signals sent so far, as their wire texts.
    QStringList sentTexts() const
    {
        QStringList out;
        for (const auto &[call, signal] : sent)
            out.append(call + u' ' + signal.encode());
        return out;
    }

Q_SIGNALS:
    void startsReleased();

public:
    QStringList requests;
    QStringList accepts;
    QStringList ends;
    QList<std::pair<QString, VideoSignal>> sent;
    QList<std::pair<QString, bool>> cameraSwitches;
    QStringList cameraFlips;
    VideoStartResult requestResult = VideoStartResult::Started;
    VideoStartResult acceptResult = VideoStartResult::Started;
    // Starts wait for releaseStarts(): a test releases them before it ends, or their frames leak.
    bool deferStarts = false;
    int heldStarts = 0;
    std::optional<VideoStreams> currentStreams;
    std::optional<QString> current;
    bool onCompanyNetwork = true;
    QHash<QString, QImage> frames;

private:
    vq::Task<VideoStartResult> startResult(VideoStartResult result)
    {
        if (deferStarts) {
            ++heldStarts;
            co_await qCoro(this, &FakeVideoEngine::startsReleased);
            --heldStarts;
        }
        co_return result;
    }
};

class FakeCameraPermission final : public CameraPermission {
public:
    vq::Task<CameraAccess> request() override
    {
        ++requests;
        co_return access;
    }
    CameraAccess access = CameraAccess::Granted;
    int requests = 0;
};

class FakeScreenAwake final : public ScreenAwakeGateway {
public:
    vq::Task<> keepOn(bool on) override
    {
        calls.append(on);
        co_return;
    }
    QList<bool> calls;
};

} // namespace vq::test
