#pragma once
// The desktop edition's one fixed table of keyboard shortcuts: the commands and groups it names, how a
// row becomes a key activator and a row of key caps, and the labels. The frame binds the rows that
// have a command; the chat rows describe keys the composer handles itself.

#include <QKeyCombination>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace vq {

class AppLocalizations;

enum class DesktopShortcutGroup { general, calls, chat };

enum class DesktopCommand {
    search,
    newConversation,
    openChat,
    openCalls,
    openContacts,
    openFiles,
    settings,
    shortcutList,
    dial,
    answer,
    endCall,
    mute,
    hold,
};

struct DesktopShortcut {
    DesktopShortcutGroup group = DesktopShortcutGroup::general;
    // None for the chat rows.
    std::optional<DesktopCommand> command;
    Qt::Key key = Qt::Key_unknown;
    bool shift = false;
    // The platform's primary modifier: Control on Windows, Command on macOS.
    bool primary = false;
    // The text id of a row's own label; set exactly on the rows without a command.
    const char16_t *labelId = nullptr;

    // The key caps in order: the primary modifier, Shift, the key.
    QStringList keys(bool isMac) const;
    // The exact key combination that triggers the row. Qt names the macOS Command key Control, so the
    // combination is the same on both systems; only its key caps differ.
    QKeyCombination activator() const;
    // The row's label: the command's, or its own.
    QString label(const AppLocalizations &l10n) const;
    // The text id of that label.
    const char16_t *labelTextId() const;
};

// The 15 rows, in display order within each group.
const std::vector<DesktopShortcut> &desktopShortcuts();
// The row of a command.
const DesktopShortcut &desktopShortcutOf(DesktopCommand command);

QString desktopCommandLabel(const AppLocalizations &l10n, DesktopCommand command);
const char16_t *desktopCommandLabelId(DesktopCommand command);
const char16_t *desktopShortcutGroupLabelId(DesktopShortcutGroup group);
QString desktopShortcutGroupLabel(const AppLocalizations &l10n, DesktopShortcutGroup group);
// What a screen reader says for a row: "Answer: Ctrl Shift A".
QString desktopShortcutAccessibleLabel(const QString &label, const QStringList &keys);

} // namespace vq
