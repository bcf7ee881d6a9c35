// The desktop files views' texts and measures; see the header.
#include "desktop/files/desktop_files.h"

#include "app/router/app_routes.h"
#include "app/text/text_formats.h"
#include "features/files/files_views.h"
#include "l10n/app_localizations.h"

#include <algorithm>

namespace vq {

// Turns places, nodes, counts and widths into the texts and measures of the desktop files views.
// The free functions keep no state: the caller passes the localizations and records, and units and
// wording follow the locale. desktopSpaceItems builds the list of places and takes its usage texts
// and bar fills from desktopUsage and desktopUsageFill, while nodeDetailsLabel builds on
// desktopNodeKind. Only ChosenFiles holds data, in a list and a hash that toggle has to change
// together.
QString desktopUsage(const AppLocalizations &l10n, const FileSpace &space)
{
    QString used = formatBytes(space.usedBytes, l10n.localeName());
    const QString quota = formatBytes(space.quotaBytes, l10n.localeName());
    const QStringList usedParts = used.split(QLatin1Char(' '));
    const QStringList quotaParts = quota.split(QLatin1Char(' '));
    // "1.5 GB" and "10 GB" share their second part, so used becomes "1.5"; "900 MB" against "10
    // GB" keeps its unit. The size checks also guard the index 1, and a text that splits
    // differently stays whole.
    if (usedParts.size() == 2 && quotaParts.size() == 2 && usedParts[1] == quotaParts[1])
        used = usedParts[0];
    return l10n.text(u"desktopFilesUsage", {{QStringLiteral("used"), used}, {QStringLiteral("quota"), quota}});
}

double desktopUsageFill(const FileSpace &space)
{
    if (space.quotaBytes == 0)
        return 0;
    // Dividing as doubles keeps the fraction: 5 of 10 gives 0.5. A place over its quota, 12 of 10,
    // gives 1.2 and is cut to 1.
    return std::clamp(double(space.usedBytes) / double(space.quotaBytes), 0.0, 1.0);
}

QList<SpaceItem> desktopSpaceItems(const AppLocalizations &l10n, const QList<FileSpace> &spaces,
                                   const QString &selectedSpaceId, bool trashShown)
{
    QList<SpaceItem> own;
    QList<SpaceItem> shared;
    std::optional<QString> firstOwn;
    for (const FileSpace &space : spaces) {
        SpaceItem item;
        // While the trash is shown no place is selected, even when its id matches.
        item.selected = !trashShown && space.id == selectedSpaceId;
        item.location = AppRoutes::folder(space.id);
        if (space.kind == SpaceKind::personal) {
            // The first personal place in the order of spaces decides whose trash is listed.
            if (!firstOwn)
                firstOwn = space.id;
            item.icon = QStringLiteral("hard-drive");
            item.title = l10n.text(u"filesMyFiles");
            item.subtitle = desktopUsage(l10n, space);
            item.usage = desktopUsageFill(space);
            own.append(item);
        } else {
            item.icon = space.kind == SpaceKind::sharedNumber ? QStringLiteral("phone") : QStringLiteral("users");
            item.title = space.title;
            item.subtitle = space.numberLabel.value_or(QString());
            shared.append(item);
        }
    }
    QList<SpaceItem> out;
    const auto heading = [&](const char16_t *id) {
        SpaceItem item;
        item.kind = SpaceItem::Kind::heading;
        item.title = l10n.text(id);
        out.append(item);
    };
    if (!own.isEmpty()) {
        heading(u"filesGroupYours");
        out << own;
    }
    if (!shared.isEmpty()) {
        heading(u"filesGroupShared");
        out << shared;
    }
    // Set only when a personal place was seen, so a list of shared places alone ends without
    // divider and trash.
    if (firstOwn) {
        SpaceItem divider;
        divider.kind = SpaceItem::Kind::divider;
        out.append(divider);
        SpaceItem trash;
        trash.icon = QStringLiteral("trash-2");
        trash.title = l10n.text(u"filesTrash");
        trash.selected = trashShown;
        trash.location = AppRoutes::trash(*firstOwn);
        out.append(trash);
    }
    return out;
}

QString desktopNodeKind(const AppLocalizations &l10n, const FileNode &node)
{
    // Tested before the name, so a folder called "photos.zip" is still a folder.
    if (node.kind == NodeKind::folder)
        return l10n.text(u"filesKindFolder");
    if (const auto label = fileKindLabel(node.name))
        return *label;
    return l10n.text(u"filesKindFile");
}

QString nodeDetailsLabel(const AppLocalizations &l10n, const FileNode &node)
{
    const QString kind = desktopNodeKind(l10n, node);
    // The test is for a missing size, not for zero: an empty file still gets its size after the
    // kind.
    if (node.kind == NodeKind::folder || !node.sizeBytes)
        return kind;
    return kind + QStringLiteral(", ") + formatBytes(*node.sizeBytes, l10n.localeName());
}

QString nodeSizeText(const AppLocalizations &l10n, const FileNode &node)
{
    if (node.kind == NodeKind::folder || !node.sizeBytes)
        return QStringLiteral("-");
    return formatBytes(*node.sizeBytes, l10n.localeName());
}

FolderColumns folderColumns(double mainColumnWidth)
{
    // The table keeps 24 of the column for its edges.
    const double available = mainColumnWidth - 24;
    // The first two limits apply to the width less 24, the last to the full width. At 660 the
    // available 636 keeps both columns, but the buttons are icons until 680.
    return FolderColumns{available >= 600, available >= 440, mainColumnWidth >= 680};
}

// A window of 1000 gives 640, one of 500 gives 452, and one narrower than 48 gives 0 instead of a
// negative width.
double attachPanelWidth(double windowWidth) { return std::max(0.0, std::min(640.0, windowWidth - 48)); }

AttachColumns attachColumns(double bodyWidth) { return AttachColumns{bodyWidth >= 560, bodyWidth >= 440}; }

QString attachSummary(const AppLocalizations &l10n, qint64 count, qint64 totalBytes)
{
    if (count == 0)
        return l10n.text(u"desktopAttachNone");
    return l10n.desktopAttachChosen(count, formatBytes(totalBytes, l10n.localeName()));
}

QString attachButton(const AppLocalizations &l10n, qint64 count)
{
    if (count == 0)
        return l10n.text(u"desktopAttachAddFiles");
    return l10n.plural(u"filesAddCount", count);
}

void ChosenFiles::toggle(const FileNode &node)
{
    // remove reports how many entries it took out, so one call both tests for the file and drops
    // it. The id must leave m_order too, since count and nodes read that list while contains reads
    // the hash.
    if (m_byId.remove(node.id) > 0) {
        m_order.removeOne(node.id);
        return;
    }
    m_byId.insert(node.id, node);
    m_order.append(node.id);
}

qint64 ChosenFiles::totalBytes() const
{
    qint64 total = 0;
    for (const FileNode &node : m_byId)
        total += node.sizeBytes.value_or(0);
    return total;
}

QList<FileNode> ChosenFiles::nodes() const
{
    QList<FileNode> out;
    out.reserve(m_order.size());
    // The hash has no order of its own, so the list leads. value would give a default FileNode for
    // an id missing from the hash, which is why both must hold the same ids.
    for (const QString &id : m_order)
        out.append(m_byId.value(id));
    return out;
}

} // namespace vq
