#pragma once
// The phone's pairing-code scanner: asks for the camera, runs the preview, waits at most ten seconds for
// a camera that is slow to start, and takes the first acceptable pairing code. The camera permission,
// the system settings and the preview itself are ports, so tests drive the screen without a camera.

#include "core/clock.h"
#include "core/scope/observable.h"
#include "core/task_guard.h"
#include "features/session_views/screen_model.h"

#include <functional>
#include <memory>

namespace vq {

// Asks the platform for the camera permission; true only when it is granted.
struct ScanCameraAccess {
    std::function<Task<bool>()> request;
};
extern const Provider<ScanCameraAccess> cameraAccessProvider;

// Opens this program's page in the system settings.
struct AppSettingsOpener {
    std::function<void()> open;
};
extern const Provider<AppSettingsOpener> appSettingsOpenerProvider;

// The torch of the running camera, shared by the screen and the preview.
class QrTorch : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isAvailable READ isAvailable NOTIFY changed)
    Q_PROPERTY(bool isOn READ isOn NOTIFY changed)
public:
    using QObject::QObject;
    bool isAvailable() const { return m_available; }
    bool isOn() const { return m_on; }
    // Notifies only when either value changed.
    void report(bool isAvailable, bool isOn);
    // Set by the preview while it is shown; empty clears it.
    void setToggleAction(std::function<void()> action) { m_toggle = std::move(action); }
    Q_INVOKABLE void toggle();

Q_SIGNALS:
    void changed();

private:
    bool m_available = false;
    bool m_on = false;
    std::function<void()> m_toggle;
};

// What a preview reports. Each callback is safe to call after the screen has gone.
struct QrPreviewCallbacks {
    std::function<void(const QString &)> onCode;
    std::function<void()> onRunning;
    std::function<void()> onFailed;
};

// A running camera preview. A preview that draws shows its picture in a video output item of the page.
class QrPreview : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    virtual bool hasVideo() const { return false; }
    // Shows the picture in that QML VideoOutput.
    virtual void show(QObject *videoOutput) { Q_UNUSED(videoOutput); }
};

using QrPreviewFactory = std::function<std::unique_ptr<QrPreview>(QrTorch &torch, QrPreviewCallbacks callbacks)>;
// By default the QR camera module (qr_camera.h), loaded with the first preview.
extern const Provider<QrPreviewFactory> qrPreviewProvider;

class ScanModel : public vq::ScreenModel {
    Q_OBJECT
    // "requesting", "starting", "running", "denied" or "failed"
    Q_PROPERTY(QString step READ step NOTIFY changed)
    Q_PROPERTY(bool stuck READ stuck NOTIFY changed)
    // Why the last scanned code was refused; empty when none was.
    Q_PROPERTY(QString rejectionText READ rejectionText NOTIFY changed)
    // The status block shown in place of the viewfinder; empty while running.
    Q_PROPERTY(QString statusText READ statusText NOTIFY changed)
    Q_PROPERTY(bool statusIsError READ statusIsError NOTIFY changed)
    // The status block offers "Open Settings" (a camera stuck while starting).
    Q_PROPERTY(bool statusOffersSettings READ statusOffersSettings NOTIFY changed)
    // A preview exists (starting or running) and draws a picture.
    Q_PROPERTY(bool previewShowsVideo READ previewShowsVideo NOTIFY changed)
    Q_PROPERTY(vq::QrTorch *torch READ torch CONSTANT)
public:
    enum class Step { requesting, starting, running, denied, failed };

    explicit ScanModel(QObject *parent = nullptr);
    ~ScanModel() override;

    Step stepValue() const { return m_step; }
    QString step() const;
    bool stuck() const { return m_stuck; }
    QString rejectionText() const { return say(m_rejection); }
    QString statusText() const;
    bool statusIsError() const;
    bool statusOffersSettings() const { return m_step == Step::starting && m_stuck; }
    bool previewShowsVideo() const { return m_preview && m_preview->hasVideo(); }
    QrTorch *torch() { return &m_torch; }

    Q_INVOKABLE void openSettings();
    // Binds the preview's picture to the page's VideoOutput.
    Q_INVOKABLE void showVideoIn(QObject *videoOutput);

Q_SIGNALS:
    // A valid code was taken: the confirmation opens with this PairingPayload, once.
    void confirm(const QVariant &payload);

protected:
    void wire(Scope &scope) override;

private:
    Task<> requestAccess();
    void armStuckTimer();
    void cancelStuckTimer();
    void setStep(Step step);
    void onCode(const QString &text);
    void onRunning();
    void onFailed();

    std::shared_ptr<Clock> m_clock;
    std::shared_ptr<ScanCameraAccess> m_access;
    std::shared_ptr<AppSettingsOpener> m_settings;
    std::shared_ptr<QrPreviewFactory> m_previews;
    std::shared_ptr<Observable<bool>> m_foreground;
    Step m_step = Step::requesting;
    bool m_stuck = false;
    bool m_accepted = false;
    Wording m_rejection;
    Clock::TimerId m_stuckTimer = 0;
    QrTorch m_torch;
    std::unique_ptr<QrPreview> m_preview;
    TaskGuard m_tasks;
};

} // namespace vq
