import QtQuick
import Velloquin

// One line of the recent calls beside an open call: a day header ({header}) or a call with its round
// direction mark (in alert colours when missed), the name, the kind with the talk time, and the time;
// the open call's row is highlighted. The call is one button for assistive technology.
Item {
    id: row

    property var entry: ({})
    readonly property bool isHeader: row.entry.header !== undefined
    readonly property bool selected: row.entry.selected === true

    signal opened()

    implicitHeight: row.isHeader ? 32 : 52
    height: implicitHeight

    PbxText {
        visible: row.isHeader
        x: 16
        y: 12
        textStyle: PbxTheme.type.withWeight(PbxTheme.type.labelSmall, 600)
        color: PbxTheme.colors.textMuted
        text: row.entry.header || ""
        Accessible.role: Accessible.Heading
        Accessible.name: text
    }
    Rectangle {
        id: call

        objectName: "recentCallRow"
        visible: !row.isHeader
        x: 8
        width: parent.width - 16
        height: parent.height
        radius: PbxTheme.desktopControlRadius
        color: row.selected ? PbxTheme.colors.primarySoft : (hover.hovered ? PbxTheme.colors.muted : "transparent")
        activeFocusOnTab: true
        Accessible.role: Accessible.Button
        Accessible.name: row.entry.label || ""
        Accessible.onPressAction: row.opened()
        Keys.onReturnPressed: row.opened()
        Keys.onEnterPressed: row.opened()

        HoverHandler {
            id: hover
        }
        TapHandler {
            onTapped: row.opened()
        }
        PbxFocusRing { shown: call.activeFocus }
        Rectangle {
            x: 8
            anchors.verticalCenter: parent.verticalCenter
            width: 28
            height: 28
            radius: 14
            color: row.entry.missed ? PbxTheme.colors.dangerSoft : PbxTheme.colors.muted

            PbxIcon {
                anchors.centerIn: parent
                name: row.entry.incoming ? "phone-incoming" : "phone-outgoing"
                size: 14
                color: row.entry.missed ? PbxTheme.colors.danger : PbxTheme.colors.textMuted
            }
        }
        PbxText {
            x: 46
            y: 8
            width: parent.width - x - time.width - 16
            elide: Text.ElideRight
            maximumLineCount: 1
            textStyle: PbxTheme.type.withWeight(PbxTheme.type.bodyMedium, 600)
            color: row.selected ? PbxTheme.colors.onPrimarySoft : PbxTheme.colors.text
            text: row.entry.name || ""
        }
        PbxText {
            x: 46
            y: 28
            width: parent.width - x - 8
            elide: Text.ElideRight
            maximumLineCount: 1
            textStyle: PbxTheme.type.bodySmall
            color: row.entry.missed ? PbxTheme.colors.danger : PbxTheme.colors.textMuted
            text: row.entry.line || ""
        }
        PbxText {
            id: time

            x: parent.width - width - 8
            y: 8
            textStyle: PbxTheme.type.bodySmall
            color: row.selected ? PbxTheme.colors.onPrimarySoft : PbxTheme.colors.textMuted
            text: row.entry.time || ""
        }
    }
}
