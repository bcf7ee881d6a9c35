import QtQuick
import Velloquin

// An area whose desktop view comes with a later part of the workspace shows the phone screen of its
// location meanwhile: the calls views with their switch, the contacts and the account, each ending in
// the dock slot its desktop area will have.
Rectangle {
    id: pane

    property string path
    property string screen
    property bool callsSwitch: false
    property bool dockSlot: false
    property bool dialBox: false
    // Shown under the screen (the settings' update row), or none.
    property Component footer
    // A page opened from the screen (a call's details): its file and its way back.
    property string backTo
    // Bumped when Shell's answers change, so the switch's options follow them.
    property int revision: 0

    function current(revision: int, value: var): var { return value }

    objectName: "desktopPhonePane"
    color: PbxTheme.colors.background

    Connections {
        target: Shell
        function onChanged() { pane.revision++ }
    }

    Item {
        id: top

        visible: pane.callsSwitch
        width: parent.width
        height: visible ? segmented.height + 20 : 0

        PbxSegmented {
            id: segmented

            objectName: "callsSwitch"
            x: 16
            y: 10
            width: Math.min(parent.width - 32, 640)
            options: pane.current(pane.revision, Shell.segments(pane.path))
            selected: pane.path
            onChanged: function(value) { DesktopWorkspace.go(value) }
        }
    }
    DesktopKeyedPane {
        isRoot: pane.backTo.length === 0
        backTo: pane.backTo
        y: top.height
        width: parent.width
        height: footerHolder.y - y
        source: DesktopWorkspace.screenUrl(pane.screen)
        key: pane.screen
    }
    Rectangle {
        id: footerHolder

        visible: pane.footer !== null
        y: slot.y - height
        width: parent.width
        height: visible ? footerLoader.height + 33 : 0
        color: PbxTheme.colors.surface

        Rectangle {
            width: parent.width
            height: 1
            color: PbxTheme.colors.divider
        }
        Loader {
            id: footerLoader

            x: 24
            y: 16
            width: Math.min(parent.width - 48, 720)
            sourceComponent: pane.footer
        }
    }
    DesktopDockSlot {
        id: slot

        y: parent.height - height
        width: parent.width
        view: pane.dockSlot ? statusDock : null
    }

    // qmllint disable unqualified
    Component {
        id: statusDock

        DesktopPhoneDock {
            dialBox: pane.dialBox
        }
    }
    // qmllint enable unqualified
}
