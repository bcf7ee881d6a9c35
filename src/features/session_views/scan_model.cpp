/*
 * Leads the scanner from the camera request through the preview to an accepted pairing code.
 * ScanModel is a small state machine: requestAccess() moves it to starting or denied, and the
 * preview's callbacks move it on to running or failed. setStep() ties the preview's life to the
 * step, so the camera exists only while starting or running. The preview loads the camera module,
 * passes its events to those callbacks and reports the torch through QrTorch, which the model
 * owns. A timer marks a start that takes too long, without ending it.
 */
#include "features/session_views/scan_model.h"

#include "core/app_foreground.h"
#include "core/detached_task.h"
#include "core/module_loader.h"
#include "features/session_views/qr_camera/qr_camera.h"

#include <QTimer>

namespace vq {

namespace {

// How long a granted camera may take to deliver its first frame before the screen says it is stuck.
constexpr milliseconds kStuckAfter{10'000};

// On Windows the entry is called directly; elsewhere it is looked up by name in the loaded module.
// The cast relies on the entry having exactly the QrCameraOpen signature.
QrCameraOpen openQrCamera()
{
#ifdef Q_OS_WIN
    return &vqOpenQrCamera;
#else
    return reinterpret_cast<QrCameraOpen>(moduleEntry(QString::fromLatin1(qrCameraModule), qrCameraEntry));
#endif
}

// The scanner's own preview: the QR camera module, loaded with the first preview. A module that cannot
// be loaded fails the preview as a missing camera does.
class ModuleQrPreview final : public QrPreview {
public:
    ModuleQrPreview(QrTorch &torch, QrPreviewCallbacks callbacks)
        : m_torch(torch)
    {
        // The callbacks are copied, not moved, because the handler below still needs onFailed when
        // loading throws.
        QrCameraEvents events{callbacks.onCode, callbacks.onRunning, callbacks.onFailed,
                              [&torch](bool available, bool on) { torch.report(available, on); }};
        try {
            m_camera.reset(openQrCamera()(std::move(events)));
        } catch (const ModuleError &error) {
            qWarning("%s", error.what());
            // Reported on the next turn: the screen is still setting itself up.
            QTimer::singleShot(0, this, [onFailed = callbacks.onFailed] { onFailed(); });
            return;
        }
        QrCamera *camera = m_camera.get();
        m_torch.setToggleAction([camera] { camera->toggleTorch(); });
    }
    // The toggle action holds a bare pointer to the camera, so it is cleared before the member
    // m_camera is destroyed.
    ~ModuleQrPreview() override { m_torch.setToggleAction({}); }

    bool hasVideo() const override { return true; }
    void show(QObject *videoOutput) override
    {
        if (m_camera)
            m_camera->show(videoOutput);
    }

private:
    QrTorch &m_torch;
    std::unique_ptr<QrCamera> m_camera;
};

Task<bool> grantedByTheSystem()
{
    // Qt 6.4 has no permission request; where this runs, the system itself governs the camera.
    co_return true;
}

} // namespace

// By default the request is granted at once; a platform that must ask the user binds its own.
const Provider<ScanCameraAccess> cameraAccessProvider{
    "cameraAccessProvider",
    [](Scope &) { return std::make_shared<ScanCameraAccess>(ScanCameraAccess{grantedByTheSystem}); }};

const Provider<AppSettingsOpener> appSettingsOpenerProvider{"appSettingsOpenerProvider", [](Scope &) {
                                                                // Only the phone platforms have a settings page of the
                                                                // program; they bind this port.
                                                                return std::make_shared<AppSettingsOpener>(
                                                                    AppSettingsOpener{[] {}});
                                                            }};

const Provider<QrPreviewFactory> qrPreviewProvider{
    "qrPreviewProvider", [](Scope &) {
        return std::make_shared<QrPreviewFactory>([](QrTorch &torch, QrPreviewCallbacks callbacks) {
            return std::unique_ptr<QrPreview>(std::make_unique<ModuleQrPreview>(torch, std::move(callbacks)));
        });
    }};

void QrTorch::report(bool isAvailable, bool isOn)
{
    // Repeated reports are dropped, so changed fires only when one of the two values differs.
    if (isAvailable == m_available && isOn == m_on)
        return;
    m_available = isAvailable;
    m_on = isOn;
    Q_EMIT changed();
}

void QrTorch::toggle()
{
    if (m_toggle)
        m_toggle();
}

ScanModel::ScanModel(QObject *parent)
    : ScreenModel(parent)
{
    connect(&m_torch, &QrTorch::changed, this, &ScanModel::changed);
}

ScanModel::~ScanModel()
{
    // The timer's callback captures this, so it must not outlive the model.
    cancelStuckTimer();
    // The preview goes first: it clears the torch's toggle action on its way out.
    m_preview.reset();
    m_torch.setToggleAction({});
}

void ScanModel::wire(Scope &scope)
{
    // The ports are taken before the calls at the end, which already use the clock and the camera
    // access.
    m_clock = scope.share(clockProvider);
    m_access = scope.share(cameraAccessProvider);
    m_settings = scope.share(appSettingsOpenerProvider);
    m_previews = scope.share(qrPreviewProvider);
    m_foreground = scope.share(appForegroundProvider);
    // Back from the settings with the camera refused: ask again, so an allowed camera starts by itself.
    connect(m_foreground.get(), &ObservableBase::changed, this, [this] {
        if (m_foreground->value() && m_step == Step::denied)
            runDetached(requestAccess(), "Asking for the camera again");
    });
    armStuckTimer();
    runDetached(requestAccess(), "Asking for the camera");
}

QString ScanModel::step() const
{
    switch (m_step) {
    case Step::requesting:
        return QStringLiteral("requesting");
    case Step::starting:
        return QStringLiteral("starting");
    case Step::running:
        return QStringLiteral("running");
    case Step::denied:
        return QStringLiteral("denied");
    case Step::failed:
        break;
    }
    return QStringLiteral("failed");
}

QString ScanModel::statusText() const
{
    if (!attached())
        return {};
    switch (m_step) {
    case Step::failed:
        return text("scanCameraFailed");
    case Step::starting:
        return text(m_stuck ? "scanCameraStuck" : "scanCameraStarting");
    case Step::requesting:
        return text("scanWaitingForPermission");
    case Step::running:
    case Step::denied:
        break;
    }
    return {};
}

// Being stuck counts only while starting; in the other steps the flag has no effect here or on the
// status text.
bool ScanModel::statusIsError() const { return m_step == Step::failed || (m_step == Step::starting && m_stuck); }

void ScanModel::openSettings()
{
    if (m_settings && m_settings->open)
        m_settings->open();
}

void ScanModel::showVideoIn(QObject *videoOutput)
{
    // The output is not remembered, so a call before the preview exists is lost and a new preview
    // needs a call of its own.
    if (m_preview && videoOutput)
        m_preview->show(videoOutput);
}

// Asks for the camera and moves to starting or denied. It serves both the first request and the
// repeats after a return from the settings.
Task<> ScanModel::requestAccess()
{
    bool granted = false;
    try {
        granted = co_await m_tasks(m_access->request());
    } catch (const std::exception &) {
        // A request that throws counts as a refusal.
        granted = false;
    }
    // The step may have moved on during the wait. If two requests overlap and the first is
    // granted, the step is already starting, and the second answer is dropped instead of
    // disturbing the preview.
    if (m_step != Step::requesting && m_step != Step::denied)
        co_return;
    if (!granted) {
        setStep(Step::denied);
        co_return;
    }
    // The wait starts over here, so time spent on the permission question is not held against the
    // camera: after an answer at 8 seconds it still has its full 10.
    armStuckTimer();
    setStep(Step::starting);
}

void ScanModel::armStuckTimer()
{
    cancelStuckTimer();
    m_stuck = false;
    m_stuckTimer = m_clock->schedule(kStuckAfter, [this] {
        // Zero means no timer. Clearing the id here keeps cancelStuckTimer() from cancelling one
        // that has already fired.
        m_stuckTimer = 0;
        m_stuck = true;
        Q_EMIT changed();
    });
}

void ScanModel::cancelStuckTimer()
{
    if (m_stuckTimer != 0 && m_clock)
        m_clock->cancel(m_stuckTimer);
    m_stuckTimer = 0;
}

// Every change of step goes through here, since this is where the preview is made and dropped.
// Going from starting to running keeps the existing preview; denied and failed release it.
void ScanModel::setStep(Step step)
{
    m_step = step;
    const bool wantsPreview = step == Step::starting || step == Step::running;
    if (!wantsPreview) {
        m_preview.reset();
        // With the preview gone nothing would report the torch any more, so it is set to
        // unavailable and off here.
        m_torch.report(false, false);
    } else if (!m_preview) {
        // The callbacks reach the model only while it lives.
        QPointer<ScanModel> self(this);
        QrPreviewCallbacks callbacks{[self](const QString &code) {
                                         if (self)
                                             self->onCode(code);
                                     },
                                     [self] {
                                         if (self)
                                             self->onRunning();
                                     },
                                     [self] {
                                         if (self)
                                             self->onFailed();
                                     }};
        m_preview = (*m_previews)(m_torch, std::move(callbacks));
    }
    Q_EMIT changed();
}

void ScanModel::onCode(const QString &text)
{
    // The camera reads many frames of the same code. After the first valid one the rest are
    // ignored, so confirm is emitted once.
    if (m_accepted)
        return;
    try {
        const PairingPayload payload = PairingPayload::parse(text);
        // Set before the signals, so a code arriving while their receivers run is already ignored.
        m_accepted = true;
        m_rejection = {};
        Q_EMIT changed();
        Q_EMIT confirm(QVariant::fromValue(payload));
    } catch (const PairingPayloadException &e) {
        // An outdated code is named first, then an insecure address; everything else is simply not
        // a pairing code. Scanning goes on, and a later valid code clears the message.
        const char *id = "scanNotPairingCode";
        if (e.outdated())
            id = "scanOutdatedCode";
        else if (e.addressError() == ApiAddressError::insecure)
            id = "addressInsecure";
        m_rejection = catalogueText(id);
        Q_EMIT changed();
    }
}

void ScanModel::onRunning()
{
    // Accepted even after the stuck message has appeared, so a slow camera still gets through.
    if (m_step != Step::starting)
        return;
    cancelStuckTimer();
    m_stuck = false;
    setStep(Step::running);
}

void ScanModel::onFailed()
{
    // A failure counts both before and after the first picture. In the other steps it is a late
    // report from a preview no longer wanted.
    if (m_step != Step::starting && m_step != Step::running)
        return;
    cancelStuckTimer();
    setStep(Step::failed);
}

} // namespace vq
