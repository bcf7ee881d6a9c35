import QtQuick
import Velloquin

// The shell's bottom tab bar for the location path; a tab replaces the location with its own.
PbxTabBar {
    id: bar

    property string path
    property int revision: 0
    readonly property var tabs: {
        bar.revision
        return Shell.tabs()
    }

    objectName: "appTabBar"
    items: bar.tabs
    selected: {
        bar.revision
        return Shell.selectedTab(bar.path)
    }
    onSelect: function(index) { AppRouter.go(bar.tabs[index].location) }

    Connections {
        target: Shell
        function onChanged() { bar.revision++ }
    }
}
