import QtQuick
import Velloquin

// A panel of the caller's content: a bottom sheet on phones, on desktop a dialog of the asked size
// limited to the window less 48 on each side. The content closes it with a result through
// `panel.finish(value)` (the content gets the panel as its `panel` property when it declares one).
PbxModal {
    id: panel

    property Component content
    property size desktopSize: Qt.size(480, 560)
    readonly property size shownSize: PbxKit.panelSize(desktopSize.width, desktopSize.height, windowWidth, windowHeight)

    fixedWidth: sheet ? 0 : shownSize.width
    fixedHeight: sheet ? 0 : shownSize.height
    background.clip: true

    Loader {
        width: parent.width
        height: panel.sheet ? implicitHeight : panel.shownSize.height
        sourceComponent: panel.content
        onLoaded: {
            if (item && item.hasOwnProperty("panel"))
                item.panel = panel
        }
    }
}
