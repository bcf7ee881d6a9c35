import QtQuick
import Velloquin

// The phone shell around a signed-in page: the area's title with the phone status line on the call
// pages, the switch between the call pages, the page, and the tab bar.
Rectangle {
    id: shell

    property string path
    default property alias page: pageHolder.data
    // Bumped when Shell's answers change. Each binding hands it to current(), so that the binding reads
    // it: the compiled binding drops a bare read of it as unused, and would no longer follow Shell.
    property int revision: 0
    readonly property bool callPage: Shell.isCallPage(shell.path)
    readonly property string title: shell.current(shell.revision, Shell.title(shell.path))

    function current(revision: int, value: var): var { return value }

    objectName: "appShell"
    color: PbxTheme.colors.background

    Component.onCompleted: Shell.setShellShown(true)
    Component.onDestruction: Shell.setShellShown(false)
    Connections {
        target: Shell
        function onChanged() { shell.revision++ }
    }

    Column {
        id: top

        width: parent.width

        PbxPageHeader {
            objectName: "shellHeader"
            width: parent.width
            title: shell.title
            banner: shell.callPage ? statusBanner : null

            PbxButton {
                id: newConversation

                visible: shell.current(shell.revision, Shell.showsNewConversation(shell.path))
                kind: "icon"
                iconName: "pen-square"
                Accessible.name: Texts.l10n.text("newConversation")
                onClicked: PbxDialogs.showPbxPanel(shell, newConversationSheet)

                PbxToolTip {
                    visible: newConversation.hovered
                    text: Texts.l10n.text("newConversation")
                }
            }
        }
        PhoneProblemBanner {
            objectName: "phoneProblemBanner"
            width: parent.width
            visible: !shell.callPage && shown
        }
        Item {
            visible: shell.callPage
            width: parent.width
            height: visible ? segmented.height + 12 : 0

            PbxSegmented {
                id: segmented

                objectName: "callsSwitch"
                x: 16
                y: 8
                width: parent.width - 32
                options: shell.current(shell.revision, Shell.segments(shell.path))
                selected: shell.path
                onChanged: function(value) { AppRouter.go(value) }
            }
        }
        Loader {
            active: shell.callPage
            sourceComponent: CallsSummaryLoader {}
        }
    }
    Item {
        id: pageHolder

        y: top.height
        width: parent.width
        height: parent.height - top.height - tabBar.height
        clip: true
    }
    AppTabBar {
        id: tabBar

        y: parent.height - height
        width: parent.width
        path: shell.path
    }

    Component {
        id: statusBanner
        PhoneStatusBanner {}
    }

    Component {
        id: newConversationSheet

        NewConversationSheet {}
    }
}
