import QtQuick
import Velloquin

// The desktop frame around every page: the window's own title bar (40 px, not on macOS) above the
// page, and the desktop commands as keyboard shortcuts. While the call presenter shows a compact call
// window the page and title bar stay alive but undrawn and without input, kept at the size they had
// in the normal mode (a compact window must not lay the workspace out again), and the incoming card
// or the mini call window fills the window instead.
Item {
    id: frame

    default property alias content: body.data
    readonly property bool offstage: !DesktopCallPresenter.normal
    readonly property bool hasTitleBar: !PbxTheme.isMacDesktop
    // The page part's size: the frame's, taken only while the mode is normal, so a compact window
    // (and the switch back before the window has its normal size again) never resizes the page.
    property size normalSize: Qt.size(width, height)
    // Made the first time the command asks for it.
    property Component newConversationSheet: null

    onWidthChanged: if (!offstage) normalSize = Qt.size(width, height)
    onHeightChanged: if (!offstage) normalSize = Qt.size(width, height)

    Item {
        id: pagePart
        objectName: "framePage"

        width: frame.normalSize.width
        height: frame.normalSize.height
        visible: !frame.offstage
        enabled: !frame.offstage

        DesktopTitleBar {
            id: titleBar
            objectName: "frameTitleBar"
            visible: frame.hasTitleBar
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.top: parent.top
        }

        Item {
            id: body
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.top: frame.hasTitleBar ? titleBar.bottom : parent.top
            anchors.bottom: parent.bottom
            clip: true
        }
    }

    // The compact views, and the new conversation sheet below, are named by file rather than declared
    // as inline components: the engine loads every type an inline component names before the first
    // frame, and these are not needed until a call or a command shows them.
    Loader {
        objectName: "frameCompactView"
        anchors.fill: parent
        active: frame.offstage
        source: DesktopCallPresenter.mode === "incoming"
            ? "qrc:/qt/qml/Velloquin/desktop/calls/DesktopIncomingCard.qml"
            : "qrc:/qt/qml/Velloquin/desktop/calls/DesktopMiniCall.qml"
    }

    // Calls announced to assistive technology in every window mode.
    DesktopCallAnnouncer {}

    // One shortcut per command row of the shortcut table, with its exact modifiers, in force in every
    // window mode.
    Repeater {
        model: DesktopCommands.bindings()
        delegate: Item {
            id: binding
            required property var modelData

            Shortcut {
                sequence: binding.modelData.sequence
                context: Qt.ApplicationShortcut
                onActivated: DesktopCommands.runCommand(binding.modelData.command)
            }
        }
    }

    Connections {
        target: DesktopCommands
        function onSearchRequested() {
            PbxDialogs.open("qrc:/qt/qml/Velloquin/desktop/search/DesktopSearchDialog.qml", frame, {})
        }
        function onNewConversationRequested() {
            if (!frame.newConversationSheet)
                frame.newConversationSheet = Qt.createComponent(
                    "qrc:/qt/qml/Velloquin/features/chat/people/NewConversationSheet.qml")
            PbxDialogs.showPbxPanel(frame, frame.newConversationSheet)
        }
        function onShortcutsRequested(settingsReachable) {
            PbxDialogs.open("qrc:/qt/qml/Velloquin/desktop/shortcuts/DesktopShortcutsDialog.qml", frame,
                            settingsReachable ? { openSettings: function() { DesktopCommands.openSettings() } } : {})
        }
    }
}
