/*
 * Loads the list of file spaces and the nodes of folders and publishes both as states.
 * FileSpacesController starts over in compute() when the session changes or when the files switch
 * or the link's readiness flips; a new ticket then outdates the earlier start. FolderController
 * loads and edits the one folder of its key. Both reload when FilesRevision changes: moving,
 * trashing and restoring bump it because other listings are touched too, while creating and
 * renaming reload just their own folder. The API object is read anew at the start of an operation,
 * since filesApiProvider swaps it with the client.
 */
#include "features/files/file_spaces.h"

#include "core/detached_task.h"
#include "core/ui_thread.h"
#include "features/chat/data/collab_store_provider.h"
#include "features/chat/data/collaboration_controller.h"
#include "features/chat/data/collaboration_link.h"

#include <QTimer>

#include <algorithm>

namespace vq {

std::optional<FileSpace> FileSpacesState::byId(const QString &id) const
{
    // None stands both for a list not loaded yet and for an unknown id; a caller that must tell
    // them apart looks at spaces.
    if (!spaces)
        return std::nullopt;
    for (const FileSpace &space : *spaces) {
        if (space.id == id)
            return space;
    }
    return std::nullopt;
}

std::optional<ApiException> FileSpacesState::apiError() const
{
    if (!error)
        return std::nullopt;
    try {
        // An exception_ptr shows its type only when rethrown, so the error is thrown and caught on
        // the spot. An error of another type gives none here although error is set.
        std::rethrow_exception(error);
    } catch (const ApiException &e) {
        return e;
    } catch (...) {
        return std::nullopt;
    }
}

QList<FileSpace> orderSpaces(QList<FileSpace> spaces)
{
    // Kinds come in the order of SpaceKind's values, so reordering those reorders the list. Spaces
    // with equal kind and title keep the order they came in.
    std::stable_sort(spaces.begin(), spaces.end(), [](const FileSpace &a, const FileSpace &b) {
        if (a.kind != b.kind)
            return a.kind < b.kind;
        return a.title < b.title;
    });
    return spaces;
}

// -- the space list ---------------------------------------------------------------------------------

FileSpacesController::FileSpacesController(Dependencies dependencies)
    : m_deps(std::move(dependencies))
{
    VQ_ASSERT_UI_THREAD();
    connect(m_deps.session, &CollabSession::changed, this, &FileSpacesController::compute);
    connect(m_deps.collaboration, &CollaborationController::stateChanged, this, [this] {
        const bool filesOn = m_deps.collaboration->state().filesEnabled();
        // The collaboration state changes for other reasons too, and compute() drops the loaded
        // list; so it runs when the switch differs from the value it last recorded.
        if (filesOn != m_filesOn)
            compute();
    });
    connect(m_deps.link, &ObservableBase::changed, this, [this] {
        const bool ready = std::holds_alternative<LinkReady>(m_deps.link->value());
        // Likewise, a move between two link values that are both not ready starts nothing.
        if (ready != m_linkReady)
            compute();
    });
    compute();
}

FileSpacesController::~FileSpacesController() = default;

void FileSpacesController::publish(FileSpacesState next)
{
    VQ_ASSERT_UI_THREAD();
    // Stored before the signal, so a slot that reads the state sees the new one.
    m_state = std::move(next);
    Q_EMIT stateChanged();
}

void FileSpacesController::compute()
{
    // Taken first, on each path: a load still waiting in the event loop from an earlier
    // computation finds its ticket outdated, even when this one ends early below.
    m_computation = m_computations.next();
    // Without this the connections would pile up, and after three computations one bump would
    // start three loads. It also stops reloads while files are off or the link is not ready.
    disconnect(m_revisionWatch);
    m_filesOn = m_deps.collaboration->state().filesEnabled();
    m_linkReady = std::holds_alternative<LinkReady>(m_deps.link->value());
    if (!m_deps.session->client() || !m_filesOn) {
        publish({});
        return;
    }
    // Checked after the client and the switch: with files off, the state is the plain empty one
    // whatever the link does.
    if (!m_linkReady) {
        publish({std::nullopt, nullptr, true});
        return;
    }
    m_revisionWatch = connect(m_deps.revision, &FilesRevision::changed, this,
                              [this] { runDetached(load(), "Reloading the file spaces"); });
    const RequestTicket computation = *m_computation;
    // Deferred so that the empty state below is published before the load begins. If compute()
    // runs twice before the event loop turns, the first shot is skipped and one load starts.
    QTimer::singleShot(0, this, [this, computation] {
        if (computation.isCurrent())
            runDetached(load(), "Loading the file spaces");
    });
    publish({});
}

Task<> FileSpacesController::load()
{
    // The shared pointer held here keeps the API alive across the wait, even when the provider
    // replaces it meanwhile.
    const std::shared_ptr<FilesApi> api = m_deps.api->value();
    if (!api) {
        // A list already loaded stays in view when the API is gone.
        if (!m_state.spaces)
            publish({std::nullopt, nullptr, true});
        co_return;
    }
    // Has a value by now, because the constructor ran compute(). The copy ties the request to the
    // computation it began under, not to one begun during the wait.
    const RequestTicket computation = *m_computation;
    // A retry after a failed first load clears the old error. When a list is there, list and error
    // stay until the answer comes.
    if (!m_state.spaces && m_state.error)
        publish({});
    std::optional<QList<FileSpace>> spaces;
    std::optional<ApiException> refused;
    std::exception_ptr other;
    try {
        spaces = co_await computation(api->spaces());
    } catch (const ApiException &e) {
        refused = e;
    } catch (const std::exception &) {
        // Keeps the exception with its real type, so that it can be told apart later.
        other = std::current_exception();
    }
    if (spaces) {
        publish({orderSpaces(std::move(*spaces)), nullptr, false});
        co_return;
    }
    // A transport failure concerns the link, not the list, so the state is left alone; if the
    // link's readiness flips in response, compute() publishes what follows.
    if (refused && isTransportRefusal(*refused)) {
        m_deps.link->reportRefused(*refused);
        co_return;
    }
    // A failed reload keeps the last list beside the error; a failed first load has the error
    // alone.
    publish({m_state.spaces, refused ? std::make_exception_ptr(*refused) : other, false});
}

Task<std::optional<FileSpace>> FileSpacesController::attachmentSpace(std::optional<QString> spaceId)
{
    if (!m_state.spaces)
        co_await m_tasks(load());
    // Checked again because load() puts a failure in the state or reports it to the link instead
    // of throwing it here.
    if (!m_state.spaces)
        co_return std::nullopt;
    if (spaceId) {
        // An id that is not in the list falls through to the default choice below.
        if (auto found = m_state.byId(*spaceId))
            co_return found;
    }
    // The first personal space wins, else the first shared-number one, which by the order of the
    // list is the first by title. Other kinds are not picked by default.
    for (const SpaceKind kind : {SpaceKind::personal, SpaceKind::sharedNumber}) {
        for (const FileSpace &space : std::as_const(*m_state.spaces)) {
            if (space.kind == kind)
                co_return space;
        }
    }
    co_return std::nullopt;
}

// -- folders ----------------------------------------------------------------------------------------

QByteArray scopeKey(const FolderKey &key)
{
    // Lengths first, so that no two keys give the same bytes.
    const QByteArray space = key.spaceId.toUtf8();
    const QByteArray parent = key.parentId ? key.parentId->toUtf8() : QByteArray();
    // Space "s1" with parent "n42" outside the trash gives "2:s1+3:n42f"; without a parent,
    // "2:s1-0:f". The sign keeps a missing parent apart from an empty one. Sizes count UTF-8
    // bytes.
    return QByteArray::number(space.size()) + ':' + space + (key.parentId ? "+" : "-")
        + QByteArray::number(parent.size()) + ':' + parent + (key.trashed ? "t" : "f");
}

FolderController::FolderController(FolderKey key, Dependencies dependencies)
    : m_key(std::move(key))
    , m_deps(dependencies)
{
    VQ_ASSERT_UI_THREAD();
    connect(m_deps.revision, &FilesRevision::changed, this, [this] { runDetached(load(), "Reloading a folder"); });
    // Left to the event loop so that whoever creates the controller can connect to stateChanged
    // first; the shot is dropped if the controller goes before it.
    QTimer::singleShot(0, this, [this] { runDetached(load(), "Loading a folder"); });
}

FolderController::~FolderController() = default;

void FolderController::publish(FolderState next)
{
    VQ_ASSERT_UI_THREAD();
    m_state = std::move(next);
    Q_EMIT stateChanged();
}

std::shared_ptr<FilesApi> FolderController::requireApi() const
{
    std::shared_ptr<FilesApi> api = m_deps.api->value();
    // Edits and loadMore() report a missing API to their caller, whereas load() then returns
    // quietly and leaves the state as it was.
    if (!api)
        throw ApiException::unavailableError();
    return api;
}

Task<> FolderController::load()
{
    const std::shared_ptr<FilesApi> api = m_deps.api->value();
    if (!api)
        co_return;
    std::optional<NodePage> page;
    std::optional<ApiException> refused;
    try {
        page = co_await m_tasks(api->nodes(m_key.spaceId, m_key.parentId, std::nullopt, m_key.trashed));
    } catch (const ApiException &e) {
        refused = e;
    }
    if (refused) {
        // The nodes shown so far stay; the error is added to them.
        FolderState next = m_state;
        next.error = refused;
        publish(std::move(next));
        co_return;
    }
    // Replaces the whole state: after three pages, a reload leaves the first page and its cursor,
    // and further ones are fetched again.
    publish({page->items, page->breadcrumbs, page->nextCursor, std::nullopt, false});
}

Task<> FolderController::loadMore()
{
    // No cursor means there is no further page. loadingMore is set before the first wait, so a
    // second call in the meantime returns here.
    if (!m_state.nextCursor || m_state.loadingMore)
        co_return;
    const std::shared_ptr<FilesApi> api = requireApi();
    FolderState busy = m_state;
    busy.loadingMore = true;
    publish(std::move(busy));
    std::optional<NodePage> page;
    bool refused = false;
    try {
        page = co_await m_tasks(api->nodes(m_key.spaceId, m_key.parentId, m_state.nextCursor, m_key.trashed));
    } catch (const ApiException &) {
        refused = true;
    }
    // Read again after the wait: the state may have changed meanwhile, say by trash(), and a copy
    // from before would undo that.
    FolderState next = m_state;
    next.loadingMore = false;
    // On a refusal the cursor stays, so the next call asks for the same page again; the refusal
    // itself is not published.
    if (!refused) {
        QList<FileNode> items = next.items.value_or(QList<FileNode>());
        items.append(page->items);
        next.items = std::move(items);
        next.nextCursor = page->nextCursor;
    }
    publish(std::move(next));
}

Task<> FolderController::createFolder(QString name)
{
    const std::shared_ptr<FilesApi> api = requireApi();
    co_await m_tasks(api->createFolder(name, m_key.parentId, m_key.spaceId));
    co_await m_tasks(load());
}

Task<> FolderController::rename(FileNode node, QString name)
{
    const std::shared_ptr<FilesApi> api = requireApi();
    co_await m_tasks(api->rename(node, name));
    co_await m_tasks(load());
}

Task<> FolderController::move(FileNode node, std::optional<QString> parentId, QString spaceId)
{
    const std::shared_ptr<FilesApi> api = requireApi();
    co_await m_tasks(api->move(node, parentId, spaceId));
    // The node leaves one listing and joins another, so a reload of this folder would not do. This
    // controller reloads through its own connection to the revision.
    m_deps.revision->bump();
}

Task<> FolderController::trash(FileNode node)
{
    const std::shared_ptr<FilesApi> api = requireApi();
    const std::optional<QList<FileNode>> before = m_state.items;
    // The node disappears from view before the server answers; the list from before is kept to
    // undo that on a refusal.
    if (before) {
        FolderState next = m_state;
        next.items->removeIf([&node](const FileNode &n) { return n.id == node.id; });
        publish(std::move(next));
    }
    std::optional<ApiException> refused;
    try {
        co_await m_tasks(api->trash(node.id));
    } catch (const ApiException &e) {
        refused = e;
    }
    if (refused) {
        FolderState next = m_state;
        next.items = before;
        publish(std::move(next));
        // Thrown after the list is back in place, so the caller handles the refusal with the node
        // visible again.
        throw *refused;
    }
    m_deps.revision->bump();
}

Task<> FolderController::restore(FileNode node)
{
    const std::shared_ptr<FilesApi> api = requireApi();
    co_await m_tasks(api->restore(node.id));
    // The node moves from a trash listing to a normal one, which have different keys and so
    // different controllers.
    m_deps.revision->bump();
}

// -- providers --------------------------------------------------------------------------------------

const Provider<Observable<std::shared_ptr<FilesApi>>> filesApiProvider{
    "filesApiProvider", [](Scope &scope) {
        auto &clients = scope.read(collaborationClientProvider);
        auto api = std::make_shared<Observable<std::shared_ptr<FilesApi>>>();
        // Holds a plain pointer: the connection below has api as its context and ends with it,
        // while a captured shared pointer would let the connection keep api alive.
        const auto follow = [api = api.get(), &clients] {
            const std::shared_ptr<ApiClient> client = clients.value();
            if (!client)
                api->set(nullptr);
            else if (!api->value() || &api->value()->client() != client.get())
                api->set(std::make_shared<FilesApi>(client));
        };
        QObject::connect(&clients, &ObservableBase::changed, api.get(), follow);
        // The signal reports later changes alone, so the client present now is taken up here.
        follow();
        return api;
    }};

const Provider<FileSpacesController> fileSpacesProvider{"fileSpacesProvider", [](Scope &scope) {
                                                            FileSpacesController::Dependencies deps;
                                                            deps.session = &scope.read(collabSessionProvider);
                                                            deps.collaboration = &scope.read(collaborationProvider);
                                                            deps.link = &scope.read(collaborationLinkProvider);
                                                            deps.api = &scope.read(filesApiProvider);
                                                            deps.revision = &scope.read(filesRevisionProvider);
                                                            return std::make_shared<FileSpacesController>(
                                                                std::move(deps));
                                                        }};

const ProviderFamily<FolderController, FolderKey> folderControllerProvider{
    "folderControllerProvider", [](Scope &scope, const FolderKey &key) {
        FolderController::Dependencies deps;
        deps.api = &scope.read(filesApiProvider);
        deps.revision = &scope.read(filesRevisionProvider);
        return std::make_shared<FolderController>(key, deps);
    }};

} // namespace vq
