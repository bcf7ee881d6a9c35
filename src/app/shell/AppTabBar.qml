import QtQuick
import Velloquin

// The shell's bottom tab bar for the location path; a tab replaces the location with its own.
PbxTabBar {
    id: bar

    property string path
    // Bumped when Shell's answers change; handed to current() so that the bindings read it (a bare
    // read is dropped by the compiled binding as unused).
    property int revision: 0
    readonly property var tabs: bar.current(bar.revision, Shell.tabs())

    function current(revision: int, value: var): var { return value }

    objectName: "appTabBar"
    items: bar.tabs
    selected: bar.current(bar.revision, Shell.selectedTab(bar.path))
    onSelect: function(index) { AppRouter.go(bar.tabs[index].location) }

    Connections {
        target: Shell
        function onChanged() { bar.revision++ }
    }
}
