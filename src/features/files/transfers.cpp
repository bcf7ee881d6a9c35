// The transfer queue: its builds over the signed-in session, the files switch and the link; the list
// and the rows of upload jobs in the local store with their restore after a restart; the user's retry,
// dismiss and cancel; and the pump that runs one job at a time. Its seams have files of their own: the
// upload path (transfer_uploads.cpp: precheck, upload sessions, chunks, completion, restarts), the
// download path (transfer_downloads.cpp: ranges under the entity tag kept, the partial file) and the
// failure classification with the retry timer and the wake-ups (transfer_failures.cpp).
//
// Rules of this file: everything runs on the UI thread; every asynchronous step holds the build's
// ticket and changes nothing once a rebuild or a sign-out superseded it. Only upload jobs are stored,
// and only while they are in the list; the running state, progress and waiting are never stored. The
// pump starts nothing while a job runs, while the call screen is shown or in the background, and after
// each job it goes on with the next queued one, so a waiting job never holds back those behind it.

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
#include "features/files/transfers_p.h"

#include <QRandomGenerator>

#include <algorithm>

namespace vq {

using namespace transfers_internal;

// Without dependencies no build ever starts, so live() stays false: retry() and pump() return
// early, while dismiss() and cancel() still take jobs off the list.
TransferController::TransferController() = default;

TransferController::TransferController(Dependencies dependencies)
    : m_deps(std::move(dependencies))
{
    VQ_ASSERT_UI_THREAD();
    if (!m_deps.random)
        m_deps.random = [] { return QRandomGenerator::global()->generate(); };
    if (m_deps.session)
        connect(m_deps.session, &CollabSession::changed, this, [this] {
            // Forgetting the inputs forces a full rebuild even if the files switch and the link
            // look the same, so another session never keeps the jobs of the one before.
            m_inputs.reset();
            rebuild();
        });
    if (m_deps.collaboration)
        connect(m_deps.collaboration, &CollaborationController::stateChanged, this, &TransferController::rebuild);
    if (m_deps.client)
        connect(m_deps.client, &ObservableBase::changed, this, &TransferController::rebuild);
    // The signals above report only later changes, so the present state is taken up here.
    rebuild();
}

TransferController::~TransferController() { dispose(); }

// The pointer leads into m_transfers and holds only until the next publish(). Copy the job before
// calling anything that changes the list.
const Transfer *TransferController::find(const QString &id) const
{
    const auto it =
        std::find_if(m_transfers.begin(), m_transfers.end(), [&id](const Transfer &t) { return t.id == id; });
    return it == m_transfers.end() ? nullptr : &*it;
}

void TransferController::publish(QList<Transfer> transfers)
{
    // The list is in place before the signal, so slots that read transfers() during it see the new
    // state.
    m_transfers = std::move(transfers);
    Q_EMIT changed();
}

// -- the build --------------------------------------------------------------------------------------

bool TransferController::live() const { return m_active && m_build && m_build->isCurrent(); }

void TransferController::rebuild()
{
    if (!m_deps.session)
        return;
    // With a session set, collaboration must be set as well. Files count as off while the status
    // is unknown.
    const auto &status = m_deps.collaboration->state().status;
    const bool filesOn = status && status->filesEnabled;
    const bool linkReady = m_deps.client && m_deps.client->value();
    const std::tuple<bool, bool> inputs{filesOn, linkReady};
    // The watched objects also signal changes that don't matter here; with the same two flags the
    // build and its running job go on. If one ready client replaces another, the running job keeps
    // the api it started with and pump() takes the new client for the next one.
    if (m_inputs == inputs)
        return;
    m_inputs = inputs;
    // dispose() has to come before next(), as it supersedes the current build and would otherwise
    // end the new one.
    dispose();
    m_build = m_builds.next();
    m_active = m_deps.session->client().has_value() && filesOn && linkReady;
    // The old list goes even when the new build is active. Stored uploads come back through
    // restore(); downloads have no row and don't.
    if (!m_transfers.isEmpty())
        publish({});
    if (!m_active)
        return;
    m_callActive = m_deps.callScreen && m_deps.callScreen->value();
    // These connections belong to one build and are dropped by dispose(); otherwise every rebuild
    // would add another set and wake the queue several times per change.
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

// Ends whatever the build holds: its watches, tickets, timers and the running job's token. The
// list and m_inputs are left alone, since rebuild() handles them and the destructor doesn't need
// them.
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
    // If this stayed set, pump() would start nothing in the next build.
    m_busy = false;
    m_runningId.reset();
    m_attempt = 0;
    m_restarts.clear();
    m_broken.clear();
    m_active = false;
}

Task<> TransferController::restore()
{
    // A copy, because a rebuild during the wait replaces m_build; the result must be judged by the
    // build that asked for it.
    const RequestTicket build = *m_build;
    QList<QJsonObject> rows;
    try {
        rows = co_await build(m_deps.store->transfers());
    } catch (const std::exception &) {
        co_return;
    }
    // Read after the wait, so jobs queued while the store was being read are kept. They stay in
    // front, and a stored row with the same id is skipped in favour of the one in memory.
    QList<Transfer> jobs = m_transfers;
    for (const QJsonObject &row : std::as_const(rows)) {
        try {
            Transfer job = Transfer::fromJson(row);
            // No run survives a restart, and pump() picks only queued jobs, so a job left as
            // running would never move again.
            if (job.status == TransferJobStatus::running)
                job.status = TransferJobStatus::queued;
            if (!find(job.id))
                jobs.append(job);
        } catch (const JsonFormatError &) {
            // One row that no longer reads is dropped; the others still come back.
            const QJsonValue id = row.value(QLatin1String("id"));
            // Deleting the row keeps it from failing again at each start. Without a text id there
            // is nothing to delete it by.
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
    // False tells the caller that the build ended or the job is gone. A late step of a cancelled
    // job therefore can't bring it back into the list.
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
    // The lambda captures nothing and takes its values as parameters: a coroutine keeps copies of
    // its parameters, while captures would die with the lambda when this method returns. The same
    // holds for the other detached lambdas below.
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

void TransferController::retry(const QString &id)
{
    const Transfer *job = find(id);
    // A failed job without a local file has nothing to go on with; transferRowOf() offers no retry
    // for it either.
    if (!job || job->status != TransferJobStatus::failed || !job->localPath || !live())
        return;
    const bool expired = job->failure && job->failure->code == uploadExpired;
    Transfer next = job->copyWith([](Transfer &t) {
        t.status = TransferJobStatus::queued;
        t.failure.reset();
    });
    // Only an expired upload gives up its upload state; after any other failure the job is queued
    // with what it had.
    if (expired)
        next = next.withoutUpload();
    // Both counts start afresh, so a job that failed at brokenLimit gets its three attempts again
    // instead of failing on the next broken one.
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
    // A copy, since removeJob() replaces the list that found points into. Unlike cancel(), this
    // neither stops a run nor tells the server anything; it only clears the list, the row and the
    // local file.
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
    // Only asks the run to stop. m_busy stays set until run() has ended, and run() then pumps the
    // next job.
    if (m_runningId == id && m_token)
        m_token->cancel();
    removeJob(id);
    forgetRow(id);
    m_restarts.remove(id);
    m_broken.remove(id);
    if (job.localPath)
        deleteLocal(*job.localPath);
    // Without a ready link the undo on the server is skipped, while the local clean-up above has
    // already happened.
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
    // An upload that is done may still be in the list. Cancelling it then moves the finished file
    // to the trash, as there is no open upload left to stop.
    if (client && job.kind == TransferKind::upload && job.status == TransferJobStatus::done && job.nodeId) {
        auto undo = [](FilesApi api, QString nodeId) -> Task<> {
            try {
                co_await api.trash(nodeId);
            } catch (const ApiException &) {
            }
        };
        runDetached(undo(FilesApi(client), *job.nodeId), "Trashing a cancelled upload");
    }
    // A download cut short leaves its partial file and the entity tag beside the final path, so
    // both go as well.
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
    // Takes the first queued job in list order and passes over waiting and failed ones.
    const auto next = std::find_if(m_transfers.cbegin(), m_transfers.cend(),
                                   [](const Transfer &t) { return t.status == TransferJobStatus::queued; });
    std::shared_ptr<ApiClient> client = m_deps.client ? m_deps.client->value() : nullptr;
    if (next == m_transfers.cend() || !client)
        return;
    // Copied because replace() below swaps the list, which ends the iterator.
    Transfer job = *next;
    // Set before replace(), whose changed() signal may lead a slot back into pump(), for example
    // through retry(). Set later, two jobs could run at once.
    m_busy = true;
    m_runningId = job.id;
    m_token = CancelToken::create();
    job.status = TransferJobStatus::running;
    // Not stored, so the row never says running.
    replace(job, false);
    runDetached(run(job, std::make_shared<FilesApi>(client), m_token), "A file transfer");
}

Task<> TransferController::run(Transfer job, std::shared_ptr<FilesApi> api, std::shared_ptr<CancelToken> token)
{
    const RequestTicket build = *m_build;
    // The handlers only note the outcome, and the chain below acts on it. At most one of these is
    // set, and none after a success.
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
        // One count serves the whole queue, so a success of any job resets it, while m_broken is
        // kept for each job.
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
    // Cleared only after the outcome is handled, so signals sent meanwhile can't start a second
    // run, but before pump(), which returns while busy and sets all three anew for the next job.
    m_busy = false;
    m_runningId.reset();
    m_token.reset();
    // The next queued job goes on: one that waits does not hold back those behind it.
    pump();
}

void TransferController::progress(const QString &id, qint64 doneBytes)
{
    const QDateTime now = m_deps.clock->now();
    // One interval for the whole queue: after a report at 0 ms, one at 50 ms is dropped and one at
    // 120 ms passes. Dropped values are not sent later, so a final state must not rely on this
    // method.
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
    // The callback needs its own timer id, which is known only once schedule() returns, so both
    // share this holder. It relies on the clock not running the callback inside schedule().
    auto timer = std::make_shared<Clock::TimerId>();
    *timer = m_deps.clock->schedule(removalDelay, [this, id, timer] {
        m_removals.remove(*timer);
        if (live())
            removeJob(id);
    });
    // Kept so that dispose() can cancel it; the callback takes its id out again when it fires.
    m_removals.insert(*timer);
}

void TransferController::callScreenChanged()
{
    m_callActive = m_deps.callScreen->value();
    if (m_callActive) {
        // m_callActive is already set here, so when the cancelled run ends and calls pump(),
        // nothing new starts until the call screen closes and wake() runs.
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
        // The plain pointers are borrowed from the scope and must outlive the controller. Store,
        // files and clock are shared, and detached tasks hold their own reference to the store or
        // the files. random stays unset, so the constructor supplies it.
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
