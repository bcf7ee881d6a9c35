/*
 * Feeds the camera picture to the page and passes QR texts found in it to the callbacks. The
 * constructor starts the default camera, and show() connects the output's sink to decode(), so no
 * frame is read before show() is called. reportState() and fail() share m_reported, which lets
 * only the first outcome through.
 */
#include "features/session_views/camera_qr_preview.h"

#include <QCamera>
#include <QMediaCaptureSession>
#include <QMediaDevices>
#include <QTimer>
#include <QVideoFrame>
#include <QVideoSink>

// Decoded texts as UTF-8 (the library's coming default).
#define ZX_USE_UTF8 1
#include <ZXing/ReadBarcode.h>

namespace vq {

std::optional<QString> decodeQrText(const QImage &image)
{
    if (image.isNull())
        return std::nullopt;
    const QImage grey = image.convertToFormat(QImage::Format_Grayscale8);
    // The view only points at grey's bytes, so grey must outlive it. Rows are padded to 4 bytes,
    // hence the explicit stride: 638 pixels take 640 bytes.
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

CameraQrPreview::CameraQrPreview(QrTorch &torch, QrPreviewCallbacks callbacks)
    : m_torch(torch)
    , m_callbacks(std::move(callbacks))
{
    const QCameraDevice device = QMediaDevices::defaultVideoInput();
    // Without a device m_camera and m_session stay null, which the other methods test for.
    if (device.isNull()) {
        // Reported on the next turn: the screen is still setting itself up.
        QTimer::singleShot(0, this, &CameraQrPreview::fail);
        return;
    }
    m_camera = std::make_unique<QCamera>(device);
    m_session = std::make_unique<QMediaCaptureSession>();
    m_session->setCamera(m_camera.get());
    connect(m_camera.get(), &QCamera::errorOccurred, this, &CameraQrPreview::fail);
    connect(m_camera.get(), &QCamera::activeChanged, this, &CameraQrPreview::reportState);
    connect(m_camera.get(), &QCamera::torchModeChanged, this, &CameraQrPreview::reportState);
    QCamera *camera = m_camera.get();
    m_torch.setToggleAction([camera] {
        camera->setTorchMode(camera->torchMode() == QCamera::TorchOn ? QCamera::TorchOff : QCamera::TorchOn);
    });
    // Started after the connections are made, so no early error or state change is missed.
    m_camera->start();
}

CameraQrPreview::~CameraQrPreview()
{
    // The action holds a bare camera pointer, so it goes before the camera does.
    m_torch.setToggleAction({});
    if (m_camera)
        m_camera->stop();
}

void CameraQrPreview::show(QObject *videoOutput)
{
    if (!m_session)
        return;
    m_session->setVideoOutput(videoOutput);
    // The picture goes to the page; each frame is also read for a code.
    if (m_sink)
        disconnect(m_sink, nullptr, this, nullptr);
    m_sink = m_session->videoSink();
    if (m_sink)
        connect(m_sink, &QVideoSink::videoFrameChanged, this, &CameraQrPreview::decode);
}

void CameraQrPreview::reportState()
{
    const bool active = m_camera && m_camera->isActive();
    m_torch.report(active && m_camera->isTorchModeSupported(QCamera::TorchOn),
                   active && m_camera->torchMode() == QCamera::TorchOn);
    // Torch changes and stops also arrive here; m_reported limits onRunning() to the first active
    // state.
    if (active && !m_reported) {
        m_reported = true;
        m_callbacks.onRunning();
    }
}

void CameraQrPreview::fail()
{
    if (m_reported)
        return;
    m_reported = true;
    m_callbacks.onFailed();
}

// Repeats are not filtered: a code held in view calls onCode() again for each frame it is read
// from.
void CameraQrPreview::decode(const QVideoFrame &frame)
{
    if (const std::optional<QString> text = decodeQrText(frame.toImage()))
        m_callbacks.onCode(*text);
}

} // namespace vq
