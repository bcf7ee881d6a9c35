#pragma once
// The one queue of file transfers of the signed-in user: uploads into a file space in resumable chunks
// and downloads of a node by byte ranges, one job at a time. Upload jobs are kept in the local store
// ("transfers") so that they survive a restart or a killed process and resume from the chunks the PBX
// holds; passing failures (no network, a busy server) wait with growing delays until the network,
// the foreground or the end of a call wakes the queue, and a waiting job never holds back the jobs
// behind it. A download goes on after a restart from its partial file under the entity tag kept with
// it. The chat's outbox waits for the uploads of its
// attachments here and dismisses, retries or cancels them.

#include "core/api_exception.h"
#include "core/cancel_token.h"
#include "core/clock.h"
#include "core/scope/observable.h"
#include "core/scope/scope.h"
#include "core/task_guard.h"
#include "features/files/file_gateway.h"
#include "features/files/files_records.h"

#include <QList>
#include <QObject>
#include <QSet>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace vq {

class ApiClient;
class CollabSession;
class CollabStore;
class CollaborationController;
class FilesApi;
struct NodeRef;

// Every change of the shared files bumps it; the space list and every open folder reload on each bump.
class FilesRevision : public QObject {
    Q_OBJECT
public:
    int value() const { return m_value; }
    void bump()
    {
        ++m_value;
        Q_EMIT changed();
    }
Q_SIGNALS:
    void changed();

private:
    int m_value = 0;
};

extern const Provider<FilesRevision> filesRevisionProvider;

// Whether the phone shows its call screen; bound by the composition root to the phone state. Unbound it
// never does.
extern const Provider<Observable<bool>> callScreenShownProvider;

class TransferController : public QObject {
    Q_OBJECT
public:
    struct Dependencies {
        CollabSession *session = nullptr;
        CollaborationController *collaboration = nullptr;
        // The client of a ready collaboration link, else none.
        Observable<std::shared_ptr<ApiClient>> *client = nullptr;
        Observable<bool> *foreground = nullptr;
        Observable<bool> *callScreen = nullptr;
        std::shared_ptr<CollabStore> store;
        std::shared_ptr<FileGateway> files;
        std::shared_ptr<Clock> clock;
        // A uniformly random number for the spread of the retry delays.
        std::function<quint32()> random;
        FilesRevision *revision = nullptr;
    };

    static constexpr std::chrono::milliseconds progressInterval{120};
    static constexpr std::chrono::milliseconds removalDelay{3000};
    static constexpr int nameAttempts = 20;
    // A restarted upload fails instead once it restarted this many times in a row.
    static constexpr int restartLimit = 3;
    // A job fails instead of waiting once this many of its attempts broke: an answer that contradicts
    // the file (another size than listed, a range that does not continue the bytes held, a body longer
    // than announced or one that ended without a byte) or a local file that cannot be written or read.
    // Such a job would never finish by waiting; failed, it shows Retry.
    static constexpr int brokenLimit = 3;

    // A list nobody fills (the chat's tests drive it by hand).
    TransferController();
    explicit TransferController(Dependencies dependencies);
    ~TransferController() override;

    const QList<Transfer> &transfers() const { return m_transfers; }
    const Transfer *find(const QString &id) const;

    // Queues an upload of the picked file into the space (its root without parentId). Nothing while
    // the collaboration status is unknown. A file over a limit, or one whose private copy cannot be
    // made, gives a failed job that is shown but never stored. A queued job is given back once its row
    // is stored, so a job the user saw queued survives a killed process.
    Task<std::optional<Transfer>> upload(PickedFile file, FileSpace space, std::optional<QString> parentId = {},
                                         bool attachment = false);
    // Makes sure a local copy of that version of the node exists, fetching it through the queue when
    // needed, and opens it when asked.
    Task<> download(NodeRef ref, qint64 version = 0, bool open = true);

    // Queues a failed job again that still has its local file.
    virtual void retry(const QString &id);
    // Removes the job from the list and forgets it; nothing for an unknown id.
    virtual void dismiss(const QString &id);
    // Stops the job, removes it and its local copy, and undoes what it did on the PBX.
    virtual void cancel(const QString &id);

Q_SIGNALS:
    // Any job changed, came or went.
    void changed();

protected:
    void publish(QList<Transfer> transfers);

private:
    struct UploadRestart {
        QString code;
    };
    struct LocalFileMissing { };

    bool live() const;
    void rebuild();
    void dispose();
    bool replace(const Transfer &job, bool store);
    void append(const Transfer &job);
    void removeJob(const QString &id);
    void storeRow(const Transfer &job);
    void forgetRow(const QString &id);
    void deleteLocal(const QString &path);
    void pump();
    Task<> run(Transfer job, std::shared_ptr<FilesApi> api, std::shared_ptr<CancelToken> token);
    Task<> uploadOnce(Transfer job, std::shared_ptr<FilesApi> api, std::shared_ptr<CancelToken> token);
    Task<Transfer> createSession(Transfer job, std::shared_ptr<FilesApi> api);
    Task<> completeEarlier(Transfer job, std::shared_ptr<FilesApi> api);
    Task<> finishUpload(Transfer job, FileNode node, std::shared_ptr<FilesApi> api);
    Task<> downloadOnce(Transfer job, std::shared_ptr<FilesApi> api, std::shared_ptr<CancelToken> token);
    void restart(const QString &id, const QString &code, std::shared_ptr<FilesApi> api);
    void classify(const QString &id, const ApiException &error);
    void fail(const QString &id, TransferFailure failure);
    void broken(const QString &id, const QString &code);
    void wait(const QString &id);
    void tryAgain();
    void wake();
    void progress(const QString &id, qint64 doneBytes);
    void scheduleRemoval(const QString &id);
    void callScreenChanged();
    Task<> restore();

    Dependencies m_deps;
    QList<Transfer> m_transfers;
    // Whether this build runs (a session, files on, a ready link).
    bool m_active = false;
    std::optional<std::tuple<bool, bool>> m_inputs;
    bool m_busy = false;
    std::optional<QString> m_runningId;
    std::shared_ptr<CancelToken> m_token;
    bool m_callActive = false;
    int m_attempt = 0;
    std::optional<Clock::TimerId> m_retryTimer;
    QSet<Clock::TimerId> m_removals;
    QDateTime m_lastProgress;
    // Restarts in a row of each upload.
    QHash<QString, int> m_restarts;
    // Broken attempts of each job since it was queued or retried.
    QHash<QString, int> m_broken;
    QList<QMetaObject::Connection> m_buildWatches;
    TaskGuard m_tasks;
    // One family per build: a rebuild ends what the build before still runs.
    LatestRequest m_builds{m_tasks};
    std::optional<RequestTicket> m_build;
};

extern const Provider<TransferController> transferControllerProvider;

} // namespace vq
