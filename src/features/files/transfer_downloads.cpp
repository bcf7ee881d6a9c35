// The download path of the transfer queue: asking for a node's file (opened at once when a copy is
// already at its target, else queued), and one attempt of fetching it into its partial file by byte
// ranges, renamed to the target once whole.
//
// Rules of this file: the bytes held go on only under the entity tag of the answer they came from, so
// two versions of a file are never mixed; an answer that contradicts the file (another size, a range
// that does not continue the bytes held, a body too long or empty) drops the partial file and counts as
// a broken attempt, and a body cut short after it brought bytes makes the job wait and go on from them.
// Download jobs live only in memory; the downloaded file stays at its target whether or not it opens.

#include "features/files/transfers.h"

#include "features/chat/data/chat_records.h"
#include "features/files/files_api.h"
#include "features/files/transfers_p.h"

#include <QPointer>
#include <QUuid>

#include <algorithm>

namespace vq {

using namespace transfers_internal;

namespace {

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

} // namespace vq
