#pragma once
// The update flow as the update views read it: the controller's state in QML terms, whether a call is
// under way, the installed version, and the controller's operations.

#include "desktop/updates/desktop_update_controller.h"

#include <QObject>
#include <QStringList>
#include <QVariant>

namespace vq {

class DesktopUpdateModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool supported READ supported CONSTANT)
    // Whether this build has an update host and a release key (a build without them checks for nothing).
    Q_PROPERTY(bool configured READ configured CONSTANT)
    // The phase's name: "idle", "checking", "upToDate", ... "failed".
    Q_PROPERTY(QString phase READ phase NOTIFY changed)
    Q_PROPERTY(bool pending READ pending NOTIFY changed)
    Q_PROPERTY(bool hasOffer READ hasOffer NOTIFY changed)
    // The offered version, or an empty text without an offer.
    Q_PROPERTY(QString version READ version NOTIFY changed)
    Q_PROPERTY(QStringList changes READ changes NOTIFY changed)
    // The offer's size, or -1.
    Q_PROPERTY(double sizeBytes READ sizeBytesForQml NOTIFY changed)
    Q_PROPERTY(double received READ receivedForQml NOTIFY changed)
    // expected, else the offer's size; -1 when neither is known.
    Q_PROPERTY(double total READ totalForQml NOTIFY changed)
    // received over the total, 0..1, or undefined when the total is not known.
    Q_PROPERTY(QVariant progress READ progress NOTIFY changed)
    // "network", "signature", "other", or an empty text.
    Q_PROPERTY(QString failure READ failure NOTIFY changed)
    Q_PROPERTY(int secondsLeft READ secondsLeft NOTIFY changed)
    Q_PROPERTY(bool nudged READ nudged NOTIFY changed)
    Q_PROPERTY(bool callActive READ callActive NOTIFY changed)
    Q_PROPERTY(QString installedVersion READ installedVersion CONSTANT)
public:
    DesktopUpdateModel(std::shared_ptr<DesktopUpdateController> controller, std::shared_ptr<Observable<bool>> call,
                       QString installedVersion, QObject *parent = nullptr);

    bool supported() const { return m_controller->supported(); }
    bool configured() const { return m_controller->configured(); }
    QString phase() const;
    bool pending() const { return state().pending(); }
    bool hasOffer() const { return state().offer.has_value(); }
    QString version() const { return state().offer ? state().offer->version : QString(); }
    QStringList changes() const { return state().offer ? state().offer->changes() : QStringList(); }
    qint64 sizeBytes() const;
    qint64 received() const { return state().received; }
    // QML's numbers are doubles; byte counts up to 256 MiB fit exactly.
    double sizeBytesForQml() const { return double(sizeBytes()); }
    double receivedForQml() const { return double(received()); }
    double totalForQml() const { return double(total()); }
    qint64 total() const;
    QVariant progress() const;
    QString failure() const;
    int secondsLeft() const { return state().secondsLeft; }
    bool nudged() const { return state().nudged; }
    bool callActive() const { return m_call->value(); }
    QString installedVersion() const { return m_installedVersion; }

    // The time of the last check in the language's hour-and-minute pattern, or an empty text.
    Q_INVOKABLE QString checkedAtText(const QString &language) const;

    Q_INVOKABLE void checkNow() { m_controller->checkNow(); }
    Q_INVOKABLE void retry() { m_controller->retry(); }
    Q_INVOKABLE void update() { m_controller->update(); }
    Q_INVOKABLE void cancelDownload() { m_controller->cancelDownload(); }
    Q_INVOKABLE void dismiss() { m_controller->dismiss(); }
    Q_INVOKABLE void stopCountdown() { m_controller->stopCountdown(); }
    Q_INVOKABLE void restartNow() { m_controller->restartNow(); }

Q_SIGNALS:
    void changed();

private:
    const DesktopUpdateState &state() const { return m_controller->state(); }

    std::shared_ptr<DesktopUpdateController> m_controller;
    std::shared_ptr<Observable<bool>> m_call;
    QString m_installedVersion;
};

extern const Provider<DesktopUpdateModel> desktopUpdateModelProvider;

} // namespace vq
