#pragma once
// The desktop commands: what each keyboard shortcut of the frame (or macOS menu item) does. A command
// reads the sign-in, phone and collaboration state at the moment it runs and does nothing when its
// condition fails. Navigation goes through the router (so its redirect still applies); the dialogs a
// command opens are the frame's business, told by the ...Requested signals.

#include "desktop/shortcuts/desktop_shortcuts.h"

#include <QObject>
#include <QVariantList>

namespace vq {

class AppRouter;
class AuthController;
class CollaborationController;
class LocaleController;
class PhoneController;
struct PlatformCapabilities;

struct DesktopCommandsWiring {
    AuthController &auth;
    PhoneController &phone;
    CollaborationController &collaboration;
    AppRouter &router;
    // macOS binds the commands as menu items, other desktops as shortcuts.
    const PlatformCapabilities &platform;
    LocaleController &locale;
};

class DesktopCommands : public QObject {
    Q_OBJECT
public:
    explicit DesktopCommands(DesktopCommandsWiring wiring, QObject *parent = nullptr);

    void run(DesktopCommand command);
    // For QML: the command as its number in DesktopCommand.
    Q_INVOKABLE void runCommand(int command);
    // The frame's key bindings: [{"sequence": "Ctrl+Shift+E", "command": number}] for every row of the
    // shortcut table that carries a command; none on macOS, where the menu bar's items carry them.
    Q_INVOKABLE QVariantList bindings() const;
    // The macOS menu bar in the language in force: [{title, groups: [[{role, command, label,
    // sequence}]]}], role "command" or a system item's ("about", "quit" ...), command -1 for those; no
    // menus elsewhere.
    Q_INVOKABLE QVariantList menus() const;
    // The shortcut dialog's way to the settings.
    Q_INVOKABLE void openSettings() { go(QStringLiteral("/account")); }

Q_SIGNALS:
    void searchRequested();
    void newConversationRequested();
    // settingsReachable: signed in, so the dialog may offer the way to the settings.
    void shortcutsRequested(bool settingsReachable);

private:
    bool signedIn() const;
    // Goes to path while signed in; nothing otherwise.
    void go(const QString &path);

    DesktopCommandsWiring m_in;
};

} // namespace vq
