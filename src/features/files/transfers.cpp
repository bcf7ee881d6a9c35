#include "features/files/transfers.h"

#include "core/api_client.h"
#include "core/app_foreground.h"
#include "core/detached_task.h"
#include "core/ui_thread.h"
#include "features/chat/data/chat_records.h"
#include "features/chat/data/collab_store_provider.h"
#include "features/chat/data/collaboration_controller.h"
#include "features/chat/data/collaboration_link.h"
#include "features/files/files_api.h"

#include <QPointer>
#include <QRandomGenerator>
#include <QUuid>

#include <algorithm>

namespace vq {

namespace {

const QString nameConflict = QStringLiteral("FILES_NAME_CONFLICT");
const QString uploadExpired = QStringLiteral("FILES_UPLOAD_EXPIRED");
const QString checksumMismatch = QStringLiteral("FILES_CHECKSUM_MISMATCH");
const QString fileMissing = QStringLiteral("CLIENT_FILE_MISSING");
const QString cannotOpen = QStringLiteral("CLIENT_CANNOT_OPEN");
const QString brokenAnswer = QStringLiteral("CLIENT_ANSWER_MISMATCH");
const QString fileError = QStringLiteral("CLIENT_FILE_ERROR");

std::optional<qint64> detailNumber(const ApiException &error, const char *key)
{
    if (!error.details() || !error.details()->isObject())
        return std::nullopt;
    const QJsonValue value = error.details()->toObject().value(QLatin1String(key));
    if (!value.isDouble())
        return std::nullopt;
    return qint64(value.toDouble());
}

// The start and the total of a "bytes start-end/total" Content-Range; none when it does not read.
std::optional<std::pair<qint64, qint64>> contentRange(const std::optional<QByteArray> &header)
{
    if (!header || !header->startsWith("bytes "))
        return std::nullopt;
    const QByteArray spec = header->mid(6).trimmed();
    const qsizetype dash = spec.indexOf('-');
    const qsizetype slash = spec.indexOf('/');
    if (dash <= 0 || slash <= dash)
        return std::nullopt;
    bool startOk = false;
    bool totalOk = false;
    const qint64 start = spec.left(dash).toLongLong(&startOk);
    const qint64 total = spec.mid(slash + 1).toLongLong(&totalOk);
    if (!startOk || !totalOk)
        return std::nullopt;
    return std::pair{start, total};
}

// An answer that contradicts the file: waiting does not mend it, so it counts towards the broken
// attempts of the job.
class DownloadBroken : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A body that ended early after it brought bytes: the next attempt goes on from them.
class DownloadCut : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Drops the bytes a download holds and their tag, ignoring errors: the next answer starts anew anyway.
Task<> forgetPartial(std::shared_ptr<FileGateway> files, QString target)
{
    try {
        co_await files->remove(partialTagPath(target));
        co_await files->remove(partialPath(target));
    } catch (const FileGatewayException &) {
    }
}

} // namespace

TransferController::TransferController() = default;

TransferController::TransferController(Dependencies dependencies)
    : m_deps(std::move(dependencies))
{
    VQ_ASSERT_UI_THREAD();
    if (!m_deps.random)
        m_deps.random = [] { return QRandomGenerator::global()->generate(); };
    if (m_deps.session)
        connect(m_deps.session, &CollabSession::changed, this, [this] {
            m_inputs.reset();
            rebuild();
        });
    if (m_deps.collaboration)
        connect(m_deps.collaboration, &CollaborationController::stateChanged, this, &TransferController::rebuild);
    if (m_deps.client)
        connect(m_deps.client, &ObservableBase::changed, this, &TransferController::rebuild);
    rebuild();
}

TransferController::~TransferController() { dispose(); }

const Transfer *TransferController::find(const QString &id) const
{
    const auto it =
        std::find_if(m_transfers.begin(), m_transfers.end(), [&id](const Transfer &t) { return t.id == id; });
    return it == m_transfers.end() ? nullptr : &*it;
}

void TransferController::publish(QList<Transfer> transfers)
{
    m_transfers = std::move(transfers);
    Q_EMIT changed();
}

// -- the build --------------------------------------------------------------------------------------

bool TransferController::live() const { return m_active && m_build && m_build->isCurrent(); }

void TransferController::rebuild()
{
    if (!m_deps.session)
        return;
    const auto &status = m_deps.collaboration->state().status;
    const bool filesOn = status && status->filesEnabled;
    const bool linkReady = m_deps.client && m_deps.client->value();
    const std::tuple<bool, bool> inputs{filesOn, linkReady};
    if (m_inputs == inputs)
        return;
    m_inputs = inputs;
    dispose();
    m_build = m_builds.next();
    m_active = m_deps.session->client().has_value() && filesOn && linkReady;
    if (!m_transfers.isEmpty())
        publish({});
    if (!m_active)
        return;
    m_callActive = m_deps.callScreen && m_deps.callScreen->value();
    if (m_deps.callScreen)
        m_buildWatches << connect(m_deps.callScreen, &ObservableBase::changed, this,
                                  &TransferController::callScreenChanged);
    if (m_deps.foreground)
        m_buildWatches << connect(m_deps.foreground, &ObservableBase::changed, this, [this] {
            if (m_deps.foreground->value())
                wake();
        });
    m_buildWatches << connect(m_deps.session, &CollabSession::networkChanged, this, &TransferController::wake);
    runDetached(restore(), "Restoring the stored transfers");
}

void TransferController::dispose()
{
    for (const auto &watch : std::as_const(m_buildWatches))
        disconnect(watch);
    m_buildWatches.clear();
    m_builds.supersede();
    if (m_retryTimer)
        m_deps.clock->cancel(*m_retryTimer);
    m_retryTimer.reset();
    for (const Clock::TimerId id : std::as_const(m_removals))
        m_deps.clock->cancel(id);
    m_removals.clear();
    if (m_token)
        m_token->cancel();
    m_token.reset();
    m_busy = false;
    m_runningId.reset();
    m_attempt = 0;
    m_restarts.clear();
    m_broken.clear();
    m_active = false;
}

Task<> TransferController::restore()
{
    const RequestTicket build = *m_build;
    QList<QJsonObject> rows;
    try {
        rows = co_await build(m_deps.store->transfers());
    } catch (const std::exception &) {
        co_return;
    }
    QList<Transfer> jobs = m_transfers;
    for (const QJsonObject &row : std::as_const(rows)) {
        try {
            Transfer job = Transfer::fromJson(row);
            if (job.status == TransferJobStatus::running)
                job.status = TransferJobStatus::queued;
            if (!find(job.id))
                jobs.append(job);
        } catch (const JsonFormatError &) {
            // One row that no longer reads is dropped; the others still come back.
            const QJsonValue id = row.value(QLatin1String("id"));
            if (id.isString())
                forgetRow(id.toString());
        }
    }
    publish(std::move(jobs));
    pump();
}

// -- the list ---------------------------------------------------------------------------------------

bool TransferController::replace(const Transfer &job, bool store)
{
    if (!live())
        return false;
    const auto at =
        std::find_if(m_transfers.cbegin(), m_transfers.cend(), [&job](const Transfer &t) { return t.id == job.id; });
    if (at == m_transfers.cend())
        return false;
    QList<Transfer> next = m_transfers;
    next[at - m_transfers.cbegin()] = job;
    publish(std::move(next));
    if (store)
        storeRow(job);
    return true;
}

void TransferController::append(const Transfer &job)
{
    QList<Transfer> next = m_transfers;
    next.append(job);
    publish(std::move(next));
}

void TransferController::removeJob(const QString &id)
{
    QList<Transfer> next = m_transfers;
    next.removeIf([&id](const Transfer &t) { return t.id == id; });
    publish(std::move(next));
}

void TransferController::storeRow(const Transfer &job)
{
    // A job is stored only while it is in the list: a late step of a cancelled job stores nothing.
    if (job.kind != TransferKind::upload || !m_deps.store || !find(job.id))
        return;
    auto save = [](std::shared_ptr<CollabStore> store, QString id, QJsonObject json) -> Task<> {
        try {
            co_await store->saveTransfer(id, json);
        } catch (const std::exception &) {
            // The job goes on in memory.
        }
    };
    runDetached(save(m_deps.store, job.id, job.toJson()), "Storing a transfer");
}

void TransferController::forgetRow(const QString &id)
{
    if (!m_deps.store)
        return;
    auto remove = [](std::shared_ptr<CollabStore> store, QString id) -> Task<> {
        try {
            co_await store->removeTransfer(id);
        } catch (const std::exception &) {
        }
    };
    runDetached(remove(m_deps.store, id), "Forgetting a transfer");
}

void TransferController::deleteLocal(const QString &path)
{
    if (!m_deps.files)
        return;
    auto remove = [](std::shared_ptr<FileGateway> files, QString path) -> Task<> {
        try {
            co_await files->remove(path);
        } catch (const std::exception &) {
        }
    };
    runDetached(remove(m_deps.files, path), "Deleting a transfer's file");
}

// -- asking for transfers ---------------------------------------------------------------------------

Task<std::optional<Transfer>> TransferController::upload(PickedFile file, FileSpace space,
                                                         std::optional<QString> parentId, bool attachment)
{
    if (!live() || !m_deps.collaboration->state().status)
        co_return std::nullopt;
    const RequestTicket build = *m_build;
    const CollaborationStatus status = *m_deps.collaboration->state().status;
    std::optional<TransferFailure> failure;
    const qint64 free = space.quotaBytes - space.usedBytes;
    if (!status.onCompanyNetwork && file.sizeBytes > status.limits.remoteMaxFileBytes)
        failure =
            TransferFailure{QStringLiteral("FILES_REMOTE_TOO_LARGE"), file.sizeBytes, status.limits.remoteMaxFileBytes};
    else if (file.sizeBytes > status.limits.maxFileBytes)
        failure = TransferFailure{QStringLiteral("FILES_TOO_LARGE"), file.sizeBytes, status.limits.maxFileBytes};
    else if (file.sizeBytes > free)
        failure = TransferFailure{QStringLiteral("FILES_QUOTA_EXCEEDED"), file.sizeBytes, std::max<qint64>(free, 0)};

    std::optional<QString> localPath;
    if (!failure) {
        try {
            localPath = co_await m_tasks(m_deps.files->adopt(file));
        } catch (const FileGatewayException &) {
            failure = TransferFailure{fileMissing};
        }
    }
    if (!build.isCurrent())
        co_return std::nullopt;
    Transfer job;
    job.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    job.kind = TransferKind::upload;
    job.name = file.name;
    job.sizeBytes = file.sizeBytes;
    job.mime = file.mime;
    job.status = failure ? TransferJobStatus::failed : TransferJobStatus::queued;
    job.failure = failure;
    job.spaceId = space.id;
    if (space.kind != SpaceKind::personal)
        job.spaceTitle = space.title;
    job.quotaBytes = space.quotaBytes;
    job.parentId = parentId;
    job.localPath = localPath;
    job.attachment = attachment;
    append(job);
    if (!failure) {
        try {
            co_await m_tasks(m_deps.store->saveTransfer(job.id, job.toJson()));
        } catch (const std::exception &) {
            // The job goes on in memory.
        }
        if (!build.isCurrent())
            co_return std::nullopt;
        // Cancelled while its row was written: the row goes too.
        if (!find(job.id))
            forgetRow(job.id);
        pump();
    }
    co_return job;
}

Task<> TransferController::download(NodeRef ref, qint64 version, bool open)
{
    if (!live())
        co_return;
    const RequestTicket build = *m_build;
    std::optional<QString> earlier;
    for (const Transfer &t : std::as_const(m_transfers)) {
        if (t.kind == TransferKind::download && t.nodeId == ref.id) {
            if (t.status < TransferJobStatus::failed)
                co_return;
            earlier = t.id;
            break;
        }
    }
    const QString target = co_await build(m_deps.files->downloadTarget(ref.id, version, ref.name));
    Transfer job;
    job.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    job.kind = TransferKind::download;
    job.name = ref.name;
    job.sizeBytes = ref.sizeBytes;
    job.mime = ref.mime;
    job.nodeId = ref.id;
    job.version = version;
    job.localPath = target;
    job.open = open;
    if (m_deps.files->lengthOf(target) < 0) {
        if (earlier)
            dismiss(*earlier);
        append(job);
        pump();
        co_return;
    }
    if (!open)
        co_return;
    const bool opened = co_await build(m_deps.files->open(target, ref.mime));
    if (!opened) {
        job.status = TransferJobStatus::failed;
        job.failure = TransferFailure{cannotOpen};
        append(job);
    }
}

void TransferController::retry(const QString &id)
{
    const Transfer *job = find(id);
    if (!job || job->status != TransferJobStatus::failed || !job->localPath || !live())
        return;
    const bool expired = job->failure && job->failure->code == uploadExpired;
    Transfer next = job->copyWith([](Transfer &t) {
        t.status = TransferJobStatus::queued;
        t.failure.reset();
    });
    if (expired)
        next = next.withoutUpload();
    m_restarts.remove(id);
    m_broken.remove(id);
    replace(next, true);
    pump();
}

void TransferController::dismiss(const QString &id)
{
    const Transfer *found = find(id);
    if (!found)
        return;
    const Transfer job = *found;
    removeJob(id);
    forgetRow(id);
    if (job.localPath)
        deleteLocal(*job.localPath);
}

void TransferController::cancel(const QString &id)
{
    const Transfer *found = find(id);
    if (!found)
        return;
    const Transfer job = *found;
    if (m_runningId == id && m_token)
        m_token->cancel();
    removeJob(id);
    forgetRow(id);
    m_restarts.remove(id);
    m_broken.remove(id);
    if (job.localPath)
        deleteLocal(*job.localPath);
    std::shared_ptr<ApiClient> client = m_deps.client ? m_deps.client->value() : nullptr;
    if (client && job.uploadId) {
        auto undo = [](FilesApi api, QString uploadId) -> Task<> {
            try {
                co_await api.cancelUpload(uploadId);
            } catch (const ApiException &) {
            }
        };
        runDetached(undo(FilesApi(client), *job.uploadId), "Cancelling an upload");
    }
    if (client && job.kind == TransferKind::upload && job.status == TransferJobStatus::done && job.nodeId) {
        auto undo = [](FilesApi api, QString nodeId) -> Task<> {
            try {
                co_await api.trash(nodeId);
            } catch (const ApiException &) {
            }
        };
        runDetached(undo(FilesApi(client), *job.nodeId), "Trashing a cancelled upload");
    }
    if (job.kind == TransferKind::download && job.localPath) {
        deleteLocal(partialPath(*job.localPath));
        deleteLocal(partialTagPath(*job.localPath));
    }
}

// -- the pump ---------------------------------------------------------------------------------------

void TransferController::pump()
{
    if (m_busy || m_callActive || !live())
        return;
    if (m_deps.foreground && !m_deps.foreground->value())
        return;
    const auto next = std::find_if(m_transfers.cbegin(), m_transfers.cend(),
                                   [](const Transfer &t) { return t.status == TransferJobStatus::queued; });
    std::shared_ptr<ApiClient> client = m_deps.client ? m_deps.client->value() : nullptr;
    if (next == m_transfers.cend() || !client)
        return;
    Transfer job = *next;
    m_busy = true;
    m_runningId = job.id;
    m_token = CancelToken::create();
    job.status = TransferJobStatus::running;
    replace(job, false);
    runDetached(run(job, std::make_shared<FilesApi>(client), m_token), "A file transfer");
}

Task<> TransferController::run(Transfer job, std::shared_ptr<FilesApi> api, std::shared_ptr<CancelToken> token)
{
    const RequestTicket build = *m_build;
    std::optional<ApiException> refused;
    std::optional<QString> restartCode;
    std::optional<QString> brokenCode;
    bool missing = false;
    bool passing = false;
    try {
        if (job.kind == TransferKind::upload)
            co_await build(uploadOnce(job, api, token));
        else
            co_await build(downloadOnce(job, api, token));
        m_attempt = 0;
        m_broken.remove(job.id);
    } catch (const ApiException &e) {
        refused = e;
    } catch (const UploadRestart &e) {
        restartCode = e.code;
    } catch (const LocalFileMissing &) {
        missing = true;
    } catch (const DownloadBroken &) {
        brokenCode = brokenAnswer;
    } catch (const FileGatewayException &) {
        brokenCode = fileError;
    } catch (const std::exception &) {
        passing = true;
    }
    if (refused)
        classify(job.id, *refused);
    else if (restartCode)
        restart(job.id, *restartCode, api);
    else if (missing)
        fail(job.id, TransferFailure{fileMissing});
    else if (brokenCode)
        broken(job.id, *brokenCode);
    else if (passing)
        wait(job.id);
    m_busy = false;
    m_runningId.reset();
    m_token.reset();
    // The next queued job goes on: one that waits does not hold back those behind it.
    pump();
}

// -- uploads ----------------------------------------------------------------------------------------

Task<> TransferController::uploadOnce(Transfer job, std::shared_ptr<FilesApi> api, std::shared_ptr<CancelToken> token)
{
    const RequestTicket build = *m_build;
    if (!job.localPath || m_deps.files->lengthOf(*job.localPath) < 0)
        throw LocalFileMissing{};
    if (!job.uploadId)
        job = co_await build(createSession(job, api));

    QSet<qint64> held;
    std::optional<ApiException> statusFailure;
    try {
        held = co_await build(api->receivedChunks(*job.uploadId));
    } catch (const ApiException &e) {
        statusFailure = e;
    }
    if (statusFailure) {
        if (statusFailure->statusCode() == 404) {
            co_await build(completeEarlier(job, api));
            co_return;
        }
        if (statusFailure->code() == uploadExpired)
            throw UploadRestart{uploadExpired};
        throw *statusFailure;
    }

    const qint64 chunkBytes = *job.chunkBytes;
    qint64 sent = 0;
    for (const qint64 index : std::as_const(held)) {
        if (index >= 0 && index < *job.chunkCount)
            sent += std::min(chunkBytes, job.sizeBytes - index * chunkBytes);
    }
    job.status = TransferJobStatus::running;
    job.doneBytes = std::min(chunkBytes * held.size(), job.sizeBytes);
    replace(job, false);

    const QPointer<TransferController> self(this);
    for (qint64 index = 0; index < *job.chunkCount; ++index) {
        if (held.contains(index))
            continue;
        if (token->isCanceled())
            throw ApiException(0, ApiException::canceled, QStringLiteral("The transfer was stopped."));
        const QByteArray bytes =
            co_await build(m_deps.files->readChunk(*job.localPath, index * chunkBytes, chunkBytes));
        const qint64 before = sent;
        const QString id = job.id;
        ApiClient::SendProgress onProgress = [self, id, before](qint64 bytesSent, qint64) {
            if (self)
                self->progress(id, before + bytesSent);
        };
        std::optional<ApiException> chunkFailure;
        try {
            co_await build(api->putChunk(*job.uploadId, index, bytes, token, onProgress));
        } catch (const ApiException &e) {
            chunkFailure = e;
        }
        if (chunkFailure) {
            if (chunkFailure->code() == uploadExpired)
                throw UploadRestart{uploadExpired};
            throw *chunkFailure;
        }
        sent += bytes.size();
    }

    const QString digest = co_await build(m_deps.files->sha256Of(*job.localPath));
    std::optional<FileNode> node;
    std::optional<ApiException> completeFailure;
    try {
        node = co_await build(api->completeUpload(*job.uploadId, digest));
    } catch (const ApiException &e) {
        completeFailure = e;
    }
    if (completeFailure) {
        if (completeFailure->code() == uploadExpired || completeFailure->code() == checksumMismatch)
            throw UploadRestart{completeFailure->code()};
        throw *completeFailure;
    }
    co_await build(finishUpload(job, *node, api));
}

Task<Transfer> TransferController::createSession(Transfer job, std::shared_ptr<FilesApi> api)
{
    const RequestTicket build = *m_build;
    for (int attempt = 0; attempt < nameAttempts; ++attempt) {
        const QString name = uniqueFileName(job.name, attempt);
        std::optional<UploadTicket> ticket;
        std::optional<ApiException> refused;
        try {
            ticket = co_await build(
                api->createUpload(*job.spaceId, job.parentId, name, job.sizeBytes, job.mime, job.attachment));
        } catch (const ApiException &e) {
            refused = e;
        }
        if (refused) {
            if (refused->code() == nameConflict)
                continue;
            throw *refused;
        }
        if (!find(job.id)) {
            // Cancelled while the PBX made the session: it is not kept there either.
            co_await build(api->cancelUpload(ticket->uploadId));
            throw ApiException::canceledError();
        }
        job.name = name;
        job.uploadId = ticket->uploadId;
        job.chunkBytes = ticket->chunkBytes;
        job.chunkCount = ticket->chunkCount;
        replace(job, true);
        co_return job;
    }
    throw ApiException(409, nameConflict, QStringLiteral("No free name left."));
}

Task<> TransferController::completeEarlier(Transfer job, std::shared_ptr<FilesApi> api)
{
    const RequestTicket build = *m_build;
    const QString digest = co_await build(m_deps.files->sha256Of(*job.localPath));
    std::optional<FileNode> node;
    std::optional<ApiException> refused;
    try {
        node = co_await build(api->completeUpload(*job.uploadId, digest));
    } catch (const ApiException &e) {
        refused = e;
    }
    if (refused) {
        if (refused->statusCode() == 404 || refused->code() == uploadExpired)
            throw UploadRestart{refused->code()};
        throw *refused;
    }
    co_await build(finishUpload(job, *node, api));
}

Task<> TransferController::finishUpload(Transfer job, FileNode node, std::shared_ptr<FilesApi> api)
{
    const RequestTicket build = *m_build;
    job.status = TransferJobStatus::done;
    job.doneBytes = job.sizeBytes;
    job.nodeId = node.id;
    m_restarts.remove(job.id);
    replace(job, true);
    if (m_deps.revision)
        m_deps.revision->bump();
    if (job.localPath) {
        try {
            const std::optional<QByteArray> thumbnail =
                co_await build(m_deps.files->thumbnail(*job.localPath, job.mime));
            if (thumbnail)
                co_await build(api->putThumbnail(node.id, *thumbnail));
        } catch (const std::exception &) {
            // The upload stays done without a thumbnail.
        }
    }
    if (job.attachment)
        co_return;
    forgetRow(job.id);
    if (job.localPath)
        deleteLocal(*job.localPath);
    scheduleRemoval(job.id);
}

void TransferController::restart(const QString &id, const QString &code, std::shared_ptr<FilesApi> api)
{
    const Transfer *found = find(id);
    if (!found)
        return;
    const Transfer job = *found;
    // The PBX's session is given up before it is forgotten here.
    if (job.uploadId) {
        auto drop = [](std::shared_ptr<FilesApi> api, QString uploadId) -> Task<> {
            try {
                co_await api->cancelUpload(uploadId);
            } catch (const ApiException &) {
            }
        };
        runDetached(drop(api, *job.uploadId), "Giving up an upload session");
    }
    const int restarts = ++m_restarts[id];
    if (restarts >= restartLimit) {
        m_restarts.remove(id);
        replace(job.withoutUpload(), false);
        fail(id, TransferFailure{code});
        return;
    }
    replace(job.withoutUpload().copyWith([](Transfer &t) {
        t.status = TransferJobStatus::queued;
        t.doneBytes = 0;
    }),
            true);
}

// -- downloads --------------------------------------------------------------------------------------

Task<> TransferController::downloadOnce(Transfer job, std::shared_ptr<FilesApi> api, std::shared_ptr<CancelToken> token)
{
    const RequestTicket build = *m_build;
    const QString target = *job.localPath;
    const QString part = partialPath(target);
    const QString tagPath = partialTagPath(target);
    qint64 held = std::max<qint64>(m_deps.files->lengthOf(part), 0);
    // The bytes held go on only under the tag of the answer they came from, also after a restart: the
    // answer then continues them only while the file is still that version. Without a tag (the server
    // sent none, or a process ended before it kept one) the download starts over, as two versions of a
    // file mixed are worse than a file fetched twice.
    std::optional<QString> tag;
    if (held > 0)
        tag = m_deps.files->readTag(tagPath);
    if (!tag)
        held = 0;

    ApiByteStream stream;
    bool rangeRefused = false;
    try {
        stream = co_await build(api->content(*job.nodeId, token, held, tag));
    } catch (const ApiException &e) {
        if (e.statusCode() != 416 || held == 0)
            throw;
        rangeRefused = true;
    }
    if (rangeRefused) {
        held = 0;
        stream = co_await build(api->content(*job.nodeId, token, 0, {}));
    }

    const bool append = stream.statusCode() == 206;
    std::optional<qint64> expectedEnd;
    if (append) {
        const auto range = contentRange(stream.header("content-range"));
        if (!range || range->first != held) {
            co_await build(forgetPartial(m_deps.files, target));
            throw DownloadBroken("a partial answer that does not continue the bytes held");
        }
        expectedEnd = range->second;
    } else {
        held = 0;
        bool ok = false;
        const std::optional<QByteArray> length = stream.header("content-length");
        const qint64 announced = length ? length->trimmed().toLongLong(&ok) : 0;
        if (ok)
            expectedEnd = announced;
    }
    if (job.sizeBytes > 0 && expectedEnd && *expectedEnd != job.sizeBytes) {
        co_await build(forgetPartial(m_deps.files, target));
        throw DownloadBroken("the answer announces another size than the file's");
    }
    if (!append) {
        // The old bytes and their tag go before the new tag is kept: a process that ends in between
        // leaves no bytes beside a tag they do not belong to.
        co_await build(m_deps.files->remove(tagPath));
        co_await build(m_deps.files->remove(part));
        if (stream.etag() && isEntityTag(*stream.etag()))
            co_await build(m_deps.files->writeTag(tagPath, *stream.etag()));
    }

    job.status = TransferJobStatus::running;
    job.doneBytes = held;
    if (stream.etag())
        job.etag = stream.etag();
    replace(job, false);

    const QPointer<TransferController> self(this);
    const QString id = job.id;
    auto done = std::make_shared<qint64>(held);
    ByteBlocks blocks = [stream]() mutable { return stream.next(); };
    std::function<void(qint64)> onChunk = [self, id, done](qint64 length) {
        *done += length;
        if (self)
            self->progress(id, *done);
    };
    co_await build(m_deps.files->write(part, blocks, append, onChunk));

    // A body that ended early is never taken for the whole file.
    const qint64 written = m_deps.files->lengthOf(part);
    const qint64 wanted = expectedEnd.value_or(job.sizeBytes > 0 ? job.sizeBytes : written);
    if (written > wanted) {
        co_await build(forgetPartial(m_deps.files, target));
        throw DownloadBroken("the download ran past the length announced");
    }
    if (written < wanted) {
        if (written > held)
            throw DownloadCut("the download ended early");
        throw DownloadBroken("the download ended without a byte");
    }
    co_await build(m_deps.files->rename(part, target));
    co_await build(forgetPartial(m_deps.files, target));
    co_await build(m_deps.files->markDownloaded(target));
    bool opened = true;
    if (job.open)
        opened = co_await build(m_deps.files->open(target, job.mime));
    if (!find(job.id))
        co_return;
    if (!opened) {
        fail(job.id, TransferFailure{cannotOpen});
        co_return;
    }
    job.status = TransferJobStatus::done;
    job.doneBytes = job.sizeBytes;
    replace(job, false);
    scheduleRemoval(job.id);
}

// -- failures and waiting ---------------------------------------------------------------------------

void TransferController::classify(const QString &id, const ApiException &error)
{
    const Transfer *job = find(id);
    if (!job)
        return;
    if (error.isCanceled()) {
        replace(job->copyWith([](Transfer &t) { t.status = TransferJobStatus::queued; }), false);
        return;
    }
    const int status = error.statusCode();
    if (status == 0 || status >= 500 || status == 429) {
        wait(id);
        return;
    }
    if (status == 401)
        return;
    fail(id,
         TransferFailure{error.code(), detailNumber(error, "requiredBytes"), detailNumber(error, "availableBytes")});
}

void TransferController::fail(const QString &id, TransferFailure failure)
{
    const Transfer *job = find(id);
    if (!job)
        return;
    replace(job->copyWith([&failure](Transfer &t) {
        t.status = TransferJobStatus::failed;
        t.failure = failure;
    }),
            true);
}

void TransferController::broken(const QString &id, const QString &code)
{
    if (!find(id))
        return;
    if (++m_broken[id] < brokenLimit) {
        wait(id);
        return;
    }
    m_broken.remove(id);
    fail(id, TransferFailure{code});
}

void TransferController::wait(const QString &id)
{
    if (const Transfer *job = find(id))
        replace(job->copyWith([](Transfer &t) { t.status = TransferJobStatus::waiting; }), false);
    if (m_retryTimer)
        m_deps.clock->cancel(*m_retryTimer);
    const qint64 steps = std::min<qint64>(qint64(2) << std::min(m_attempt, 4), 30);
    ++m_attempt;
    const qint64 delay = steps * 800 + qint64(m_deps.random() % quint32(steps * 400));
    m_retryTimer = m_deps.clock->schedule(milliseconds(delay), [this] {
        m_retryTimer.reset();
        tryAgain();
    });
}

void TransferController::tryAgain()
{
    if (m_retryTimer)
        m_deps.clock->cancel(*m_retryTimer);
    m_retryTimer.reset();
    if (!live())
        return;
    QList<Transfer> next = m_transfers;
    bool changedAny = false;
    for (Transfer &t : next) {
        if (t.status == TransferJobStatus::waiting) {
            t.status = TransferJobStatus::queued;
            changedAny = true;
        }
    }
    if (changedAny)
        publish(std::move(next));
    pump();
}

void TransferController::wake()
{
    m_attempt = 0;
    tryAgain();
}

void TransferController::progress(const QString &id, qint64 doneBytes)
{
    const QDateTime now = m_deps.clock->now();
    if (m_lastProgress.isValid() && m_lastProgress.msecsTo(now) < progressInterval.count())
        return;
    const Transfer *job = find(id);
    if (!job)
        return;
    m_lastProgress = now;
    replace(job->copyWith([doneBytes](Transfer &t) { t.doneBytes = doneBytes; }), false);
}

void TransferController::scheduleRemoval(const QString &id)
{
    auto timer = std::make_shared<Clock::TimerId>();
    *timer = m_deps.clock->schedule(removalDelay, [this, id, timer] {
        m_removals.remove(*timer);
        if (live())
            removeJob(id);
    });
    m_removals.insert(*timer);
}

void TransferController::callScreenChanged()
{
    m_callActive = m_deps.callScreen->value();
    if (m_callActive) {
        if (m_token)
            m_token->cancel();
        return;
    }
    wake();
}

// -- providers --------------------------------------------------------------------------------------

const Provider<FilesRevision> filesRevisionProvider{"filesRevisionProvider",
                                                    [](Scope &) { return std::make_shared<FilesRevision>(); }};

const Provider<Observable<bool>> callScreenShownProvider{
    "callScreenShownProvider", [](Scope &) { return std::make_shared<Observable<bool>>(false); }};

const Provider<TransferController> transferControllerProvider{
    "transferControllerProvider", [](Scope &scope) {
        TransferController::Dependencies deps;
        deps.session = &scope.read(collabSessionProvider);
        deps.collaboration = &scope.read(collaborationProvider);
        deps.client = &scope.read(collaborationClientProvider);
        deps.foreground = &scope.read(appForegroundProvider);
        deps.callScreen = &scope.read(callScreenShownProvider);
        deps.store = scope.share(collabStoreProvider);
        deps.files = scope.share(fileGatewayProvider);
        deps.clock = scope.share(clockProvider);
        deps.revision = &scope.read(filesRevisionProvider);
        return std::make_shared<TransferController>(std::move(deps));
    }};

} // namespace vq
