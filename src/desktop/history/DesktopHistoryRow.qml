import QtQuick
import Velloquin

// One line of the history table: a day row ({header}, 36 high, a heading) or a call row (52 high) with
// the direction icon, who, number, type, time, length and, while hovered or selected, the call-back
// button. Missed calls show their icon and type in the danger colour; the selected row takes the
// selection colours. The call row is one selectable button for assistive technology.
FocusScope {
    id: row

    property var entry: ({})
    property real typeWidth: 200
    property bool canCall: false
    readonly property bool isHeader: row.entry.header !== undefined
    readonly property bool selected: row.entry.selected === true
    readonly property bool missed: row.entry.missed === true && !row.selected
    readonly property color textColor: row.selected ? PbxTheme.colors.onPrimarySoft : PbxTheme.colors.text
    readonly property color quietColor: row.selected ? PbxTheme.colors.onPrimarySoft : PbxTheme.colors.textMuted

    signal opened()
    signal callBack()

    implicitHeight: row.isHeader ? 36 : 52
    height: implicitHeight

    Item {
        visible: row.isHeader
        anchors.fill: parent

        PbxText {
            x: 24
            anchors.verticalCenter: parent.verticalCenter
            textStyle: PbxTheme.type.withWeight(PbxTheme.type.labelSmall, 600)
            color: PbxTheme.colors.textMuted
            text: row.entry.header || ""
            Accessible.role: Accessible.Heading
            Accessible.name: text
        }
    }

    Rectangle {
        id: call

        objectName: "historyCallRow"
        visible: !row.isHeader
        anchors.fill: parent
        color: row.selected ? PbxTheme.colors.primarySoft : (hover.hovered ? PbxTheme.colors.muted : "transparent")
        // The list makes its current row the stop of the Tab order.
        focus: true
        Accessible.role: Accessible.Button
        Accessible.name: row.entry.label || ""
        Accessible.checkable: true
        Accessible.checked: row.selected
        Accessible.onPressAction: row.opened()
        Keys.onPressed: function(event) {
            if (event.key === Qt.Key_Return || event.key === Qt.Key_Enter || event.key === Qt.Key_Space) {
                event.accepted = true
                if (!event.isAutoRepeat)
                    row.opened()
            }
        }

        Behavior on color { ColorAnimation { duration: 200 } }

        HoverHandler {
            id: hover
        }
        TapHandler {
            onTapped: row.opened()
        }
        PbxFocusRing { shown: call.activeFocus; radius: 0 }

        Row {
            height: parent.height

            Item {
                width: 52
                height: parent.height

                PbxIcon {
                    anchors.centerIn: parent
                    name: row.entry.incoming ? "phone-incoming" : "phone-outgoing"
                    size: 16
                    color: row.missed ? PbxTheme.colors.danger : row.quietColor
                }
            }
            DesktopHistoryCell { width: 190; text: row.entry.who || ""; strong: true; color: row.textColor }
            DesktopHistoryCell { width: 156; text: row.entry.number || ""; color: row.textColor }
            DesktopHistoryCell {
                width: row.typeWidth
                text: row.entry.kind || ""
                weight: row.missed ? 500 : 400
                color: row.missed ? PbxTheme.colors.danger : row.textColor
            }
            DesktopHistoryCell { width: 72; text: row.entry.time || ""; alignRight: true; color: row.textColor }
            DesktopHistoryCell { width: 68; text: row.entry.length || ""; alignRight: true; color: row.quietColor }
            Item {
                width: 100
                height: parent.height

                DesktopIconButton {
                    objectName: "historyCallBack"
                    anchors.centerIn: parent
                    visible: row.entry.callable === true && (hover.hovered || row.selected)
                    // A pointer's shortcut: the keyboard opens the row (Enter) and calls from there.
                    focusPolicy: Qt.NoFocus
                    enabled: row.canCall
                    iconName: "phone"
                    iconColor: PbxTheme.colors.primary
                    toolTip: row.entry.callTip || ""
                    onClicked: row.callBack()
                }
            }
        }
        Rectangle {
            y: parent.height - 1
            width: parent.width
            height: 1
            color: PbxTheme.colors.divider
        }
    }
    Rectangle {
        visible: row.isHeader
        y: parent.height - 1
        width: parent.width
        height: 1
        color: PbxTheme.colors.divider
    }
}
