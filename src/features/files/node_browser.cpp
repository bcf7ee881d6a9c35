/*
 * Drives two pickers: a browser that walks spaces and folders to pick a destination or files, and
 * a list of conversations. Both get their sources once, from the QML engine on completion or
 * through a direct setter, and announce every change with one signal, upon which QML reads the
 * derived texts and rows again. In the browser, opening a space, entering a folder and going back
 * all change the space and path first and then load, which starts a new request family and clears
 * the paging state. The first page and further pages are stored apart and joined only when the
 * shown nodes are computed. The selection lies outside this cycle, so it survives moving between
 * folders and spaces.
 */
#include "features/files/node_browser.h"

#include "app/text/text_formats.h"
#include "app/text/texts.h"
#include "core/detached_task.h"
#include "core/ui_thread.h"
#include "features/chat/data/chat_actions.h"
#include "features/files/files_screens.h"
#include "l10n/app_localizations.h"

#include <QQmlEngine>
#include <QTimer>

namespace vq {

NodeBrowserModel::Inputs NodeBrowserModel::inputsOf(Scope &scope)
{
    return Inputs{scope.watch(fileSpacesProvider), scope.read(filesApiProvider), scope.read(textsProvider),
                  scope.read(platformCapabilitiesProvider)};
}

NodeBrowserModel::NodeBrowserModel(QObject *parent)
    : QObject(parent)
{
    VQ_ASSERT_UI_THREAD();
}

NodeBrowserModel::~NodeBrowserModel() = default;

void NodeBrowserModel::componentComplete()
{
    auto *engine = qmlEngine(this);
    // An object created outside QML has no engine, and inputs set beforehand are kept, so
    // setInputs can supply them directly.
    if (!engine || m_in)
        return;
    setInputs(inputsOf(Scope::of(*engine)));
}

void NodeBrowserModel::setInputs(Inputs inputs)
{
    m_in.emplace(std::move(inputs));
    connect(m_in->spaces.get(), &FileSpacesController::stateChanged, this, [this] {
        // Runs before the signal, so that QML already sees the opened space when it reads the
        // properties again.
        openPersonalOnce();
        Q_EMIT changed();
    });
    // The texts are computed on each read, so announcing a change is enough to show them in the
    // new language.
    connect(&m_in->texts, &Texts::languageChanged, this, &NodeBrowserModel::changed);
    // The node file picker opens the personal space right after its first frame.
    QTimer::singleShot(0, this, &NodeBrowserModel::openPersonalOnce);
    Q_EMIT changed();
}

// Dereferences m_in unchecked; callers test it first.
const AppLocalizations &NodeBrowserModel::l10n() const { return m_in->texts.l10n()->l10n(); }

void NodeBrowserModel::openPersonalOnce()
{
    // While the spaces are not loaded the flag below stays unset, so a later state change tries
    // again.
    if (!m_pickingFiles || m_ownSpaceOpened || m_space || !m_in->spaces->state().spaces)
        return;
    // Set before the search and kept for good: after the user goes back to the space list, a state
    // change must not reopen the personal space.
    m_ownSpaceOpened = true;
    for (const FileSpace &space : std::as_const(*m_in->spaces->state().spaces)) {
        if (space.kind == SpaceKind::personal) {
            openSpace(space.id);
            return;
        }
    }
}

std::optional<QString> NodeBrowserModel::innermost() const
{
    // No value stands for the top of the space, which is how the API calls and target() receive
    // it.
    if (m_path.isEmpty())
        return std::nullopt;
    return m_path.last().id;
}

void NodeBrowserModel::openSpace(const QString &spaceId)
{
    if (!m_in)
        return;
    const std::optional<FileSpace> space = m_in->spaces->state().byId(spaceId);
    if (!space)
        return;
    // This is a copy, so later changes to the space list do not alter the open space. The
    // selection is deliberately not cleared with the path and query.
    m_space = space;
    m_path.clear();
    m_query.clear();
    load();
}

void NodeBrowserModel::load()
{
    if (!m_in || !m_in->api.value() || !m_space) {
        Q_EMIT changed();
        return;
    }
    // Starts the new family before loadFirst, which takes its ticket from m_load. Answers still
    // due for the previous folder belong to the old ticket.
    m_load = m_loads.next();
    m_moreFailure.reset();
    m_further.clear();
    m_nextCursor.reset();
    // A further page dropped with its family does not get to clear this flag itself, and a flag
    // left set would block loadMore in the new folder.
    m_loadingMore = false;
    // The old m_firstItems stay in place; leaving the arrived state is what hides them.
    m_first = FirstPage::pending;
    runDetached(loadFirst(), "Loading a folder in the node browser");
    Q_EMIT changed();
}

Task<> NodeBrowserModel::loadFirst()
{
    // The ticket and the API pointer are copied into the coroutine, because m_load and the
    // observable's value can change while it is suspended. The shared pointer also keeps the
    // client alive until then.
    const RequestTicket ticket = *m_load;
    const std::shared_ptr<FilesApi> api = m_in->api.value();
    std::optional<NodePage> page;
    std::optional<ApiException> refused;
    try {
        page = co_await ticket(api->nodes(m_space->id, innermost()));
    } catch (const ApiException &e) {
        refused = e;
    }
    // Exactly one of refused and page is set here, since any other exception leaves the coroutine.
    if (refused) {
        m_first = FirstPage::failed;
        // Read only while m_first is failed, so it needs no reset when a new load begins.
        m_firstFailure = refused;
    } else {
        m_first = FirstPage::arrived;
        m_firstItems = page->items;
        m_nextCursor = page->nextCursor;
    }
    Q_EMIT changed();
}

void NodeBrowserModel::loadMore()
{
    // No cursor means the last page has arrived. The loading flag keeps repeated calls from
    // requesting, and appending, the same page twice.
    if (!m_in || !m_in->api.value() || !m_space || !m_nextCursor || m_loadingMore || m_first != FirstPage::arrived)
        return;
    m_loadingMore = true;
    runDetached(loadNext(), "Loading a further page in the node browser");
    Q_EMIT changed();
}

Task<> NodeBrowserModel::loadNext()
{
    // Takes the folder's current ticket rather than a new one, so a further page is dropped
    // together with the folder it belongs to.
    const RequestTicket ticket = *m_load;
    const std::shared_ptr<FilesApi> api = m_in->api.value();
    std::optional<NodePage> page;
    std::optional<ApiException> refused;
    try {
        page = co_await ticket(api->nodes(m_space->id, innermost(), m_nextCursor));
    } catch (const ApiException &e) {
        refused = e;
    }
    m_loadingMore = false;
    if (refused) {
        // The cursor stays as it was, so another loadMore asks for the same page again.
        m_moreFailure = refused;
    } else {
        m_further.append(page->items);
        m_nextCursor = page->nextCursor;
    }
    Q_EMIT changed();
}

void NodeBrowserModel::tap(const QString &nodeId)
{
    // Only shown nodes can be tapped; an id that is excluded, filtered out or unknown does
    // nothing.
    for (const FileNode &node : shownNodes()) {
        if (node.id != nodeId)
            continue;
        if (node.kind == NodeKind::folder) {
            m_path.append(node);
            if (m_pickingFiles)
                m_query.clear();
            load();
            return;
        }
        if (!m_pickingFiles)
            return;
        // Compares ids, because a node loaded again is a different copy. A second tap removes the
        // file, and a third appends it at the end of the order.
        const auto chosen =
            std::find_if(m_selection.begin(), m_selection.end(), [&](const FileNode &n) { return n.id == nodeId; });
        if (chosen != m_selection.end())
            m_selection.erase(chosen);
        else
            m_selection.append(node);
        Q_EMIT changed();
        return;
    }
}

void NodeBrowserModel::back()
{
    m_query.clear();
    // Inside a folder this goes one level up and loads again: a path of A, B becomes A, and A's
    // nodes are requested. At the top of a space it closes the space instead.
    if (!m_path.isEmpty()) {
        m_path.removeLast();
        load();
        return;
    }
    // Takes a new ticket without sending a request, so that an answer still on its way cannot fill
    // the closed browser.
    m_load = m_loads.next();
    m_space.reset();
    m_first = FirstPage::none;
    m_further.clear();
    m_nextCursor.reset();
    m_loadingMore = false;
    Q_EMIT changed();
}

void NodeBrowserModel::search(const QString &typed)
{
    // Normalised once here, as shownNodes compares with lowercase names. Typing " Report " after
    // "report" changes nothing and sends no signal. The filter covers only pages already loaded.
    const QString query = typed.trimmed().toLower();
    if (query == m_query)
        return;
    m_query = query;
    Q_EMIT changed();
}

QList<FileNode> NodeBrowserModel::shownNodes() const
{
    QList<FileNode> out;
    // While a load is pending or has failed, m_firstItems may still hold the previous folder's
    // nodes.
    if (m_first != FirstPage::arrived)
        return out;
    for (const QList<FileNode> *part : {&m_firstItems, &m_further}) {
        for (const FileNode &node : *part) {
            // Hiding the excluded folder also keeps everything below it out of reach, as it cannot
            // be entered.
            if (node.id == m_excludedId)
                continue;
            if (!m_pickingFiles && node.kind != NodeKind::folder)
                continue;
            if (!m_query.isEmpty() && !node.name.toLower().contains(m_query))
                continue;
            out.append(node);
        }
    }
    return out;
}

bool NodeBrowserModel::showsBack() const
{
    if (!m_space)
        return false;
    // In the file picker the top of the personal space acts as the start page. Going back from it
    // leads to the space list, which is offered only when there are at least two spaces to choose
    // from.
    if (m_pickingFiles && m_path.isEmpty() && m_space->kind == SpaceKind::personal) {
        const auto &spaces = m_in->spaces->state().spaces;
        return spaces && spaces->size() >= 2;
    }
    return true;
}

QString NodeBrowserModel::title() const
{
    if (!m_in)
        return {};
    // The start page of the file picker keeps the picker's title instead of the personal space's
    // name. Elsewhere the innermost folder names the page, then the space.
    if (!m_space || (m_pickingFiles && m_path.isEmpty() && m_space->kind == SpaceKind::personal))
        return m_pickingFiles ? l10n().text(u"filesAttachTitle") : m_pickerTitle;
    if (!m_path.isEmpty())
        return m_path.last().name;
    return spaceTitle(l10n(), *m_space);
}

QString NodeBrowserModel::subtitle() const
{
    if (!m_in || !m_pickingFiles || m_conversationName.isEmpty())
        return {};
    return l10n().text(u"filesToConversation", {{QStringLiteral("name"), m_conversationName}});
}

QString NodeBrowserModel::searchKey() const
{
    if (!m_space)
        return {};
    // The top of a space uses the space's id, so it has a key of its own too.
    return m_path.isEmpty() ? m_space->id : m_path.last().id;
}

QString NodeBrowserModel::shows() const
{
    if (!m_space)
        return QStringLiteral("spaces");
    switch (m_first) {
    case FirstPage::failed:
        return QStringLiteral("failed");
    case FirstPage::arrived:
        // "empty" also covers a folder whose loaded nodes are all hidden by the search, the
        // exclusion or the folder rule.
        return shownNodes().isEmpty() ? QStringLiteral("empty") : QStringLiteral("rows");
    // An open space for which no request was started also reads as loading.
    case FirstPage::none:
    case FirstPage::pending:
        break;
    }
    return QStringLiteral("loading");
}

QString NodeBrowserModel::failure() const
{
    if (!m_in || m_first != FirstPage::failed)
        return {};
    return filesLoadFailure(l10n(), m_firstFailure && m_firstFailure->statusCode() == 0);
}

QString NodeBrowserModel::emptyText() const
{
    if (!m_in)
        return {};
    return l10n().text(m_pickingFiles ? u"filesEmptyTop" : u"filesNoFolders");
}

QVariantList NodeBrowserModel::spaceRows() const
{
    QVariantList out;
    if (!m_in || !m_in->spaces->state().spaces)
        return out;
    for (const FileSpace &space : std::as_const(*m_in->spaces->state().spaces))
        out.append(QVariantMap{{QStringLiteral("spaceId"), space.id},
                               {QStringLiteral("title"), spaceTitle(l10n(), space)},
                               {QStringLiteral("numberLabel"), space.numberLabel.value_or(QString())}});
    return out;
}

QVariantList NodeBrowserModel::rows() const
{
    QVariantList out;
    if (!m_in)
        return out;
    for (const FileNode &node : shownNodes()) {
        QVariantMap row = nodeRowOf(l10n(), node);
        // Matched by id on each read, so a file chosen earlier shows as selected again when its
        // folder is reopened.
        row.insert(
            QStringLiteral("selected"),
            std::any_of(m_selection.cbegin(), m_selection.cend(), [&](const FileNode &n) { return n.id == node.id; }));
        out.append(row);
    }
    return out;
}

QString NodeBrowserModel::moreFailure() const
{
    if (!m_in || !m_moreFailure)
        return {};
    // No node is passed, so a forbidden answer gets the general text rather than the one about a
    // folder.
    return filesErrorMessage(l10n(), m_in->platform.isDesktop(), *m_moreFailure);
}

QString NodeBrowserModel::buttonLabel() const
{
    if (!m_in)
        return {};
    if (!m_pickingFiles)
        return l10n().text(u"filesMoveHere");
    if (m_selection.isEmpty())
        return l10n().text(u"filesChooseFiles");
    return l10n().plural(u"filesAddCount", m_selection.size());
}

// The folder picker needs only an open space, because its top is a valid destination.
bool NodeBrowserModel::buttonEnabled() const { return m_pickingFiles ? !m_selection.isEmpty() : m_space.has_value(); }

QString NodeBrowserModel::total() const
{
    if (!m_in || !m_pickingFiles || m_selection.isEmpty())
        return {};
    qint64 sum = 0;
    for (const FileNode &node : m_selection)
        sum += node.sizeBytes.value_or(0);
    return l10n().text(u"filesSelectionTotal", {{QStringLiteral("size"), formatBytes(sum, l10n().localeName())}});
}

QVariantMap NodeBrowserModel::target() const
{
    if (!m_space)
        return {};
    return {{QStringLiteral("spaceId"), m_space->id}, {QStringLiteral("parentId"), innermost().value_or(QString())}};
}

QVariantList NodeBrowserModel::chosen() const
{
    QVariantList out;
    for (const FileNode &node : m_selection) {
        // Goes through nodeRefOf, so the map has a size and a type even when the node lacks them.
        const NodeRef ref = nodeRefOf(node);
        out.append(QVariantMap{{QStringLiteral("id"), ref.id},
                               {QStringLiteral("name"), ref.name},
                               {QStringLiteral("sizeBytes"), ref.sizeBytes},
                               {QStringLiteral("mime"), ref.mime},
                               {QStringLiteral("hasThumbnail"), ref.hasThumbnail}});
    }
    return out;
}

ConversationPickModel::ConversationPickModel(QObject *parent)
    : QObject(parent)
{
}

void ConversationPickModel::componentComplete()
{
    auto *engine = qmlEngine(this);
    // A chat set beforehand through setChat is kept.
    if (engine && !m_chat)
        setChat(Scope::of(*engine).read(chatActionsProvider));
}

void ConversationPickModel::setChat(ChatActions &chat)
{
    // Held as a plain pointer without ownership: the chat must outlive this model, as rows()
    // dereferences it.
    m_chat = &chat;
    connect(m_chat, &ChatActions::conversationsChanged, this, &ConversationPickModel::changed);
    Q_EMIT changed();
}

QVariantList ConversationPickModel::rows() const
{
    QVariantList out;
    if (!m_chat)
        return out;
    for (const Conversation &conversation : m_chat->conversations()) {
        // Every kind other than direct counts as a group. Only a direct conversation with a known
        // peer carries a number label; the rest get an empty one.
        const bool direct = conversation.kind == ConversationKind::direct;
        out.append(QVariantMap{
            {QStringLiteral("id"), conversation.id},
            {QStringLiteral("name"), conversation.displayName()},
            {QStringLiteral("numberLabel"),
             direct && conversation.peer ? conversation.peer->numberLabel.value_or(QString()) : QString()},
            {QStringLiteral("group"), !direct},
        });
    }
    return out;
}

} // namespace vq
