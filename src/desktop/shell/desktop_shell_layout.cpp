/*
 * Maps a parsed location and a shell width to the names of screens, panes and paths that QML
 * shows. The functions hold no state, so the same input gives the same answer and they can be
 * called in any order. The order of the tests inside each one is the precedence between location
 * fields that are set together. The narrow layout takes its calls tab from the two calls-view
 * functions, so a calls view has one path and one screen wherever it is asked for.
 */
#include "desktop/shell/desktop_shell_layout.h"

#include <cmath>

namespace vq {

// The first match wins: a conversation comes before a new group, the search and a space, and
// inside a conversation the details come before a thread.
DesktopDetail desktopDetailFor(const DesktopLocation &location)
{
    if (location.conversationId) {
        const QString &id = *location.conversationId;
        if (location.details)
            return {QStringLiteral("ConversationDetailsScreen"), id};
        // The key is the thread's root, not the conversation, so going from one thread to another
        // in the same conversation changes it.
        if (location.threadRootId)
            return {QStringLiteral("ThreadScreen"), *location.threadRootId};
        return {QStringLiteral("ConversationScreen"), id};
    }
    if (location.newGroup)
        return {QStringLiteral("NewGroupScreen"), {}};
    if (location.search)
        return {QStringLiteral("ChatSearchScreen"), {}};
    if (location.spaceId) {
        if (location.trash)
            return {QStringLiteral("TrashScreen"), *location.spaceId};
        // Space "s1" gives the key "s1/" at its root and "s1/f2" in folder "f2", so moving between
        // folders changes the key.
        return {QStringLiteral("FolderScreen"),
                *location.spaceId + QLatin1Char('/') + location.folder.value_or(QString())};
    }
    return {};
}

// NaN has to be tested by name, because NaN >= 760 is false and would give the narrow layout.
bool desktopIsWide(double width) { return std::isnan(width) || width >= desktopWideFrom; }

bool desktopHasThirdPane(double width) { return !std::isnan(width) && width >= desktopThirdPaneFrom; }

DesktopChatLayout desktopChatLayout(const DesktopLocation &location, double width)
{
    DesktopChatLayout layout;
    // Search returns before the panes are worked out, so it wins over an open conversation and
    // leaves thirdPane false.
    if (location.search) {
        layout.searchOnly = true;
        layout.middle = QStringLiteral("search");
        return layout;
    }
    // With a thread open in a conversation, a width of 1000 gives "detail" and no third pane,
    // while 1180 gives "conversation" with the thread beside it.
    const bool hasDetail = location.threadRootId.has_value() || location.details;
    const bool wide = desktopHasThirdPane(width);
    if (location.newGroup && !location.conversationId)
        layout.middle = QStringLiteral("newGroup");
    else if (!location.conversationId)
        layout.middle = QStringLiteral("empty");
    else if (!hasDetail || wide)
        layout.middle = QStringLiteral("conversation");
    else
        layout.middle = QStringLiteral("detail");
    // A thread or details flag without a conversation opens no third pane; the middle is then
    // "empty" or "newGroup".
    layout.thirdPane = location.conversationId && hasDetail && wide;
    return layout;
}

QString desktopCallsViewPath(DesktopCallsView view)
{
    switch (view) {
    case DesktopCallsView::dialer:
        return QStringLiteral("/dialer");
    case DesktopCallsView::conferences:
        return QStringLiteral("/conferences");
    case DesktopCallsView::voicemail:
        return QStringLiteral("/voicemail");
    case DesktopCallsView::queues:
        return QStringLiteral("/queues");
    // History leaves the switch for the final return, which also gives a path to a value outside
    // the enumerators.
    case DesktopCallsView::history:
        break;
    }
    return QStringLiteral("/history");
}

QString desktopCallsViewScreen(DesktopCallsView view)
{
    switch (view) {
    case DesktopCallsView::dialer:
        return QStringLiteral("DialerScreen");
    case DesktopCallsView::conferences:
        return QStringLiteral("ConferencesScreen");
    case DesktopCallsView::voicemail:
        return QStringLiteral("VoicemailScreen");
    case DesktopCallsView::queues:
        return QStringLiteral("QueuesScreen");
    case DesktopCallsView::history:
        break;
    }
    return QStringLiteral("HistoryScreen");
}

DesktopNarrowLayout desktopNarrowLayout(const DesktopLocation &location, bool showsCallScreen)
{
    // A call covers any other location. The transfer picker needs the call section itself: with
    // showsCallScreen true on a chat location the answer is "call", whatever the transfer flag
    // says.
    if (location.section == DesktopSection::call || showsCallScreen) {
        const bool transfer = location.section == DesktopSection::call && location.transfer;
        return {transfer ? QStringLiteral("transfer") : QStringLiteral("call"), {}, {}};
    }
    // These are the four fields desktopDetailFor tests, so "detail" comes with a screen name that
    // is not empty.
    if (location.conversationId || location.newGroup || location.search || location.spaceId)
        return {QStringLiteral("detail"), {}, {}};
    switch (location.section) {
    case DesktopSection::chat:
        return {QStringLiteral("tabs"), QStringLiteral("/chat"), QStringLiteral("ChatListScreen")};
    case DesktopSection::contacts:
        return {QStringLiteral("tabs"), QStringLiteral("/contacts"), QStringLiteral("ContactsScreen")};
    case DesktopSection::files:
        return {QStringLiteral("tabs"), QStringLiteral("/files"), QStringLiteral("FilesRootScreen")};
    case DesktopSection::settings:
        return {QStringLiteral("tabs"), QStringLiteral("/account"), QStringLiteral("DesktopSettingsScreen")};
    // The call section has already returned above, so here it is listed just to complete the
    // switch.
    case DesktopSection::calls:
    case DesktopSection::call:
        break;
    }
    return {QStringLiteral("tabs"), desktopCallsViewPath(location.callsView),
            desktopCallsViewScreen(location.callsView)};
}

QString desktopRailBadge(int count)
{
    if (count <= 0)
        return {};
    if (count > 99)
        return QStringLiteral("99+");
    return QString::number(count);
}

} // namespace vq
