/*
 * Supplies the QML files screens with rows, texts and actions for the list of spaces, a folder and
 * a trash. A model receives its inputs once, in componentComplete or through setInputs, and
 * started() then subscribes to the controllers it shows. The getters compute their values from the
 * controllers' current state, and the changed signal makes QML read them again. Actions run the
 * other way: a call looks up the node by id in the loaded list, starts a coroutine on the folder
 * controller, the transfers or the chat, and reports the outcome as a message or as the text a
 * sheet shows.
 */
#include "features/files/files_screens.h"

#include "app/text/device_copy.h"
#include "app/text/text_formats.h"
#include "app/text/texts.h"
#include "core/detached_task.h"
#include "core/ui_thread.h"
#include "features/chat/data/chat_actions.h"
#include "features/chat/data/collab_store_provider.h"
#include "features/files/file_pickers.h"
#include "l10n/app_localizations.h"

#include <QQmlEngine>

namespace vq {

namespace {

TextArgs nameArg(const QString &name) { return {{QStringLiteral("name"), name}}; }

// The value stays the same in every language and is what code should compare; the label is
// translated text.
QVariantMap action(const QString &value, const QString &label, const QString &icon)
{
    return {{QStringLiteral("value"), value}, {QStringLiteral("label"), label}, {QStringLiteral("icon"), icon}};
}

// The text a sheet shows, or an empty one once done; a screen gone meanwhile gives an empty text too.
Task<QString> settled(Task<QString> work)
{
    // Whatever is thrown ends here as an empty text, which the sheet takes for done. A refusal the
    // user should read must therefore become a text inside the work, as createFolderNamed and
    // renameNode do.
    try {
        co_return co_await work;
    } catch (...) {
        co_return QString();
    }
}

const char *kindName(FilesViewKind kind)
{
    // Indexed by the number of the kind, so the names must stand in the order of FilesViewKind. A
    // kind added there without a name here would read past the end of the array.
    static const char *names[] = {"notice",      "noActor", "linkUnavailable", "failed",
                                  "linkPending", "loading", "empty",           "ready"};
    return names[int(kind)];
}

} // namespace

// The controllers, the chat and the pickers are given as functions, so each is fetched from the
// scope only when a model calls for it. The functions hold the scope by reference, which means the
// scope has to outlive the model.
FilesScreenInputs FilesScreenInputs::of(Scope &scope)
{
    return FilesScreenInputs{
        [&scope] { return scope.watch(fileSpacesProvider); },
        [&scope](const FolderKey &key) { return scope.watch(folderControllerProvider, key); },
        scope.read(collaborationProvider),
        scope.read(collaborationLinkProvider),
        scope.read(transferControllerProvider),
        [&scope]() -> ChatActions & { return scope.read(chatActionsProvider); },
        [&scope]() -> FilePickers & { return scope.read(filePickersProvider); },
        scope.read(textsProvider),
        scope.read(platformCapabilitiesProvider),
    };
}

// The labels for more actions and for restore contain the node's name, so the same button on two
// rows can be told apart when it is read aloud.
QVariantMap nodeRowOf(const AppLocalizations &l10n, const FileNode &node)
{
    const bool folder = node.kind == NodeKind::folder;
    return {
        {QStringLiteral("id"), node.id},
        {QStringLiteral("name"), node.name},
        {QStringLiteral("folder"), folder},
        {QStringLiteral("icon"), fileIconName(fileIconFor(node.mime, folder))},
        {QStringLiteral("details"), nodeDetails(l10n, node)},
        {QStringLiteral("label"), nodeAccessibleLabel(l10n, node)},
        {QStringLiteral("hasThumbnail"), node.hasThumbnail},
        {QStringLiteral("moreLabel"), l10n.text(u"filesMoreActions", nameArg(node.name))},
        {QStringLiteral("restoreLabel"), l10n.text(u"filesRestoreLabel", nameArg(node.name))},
    };
}

// -- the shared part --------------------------------------------------------------------------------

FilesScreenModel::FilesScreenModel(QObject *parent)
    : QObject(parent)
{
    VQ_ASSERT_UI_THREAD();
}

FilesScreenModel::~FilesScreenModel() = default;

// QML calls this after it has set the properties of the element, so the ids that key() needs are
// in place. Inputs handed over earlier through setInputs are kept, and without an engine the model
// stays empty.
void FilesScreenModel::componentComplete()
{
    auto *engine = qmlEngine(this);
    if (!engine || m_in)
        return;
    setInputs(FilesScreenInputs::of(Scope::of(*engine)));
}

void FilesScreenModel::setInputs(FilesScreenInputs inputs)
{
    // The inputs are stored first because the connections and started() use them. The final
    // changed signal makes QML read again the values that were empty until now.
    m_in.emplace(std::move(inputs));
    connect(&m_in->texts, &Texts::languageChanged, this, &FilesScreenModel::changed);
    connect(&m_in->collaboration, &CollaborationController::stateChanged, this, &FilesScreenModel::changed);
    started();
    Q_EMIT changed();
}

// Needs the inputs, so getters that can run before them check m_in or m_folder first.
const AppLocalizations &FilesScreenModel::l10n() const { return m_in->texts.l10n()->l10n(); }

// -- the files root ---------------------------------------------------------------------------------

void FilesRootModel::started()
{
    // The signals report only later changes, so follow() also runs once by hand. setInputs has
    // already connected the same state change to changed, so QML may read the old view first; the
    // changed signal at the end of follow() then brings the new one.
    connect(&m_in->collaboration, &CollaborationController::stateChanged, this, &FilesRootModel::follow);
    connect(&m_in->link, &ObservableBase::changed, this, &FilesRootModel::follow);
    follow();
}

void FilesRootModel::follow()
{
    // Passed on as a function so that the spaces controller is created only if filesViewOf asks
    // for the spaces. It is then kept for the life of the model, and its signal is connected just
    // once, however often follow() runs.
    const auto spaces = [this]() -> const FileSpacesState & {
        if (!m_spaces) {
            m_spaces = m_in->spaces();
            connect(m_spaces.get(), &FileSpacesController::stateChanged, this, &FilesRootModel::follow);
        }
        return m_spaces->state();
    };
    m_view = filesViewOf(m_in->collaboration.state(), m_in->link.value(), spaces);
    // The trash row watches the trash of the first personal space while it is shown.
    std::optional<QString> trashSpace;
    for (const FileSpace &space : std::as_const(m_view.spaces)) {
        if (space.kind == SpaceKind::personal) {
            trashSpace = space.id;
            break;
        }
    }
    // Without a personal space the trash is let go. If the space is still the same one, the
    // controller and its connection stay; connecting on each pass would multiply the signals. Only
    // another space brings a new controller.
    if (!trashSpace)
        m_trash = {};
    else if (!m_trash || m_trash->key().spaceId != *trashSpace) {
        // No parent together with the trashed flag addresses the trash of the whole space.
        m_trash = m_in->folder(FolderKey{*trashSpace, std::nullopt, true});
        connect(m_trash.get(), &FolderController::stateChanged, this, &FilesScreenModel::changed);
    }
    Q_EMIT changed();
}

QString FilesRootModel::kind() const { return QString::fromLatin1(kindName(m_view.kind)); }

QString FilesRootModel::failure() const
{
    if (!m_in || m_view.kind != FilesViewKind::failed)
        return {};
    return filesLoadFailure(l10n(), m_view.offline);
}

// Any case other than a missing certificate, including no unavailable link at all, answers
// "certificateChanged". The value means something only while kind() is "linkUnavailable".
QString FilesRootModel::linkFailure() const
{
    if (m_view.unavailableLink && m_view.unavailableLink->failure == PbxLinkFailure::noCertificate)
        return QStringLiteral("noCertificate");
    return QStringLiteral("certificateChanged");
}

// Called with true it lists the personal spaces, with false the shared-number and group spaces,
// both in the order of the view.
QVariantList FilesRootModel::rows(bool personal) const
{
    QVariantList out;
    if (!m_in)
        return out;
    const AppLocalizations &texts = l10n();
    for (const FileSpace &space : m_view.spaces) {
        if ((space.kind == SpaceKind::personal) != personal)
            continue;
        const QString used = formatBytes(space.usedBytes, texts.localeName());
        // The usage text of a personal space is kept; shared-number and group spaces replace it
        // with one that names the used amount only.
        QString usage = spaceUsage(texts, space);
        if (space.kind == SpaceKind::sharedNumber)
            usage = texts.text(u"filesSharedNumberUsage", {{QStringLiteral("used"), used}});
        else if (space.kind == SpaceKind::group)
            usage = texts.text(u"filesGroupUsage", {{QStringLiteral("used"), used}});
        // One text for the whole row: the title, the number if there is one, and the usage, joined
        // by commas.
        QStringList label{spaceTitle(texts, space)};
        if (space.numberLabel)
            label << texts.text(u"filesNumberLabel", {{QStringLiteral("number"), *space.numberLabel}});
        label << usage;
        // Indexed by SpaceKind: personal gives "user", a shared number "phone" and a group
        // "users". The order must follow the enum.
        static const char *icons[] = {"user", "phone", "users"};
        // The danger mark starts at a fill of 0.9: a space at 0.89 has none, one at 0.9 does. Only
        // personal spaces ask for a meter.
        out.append(QVariantMap{
            {QStringLiteral("spaceId"), space.id},
            {QStringLiteral("title"), spaceTitle(texts, space)},
            {QStringLiteral("numberLabel"), space.numberLabel.value_or(QString())},
            {QStringLiteral("usage"), usage},
            {QStringLiteral("fill"), spaceFill(space)},
            {QStringLiteral("danger"), spaceFill(space) >= 0.9},
            {QStringLiteral("meter"), personal},
            {QStringLiteral("icon"), QString::fromLatin1(icons[int(space.kind)])},
            {QStringLiteral("tone"), personal ? QStringLiteral("primary") : QStringLiteral("muted")},
            {QStringLiteral("label"), label.join(QStringLiteral(", "))},
        });
    }
    return out;
}

QVariantMap FilesRootModel::trash() const
{
    if (!m_in || !m_trash)
        return {};
    const AppLocalizations &texts = l10n();
    const FolderState &state = m_trash->state();
    // Stays empty while the trash has not loaded or holds nothing, and the label then leaves the
    // number out. Otherwise it counts the nodes loaded so far.
    QString count;
    if (state.items && !state.items->isEmpty())
        count = texts.filesItemsCount(state.items->size());
    const QString text = texts.text(u"filesTrash");
    return {{QStringLiteral("spaceId"), m_trash->key().spaceId},
            {QStringLiteral("text"), text},
            {QStringLiteral("count"), count},
            {QStringLiteral("label"), count.isEmpty() ? text : text + QStringLiteral(", ") + count}};
}

// Gives an id only in the ready view, so in any other view the caller gets an empty text.
QString FilesRootModel::firstSpaceId() const
{
    if (m_view.kind != FilesViewKind::ready)
        return {};
    const std::optional<FileSpace> first = m_view.first();
    return first ? first->id : QString();
}

void FilesRootModel::load()
{
    // Until the view has asked for the spaces there is nothing to reload. A failed load lands in
    // the controller's state and arrives through follow().
    if (m_spaces)
        runDetached(m_spaces->load(), "Loading the file spaces");
}

// -- node lists -------------------------------------------------------------------------------------

void NodeListModel::started()
{
    // The key is read once, here. Changing the space or folder id of a model later does not switch
    // it to another folder.
    m_folder = m_in->folder(key());
    connect(m_folder.get(), &FolderController::stateChanged, this, &FilesScreenModel::changed);
}

// Loaded items win over an error: after a failed reload the old rows stay and notice() carries the
// failure. Only a folder that never loaded shows "failed", or "loading" while there is no error
// yet.
QString NodeListModel::shows() const
{
    if (!m_folder)
        return QStringLiteral("loading");
    const FolderState &state = m_folder->state();
    if (!state.items)
        return state.error ? QStringLiteral("failed") : QStringLiteral("loading");
    return state.items->isEmpty() ? QStringLiteral("empty") : QStringLiteral("rows");
}

// The counterpart of notice(): this one speaks when there are no items to show, the other when
// older items are still on screen, so the two are never filled together. Status code 0 selects the
// offline wording.
QString NodeListModel::failure() const
{
    if (!m_folder || m_folder->state().items || !m_folder->state().error)
        return {};
    return filesLoadFailure(l10n(), m_folder->state().error->statusCode() == 0);
}

QString NodeListModel::notice() const
{
    if (!m_folder || !m_folder->state().items || !m_folder->state().error)
        return {};
    return filesLoadFailure(l10n(), m_folder->state().error->statusCode() == 0);
}

QVariantList NodeListModel::rows() const
{
    QVariantList out;
    if (!m_folder || !m_folder->state().items)
        return out;
    for (const FileNode &node : std::as_const(*m_folder->state().items))
        out.append(nodeRowOf(l10n(), node));
    return out;
}

bool NodeListModel::loadingMore() const { return m_folder && m_folder->state().loadingMore; }

void NodeListModel::load()
{
    if (m_folder)
        runDetached(m_folder->load(), "Loading a folder");
}

void NodeListModel::loadMore()
{
    if (m_folder)
        runDetached(m_folder->loadMore(), "Loading a folder's next page");
}

// Returns a copy, which stays valid when the list reloads while an action is under way. An id that
// is not among the loaded rows gives none, and the actions then do nothing.
std::optional<FileNode> NodeListModel::node(const QString &id) const
{
    if (!m_folder || !m_folder->state().items)
        return std::nullopt;
    for (const FileNode &n : std::as_const(*m_folder->state().items)) {
        if (n.id == id)
            return n;
    }
    return std::nullopt;
}

// Serves both the restore action of the trash and the undo of a folder. A refusal is always
// reported; success is reported only when a text was passed, and undo passes an empty one. Errors
// other than ApiException travel on to the detached runner.
Task<> NodeListModel::restoreNode(FileNode node, QString restored)
{
    std::optional<ApiException> refused;
    try {
        co_await m_tasks(m_folder->restore(node));
    } catch (const ApiException &e) {
        refused = e;
    }
    if (refused)
        say(failureOf(*refused, node));
    else if (!restored.isEmpty())
        say(restored);
}

QString NodeListModel::failureOf(const ApiException &error, const std::optional<FileNode> &on)
{
    // A conflict means the row is older than the node on the PBX. Reloading fetches the current
    // version, so the user's next try is based on it.
    if (error.code() == QLatin1String("COLLABORATION_CONFLICT"))
        load();
    return filesErrorMessage(l10n(), desktop(), error, on);
}

// -- a folder ---------------------------------------------------------------------------------------

FolderKey FolderScreenModel::key() const
{
    // An empty folder id stands for the top of the space and must become none here, because
    // FilesApi::nodes sends any parentId that is set, even an empty one.
    return FolderKey{m_spaceId, m_folderId.isEmpty() ? std::nullopt : std::optional<QString>(m_folderId), false};
}

void FolderScreenModel::started()
{
    // The base part sets up the folder; the spaces are needed in addition for the title, the usage
    // and the write state.
    NodeListModel::started();
    m_spaces = m_in->spaces();
    connect(m_spaces.get(), &FileSpacesController::stateChanged, this, &FilesScreenModel::changed);
}

std::optional<FileSpace> FolderScreenModel::space() const
{
    if (!m_spaces)
        return std::nullopt;
    return m_spaces->state().byId(m_spaceId);
}

bool FolderScreenModel::writable() const
{
    const std::optional<FileSpace> known = space();
    // A space that is not known yet counts as writable, so the actions are not missing while the
    // spaces load. Awaiting handover and closed both make the folder read-only.
    return !known || known->state == SpaceState::active;
}

QString FolderScreenModel::title() const
{
    if (!m_in)
        return {};
    // The last breadcrumb is the folder itself. Until the breadcrumbs have loaded, and at the top,
    // the title is that of the space.
    if (!atTop() && m_folder && !m_folder->state().breadcrumbs.isEmpty())
        return m_folder->state().breadcrumbs.last().name;
    const std::optional<FileSpace> known = space();
    return known ? spaceTitle(l10n(), *known) : QString();
}

QString FolderScreenModel::usage() const
{
    // Shown only where there is no path to show: at the top, or as long as the breadcrumbs are not
    // loaded.
    if (!m_in || !crumbs().isEmpty())
        return {};
    const std::optional<FileSpace> known = space();
    return known ? spaceUsage(l10n(), *known) : QString();
}

// Lists the ancestors of the folder, each with the number of levels to go up. For the path A, B, C
// with C open, the entries are the space with 3, A with 2 and B with 1. C is left out because it
// is already the title.
QVariantList FolderScreenModel::crumbs() const
{
    QVariantList out;
    if (!m_in || atTop() || !m_folder || m_folder->state().breadcrumbs.isEmpty())
        return out;
    const QList<Breadcrumb> &path = m_folder->state().breadcrumbs;
    const std::optional<FileSpace> known = space();
    const int levels = int(path.size());
    out.append(QVariantMap{{QStringLiteral("label"), known ? spaceTitle(l10n(), *known) : QString()},
                           {QStringLiteral("levels"), levels}});
    for (int i = 0; i + 1 < levels; ++i)
        out.append(QVariantMap{{QStringLiteral("label"), path[i].name}, {QStringLiteral("levels"), levels - 1 - i}});
    return out;
}

QString FolderScreenModel::notice() const { return NodeListModel::notice(); }

QString FolderScreenModel::emptyTitle() const
{
    if (!m_in)
        return {};
    return l10n().text(atTop() ? u"filesEmptyTop" : u"filesEmptyFolder");
}

QString FolderScreenModel::emptyBody() const
{
    if (!m_in)
        return {};
    // Both read-only states share this text, since an invitation to add files would not fit there.
    if (!writable())
        return l10n().text(u"filesHandoverEmpty");
    return DeviceCopy(l10n(), desktop()).filesEmptyBody();
}

QString FolderScreenModel::addNote() const
{
    if (!m_in)
        return {};
    // The size limit concerns remote use, so there is no note on the company network, nor while
    // the status is unknown.
    const auto &status = m_in->collaboration.state().status;
    if (!status || status->onCompanyNetwork)
        return {};
    return l10n().text(u"filesRemoteLimit",
                       {{QStringLiteral("size"), formatBytes(status->limits.remoteMaxFileBytes, l10n().localeName())}});
}

QVariantList FolderScreenModel::addActions() const
{
    if (!m_in)
        return {};
    const AppLocalizations &texts = l10n();
    return {action(QStringLiteral("file"), texts.text(u"filesUploadFile"), QStringLiteral("upload")),
            action(QStringLiteral("photo"), texts.text(u"filesPhoto"), QStringLiteral("image")),
            action(QStringLiteral("folder"), texts.text(u"filesNewFolder"), QStringLiteral("folder-plus"))};
}

// Opening is offered for each node, sending only for a file while chat is enabled, and rename,
// move and trash only in a writable space. An id that is no longer in the list gives an empty map.
QVariant FolderScreenModel::nodeMenu(const QString &nodeId) const
{
    const std::optional<FileNode> n = node(nodeId);
    if (!m_in || !n)
        return QVariantMap();
    const AppLocalizations &texts = l10n();
    QVariantList actions{action(QStringLiteral("open"), texts.text(u"filesOpen"), QStringLiteral("external-link"))};
    if (n->kind == NodeKind::file && m_in->collaboration.state().chatEnabled())
        actions.append(
            action(QStringLiteral("send"), texts.text(u"filesSendInConversation"), QStringLiteral("message-circle")));
    if (writable()) {
        actions.append(action(QStringLiteral("rename"), texts.text(u"filesRename"), QStringLiteral("pencil")));
        actions.append(action(QStringLiteral("move"), texts.text(u"filesMove"), QStringLiteral("folder-input")));
        QVariantMap toTrash =
            action(QStringLiteral("trash"), texts.text(u"filesMoveToTrash"), QStringLiteral("trash-2"));
        toTrash.insert(QStringLiteral("destructive"), true);
        toTrash.insert(QStringLiteral("detail"), texts.text(u"filesMoveToTrashDetail"));
        actions.append(toTrash);
    }
    return QVariantMap{{QStringLiteral("title"), n->name},
                       {QStringLiteral("note"), nodeDetails(texts, *n)},
                       {QStringLiteral("icon"), fileIconName(fileIconFor(n->mime, n->kind == NodeKind::folder))},
                       {QStringLiteral("actions"), actions}};
}

QString FolderScreenModel::moveTitle(const QString &nodeId) const
{
    const std::optional<FileNode> n = node(nodeId);
    return m_in && n ? l10n().text(u"filesMoveTitle", nameArg(n->name)) : QString();
}

QString FolderScreenModel::nodeName(const QString &nodeId) const
{
    const std::optional<FileNode> n = node(nodeId);
    return n ? n->name : QString();
}

void FolderScreenModel::open(const QString &nodeId)
{
    const std::optional<FileNode> n = node(nodeId);
    if (!n)
        return;
    if (n->kind == NodeKind::folder) {
        // The depth counts the folder pages below the new one, which crumb() needs to decide
        // between going back and opening a page.
        Q_EMIT openFolder(m_spaceId, n->id, m_depth + 1);
        return;
    }
    runDetached(m_in->transfers.download(nodeRefOf(*n), n->version, true), "Opening a file");
}

// Goes back through the open pages when enough of them lie below this one, and otherwise asks for
// the target folder directly, as when the screen was opened deep inside a space.
void FolderScreenModel::crumb(int levels)
{
    const QVariantList entries = crumbs();
    // There are as many entries as breadcrumbs, so the index below cannot fall under -1. Passing
    // this check also proves that the folder exists, since crumbs() is empty without it.
    if (levels < 1 || levels > entries.size())
        return;
    if (levels <= m_depth) {
        Q_EMIT popPages(levels);
        return;
    }
    const QList<Breadcrumb> &path = m_folder->state().breadcrumbs;
    // The space is as many levels up as there are breadcrumbs; the nearest parent one.
    const qsizetype index = path.size() - 1 - levels;
    Q_EMIT goToFolder(m_spaceId, index < 0 ? QString() : path[index].id);
}

void FolderScreenModel::upload(const QString &kind)
{
    if (m_in)
        runDetached(uploadPicked(kind), "Uploading picked files");
}

// Only "photo" selects the photo picker; any other kind opens the file picker. No result means the
// picker failed and is reported, while an empty list simply uploads nothing.
Task<> FolderScreenModel::uploadPicked(QString kind)
{
    FilePickers &pickers = m_in->pickers();
    std::function<Task<QList<PickedFile>>()> picker = [&pickers] { return pickers.files(); };
    if (kind == QLatin1String("photo"))
        picker = [&pickers] { return pickers.photos(false); };
    const std::optional<QList<PickedFile>> picked = co_await m_tasks(pickFiles(std::move(picker)));
    if (!picked) {
        say(DeviceCopy(l10n(), desktop()).filesPickerFailed());
        co_return;
    }
    // The files are handed over one after another. The space is looked up again for each, so if it
    // disappears in between, the remaining files are dropped.
    for (const PickedFile &file : *picked) {
        const std::optional<FileSpace> target = space();
        if (!target)
            co_return;
        const std::optional<QString> parent = key().parentId;
        co_await m_tasks(m_in->transfers.upload(file, *target, parent));
    }
}

// The sheet receives the text of the refusal, or an empty text when the folder was created.
QCoro::QmlTask FolderScreenModel::createFolder(const QString &name) { return settled(createFolderNamed(name)); }

Task<QString> FolderScreenModel::createFolderNamed(QString name)
{
    const QString trimmed = name.trimmed();
    // A blank name sends nothing and counts as done.
    if (trimmed.isEmpty())
        co_return QString();
    std::optional<ApiException> refused;
    try {
        co_await m_tasks(m_folder->createFolder(trimmed));
    } catch (const ApiException &e) {
        refused = e;
    }
    co_return refused ? failureOf(*refused, std::nullopt) : QString();
}

QCoro::QmlTask FolderScreenModel::rename(const QString &nodeId, const QString &name)
{
    return settled(renameNode(nodeId, name));
}

Task<QString> FolderScreenModel::renameNode(QString nodeId, QString name)
{
    const std::optional<FileNode> n = node(nodeId);
    const QString trimmed = name.trimmed();
    // Compared after trimming, so adding only a space to the end of a name sends no request. A
    // node that has left the list ends the same way.
    if (!n || trimmed.isEmpty() || trimmed == n->name)
        co_return QString();
    std::optional<ApiException> refused;
    try {
        co_await m_tasks(m_folder->rename(*n, trimmed));
    } catch (const ApiException &e) {
        refused = e;
    }
    co_return refused ? failureOf(*refused, std::nullopt) : QString();
}

void FolderScreenModel::move(const QString &nodeId, const QString &spaceId, const QString &parentId)
{
    const std::optional<FileNode> n = node(nodeId);
    // No space id means no target was chosen; an empty parent id is a valid target, the top of
    // that space.
    if (!n || spaceId.isEmpty())
        return;
    runDetached(moveNode(*n, parentId.isEmpty() ? std::nullopt : std::optional<QString>(parentId), spaceId),
                "Moving a node");
}

Task<> FolderScreenModel::moveNode(FileNode node, std::optional<QString> parentId, QString spaceId)
{
    Task<bool> taking = takeOut(m_folder->move(node, parentId, spaceId), node);
    const bool moved = co_await m_tasks(std::move(taking));
    if (moved)
        say(l10n().text(u"filesMoved", nameArg(node.name)));
}

// The common part of move and trash: both make the node leave this folder. A refusal is reported
// here and answered with false, so the callers add their own message only on true. nodeLeft runs
// only after the change was accepted.
Task<bool> FolderScreenModel::takeOut(Task<> change, FileNode node)
{
    std::optional<ApiException> refused;
    try {
        co_await m_tasks(std::move(change));
    } catch (const ApiException &e) {
        refused = e;
    }
    if (refused) {
        say(failureOf(*refused, node));
        co_return false;
    }
    nodeLeft(node.id);
    co_return true;
}

void FolderScreenModel::trash(const QString &nodeId)
{
    const std::optional<FileNode> n = node(nodeId);
    if (n)
        runDetached(trashNode(*n), "Moving a node to the trash");
}

Task<> FolderScreenModel::trashNode(FileNode node)
{
    Task<bool> taking = takeOut(m_folder->trash(node), node);
    const bool trashed = co_await m_tasks(std::move(taking));
    if (!trashed)
        co_return;
    // The node is gone from the folder's list, so undo could not find it there by id. It is kept
    // before the message goes out, because the message offers the undo.
    m_trashed.insert(node.id, node);
    Q_EMIT message(l10n().text(u"filesMovedToTrash", nameArg(node.name)), l10n().text(u"filesUndo"),
                   QStringLiteral("undo"), node.id);
}

void FolderScreenModel::undo(const QString &nodeId)
{
    // Taking the node out of the store lets each trashing be undone once; a second press finds
    // nothing. The empty text keeps a successful undo silent.
    if (m_trashed.contains(nodeId))
        runDetached(restoreNode(m_trashed.take(nodeId), QString()), "Restoring a node");
}

void FolderScreenModel::send(const QString &nodeId, const QString &conversationId, const QString &conversationName)
{
    const std::optional<FileNode> n = node(nodeId);
    // An empty conversation id means that none was chosen.
    if (n && !conversationId.isEmpty())
        runDetached(sendNode(*n, conversationId, conversationName), "Sending a file into a conversation");
}

Task<> FolderScreenModel::sendNode(FileNode node, QString conversationId, QString conversationName)
{
    const NodeRef ref = nodeRefOf(node);
    // The attachment refers to the node already on the PBX by its id, so no bytes are uploaded
    // again.
    OutboxAttachment attachment;
    attachment.nodeId = ref.id;
    attachment.name = ref.name;
    attachment.sizeBytes = ref.sizeBytes;
    attachment.mime = ref.mime;
    const QList<OutboxAttachment> attachments{attachment};
    bool stored = true;
    try {
        co_await m_tasks(m_in->chat().send(conversationId, attachments, std::nullopt));
    } catch (const ApiException &) {
        // This handler has to stand before the general one, so that an ApiException goes on to the
        // detached runner and is not reported as a message that could not be saved.
        throw;
    } catch (const std::runtime_error &) {
        // The outbox could not store the message.
        stored = false;
    }
    if (!stored) {
        say(DeviceCopy(l10n(), desktop()).chatNotSaved());
        co_return;
    }
    // The message offers to open the conversation, so its action carries the conversation's id,
    // not the node's.
    Q_EMIT message(l10n().text(u"filesSentTo", nameArg(conversationName)), l10n().text(u"filesOpen"),
                   QStringLiteral("conversation"), conversationId);
}

// -- a trash ----------------------------------------------------------------------------------------

QString TrashScreenModel::lead() const
{
    if (!m_in)
        return {};
    const auto &status = m_in->collaboration.state().status;
    // Without a known number of days the text names none.
    if (!status || !status->trashDays)
        return l10n().text(u"filesTrashLeadUnknown");
    return l10n().plural(u"filesTrashLead", *status->trashDays);
}

// Shown under the same condition as in the other lists, but with one fixed text whether or not the
// client is offline.
QString TrashScreenModel::notice() const
{
    if (!m_folder || !m_folder->state().items || !m_folder->state().error)
        return {};
    return l10n().text(u"filesReadFailed");
}

void TrashScreenModel::restore(const QString &nodeId)
{
    const std::optional<FileNode> n = node(nodeId);
    // The success text is built now, from the copied node, because the row may have left the trash
    // list when the restore ends.
    if (n)
        runDetached(restoreNode(*n, l10n().text(u"filesRestored", nameArg(n->name))), "Restoring a node");
}

} // namespace vq
