// The desktop attach dialog's model; see the header.
#include "desktop/files/desktop_attach_model.h"

#include "app/text/text_formats.h"
#include "core/detached_task.h"
#include "features/chat/timeline/timeline.h"
#include "features/files/files_views.h"
#include "l10n/app_localizations.h"

#include <QTimeZone>

namespace vq {

void DesktopAttachModel::started()
{
    m_spaces = m_in->spaces();
    // Each change of the places tries the opening again; once it has happened, the call returns at
    // once and only changed is emitted.
    connect(m_spaces.get(), &FileSpacesController::stateChanged, this, [this] {
        openOwnPlace();
        Q_EMIT changed();
    });
    // After the first frame: the places may already be known.
    QMetaObject::invokeMethod(this, &DesktopAttachModel::openOwnPlace, Qt::QueuedConnection);
}

// Opens the first own place once, as soon as the places are known; never moves the user later.
void DesktopAttachModel::openOwnPlace()
{
    if (m_openedOwn || !m_spaces || !m_spaces->state().spaces)
        return;
    // Set before the search, for two reasons: go emits signals that could lead back here, and a
    // user without a personal place then stays on the list of places.
    m_openedOwn = true;
    for (const FileSpace &space : *m_spaces->state().spaces) {
        if (space.kind == SpaceKind::personal) {
            go(space.id, QString());
            return;
        }
    }
    Q_EMIT changed();
}

QVariantMap DesktopAttachModel::columns(double bodyWidth) const
{
    const AttachColumns shown = attachColumns(bodyWidth);
    return {{QStringLiteral("type"), shown.type}, {QStringLiteral("modified"), shown.modified}};
}

// The one way the place and folder change, from QML, from tap and from the first opening. The
// fields must be set before follow runs, because follow picks the controller from them.
void DesktopAttachModel::go(const QString &place, const QString &folder)
{
    Q_EMIT clearSearch();
    m_place = place;
    // A folder has no meaning without its place, so going to the list of places drops it. The id
    // is copied here, before follow can let go of the controller whose items it may have come
    // from.
    m_folder = place.isEmpty() ? QString() : folder;
    m_query.clear();
    follow();
}

// Makes m_shown the controller of the current place and folder, or none on the list of places.
// changed is emitted even when the controller stays, since go has emptied the search.
void DesktopAttachModel::follow()
{
    if (!m_in || m_place.isEmpty()) {
        m_shown = {};
    } else {
        // The root of a place is asked for with no folder at all, not with an empty id.
        const FolderKey key{m_place, m_folder.isEmpty() ? std::nullopt : std::optional<QString>(m_folder), false};
        // With an unchanged key the controller is kept, so stateChanged is not connected to it a
        // second time.
        if (!m_shown || !(m_shown->key() == key)) {
            m_shown = m_in->folder(key);
            connect(m_shown.get(), &FolderController::stateChanged, this, &FilesScreenModel::changed);
        }
    }
    Q_EMIT changed();
}

void DesktopAttachModel::setQuery(const QString &text)
{
    // Normalized before comparing, so typing a blank after "ab" signals nothing. rows relies on
    // the lower case stored here.
    const QString query = text.trimmed().toLower();
    if (query == m_query)
        return;
    m_query = query;
    Q_EMIT changed();
}

bool DesktopAttachModel::placesKnown() const { return m_spaces && m_spaces->state().spaces.has_value(); }

QVariantList DesktopAttachModel::places() const
{
    QVariantList out;
    if (!placesKnown())
        return out;
    for (const FileSpace &space : *m_spaces->state().spaces) {
        const char *icon = space.kind == SpaceKind::personal ? "hard-drive"
            : space.kind == SpaceKind::sharedNumber          ? "phone"
                                                             : "users";
        out.append(QVariantMap{{QStringLiteral("id"), space.id},
                               {QStringLiteral("title"), spaceTitle(l10n(), space)},
                               {QStringLiteral("icon"), QString::fromLatin1(icon)},
                               {QStringLiteral("numberLabel"), space.numberLabel.value_or(QString())}});
    }
    return out;
}

std::optional<FileSpace> DesktopAttachModel::currentPlace() const
{
    if (m_place.isEmpty() || !placesKnown())
        return std::nullopt;
    return m_spaces->state().byId(m_place);
}

QVariantList DesktopAttachModel::crumbs() const
{
    QVariantList out;
    if (!m_in)
        return out;
    const auto crumb = [&](const QString &label, const QString &place, const QString &folder) {
        out.append(QVariantMap{{QStringLiteral("label"), label},
                               {QStringLiteral("place"), place},
                               {QStringLiteral("folder"), folder}});
    };
    // For folder B inside A of place P the trail is All places, P, A, B. The folders come from the
    // shown controller's state, so they appear only once it has them.
    crumb(l10n().text(u"desktopAttachAllPlaces"), QString(), QString());
    const std::optional<FileSpace> current = currentPlace();
    if (!current)
        return out;
    crumb(spaceTitle(l10n(), *current), current->id, QString());
    if (!m_folder.isEmpty() && m_shown) {
        for (const Breadcrumb &b : m_shown->state().breadcrumbs)
            crumb(b.name, current->id, b.id);
    }
    return out;
}

// Items win over an error: a folder that has rows keeps showing them when a later read fails. The
// search plays no part, so with no matching name the answer is still "rows" while rows is empty.
QString DesktopAttachModel::shows() const
{
    if (!m_shown)
        return QStringLiteral("loading");
    const FolderState &state = m_shown->state();
    if (!state.items)
        return state.error ? QStringLiteral("failed") : QStringLiteral("loading");
    return state.items->isEmpty() ? QStringLiteral("empty") : QStringLiteral("rows");
}

QString DesktopAttachModel::failure() const
{
    // Does not look at the items, unlike shows: the text is also given while rows are still
    // displayed.
    if (!m_in || !m_shown || !m_shown->state().error)
        return {};
    return filesLoadFailure(l10n(), m_shown->state().error->statusCode() == 0);
}

QVariantList DesktopAttachModel::rows() const
{
    QVariantList out;
    if (!m_in || !m_shown || !m_shown->state().items)
        return out;
    const AppLocalizations &texts = l10n();
    for (const FileNode &node : *m_shown->state().items) {
        // The search goes through the items already loaded and asks for no further pages.
        if (!m_query.isEmpty() && !node.name.toLower().contains(m_query))
            continue;
        const bool folder = node.kind == NodeKind::folder;
        // The choice is kept by node id across folders, so a file chosen earlier is checked again
        // when its folder is shown. Folders are never checked.
        const bool checked = !folder && m_chosen.contains(node.id);
        const QString details = nodeDetailsLabel(texts, node);
        const QString title =
            folder ? node.name : texts.text(u"desktopAttachChoose", {{QStringLiteral("name"), node.name}});
        // The shared row fields come first and the table's own are added; a key present in both
        // takes the value inserted here.
        QVariantMap row = nodeRowOf(texts, node);
        row.insert(QStringLiteral("kind"), desktopNodeKind(texts, node));
        row.insert(QStringLiteral("size"), nodeSizeText(texts, node));
        // Shown in the system's time zone, so the date is the user's own calendar day.
        row.insert(QStringLiteral("modified"),
                   formatSkeleton(texts.localeName(), u"yMMMd",
                                  toDateTime(node.updatedAt).toTimeZone(QTimeZone::systemTimeZone())));
        row.insert(QStringLiteral("checked"), checked);
        row.insert(QStringLiteral("label"), title + QStringLiteral(", ") + details);
        out.append(row);
    }
    return out;
}

bool DesktopAttachModel::loadingMore() const { return m_shown && m_shown->state().loadingMore; }

QString DesktopAttachModel::summary() const
{
    return m_in ? attachSummary(l10n(), m_chosen.count(), m_chosen.totalBytes()) : QString();
}

QString DesktopAttachModel::addLabel() const { return m_in ? attachButton(l10n(), m_chosen.count()) : QString(); }

// Looks the id up among the items shown; an id that is not there does nothing.
void DesktopAttachModel::tap(const QString &nodeId)
{
    if (!m_shown || !m_shown->state().items)
        return;
    for (const FileNode &node : *m_shown->state().items) {
        if (node.id != nodeId)
            continue;
        // go can replace the controller whose list this loop walks, so neither node nor the list
        // may be used after it. The return below ends the loop in time.
        if (node.kind == NodeKind::folder)
            go(m_place, node.id);
        else {
            m_chosen.toggle(node);
            Q_EMIT changed();
        }
        return;
    }
}

void DesktopAttachModel::load()
{
    if (m_shown)
        runDetached(m_tasks(m_shown->load()), "Reading a folder to attach from");
}

void DesktopAttachModel::loadMore()
{
    if (m_shown)
        runDetached(m_tasks(m_shown->loadMore()), "Reading the next page of a folder to attach from");
}

QVariantList DesktopAttachModel::chosenNodes() const
{
    QVariantList out;
    for (const FileNode &node : m_chosen.nodes()) {
        QVariantMap m{{QStringLiteral("id"), node.id}, {QStringLiteral("name"), node.name}};
        // Size and type are left out when unknown, so a reader can tell a missing size from 0
        // bytes. The size goes as a double, JavaScript's number type, exact up to 2^53.
        if (node.sizeBytes)
            m.insert(QStringLiteral("sizeBytes"), double(*node.sizeBytes));
        if (node.mime)
            m.insert(QStringLiteral("mime"), *node.mime);
        out.append(m);
    }
    return out;
}

} // namespace vq
