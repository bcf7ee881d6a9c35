import QtQuick
import QtQuick.Templates as T
import Velloquin

// A round control of the call screen: a circle with an icon over a centred label, in a column 88
// pixels wide that is the whole hit area. Without an action (actionable false) it is drawn at 40 %
// opacity and disabled. For assistive technology it is one button with the accessible label.
T.AbstractButton {
    id: action

    property string iconName
    property string label
    property string accessibleLabel
    property color circleColor: PbxTheme.colors.nightFill
    property color iconColor: PbxTheme.colors.onNight
    property real size: 72
    property bool emphasised: false
    property bool selected: false
    property bool actionable: true

    enabled: actionable
    opacity: actionable ? 1 : 0.4
    implicitWidth: 88
    implicitHeight: column.implicitHeight
    focusPolicy: Qt.StrongFocus
    Accessible.role: Accessible.Button
    Accessible.name: accessibleLabel.length > 0 ? accessibleLabel : label
    Accessible.checkable: selected
    Accessible.checked: selected

    contentItem: Item {}
    background: Item {}

    Column {
        id: column

        width: parent.width
        spacing: 8

        Rectangle {
            anchors.horizontalCenter: parent.horizontalCenter
            width: action.size
            height: action.size
            radius: width / 2
            color: action.down ? Qt.darker(action.circleColor, 1.15) : action.circleColor
            border.width: action.visualFocus ? 2 : 0
            border.color: PbxTheme.colors.nightAccent
            Behavior on color { ColorAnimation { duration: 150 } }
            Behavior on width { NumberAnimation { duration: 150 } }

            PbxIcon {
                anchors.centerIn: parent
                name: action.iconName
                size: 26
                color: action.iconColor
            }
        }
        PbxText {
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            textStyle: {
                const base = action.emphasised ? PbxTheme.type.labelLarge : PbxTheme.type.bodyMedium
                return action.size > 72 ? PbxTheme.type.withSize(base, 14, 18) : PbxTheme.type.withSize(base, 13, 18)
            }
            color: action.emphasised ? PbxTheme.colors.onNight : PbxTheme.colors.onNightMuted
            wrapMode: Text.Wrap
            maximumLineCount: 2
            text: action.label
            Accessible.ignored: true
        }
    }
}
