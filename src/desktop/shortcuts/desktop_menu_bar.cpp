/*
 * Builds the menu bar as plain data, afresh on each call. Items come from two helpers: command()
 * takes label and key combination from the shortcut table, so a changed row changes the menu too,
 * and system() leaves both empty. The titles and labels are resolved through the given
 * localizations, so a language change needs a new call.
 */
#include "desktop/shortcuts/desktop_menu_bar.h"

#include "l10n/app_localizations.h"

namespace vq {

namespace {

// A labelId replaces the table's label for this menu only; settings uses it, while its shortcut
// still comes from the table.
DesktopMenuItem command(const AppLocalizations &l10n, DesktopCommand command, const char16_t *labelId = nullptr)
{
    return DesktopMenuItem{DesktopMenuRole::command, command,
                           labelId ? l10n.text(labelId) : desktopCommandLabel(l10n, command),
                           desktopShortcutOf(command).activator()};
}

DesktopMenuItem system(DesktopMenuRole role) { return DesktopMenuItem{role, std::nullopt, {}, std::nullopt}; }

} // namespace

std::vector<DesktopMenu> desktopMenuBar(const AppLocalizations &l10n)
{
    using C = DesktopCommand;
    using R = DesktopMenuRole;
    // Each inner brace list is one group, so moving an item across braces also moves a separator.
    return {
        DesktopMenu{QStringLiteral("Velloquin"),
                    {{system(R::about)},
                     {command(l10n, C::settings, u"menuSettings")},
                     {system(R::hide), system(R::hideOthers), system(R::showAll)},
                     {system(R::quit)}}},
        DesktopMenu{l10n.text(u"menuView"),
                    {{command(l10n, C::openChat), command(l10n, C::openCalls), command(l10n, C::openContacts),
                      command(l10n, C::openFiles)},
                     {command(l10n, C::search)},
                     {system(R::fullScreen)}}},
        DesktopMenu{
            l10n.text(u"menuCall"),
            {{command(l10n, C::dial), command(l10n, C::newConversation)},
             {command(l10n, C::answer), command(l10n, C::endCall), command(l10n, C::mute), command(l10n, C::hold)}}},
        DesktopMenu{l10n.text(u"menuWindow"), {{system(R::minimise), system(R::zoom), system(R::bringAllToFront)}}},
        DesktopMenu{l10n.text(u"menuHelp"), {{command(l10n, C::shortcutList)}}},
    };
}

} // namespace vq
