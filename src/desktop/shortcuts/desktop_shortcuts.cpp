/*
 * Holds the shortcut table and derives from its rows whatever the menu bar, the shortcut list and
 * key handling need. A command leads to its row through desktopShortcutOf(), and the row yields
 * its key caps, its key combination and its label id. Label ids for commands sit in a separate
 * array indexed by the enum, while rows without a command carry their own. The table is constant,
 * so callers may hold references into it.
 */
#include "desktop/shortcuts/desktop_shortcuts.h"

#include "l10n/app_localizations.h"

#include <QKeySequence>

#include <algorithm>
#include <array>

namespace vq {

namespace {

using G = DesktopShortcutGroup;
using C = DesktopCommand;

// Indexed by the numeric value of DesktopCommand, so the order must match the enum exactly: dial
// is 8 and finds u"shortcutDial". Inserting a command in the middle of the enum means inserting
// its id at the same place here.
constexpr std::array<const char16_t *, 13> commandLabelIds{
    u"shortcutSearch",       u"shortcutNewConversation", u"shortcutOpenChat", u"shortcutOpenCalls",
    u"shortcutOpenContacts", u"shortcutOpenFiles",       u"shortcutSettings", u"shortcutList",
    u"shortcutDial",         u"shortcutAnswer",          u"shortcutEndCall",  u"shortcutMute",
    u"shortcutHold",
};

} // namespace

const std::vector<DesktopShortcut> &desktopShortcuts()
{
    // Built once on the first call and kept until the program ends, which keeps the returned
    // references valid.
    static const std::vector<DesktopShortcut> rows{
        {G::general, C::search, Qt::Key_K, false, true, nullptr},
        {G::general, C::newConversation, Qt::Key_N, false, true, nullptr},
        {G::general, C::openChat, Qt::Key_1, false, true, nullptr},
        {G::general, C::openCalls, Qt::Key_2, false, true, nullptr},
        {G::general, C::openContacts, Qt::Key_3, false, true, nullptr},
        {G::general, C::openFiles, Qt::Key_4, false, true, nullptr},
        {G::general, C::settings, Qt::Key_Comma, false, true, nullptr},
        {G::general, C::shortcutList, Qt::Key_Slash, false, true, nullptr},
        {G::calls, C::dial, Qt::Key_D, false, true, nullptr},
        {G::calls, C::answer, Qt::Key_A, true, true, nullptr},
        {G::calls, C::endCall, Qt::Key_E, true, true, nullptr},
        {G::calls, C::mute, Qt::Key_M, true, true, nullptr},
        {G::calls, C::hold, Qt::Key_H, true, true, nullptr},
        {G::chat, std::nullopt, Qt::Key_Enter, false, false, u"shortcutSendMessage"},
        {G::chat, std::nullopt, Qt::Key_Enter, true, false, u"shortcutNewLine"},
    };
    return rows;
}

const DesktopShortcut &desktopShortcutOf(DesktopCommand command)
{
    // Every command must have a row, because the search result is dereferenced directly. Rows
    // without a command are passed over, since an empty optional equals no command. If a command
    // had two rows, the first would win.
    const auto &rows = desktopShortcuts();
    return *std::find_if(rows.begin(), rows.end(),
                         [command](const DesktopShortcut &row) { return row.command == command; });
}

QStringList DesktopShortcut::keys(bool isMac) const
{
    QStringList caps;
    if (primary)
        caps << (isMac ? QStringLiteral("⌘") : QStringLiteral("Ctrl"));
    if (shift)
        caps << (isMac ? QStringLiteral("⇧") : QStringLiteral("Shift"));
    // Enter is spelled out because the default branch upper-cases its text and would show "ENTER".
    // Letters and digits take that branch: the answer row gives Ctrl, Shift, A, or ⌘, ⇧, A on a
    // Mac.
    switch (key) {
    case Qt::Key_Enter:
        caps << QStringLiteral("Enter");
        break;
    case Qt::Key_Comma:
        caps << QStringLiteral(",");
        break;
    case Qt::Key_Slash:
        caps << QStringLiteral("/");
        break;
    default:
        caps << QKeySequence(key).toString(QKeySequence::PortableText).toUpper();
        break;
    }
    return caps;
}

QKeyCombination DesktopShortcut::activator() const
{
    Qt::KeyboardModifiers modifiers;
    if (primary)
        modifiers |= Qt::ControlModifier;
    if (shift)
        modifiers |= Qt::ShiftModifier;
    return QKeyCombination(modifiers, key);
}

QString DesktopShortcut::label(const AppLocalizations &l10n) const { return l10n.text(labelTextId()); }

const char16_t *DesktopShortcut::labelTextId() const { return command ? desktopCommandLabelId(*command) : labelId; }

QString desktopCommandLabel(const AppLocalizations &l10n, DesktopCommand command)
{
    return l10n.text(desktopCommandLabelId(command));
}

// The at() call throws for a value beyond the array instead of reading past its end.
const char16_t *desktopCommandLabelId(DesktopCommand command) { return commandLabelIds.at(size_t(command)); }

QString desktopShortcutGroupLabel(const AppLocalizations &l10n, DesktopShortcutGroup group)
{
    return l10n.text(desktopShortcutGroupLabelId(group));
}

const char16_t *desktopShortcutGroupLabelId(DesktopShortcutGroup group)
{
    // Without a default label the compiler can warn when a new group is not handled; general
    // leaves the switch for the final return.
    switch (group) {
    case DesktopShortcutGroup::calls:
        return u"shortcutGroupCalls";
    case DesktopShortcutGroup::chat:
        return u"shortcutGroupChat";
    case DesktopShortcutGroup::general:
        break;
    }
    return u"shortcutGroupGeneral";
}

QString desktopShortcutAccessibleLabel(const QString &label, const QStringList &keys)
{
    return label + QStringLiteral(": ") + keys.join(QLatin1Char(' '));
}

} // namespace vq
