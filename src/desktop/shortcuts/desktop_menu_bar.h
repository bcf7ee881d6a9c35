#pragma once
// The macOS menu bar of the desktop commands: five menus (the application's, View, Call, Window and
// Help) in groups, each command item with its label and the shortcut of its row (Command standing for
// the primary modifier), the rest items that macOS supplies itself. Every command appears once.

#include "desktop/shortcuts/desktop_shortcuts.h"

#include <QKeyCombination>
#include <QString>

#include <optional>
#include <vector>

namespace vq {

class AppLocalizations;

// A command of ours, or an item the system labels and carries out.
enum class DesktopMenuRole {
    command,
    about,
    hide,
    hideOthers,
    showAll,
    quit,
    fullScreen,
    minimise,
    zoom,
    bringAllToFront,
};

struct DesktopMenuItem {
    DesktopMenuRole role = DesktopMenuRole::command;
    // For command items: the command, its label and the row's key combination.
    std::optional<DesktopCommand> command;
    QString label;
    std::optional<QKeyCombination> shortcut;
};

struct DesktopMenu {
    QString title;
    // Blocks of items the system sets apart with separators.
    std::vector<std::vector<DesktopMenuItem>> groups;
};

std::vector<DesktopMenu> desktopMenuBar(const AppLocalizations &l10n);

} // namespace vq
