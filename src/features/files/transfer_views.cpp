/*
 * Turns the transfer queue into values that QML can bind to, and sends the user's clicks back to
 * TransferController. Each model gets the controller and the texts once, through setInputs(); from
 * then on a change of the queue or the language emits changed(), and the getters compute their
 * values anew from the controller's list, so no job is cached here. Until the inputs are set the
 * getters give empty or neutral values and the actions do nothing. DownloadFailureWatch listens to
 * the same signal but compares the failed downloads with those it saw before.
 */
#include "features/files/transfer_views.h"

#include "app/text/text_formats.h"
#include "app/text/texts.h"
#include "core/detached_task.h"
#include "core/scope/scope.h"
#include "features/files/files_views.h"
#include "features/files/transfers.h"
#include "l10n/app_localizations.h"

#include <QQmlEngine>

#include <cmath>

namespace vq {

QVariantMap transferRowOf(const AppLocalizations &l10n, bool desktop, const Transfer &job)
{
    // The row falls into three cases: a failed job offers dismiss, a done one has an empty close,
    // and one in any other state, running or not, offers cancel. TransfersStripModel::close()
    // chooses by the same states, so change both together.
    const bool failed = job.status == TransferJobStatus::failed;
    const bool done = job.status == TransferJobStatus::done;
    const bool running = job.status == TransferJobStatus::running;
    QString icon = job.kind == TransferKind::upload ? QStringLiteral("upload") : QStringLiteral("download");
    QString tone = QStringLiteral("muted");
    if (failed) {
        icon = QStringLiteral("alert-circle");
        tone = QStringLiteral("error");
    } else if (done) {
        icon = QStringLiteral("check-circle");
        tone = QStringLiteral("success");
    }
    const QString status = transferStatusText(l10n, desktop, job);
    QString close;
    QString closeLabel;
    const TextArgs name{{QStringLiteral("name"), job.name}};
    if (failed) {
        close = QStringLiteral("dismiss");
        closeLabel = l10n.text(u"filesHideJob", name);
    } else if (!done) {
        close = QStringLiteral("cancel");
        closeLabel = l10n.text(u"filesCancelJob", name);
    }
    return {
        {QStringLiteral("id"), job.id},
        {QStringLiteral("name"), job.name},
        {QStringLiteral("status"), status},
        {QStringLiteral("icon"), icon},
        {QStringLiteral("tone"), tone},
        {QStringLiteral("progress"), !running && job.doneBytes == 0 ? 0.0 : job.progress()},
        {QStringLiteral("bar"), !failed && !done},
        {QStringLiteral("barActive"), running},
        {QStringLiteral("canRetry"), failed && job.localPath.has_value()},
        {QStringLiteral("close"), close},
        {QStringLiteral("closeLabel"), closeLabel},
        {QStringLiteral("label"), job.name + QStringLiteral(", ") + status},
        {QStringLiteral("live"), failed || done},
    };
}

QList<Transfer> stripJobs(const QList<Transfer> &jobs)
{
    QList<Transfer> out;
    for (const Transfer &job : jobs) {
        if (!job.attachment)
            out.append(job);
    }
    return out;
}

TransferWidgetModel::TransferWidgetModel(QObject *parent)
    : QObject(parent)
{
}

// Does nothing for an object without a QML engine, or when setInputs() already ran, so inputs
// passed by hand are not replaced by those of the scope.
void TransferWidgetModel::componentComplete()
{
    auto *engine = qmlEngine(this);
    if (!engine || m_transfers)
        return;
    Scope &scope = Scope::of(*engine);
    setInputs(scope.read(transferControllerProvider), scope.read(textsProvider),
              scope.read(platformCapabilitiesProvider).isDesktop());
}

// Meant to run once per model, since each call adds its connections without dropping earlier ones.
// The closing changed() makes bindings that were read before the inputs came, and got empty
// values, read again.
void TransferWidgetModel::setInputs(TransferController &transfers, Texts &texts, bool desktop)
{
    m_transfers = &transfers;
    m_texts = &texts;
    m_desktop = desktop;
    connect(m_transfers, &TransferController::changed, this, &TransferWidgetModel::changed);
    connect(m_texts, &Texts::languageChanged, this, &TransferWidgetModel::changed);
    Q_EMIT changed();
}

// Needs m_texts. setInputs() sets it together with m_transfers, so a check of either one is enough
// before calling this.
const AppLocalizations &TransferWidgetModel::l10n() const { return m_texts->l10n()->l10n(); }

QVariantList TransfersStripModel::rows() const
{
    QVariantList out;
    if (!m_transfers)
        return out;
    for (const Transfer &job : stripJobs(m_transfers->transfers())) {
        if (out.size() == shownRows)
            break;
        out.append(transferRowOf(l10n(), m_desktop, job));
    }
    return out;
}

QString TransfersStripModel::more() const
{
    if (!m_transfers)
        return {};
    // The difference is signed: five jobs give 2, while one job gives -2 and so an empty text.
    const qsizetype more = stripJobs(m_transfers->transfers()).size() - shownRows;
    return more > 0 ? l10n().plural(u"filesQueueMore", more) : QString();
}

void TransfersStripModel::retry(const QString &id)
{
    if (m_transfers)
        m_transfers->retry(id);
}

void TransfersStripModel::close(const QString &id)
{
    if (!m_transfers)
        return;
    // The state is looked up at the time of the click, as the job may have changed or gone since
    // the row was drawn.
    const Transfer *job = m_transfers->find(id);
    if (!job)
        return;
    if (job->status == TransferJobStatus::failed)
        m_transfers->dismiss(id);
    else if (job->status != TransferJobStatus::done)
        m_transfers->cancel(id);
}

NodeRef MessageAttachmentModel::file() const
{
    NodeRef ref;
    ref.id = m_nodeId;
    ref.name = m_name;
    ref.sizeBytes = qint64(m_sizeBytes);
    // An empty type is replaced only in the returned value, and m_mime stays as QML set it. icon()
    // goes through here, so it gets the replacement too.
    ref.mime = m_mime.isEmpty() ? QStringLiteral("application/octet-stream") : m_mime;
    ref.hasThumbnail = m_hasThumbnail;
    return ref;
}

void MessageAttachmentModel::setFile(const NodeRef &file)
{
    m_nodeId = file.id;
    m_name = file.name;
    m_sizeBytes = double(file.sizeBytes);
    m_mime = file.mime;
    m_hasThumbnail = file.hasThumbnail;
    Q_EMIT changed();
}

std::optional<Transfer> MessageAttachmentModel::job() const
{
    if (!m_transfers)
        return std::nullopt;
    for (const Transfer &job : m_transfers->transfers()) {
        // The comparison relies on the order of TransferJobStatus: the states declared before
        // failed count as pending. A new state must be placed with this in mind.
        if (job.kind == TransferKind::download && job.nodeId == m_nodeId && job.status < TransferJobStatus::failed)
            return job;
    }
    return std::nullopt;
}

std::optional<Transfer> MessageAttachmentModel::failedJob() const
{
    // A pending download hides an older failure of the same file, so pending and failed are never
    // both true for one state of the queue.
    if (!m_transfers || job())
        return std::nullopt;
    for (const Transfer &job : m_transfers->transfers()) {
        if (job.kind == TransferKind::download && job.nodeId == m_nodeId && job.status == TransferJobStatus::failed)
            return job;
    }
    return std::nullopt;
}

QString MessageAttachmentModel::subtitle() const
{
    if (!m_texts)
        return {};
    // The order sets what wins: a pending download, then a failure, then the plain type and size.
    // A waiting job shows its text instead of a percentage; otherwise a progress of 0.426 is
    // rounded to "43%".
    if (const std::optional<Transfer> pending = job()) {
        if (pending->status == TransferJobStatus::waiting)
            return l10n().text(u"filesWaiting");
        return QString::number(std::lround(pending->progress() * 100)) + QLatin1Char('%');
    }
    if (const std::optional<Transfer> failure = failedJob())
        return transferErrorMessage(l10n(), m_desktop, *failure);
    const QString size = formatBytes(qint64(m_sizeBytes), l10n().localeName());
    const std::optional<QString> kind = fileKindLabel(m_name);
    return kind ? *kind + QStringLiteral(", ") + size : size;
}

QString MessageAttachmentModel::icon() const { return fileIconName(fileIconFor(file().mime)); }

double MessageAttachmentModel::progress() const
{
    const std::optional<Transfer> pending = job();
    return pending ? pending->progress() : 0.0;
}

QString MessageAttachmentModel::label() const
{
    return m_texts ? l10n().text(u"filesOpenFile", {{QStringLiteral("name"), m_name}}) : QString();
}

void MessageAttachmentModel::open()
{
    if (m_transfers && !m_nodeId.isEmpty())
        runDetached(m_transfers->download(file(), 0, true), "Opening an attachment");
}

DownloadFailureWatch::DownloadFailureWatch(QObject *parent)
    : TransferWidgetModel(parent)
{
    // Connected in the constructor, so the changed() that setInputs() emits already triggers the
    // first look at the queue.
    connect(this, &TransferWidgetModel::changed, this, &DownloadFailureWatch::follow);
}

void DownloadFailureWatch::follow()
{
    if (!m_transfers)
        return;
    QSet<QString> now;
    std::optional<Transfer> first;
    for (const Transfer &job : m_transfers->transfers()) {
        if (job.kind != TransferKind::download || job.status != TransferJobStatus::failed)
            continue;
        now.insert(job.id);
        // Without m_known this is the first look, and failures already in the queue are only
        // recorded. Later, if {a} was known and the queue holds failed a, b and c, then b is
        // announced and c is recorded silently.
        if (!first && m_known && !m_known->contains(job.id))
            first = job;
    }
    // The set is replaced, not extended: a job that is retried leaves it, so a new failure of the
    // same job is announced again. It is stored before the signal, so a slot that changes the
    // queue and re-enters follow() does not get the same failure twice.
    m_known = std::move(now);
    if (first)
        Q_EMIT failed(transferErrorMessage(l10n(), m_desktop, *first));
}

} // namespace vq
