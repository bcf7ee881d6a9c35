#pragma once
// The shared-files state every files view reads: the user's file spaces, the content of one folder or
// of one space's trash (one controller per folder), and the files client of the current collaboration
// link. Every change of the shared files bumps FilesRevision, and the space list and every live folder
// reload on each bump; lists are not patched in place, except that a trashed node leaves its list at
// once and comes back when the PBX refuses.

#include "core/api_exception.h"
#include "core/scope/observable.h"
#include "core/scope/scope.h"
#include "core/task_guard.h"
#include "features/files/files_api.h"
#include "features/files/transfers.h"

#include <QObject>

#include <exception>
#include <memory>
#include <optional>

namespace vq {

class CollabSession;
class CollaborationController;
class CollaborationLinkController;

struct FileSpacesState {
    // In display order; none until the first load succeeded.
    std::optional<QList<FileSpace>> spaces;
    // The failure of the last load: normally an ApiException.
    std::exception_ptr error;
    // Files are on, but no usable link or files client exists yet.
    bool waitingForLink = false;

    // The first space with that id.
    std::optional<FileSpace> byId(const QString &id) const;
    // The error as an ApiException, when it is one.
    std::optional<ApiException> apiError() const;
};

// Personal, then shared-number, then group spaces; by title in code-unit order within a kind.
QList<FileSpace> orderSpaces(QList<FileSpace> spaces);

class FileSpacesController : public QObject {
    Q_OBJECT
public:
    struct Dependencies {
        CollabSession *session = nullptr;
        CollaborationController *collaboration = nullptr;
        CollaborationLinkController *link = nullptr;
        Observable<std::shared_ptr<FilesApi>> *api = nullptr;
        FilesRevision *revision = nullptr;
    };

    explicit FileSpacesController(Dependencies dependencies);
    ~FileSpacesController() override;

    const FileSpacesState &state() const { return m_state; }
    // Never fails towards its caller: the failure goes into the state.
    Task<> load();
    // Where an attachment goes: the space asked for, else the first personal space, else the first
    // shared-number space; none when none fits or the list cannot be loaded.
    Task<std::optional<FileSpace>> attachmentSpace(std::optional<QString> spaceId = {});

Q_SIGNALS:
    void stateChanged();

private:
    void compute();
    void publish(FileSpacesState next);

    Dependencies m_deps;
    FileSpacesState m_state;
    bool m_filesOn = false;
    bool m_linkReady = false;
    QMetaObject::Connection m_revisionWatch;
    TaskGuard m_tasks;
    // One family per computation: a new computation drops the answers of the one before.
    LatestRequest m_computations{m_tasks};
    std::optional<RequestTicket> m_computation;
};

// A folder of a space (parentId none: its top level), or the space's trash.
struct FolderKey {
    QString spaceId;
    std::optional<QString> parentId;
    bool trashed = false;
    friend bool operator==(const FolderKey &, const FolderKey &) = default;
};
QByteArray scopeKey(const FolderKey &key);

struct FolderState {
    // Loaded so far, in the PBX's order; none until the first load succeeded.
    std::optional<QList<FileNode>> items;
    // From the last full load, from the top of the space down.
    QList<Breadcrumb> breadcrumbs;
    // None: no further page.
    std::optional<QString> nextCursor;
    // The failure of the last full load; only a successful full load clears it.
    std::optional<ApiException> error;
    bool loadingMore = false;
};

class FolderController : public QObject {
    Q_OBJECT
public:
    struct Dependencies {
        Observable<std::shared_ptr<FilesApi>> *api = nullptr;
        FilesRevision *revision = nullptr;
    };

    FolderController(FolderKey key, Dependencies dependencies);
    ~FolderController() override;

    const FolderKey &key() const { return m_key; }
    const FolderState &state() const { return m_state; }

    // An ApiException is kept in the state; nothing without a files client.
    Task<> load();
    Task<> loadMore();
    // These fail with the PBX's ApiException, or API_UNAVAILABLE without a files client.
    Task<> createFolder(QString name);
    Task<> rename(FileNode node, QString name);
    // parentId none: the top of the target space.
    Task<> move(FileNode node, std::optional<QString> parentId, QString spaceId);
    // The node leaves the list at once and comes back in its place when the PBX refuses.
    Task<> trash(FileNode node);
    Task<> restore(FileNode node);

Q_SIGNALS:
    void stateChanged();

private:
    std::shared_ptr<FilesApi> requireApi() const;
    void publish(FolderState next);

    FolderKey m_key;
    Dependencies m_deps;
    FolderState m_state;
    TaskGuard m_tasks;
};

// The files client of the ready collaboration link, or none; follows the link.
extern const Provider<Observable<std::shared_ptr<FilesApi>>> filesApiProvider;
extern const Provider<FileSpacesController> fileSpacesProvider;
extern const ProviderFamily<FolderController, FolderKey> folderControllerProvider;

} // namespace vq
