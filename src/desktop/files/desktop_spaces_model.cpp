// The desktop list of places' model; see the header.
#include "desktop/files/desktop_spaces_model.h"

#include "desktop/files/desktop_files.h"

namespace vq {

// Keeps which place is selected and whether the trash is shown, and gives QML the list of places
// as plain maps. Each setter emits changed only for a new value, and items then rebuilds the whole
// list through desktopSpaceItems from the base model's view.
void DesktopSpacesModel::setSelectedSpaceId(const QString &id)
{
    if (id == m_selected)
        return;
    m_selected = id;
    Q_EMIT changed();
}

void DesktopSpacesModel::setTrashShown(bool shown)
{
    if (shown == m_trash)
        return;
    m_trash = shown;
    Q_EMIT changed();
}

QVariantList DesktopSpacesModel::items() const
{
    QVariantList out;
    // Places are listed only in the ready view; while loading or after a failure the list is
    // empty.
    if (!m_in || view().kind != FilesViewKind::ready)
        return out;
    for (const SpaceItem &item : desktopSpaceItems(l10n(), view().spaces, m_selected, m_trash)) {
        const char *kind = item.kind == SpaceItem::Kind::heading ? "heading"
            : item.kind == SpaceItem::Kind::divider              ? "divider"
                                                                 : "place";
        // An unset usage is written as 0, so hasUsage is what tells an unused place from an entry
        // without a bar.
        out.append(QVariantMap{{QStringLiteral("kind"), QString::fromLatin1(kind)},
                               {QStringLiteral("icon"), item.icon},
                               {QStringLiteral("title"), item.title},
                               {QStringLiteral("subtitle"), item.subtitle},
                               {QStringLiteral("hasUsage"), item.usage.has_value()},
                               {QStringLiteral("usage"), item.usage.value_or(0)},
                               {QStringLiteral("selected"), item.selected},
                               {QStringLiteral("location"), item.location}});
    }
    return out;
}

} // namespace vq
