import QtQuick
import Velloquin

// A name and, when there is one, a number after it, on one line that ends in an ellipsis when it does
// not fit: the name in nameStyle (the small title style unless set), the number smaller and muted.
Item {
    id: line

    property string name
    property string number
    property var nameStyle: PbxTheme.type.titleSmall

    readonly property bool hasNumber: number.length > 0
    readonly property real gap: hasNumber ? numberText.font.pixelSize / 3 : 0

    implicitWidth: nameText.implicitWidth + (hasNumber ? gap + numberText.implicitWidth : 0)
    implicitHeight: nameText.implicitHeight
    Accessible.role: Accessible.StaticText
    Accessible.name: hasNumber ? name + " " + number : name

    PbxText {
        id: nameText

        objectName: "nameText"
        width: Math.min(implicitWidth, line.width)
        anchors.verticalCenter: parent.verticalCenter
        textStyle: line.nameStyle
        text: line.name
        maximumLineCount: 1
        elide: Text.ElideRight
        Accessible.ignored: true
    }
    PbxText {
        id: numberText

        objectName: "numberText"
        readonly property real room: line.width - x

        x: nameText.width + line.gap
        anchors.baseline: nameText.baseline
        width: Math.max(0, Math.min(implicitWidth, room))
        visible: line.hasNumber && room > 0
        textStyle: PbxTheme.type.labelMedium
        color: PbxTheme.colors.textMuted
        text: line.number
        maximumLineCount: 1
        elide: Text.ElideRight
        Accessible.ignored: true
    }
}
