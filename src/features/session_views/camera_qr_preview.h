#pragma once
// The scanner's default preview: the system camera through Qt Multimedia, each frame read for a QR code.
// It reports failed once when there is no camera or the camera errs, otherwise running once when the
// camera is active; the torch follows the camera.

#include "features/session_views/scan_model.h"

#include <QImage>
#include <QPointer>

#include <memory>
#include <optional>

class QCamera;
class QMediaCaptureSession;
class QVideoFrame;
class QVideoSink;

namespace vq {

// The text of the first QR code in the picture, or nothing when it holds none with text.
std::optional<QString> decodeQrText(const QImage &image);

class CameraQrPreview final : public QrPreview {
    Q_OBJECT
public:
    CameraQrPreview(QrTorch &torch, QrPreviewCallbacks callbacks);
    ~CameraQrPreview() override;

    bool hasVideo() const override { return true; }
    void show(QObject *videoOutput) override;

private:
    void reportState();
    void fail();
    void decode(const QVideoFrame &frame);

    QrTorch &m_torch;
    QrPreviewCallbacks m_callbacks;
    std::unique_ptr<QCamera> m_camera;
    std::unique_ptr<QMediaCaptureSession> m_session;
    QPointer<QVideoSink> m_sink;
    bool m_reported = false;
};

} // namespace vq
