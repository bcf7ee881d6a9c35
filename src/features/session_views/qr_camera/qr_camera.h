#pragma once
// The QR camera's boundary. The camera (Qt Multimedia) and the QR reader (zxing-cpp) are the module
// "qr_camera" (this folder, libvq_qr_camera.so), loaded when the scanner first opens a preview, so that
// the program's start maps neither (core/module_loader.h). The module and the scanner agree only on this
// header: a plain virtual class, callbacks and Qt's value types, no object code of either side.

#include <QImage>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

namespace vq {

// What the camera reports, on the UI thread. onTorch: whether the running camera has a torch, and
// whether it is on.
struct QrCameraEvents {
    std::function<void(const QString &)> onCode;
    std::function<void()> onRunning;
    std::function<void()> onFailed;
    std::function<void(bool available, bool on)> onTorch;
};

// The system's camera, each frame read for a QR code. It reports onFailed once when there is no camera
// or the camera errs, otherwise onRunning once when the camera is active.
class QrCamera {
public:
    virtual ~QrCamera() = default;
    // Shows the picture in that QML VideoOutput.
    virtual void show(QObject *videoOutput) = 0;
    virtual void toggleTorch() = 0;
};

inline constexpr char qrCameraModule[] = "qr_camera";
// extern "C" QrCamera *vqOpenQrCamera(QrCameraEvents events): the caller owns the camera.
inline constexpr char qrCameraEntry[] = "vqOpenQrCamera";
using QrCameraOpen = QrCamera *(*)(QrCameraEvents events);

// The text of the first QR code in the picture, or nothing when it holds none with text. In the module;
// for its tests.
Q_DECL_EXPORT std::optional<QString> decodeQrText(const QImage &image);

} // namespace vq

extern "C" Q_DECL_EXPORT vq::QrCamera *vqOpenQrCamera(vq::QrCameraEvents events);
