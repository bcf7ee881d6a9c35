// The QR camera module (qr_camera.h): the system camera through Qt Multimedia,
// each frame read for a QR code by zxing-cpp. Loaded with the scanner's first preview.
#include "features/session_views/qr_camera/qr_camera.h"

#include <QCamera>
#include <QMediaCaptureSession>
#include <QMediaDevices>
#include <QPointer>
#include <QTimer>
#include <QVideoFrame>
#include <QVideoSink>

#include <memory>

// Decoded texts as UTF-8 (the library's coming default).
#define ZX_USE_UTF8 1
#include <ZXing/ReadBarcode.h>

namespace vq {

// Converts the picture to one grey byte per pixel and lets the reader look for QR codes alone. A
// null picture, no valid code and a code with empty text all give nothing, so a caller that gets a
// value has text.
std::optional<QString> decodeQrText(const QImage &image)
{
    if (image.isNull())
        return std::nullopt;
    const QImage grey = image.convertToFormat(QImage::Format_Grayscale8);
    // The view borrows the pixels, so grey must outlive the read. QImage pads rows to four bytes,
    // so the row stride is passed separately: a picture 641 pixels wide has rows of 644 bytes.
    const ZXing::ImageView view(grey.constBits(), grey.width(), grey.height(), ZXing::ImageFormat::Lum,
                                int(grey.bytesPerLine()));
    const ZXing::Result result =
        ZXing::ReadBarcode(view, ZXing::DecodeHints().setFormats(ZXing::BarcodeFormat::QRCode).setTryHarder(true));
    if (!result.isValid())
        return std::nullopt;
    const QString text = QString::fromStdString(result.text());
    if (text.isEmpty())
        return std::nullopt;
    return text;
}

namespace {

// Runs the default camera and turns its signals into the callbacks. Without a camera, m_camera and
// m_session stay null, which the other methods check.
class CameraQrCamera final : public QObject, public QrCamera {
public:
    explicit CameraQrCamera(QrCameraEvents events)
        : m_events(std::move(events))
    {
        const QCameraDevice device = QMediaDevices::defaultVideoInput();
        if (device.isNull()) {
            // Reported on the next turn: the screen is still setting itself up.
            QTimer::singleShot(0, this, [this] { fail(); });
            return;
        }
        m_camera = std::make_unique<QCamera>(device);
        m_session = std::make_unique<QMediaCaptureSession>();
        m_session->setCamera(m_camera.get());
        connect(m_camera.get(), &QCamera::errorOccurred, this, [this] { fail(); });
        connect(m_camera.get(), &QCamera::activeChanged, this, [this] { reportState(); });
        connect(m_camera.get(), &QCamera::torchModeChanged, this, [this] { reportState(); });
        m_camera->start();
    }

    ~CameraQrCamera() override
    {
        if (m_camera)
            m_camera->stop();
    }

    void show(QObject *videoOutput) override
    {
        if (!m_session)
            return;
        // Set before the sink is asked for, because the sink belongs to this output. Calling
        // show() again drops the old sink's connection first, so no frame is decoded twice.
        m_session->setVideoOutput(videoOutput);
        // The picture goes to the page; each frame is also read for a code.
        if (m_sink)
            disconnect(m_sink, nullptr, this, nullptr);
        m_sink = m_session->videoSink();
        if (m_sink)
            connect(m_sink, &QVideoSink::videoFrameChanged, this, [this](const QVideoFrame &frame) { decode(frame); });
    }

    void toggleTorch() override
    {
        // Reports nothing itself; a real change comes back through torchModeChanged and
        // reportState().
        if (m_camera)
            m_camera->setTorchMode(m_camera->torchMode() == QCamera::TorchOn ? QCamera::TorchOff : QCamera::TorchOn);
    }

private:
    // An inactive camera reports its torch as unavailable and off. The first active report also
    // announces onRunning, once.
    void reportState()
    {
        const bool active = m_camera && m_camera->isActive();
        m_events.onTorch(active && m_camera->isTorchModeSupported(QCamera::TorchOn),
                         active && m_camera->torchMode() == QCamera::TorchOn);
        if (active && !m_reported) {
            m_reported = true;
            m_events.onRunning();
        }
    }

    void fail()
    {
        // Running and failed share one flag, so whichever comes first is the only one reported.
        if (m_reported)
            return;
        m_reported = true;
        m_events.onFailed();
    }

    void decode(const QVideoFrame &frame)
    {
        if (const std::optional<QString> text = decodeQrText(frame.toImage()))
            m_events.onCode(*text);
    }

    QrCameraEvents m_events;
    std::unique_ptr<QCamera> m_camera;
    // Declared after the camera, so it is destroyed before the camera it refers to.
    std::unique_ptr<QMediaCaptureSession> m_session;
    // A QPointer, since the sink is owned elsewhere and may vanish before this object.
    QPointer<QVideoSink> m_sink;
    bool m_reported = false;
};

} // namespace

} // namespace vq

// Returns an object even when there is no camera; that failure arrives through onFailed.
vq::QrCamera *vqOpenQrCamera(vq::QrCameraEvents events) { return new vq::CameraQrCamera(std::move(events)); }
