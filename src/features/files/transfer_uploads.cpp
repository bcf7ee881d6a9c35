// The upload path of the transfer queue: the precheck of a new upload against the limits and the free
// space, its private copy, and one attempt of the upload protocol: an upload session under the first
// free name, the chunks the PBX does not hold yet, completion with the file's digest, and finishing
// (the node, the thumbnail, the row and the copy forgotten unless it is a chat attachment).
//
// Rules of this file: a job that failed the precheck is shown but never stored and cannot be retried.
// A file is sent one chunk at a time, in the chunk size the PBX granted, and never read whole. An
// upload session the PBX no longer has, or a file it refused at completion, restarts the upload from
// its first chunk under a new session (at most restartLimit times in a row, then the job fails); the
// other failures go to the classification (transfer_failures.cpp).

#include "features/files/transfers.h"

#include "core/api_client.h"
#include "core/detached_task.h"
#include "features/chat/data/collaboration_controller.h"
#include "features/files/files_api.h"
#include "features/files/transfers_p.h"

#include <QPointer>
#include <QUuid>

#include <algorithm>

namespace vq {

using namespace transfers_internal;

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

} // namespace vq
