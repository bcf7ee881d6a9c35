import QtQuick
import Velloquin

// A filter chip of the chat search: an icon, the label (the chosen value, or the filter's name) and a
// down chevron; drawn selected while its filter is set.
Rectangle {
    id: chip

    property string label
    property string iconName
    property bool chosen: false

    signal clicked()

    implicitWidth: content.implicitWidth + 24
    implicitHeight: 34
    radius: 17
    color: chip.chosen ? PbxTheme.colors.primarySoft : area.containsMouse ? PbxTheme.colors.muted : PbxTheme.colors.surface
    border.width: chip.chosen ? 0 : 1
    border.color: PbxTheme.colors.outline
    Accessible.role: Accessible.Button
    Accessible.name: chip.label
    Accessible.selected: chip.chosen
    Accessible.onPressAction: chip.clicked()

    Row {
        id: content

        anchors.centerIn: parent
        spacing: 6

        PbxIcon {
            anchors.verticalCenter: parent.verticalCenter
            name: chip.iconName
            size: 16
            color: chip.chosen ? PbxTheme.colors.onPrimarySoft : PbxTheme.colors.textMuted
        }
        PbxText {
            anchors.verticalCenter: parent.verticalCenter
            textStyle: PbxTheme.type.labelMedium
            color: chip.chosen ? PbxTheme.colors.onPrimarySoft : PbxTheme.colors.text
            text: chip.label
        }
        PbxIcon {
            anchors.verticalCenter: parent.verticalCenter
            name: "chevron-down"
            size: 14
            color: chip.chosen ? PbxTheme.colors.onPrimarySoft : PbxTheme.colors.textMuted
        }
    }
    MouseArea {
        id: area

        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onClicked: chip.clicked()
    }
}
