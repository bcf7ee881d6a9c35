/*
 * Carries out the desktop's commands and describes to QML the keys and menus that start them. Both
 * bindings() and menus() give each entry its command as a number, which runCommand() checks and
 * turns back into a DesktopCommand for run(). There the sign-in, collaboration and phone states,
 * read at that moment, decide whether the command navigates, emits a request, acts on the call or
 * does nothing. Just one of the two lists is filled on a given platform: menus() on macOS,
 * bindings() elsewhere.
 */
#include "desktop/chrome/desktop_frame.h"

#include "app/router/app_router.h"
#include "app/text/locale_controller.h"
#include "core/platform_capabilities.h"
#include "core/ui_thread.h"
#include "desktop/shortcuts/desktop_menu_bar.h"
#include "features/auth/auth_controller.h"
#include "features/chat/data/collaboration_controller.h"
#include "features/phone/phone_controller.h"

#include <QKeySequence>

namespace vq {

namespace {

// Chat can be used: enabled, the user is a chat actor and the notice is accepted.
bool chatUsable(const CollaborationState &collaboration)
{
    // The order matters: status is dereferenced only once chatEnabled() has held. An accepted
    // version 3 passes for notice 3 and fails for notice 4, until the newer one is accepted.
    return collaboration.chatEnabled() && collaboration.status->actor
        && collaboration.acceptedNoticeVersion >= collaboration.status->notice.version;
}

} // namespace

DesktopCommands::DesktopCommands(DesktopCommandsWiring wiring, QObject *parent)
    : QObject(parent)
    , m_in(wiring)
{
    VQ_ASSERT_UI_THREAD();
}

bool DesktopCommands::signedIn() const { return std::holds_alternative<AuthSignedIn>(m_in.auth.state()); }

void DesktopCommands::go(const QString &path)
{
    // Paths are ignored while signed out, so commands that only navigate need no test of their
    // own.
    if (signedIn())
        m_in.router.go(path);
}

void DesktopCommands::runCommand(int command)
{
    // The cast would accept any number, so the range is checked first; this also stops the -1 that
    // menus() gives an item without a command. It relies on search being the first enumerator and
    // hold the last.
    if (command >= int(DesktopCommand::search) && command <= int(DesktopCommand::hold))
        run(DesktopCommand(command));
}

void DesktopCommands::run(DesktopCommand command)
{
    const CollaborationState &collaboration = m_in.collaboration.state();
    const PhoneStatus status = m_in.phone.state().status;
    switch (command) {
    case DesktopCommand::search:
        if (signedIn())
            Q_EMIT searchRequested();
        return;
    case DesktopCommand::newConversation:
        // Sign-in is tested here too, since go() would quietly do nothing when signed out while
        // the signal would still be emitted. The navigation comes first, so the request follows
        // the move to the chat.
        if (signedIn() && chatUsable(collaboration)) {
            go(QStringLiteral("/chat"));
            Q_EMIT newConversationRequested();
        }
        return;
    case DesktopCommand::openChat:
        // Less strict than a new conversation: the chat opens even when the notice is not yet
        // accepted.
        if (collaboration.chatEnabled())
            go(QStringLiteral("/chat"));
        return;
    case DesktopCommand::openCalls:
        go(QStringLiteral("/history"));
        return;
    case DesktopCommand::openContacts:
        go(QStringLiteral("/contacts"));
        return;
    case DesktopCommand::openFiles:
        if (collaboration.filesEnabled())
            go(QStringLiteral("/files"));
        return;
    case DesktopCommand::settings:
        go(QStringLiteral("/account"));
        return;
    case DesktopCommand::shortcutList:
        // Works while signed out as well; the receiver is told which case it is.
        Q_EMIT shortcutsRequested(signedIn());
        return;
    case DesktopCommand::dial:
        go(QStringLiteral("/dialer"));
        return;
    case DesktopCommand::answer:
        if (status == PhoneStatus::Incoming)
            m_in.phone.answerCall();
        return;
    case DesktopCommand::endCall:
        // One command covers both ends of a call: a ringing one is rejected, a running or starting
        // one is hung up, and in other states nothing happens.
        if (status == PhoneStatus::Incoming)
            m_in.phone.reject();
        else if (status == PhoneStatus::Answering || status == PhoneStatus::Calling || status == PhoneStatus::InCall)
            m_in.phone.hangUp();
        return;
    case DesktopCommand::mute:
        if (status == PhoneStatus::InCall)
            m_in.phone.toggleMute();
        return;
    case DesktopCommand::hold:
        if (status == PhoneStatus::InCall)
            m_in.phone.toggleHold();
        return;
    }
}

QVariantList DesktopCommands::bindings() const
{
    QVariantList out;
    // On macOS the menu items carry the key sequences, so listing them here too would bind the
    // same keys twice.
    if (m_in.platform.os == AppOs::macos)
        return out;
    for (const DesktopShortcut &row : desktopShortcuts()) {
        // A row without a command has nothing for runCommand() to run.
        if (!row.command)
            continue;
        out.append(QVariantMap{
            {QStringLiteral("sequence"), QKeySequence(row.activator()).toString(QKeySequence::PortableText)},
            {QStringLiteral("command"), int(*row.command)},
        });
    }
    return out;
}

QVariantList DesktopCommands::menus() const
{
    // Indexed by the numeric value of an item's role, so the order must match that enum exactly
    // and a new role needs its name here; a value past the end would read outside the array.
    static const char *const roles[] = {"command", "about",      "hide",     "hideOthers", "showAll",
                                        "quit",    "fullScreen", "minimise", "zoom",       "bringAllToFront"};
    QVariantList out;
    if (m_in.platform.os != AppOs::macos)
        return out;
    for (const DesktopMenu &menu : desktopMenuBar(m_in.locale.l10n())) {
        QVariantList groups;
        for (const std::vector<DesktopMenuItem> &group : menu.groups) {
            QVariantList items;
            for (const DesktopMenuItem &item : group) {
                items.append(QVariantMap{
                    {QStringLiteral("role"), QString::fromLatin1(roles[int(item.role)])},
                    {QStringLiteral("command"), item.command ? int(*item.command) : -1},
                    {QStringLiteral("label"), item.label},
                    {QStringLiteral("sequence"),
                     item.shortcut ? QKeySequence(*item.shortcut).toString(QKeySequence::PortableText) : QString()},
                });
            }
            // The explicit QVariant keeps the group as one nested list; appending the bare list
            // would add its items one by one and lose the group borders.
            groups.append(QVariant(items));
        }
        out.append(QVariantMap{{QStringLiteral("title"), menu.title}, {QStringLiteral("groups"), groups}});
    }
    return out;
}

} // namespace vq
