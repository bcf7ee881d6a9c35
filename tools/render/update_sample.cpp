/*
 * Draws the update flow at a named moment by feeding the real controller scripted updater events.
 * addUpdateSample replaces the updater, call guard, clock and settings before the scope exists;
 * playUpdateMoment then runs on the built scope and sends events up to the moment asked for. Both
 * must get the same moment, since "unconfigured" is made by the settings alone and sends no
 * events. The updater is shared between the scope and the caller, which drives it through send.
 */
#include "update_sample.h"

#include "core/scope/observable.h"
#include "desktop/updates/desktop_update_controller.h"
#include "desktop/updates/desktop_updater.h"
#include "desktop/updates/update_settings.h"

#include <QDateTime>

namespace vq::render {

// Every operation completes at once and emits nothing, so a button pressed on the page cannot move
// the flow on; state changes come from send and the call guard alone.
class SampleUpdater final : public DesktopUpdater {
public:
    bool supported() const override { return true; }
    Task<> start(QString) override { co_return; }
    Task<> check(bool) override { co_return; }
    Task<> download() override { co_return; }
    Task<> cancel() override { co_return; }
    Task<> installAndRelaunch() override { co_return; }

    void send(const DesktopUpdateEvent &e) { Q_EMIT event(e); }

    // The call guard the controller watches.
    std::shared_ptr<Observable<bool>> call = std::make_shared<Observable<bool>>(false);
};

// Each name is compared as text in the functions below, so a new moment needs an entry here and a
// branch there.
QStringList updateMoments()
{
    return {QStringLiteral("checking"),    QStringLiteral("uptodate"),    QStringLiteral("checkfailed"),
            QStringLiteral("available"),   QStringLiteral("downloading"), QStringLiteral("countdown"),
            QStringLiteral("waiting"),     QStringLiteral("failed"),      QStringLiteral("failednetwork"),
            QStringLiteral("unconfigured")};
}

std::shared_ptr<SampleUpdater> addUpdateSample(Scope::Overrides &overrides, const QString &moment)
{
    auto updater = std::make_shared<SampleUpdater>();
    overrides.addValue(desktopUpdaterProvider, std::static_pointer_cast<DesktopUpdater>(updater))
        .addValue(desktopCallActiveProvider, updater->call)
        .add(desktopUpdateClockProvider,
             [](Scope &) {
                 // The time of day is fixed at 14:05 so that times drawn from this clock do not
                 // vary between runs; the date is still today's.
                 return std::make_shared<std::function<QDateTime()>>(
                     [] { return QDateTime(QDate::currentDate(), QTime(14, 5)); });
             })
        .add(desktopUpdateSettingsProvider, [moment](Scope &) {
            // Runs when the scope creates the settings, after this function may have returned,
            // hence the copy of moment in the capture.
            auto settings = std::make_shared<DesktopUpdateSettings>();
            // A release built without an update host and key has neither.
            if (moment != QLatin1String("unconfigured")) {
                settings->updateHost = QStringLiteral("https://updates.example.test");
                settings->releasePublicKey = QByteArrayLiteral("11qYAYKxCrfVS/7TyWQHOg7hcvPapiMlrwIaaPcHURo=");
            }
            // Lower than the offered 1.4.0, so the offer reads as an upgrade.
            settings->installedVersion = QStringLiteral("1.3.0");
            return settings;
        });
    return updater;
}

// The moments lie along one path, and each returns where its state is reached: "downloading"
// passes through checking, found, started and progress.
void playUpdateMoment(Scope &scope, SampleUpdater &updater, const QString &moment)
{
    // Creates the controller first: an event emitted before it listens would be lost.
    scope.read(desktopUpdateControllerProvider);
    if (moment == QLatin1String("unconfigured"))
        return;
    const DesktopUpdateOffer offer{
        QStringLiteral("1.4.0"), QStringLiteral("- Calls start faster\n- A quieter ring\n- Fixes in chat"), 1'048'576};
    updater.send(DesktopUpdateChecking{});
    if (moment == QLatin1String("checking"))
        return;
    if (moment == QLatin1String("uptodate")) {
        updater.send(DesktopUpdateNotFound{});
        return;
    }
    if (moment == QLatin1String("checkfailed")) {
        updater.send(DesktopUpdateFailed{DesktopUpdateFailure::network});
        return;
    }
    updater.send(DesktopUpdateFound{offer});
    if (moment == QLatin1String("available"))
        return;
    // Without a call the installer would start at once; a call during the download holds it, and its end
    // starts the countdown.
    if (moment == QLatin1String("waiting") || moment == QLatin1String("countdown"))
        updater.call->set(true);
    updater.send(DesktopUpdateDownloadStarted{});
    // 440,402 of 1,048,576 bytes is 42 percent; the total equals the size in the offer.
    updater.send(DesktopUpdateProgress{440'402, 1'048'576});
    if (moment == QLatin1String("downloading"))
        return;
    // Both fail after the download has begun, unlike "checkfailed", which fails before any offer
    // is found.
    if (moment == QLatin1String("failed") || moment == QLatin1String("failednetwork")) {
        updater.send(DesktopUpdateFailed{moment == QLatin1String("failed") ? DesktopUpdateFailure::signature
                                                                           : DesktopUpdateFailure::network});
        return;
    }
    // Of the listed moments only "waiting" and "countdown" get here, both with the call still
    // active.
    updater.send(DesktopUpdateProgress{1'048'576, 1'048'576});
    updater.send(DesktopUpdateReady{});
    // The call has to end after the ready event, not before; for "waiting" it stays active and the
    // installer remains held.
    if (moment == QLatin1String("countdown"))
        updater.call->set(false);
}

} // namespace vq::render
