import QtQuick
import QtQuick.Templates as T
import Velloquin

// One control of the call dock: a 44 by 44 tile with its icon over its label. Active (muted, held)
// draws the tile inverted; open (its panel is shown) draws an accent border. Disabled: half opacity,
// no taps.
T.AbstractButton {
    id: control

    property string iconName
    property string label
    property string spokenLabel
    property bool active: false
    property bool open: false

    implicitHeight: 44 + 6 + 16
    opacity: enabled ? 1 : 0.5
    focusPolicy: Qt.StrongFocus
    hoverEnabled: true
    Accessible.role: Accessible.Button
    Accessible.name: spokenLabel.length > 0 ? spokenLabel : label
    Accessible.checkable: true
    Accessible.checked: active
    Accessible.selectable: true
    Accessible.selected: open
    Keys.onReturnPressed: if (control.enabled) control.clicked()
    Keys.onEnterPressed: if (control.enabled) control.clicked()

    contentItem: Item {
        Rectangle {
            anchors.horizontalCenter: parent.horizontalCenter
            width: 44
            height: 44
            radius: PbxTheme.desktopControlRadius
            color: control.active ? PbxTheme.colors.text
                                  : (control.down ? PbxTheme.colors.mutedEdge : PbxTheme.colors.muted)
            border.width: control.open || control.visualFocus ? 2 : 0
            border.color: control.visualFocus && !control.open ? PbxTheme.colors.focus : PbxTheme.colors.primary

            // Focus on an inverted or open tile: the border alone hardly differs from the dark fill or
            // the accent border, so a ring in the icon's colour (or the focus colour) shows inside it.
            Rectangle {
                visible: control.visualFocus && (control.active || control.open)
                anchors.fill: parent
                anchors.margins: 2
                radius: parent.radius - 2
                color: "transparent"
                border.width: 2
                border.color: control.active ? PbxTheme.colors.surface : PbxTheme.colors.focus
            }

            PbxIcon {
                anchors.centerIn: parent
                name: control.iconName
                size: 18
                color: control.active ? PbxTheme.colors.surface : PbxTheme.colors.text
            }
        }
        PbxText {
            y: 44 + 6
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            elide: Text.ElideRight
            maximumLineCount: 1
            textStyle: control.active || control.open
                       ? PbxTheme.type.withWeight(PbxTheme.type.withSize(PbxTheme.type.bodySmall, 12, 16), Font.DemiBold)
                       : PbxTheme.type.withSize(PbxTheme.type.bodySmall, 12, 16)
            color: control.active || control.open ? PbxTheme.colors.text : PbxTheme.colors.textMuted
            text: control.label
            Accessible.ignored: true
        }
    }
}
