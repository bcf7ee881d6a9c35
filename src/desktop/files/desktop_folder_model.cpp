// The desktop folder view's model; see the header.
#include "desktop/files/desktop_folder_model.h"

#include "app/text/text_formats.h"
#include "core/detached_task.h"
#include "desktop/files/desktop_files.h"
#include "features/chat/data/collaboration_controller.h"
#include "features/chat/timeline/timeline.h"
#include "features/files/file_gateway.h"
#include "features/files/files_views.h"
#include "features/files/transfers.h"
#include "l10n/app_localizations.h"

#include <QTimeZone>

namespace vq {

namespace {

// Adds the desktop's filter, selection, drop target and upload to the shared folder screen model.
// started connects the places and the collaboration status to changed, the signal that makes QML
// read the properties again; the getters then compute their values afresh from the current states.
// tableRows applies the filter, while panel follows the selected id, and both take their texts
// from the desktop files functions. Uploads go from uploadDropped to uploadFiles, which takes the
// place and folder at that moment.
TextArgs nameArg(const QString &name) { return {{QStringLiteral("name"), name}}; }

// The moment is moved to the system's time zone before formatting, so 23:30 UTC shows as the next
// day on a machine two hours ahead.
QString localDate(const AppLocalizations &l10n, Timestamp moment, QStringView skeleton)
{
    return formatSkeleton(l10n.localeName(), skeleton, toDateTime(moment).toTimeZone(QTimeZone::systemTimeZone()));
}

} // namespace

void DesktopFolderModel::started()
{
    FolderScreenModel::started();
    // Until this is set place() answers nullopt, and with it the title is empty and dropping is
    // off.
    m_places = m_in->spaces();
    connect(m_places.get(), &FileSpacesController::stateChanged, this, &FilesScreenModel::changed);
    connect(&m_in->collaboration, &CollaborationController::stateChanged, this, &FilesScreenModel::changed);
}

void DesktopFolderModel::setFilter(const QString &filter)
{
    // An unchanged value emits nothing, which spares QML a rebuild of every property bound to
    // changed.
    if (filter == m_filter)
        return;
    m_filter = filter;
    Q_EMIT changed();
}

void DesktopFolderModel::setSelectedNodeId(const QString &id)
{
    if (id == m_selected)
        return;
    m_selected = id;
    Q_EMIT changed();
}

std::optional<FileSpace> DesktopFolderModel::place() const
{
    if (!m_places)
        return std::nullopt;
    return m_places->state().byId(m_spaceId);
}

QString DesktopFolderModel::placeTitle() const
{
    const std::optional<FileSpace> known = place();
    return known && m_in ? spaceTitle(l10n(), *known) : QString();
}

QVariantList DesktopFolderModel::trail() const
{
    QVariantList out;
    // Empty at the place's root as well as before a folder is held; dropLabel then falls back to
    // the place's title.
    if (atTop() || !m_folder)
        return out;
    for (const Breadcrumb &crumb : m_folder->state().breadcrumbs)
        out.append(QVariantMap{{QStringLiteral("id"), crumb.id}, {QStringLiteral("name"), crumb.name}});
    return out;
}

bool DesktopFolderModel::hasItems() const
{
    // Items that have not been loaded count as none, the same as an empty folder.
    return m_folder && m_folder->state().items && !m_folder->state().items->isEmpty();
}

QVariantList DesktopFolderModel::tableRows() const
{
    QVariantList out;
    if (!m_in || !m_folder || !m_folder->state().items)
        return out;
    const AppLocalizations &texts = l10n();
    // Trimmed and lowered once for all rows: " RE " becomes "re" and finds "Report.pdf". A filter
    // of spaces alone becomes empty and hides nothing.
    const QString lowered = m_filter.trimmed().toLower();
    for (const FileNode &node : *m_folder->state().items) {
        if (!lowered.isEmpty() && !node.name.toLower().contains(lowered))
            continue;
        QVariantMap row = nodeRowOf(texts, node);
        row.insert(QStringLiteral("kind"), desktopNodeKind(texts, node));
        row.insert(QStringLiteral("size"), nodeSizeText(texts, node));
        row.insert(QStringLiteral("modified"), localDate(texts, node.updatedAt, u"yMMMd"));
        row.insert(QStringLiteral("selected"), node.id == m_selected);
        row.insert(QStringLiteral("label"), node.name + QStringLiteral(", ") + nodeDetailsLabel(texts, node));
        out.append(row);
    }
    return out;
}

QVariantMap DesktopFolderModel::panel() const
{
    if (!m_in || m_selected.isEmpty())
        return {};
    // Looked up by id and not among tableRows, so a filter that hides the row leaves the panel
    // open. When the node is not found the panel is empty, though m_selected keeps the id.
    const std::optional<FileNode> selected = node(m_selected);
    if (!selected)
        return {};
    const AppLocalizations &texts = l10n();
    // Starts with the place and adds each crumb, as in "My files / Projects / 2024"; at the root
    // only the place's title remains.
    QStringList location{placeTitle()};
    for (const QVariant &crumb : trail())
        location << crumb.toMap().value(QStringLiteral("name")).toString();
    QVariantMap out = nodeRowOf(texts, *selected);
    out.insert(QStringLiteral("details"), nodeDetailsLabel(texts, *selected));
    out.insert(QStringLiteral("location"), location.join(QStringLiteral(" / ")));
    out.insert(QStringLiteral("modified"),
               localDate(texts, selected->updatedAt, u"yMMMd") + QStringLiteral(", ")
                   + localDate(texts, selected->updatedAt, u"Hm"));
    out.insert(QStringLiteral("addedBy"), selected->createdByName);
    return out;
}

bool DesktopFolderModel::canDrop() const
{
    const std::optional<FileSpace> known = place();
    return known && known->state == SpaceState::active;
}

QString DesktopFolderModel::dropLabel() const
{
    if (!m_in)
        return {};
    const QVariantList crumbs = trail();
    // The last crumb is the folder shown, so the label names the folder that uploadFiles will use
    // as parent.
    const QString name =
        crumbs.isEmpty() ? placeTitle() : crumbs.constLast().toMap().value(QStringLiteral("name")).toString();
    return l10n().text(u"desktopFileDropTo", nameArg(name));
}

bool DesktopFolderModel::chatEnabled() const
{
    if (!m_in)
        return false;
    const auto &status = m_in->collaboration.state().status;
    // An unknown status counts as chat being off.
    return status && status->chatEnabled;
}

QVariantMap DesktopFolderModel::columns(double mainColumnWidth) const
{
    const FolderColumns shown = folderColumns(mainColumnWidth);
    return {{QStringLiteral("type"), shown.type},
            {QStringLiteral("modified"), shown.modified},
            {QStringLiteral("labelledButtons"), shown.labelledButtons}};
}

void DesktopFolderModel::nodeLeft(const QString &nodeId)
{
    // Another node leaving the folder does not touch the selection. Clearing goes through the
    // setter so that changed is emitted and the panel closes.
    if (m_selected == nodeId)
        setSelectedNodeId(QString());
}

QCoro::QmlTask DesktopFolderModel::uploadDropped(const QVariantList &files)
{
    QList<PickedFile> picked;
    for (const QVariant &v : files) {
        // A missing key gives an empty string or a size of 0. The size is read as a double, the
        // number type of JavaScript, which holds whole numbers exactly up to 2^53.
        const QVariantMap m = v.toMap();
        picked.append(PickedFile{m.value(QStringLiteral("path")).toString(), m.value(QStringLiteral("name")).toString(),
                                 qint64(m.value(QStringLiteral("sizeBytes")).toDouble()),
                                 m.value(QStringLiteral("mime")).toString()});
    }
    // The lambda captures nothing: its parameters are kept in the coroutine's frame, whereas
    // captures would be gone with the temporary lambda at the first suspension.
    return [](DesktopFolderModel *self, QList<PickedFile> list) -> QCoro::Task<bool> {
        co_await self->uploadFiles(std::move(list));
        co_return true;
    }(this, std::move(picked));
}

Task<> DesktopFolderModel::uploadFiles(QList<PickedFile> files)
{
    if (!m_in)
        co_return;
    // The place is looked up again: it may have gone while the files were dragged.
    const std::optional<FileSpace> target = place();
    if (!target)
        co_return;
    // No parent means the root of the place. Target and parent are fixed before the loop, so
    // moving to another folder during a long upload does not split the dropped files between two
    // folders.
    const std::optional<QString> parent = atTop() ? std::nullopt : std::optional<QString>(folderId());
    for (const PickedFile &file : files)
        co_await m_tasks(m_in->transfers.upload(file, *target, parent));
}

} // namespace vq
