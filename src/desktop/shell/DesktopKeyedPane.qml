import QtQuick
import Velloquin

// A pane of the workspace holding one screen, made anew only when its key (or its file) changes: a
// new conversation, thread, space or folder starts a fresh screen, any other change of location keeps
// it. isRoot: the screen needs no way back; otherwise its back control goes to backTo.
PaneScope {
    id: pane

    property url source
    property string key
    // The screen's initial properties; read when it is made (after the key, file and properties of one
    // change of location have all settled).
    property var properties: ({})
    property string backTo
    readonly property Item screen: loader.item as Item

    property string made: "\u0000"

    function make() {
        const identity = "" + pane.source + "\u0001" + pane.key
        if (identity === pane.made)
            return
        pane.made = identity
        loader.source = ""
        if (("" + pane.source).length > 0)
            loader.setSource(pane.source, pane.properties)
    }

    onSourceChanged: settle.restart()
    onKeyChanged: settle.restart()
    onBack: if (pane.backTo.length > 0) DesktopWorkspace.go(pane.backTo)
    Component.onCompleted: pane.make()

    // Makes the screen once every binding of one change of location has settled.
    Timer {
        id: settle

        interval: 0
        onTriggered: pane.make()
    }
    Loader {
        id: loader
        anchors.fill: parent
    }
}
