#pragma once
// How the signed-in desktop workspace is laid out, decided from the location text and the shell's
// width alone: the wide layout (rail, one area per section, the chat area's third pane) or the narrow
// one (the phone screens, a call covering everything), and which screen stands in a detail pane. QML
// follows these answers; tables test them.

#include "desktop/location/desktop_location.h"

#include <QString>

namespace vq {

// From this shell width on the workspace is wide.
inline constexpr double desktopWideFrom = 760;
// From this shell width on a conversation's details or thread open in a third pane.
inline constexpr double desktopThirdPaneFrom = 1180;
inline constexpr double desktopThirdPaneWidth = 400;

// The screen a detail pane shows, and its key: a screen is made anew only when its key changes.
struct DesktopDetail {
    // "ConversationDetailsScreen", "ThreadScreen", "ConversationScreen", "NewGroupScreen",
    // "ChatSearchScreen", "TrashScreen", "FolderScreen", or empty for none.
    QString screen;
    QString key;
    friend bool operator==(const DesktopDetail &, const DesktopDetail &) = default;
};

DesktopDetail desktopDetailFor(const DesktopLocation &location);

// A width that is not a number counts as wide, and never gives the third pane.
bool desktopIsWide(double width);
bool desktopHasThirdPane(double width);

// What the chat area of the wide layout shows.
struct DesktopChatLayout {
    // The whole area is the chat search (no list column).
    bool searchOnly = false;
    // The middle pane: "search", "newGroup", "empty", "conversation" or "detail" (the details or the
    // thread in place of the conversation, with a back control to it).
    QString middle;
    // A third pane with the detail beside the conversation.
    bool thirdPane = false;
    friend bool operator==(const DesktopChatLayout &, const DesktopChatLayout &) = default;
};

DesktopChatLayout desktopChatLayout(const DesktopLocation &location, double width);

// What the narrow layout shows: "call" (the call screen over everything), "transfer" (the target
// picker), "detail" (desktopDetailFor as a pane with a back control to the list) or "tabs" (the phone
// tab shell with tabPath and tabScreen).
struct DesktopNarrowLayout {
    QString kind;
    QString tabPath;
    QString tabScreen;
    friend bool operator==(const DesktopNarrowLayout &, const DesktopNarrowLayout &) = default;
};

DesktopNarrowLayout desktopNarrowLayout(const DesktopLocation &location, bool showsCallScreen);

// The phone screen of a calls view and its location.
QString desktopCallsViewPath(DesktopCallsView view);
QString desktopCallsViewScreen(DesktopCallsView view);

// The rail's badge: nothing for 0 or less, the count up to 99, "99+" above.
QString desktopRailBadge(int count);

} // namespace vq
