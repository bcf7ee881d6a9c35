import QtQuick

// Marks a pane of the desktop workspace for the page inside it: isRoot when the page needs no way back,
// else back() is what going back means there. PbxPaneLeading finds the nearest one.
Item {
    property bool isRoot: false

    signal back()

    objectName: "paneScope"
}
