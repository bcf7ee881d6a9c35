/*
 * Turns the shortcut table into nested lists and maps that QML can read, passing text ids rather
 * than translated labels.
 */
#include "desktop/shortcuts/desktop_shortcut_table.h"

#include "desktop/shortcuts/desktop_shortcuts.h"

#include <QVariantMap>

namespace vq {

QVariantList DesktopShortcutTable::groups(bool isMac) const
{
    QVariantList groups;
    // This list fixes the order of the groups, and a new group stays out of the result until it is
    // added here. The table is scanned once per group, so rows keep their table order: 8 general,
    // 5 calls, 2 chat.
    for (const DesktopShortcutGroup group :
         {DesktopShortcutGroup::general, DesktopShortcutGroup::calls, DesktopShortcutGroup::chat}) {
        QVariantList rows;
        for (const DesktopShortcut &row : desktopShortcuts()) {
            if (row.group != group)
                continue;
            rows.append(QVariantMap{{QStringLiteral("label"), QString::fromUtf16(row.labelTextId())},
                                    {QStringLiteral("keys"), row.keys(isMac)}});
        }
        groups.append(QVariantMap{{QStringLiteral("title"), QString::fromUtf16(desktopShortcutGroupLabelId(group))},
                                  {QStringLiteral("rows"), rows}});
    }
    return groups;
}

QStringList DesktopShortcutTable::listKeys(bool isMac) const
{
    return desktopShortcutOf(DesktopCommand::shortcutList).keys(isMac);
}

} // namespace vq
