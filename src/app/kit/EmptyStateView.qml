import QtQuick
import Velloquin

// What a page shows when there is nothing to list: the empty state's tile, title, body and, when an
// action label is given, its button (disabled while no action is given). Without a top inset the block
// is at most 320 wide and stands 35 % of the way from the centre towards the top of the view (the
// view's height less 48, or the block's when taller); with one it is at most 300 wide, centred, below
// that much space. Both scroll vertically, even when they fit, so that a pull-to-refresh around the
// view can be dragged.
Flickable {
    id: view

    property string icon
    property string title
    property string body
    property string actionLabel
    property string actionIcon
    // A function to call, or null.
    property var action: null
    // Logical pixels above the block; negative: none.
    property real topInset: -1

    readonly property bool inset: topInset >= 0
    // The height the block is placed in when there is no inset.
    readonly property real room: Math.max(height - 48, block.implicitHeight)

    implicitWidth: 360
    implicitHeight: block.implicitHeight + (inset ? topInset : 48)
    contentWidth: width
    contentHeight: inset ? topInset + block.implicitHeight + 24 : room
    flickableDirection: Flickable.VerticalFlick
    boundsBehavior: Flickable.DragOverBounds
    clip: true

    PbxEmptyState {
        id: block

        objectName: "emptyStateBlock"
        width: Math.min(view.inset ? 300 : 320, view.width - 32)
        x: (view.width - width) / 2
        y: view.inset ? view.topInset : (view.room - implicitHeight) * 0.325
        icon: view.icon
        title: view.title
        body: view.body
        actionLabel: view.actionLabel
        actionIcon: view.actionIcon
        actionEnabled: typeof view.action === "function"
        onAction: {
            const run = view.action
            if (typeof run === "function")
                run()
        }
    }
}
