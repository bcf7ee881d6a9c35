#pragma once
// The file widgets over the transfer queue, for QML: the strip of running and recent transfers above a
// file list (the first three jobs that are not chat attachments, and how many more wait), a file
// attached to a chat message with its download state, and the watch that tells a screen once of each
// download that failed while it was shown.

#include "features/chat/data/chat_records.h"
#include "features/files/files_records.h"

#include <QObject>
#include <QQmlParserStatus>
#include <QSet>
#include <QVariantList>

#include <optional>

namespace vq {

class AppLocalizations;
class Texts;
class TransferController;

// The model's view of a job: {id, name, status, icon, tone, progress, bar, barActive, canRetry, close,
// closeLabel, label, live}. Tones: "error", "success", "muted". close: "dismiss", "cancel" or "".
QVariantMap transferRowOf(const AppLocalizations &l10n, bool desktop, const Transfer &job);
// The jobs the strip shows: none of the chat's attachments, in the queue's order.
QList<Transfer> stripJobs(const QList<Transfer> &jobs);

// Both widgets read the transfer queue and the texts of the engine's scope.
class TransferWidgetModel : public QObject, public QQmlParserStatus {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
public:
    explicit TransferWidgetModel(QObject *parent = nullptr);
    // Tests pass what QML takes from the engine's scope.
    void setInputs(TransferController &transfers, Texts &texts, bool desktop);

    void classBegin() override { }
    void componentComplete() override;

Q_SIGNALS:
    void changed();

protected:
    const AppLocalizations &l10n() const;
    TransferController *m_transfers = nullptr;
    Texts *m_texts = nullptr;
    bool m_desktop = true;
};

class TransfersStripModel : public vq::TransferWidgetModel {
    Q_OBJECT
    Q_PROPERTY(QVariantList rows READ rows NOTIFY changed)
    // "and 1 more file in the queue"; empty with three jobs or fewer.
    Q_PROPERTY(QString more READ more NOTIFY changed)
public:
    using TransferWidgetModel::TransferWidgetModel;
    static constexpr int shownRows = 3;

    QVariantList rows() const;
    QString more() const;
    Q_INVOKABLE void retry(const QString &id);
    // Hides a failed job, cancels any other.
    Q_INVOKABLE void close(const QString &id);
};

class MessageAttachmentModel : public vq::TransferWidgetModel {
    Q_OBJECT
    Q_PROPERTY(QString nodeId MEMBER m_nodeId NOTIFY changed)
    Q_PROPERTY(QString name MEMBER m_name NOTIFY changed)
    Q_PROPERTY(double sizeBytes MEMBER m_sizeBytes NOTIFY changed)
    Q_PROPERTY(QString mime MEMBER m_mime NOTIFY changed)
    Q_PROPERTY(bool hasThumbnail MEMBER m_hasThumbnail NOTIFY changed)
    Q_PROPERTY(QString subtitle READ subtitle NOTIFY changed)
    Q_PROPERTY(QString icon READ icon NOTIFY changed)
    // Whether a download of the file is pending, and its progress (0..1).
    Q_PROPERTY(bool pending READ pending NOTIFY changed)
    Q_PROPERTY(double progress READ progress NOTIFY changed)
    // The last download of the file failed (none is pending); the subtitle then says why.
    Q_PROPERTY(bool failed READ failed NOTIFY changed)
    Q_PROPERTY(QString label READ label NOTIFY changed)
public:
    using TransferWidgetModel::TransferWidgetModel;

    NodeRef file() const;
    void setFile(const NodeRef &file);
    QString subtitle() const;
    QString icon() const;
    bool pending() const { return job().has_value(); }
    bool failed() const { return failedJob().has_value(); }
    double progress() const;
    QString label() const;
    // Downloads the file (nothing while one is pending) and opens it.
    Q_INVOKABLE void open();

private:
    // The first pending download of this file.
    std::optional<Transfer> job() const;
    // The failed download of this file while none is pending.
    std::optional<Transfer> failedJob() const;

    QString m_nodeId;
    QString m_name;
    double m_sizeBytes = 0;
    QString m_mime;
    bool m_hasThumbnail = false;
};

// Says each download that fails while it lives, once per job: failed() carries the text of the first
// job that failed since the queue last changed.
class DownloadFailureWatch : public vq::TransferWidgetModel {
    Q_OBJECT
public:
    explicit DownloadFailureWatch(QObject *parent = nullptr);

Q_SIGNALS:
    void failed(const QString &message);

private:
    void follow();

    // The failed downloads the queue held when last looked at; none before the first look.
    std::optional<QSet<QString>> m_known;
};

} // namespace vq
