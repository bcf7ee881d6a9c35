import QtQuick
import Velloquin

// The square icon of a node: its thumbnail cropped to fill the square when it has one, else the icon of
// its kind centred on an accent-tinted square. Hidden from assistive technology: the row that holds it
// carries the label.
Rectangle {
    id: nodeIcon

    property string icon: "file"
    property string nodeId
    property bool hasThumbnail: false
    property real size: 44

    implicitWidth: size
    implicitHeight: size
    radius: size >= 44 ? 12 : 8
    color: PbxTheme.colors.primarySoft
    clip: true
    Accessible.ignored: true

    NodeThumbnail {
        id: thumbnail

        anchors.fill: parent
        visible: shown
        nodeId: nodeIcon.hasThumbnail ? nodeIcon.nodeId : ""
    }
    PbxIcon {
        anchors.centerIn: parent
        visible: !thumbnail.shown
        name: nodeIcon.icon
        size: Math.round(nodeIcon.size * 0.5)
        color: PbxTheme.colors.onPrimarySoft
    }
}
