import QtQuick
import Velloquin

// One row of the transfer picker: a typed number or a colleague, with the round selection mark when
// it can be chosen, and an optional note under it. A row that cannot be chosen is drawn faded.
Rectangle {
    id: row

    property var entry: ({})
    readonly property bool choosable: !entry.onThisCall

    signal tapped()

    implicitHeight: Math.max(60, content.implicitHeight + 16)
    radius: 12
    color: entry.selected ? PbxTheme.colors.primarySoft : (press.pressed ? PbxTheme.colors.muted : "transparent")
    activeFocusOnTab: choosable
    Accessible.role: Accessible.Button
    Accessible.name: entry.member ? entry.title + ", " + entry.presenceLabel + ", " + entry.detail : entry.title
    Accessible.checkable: choosable
    Accessible.checked: entry.selected === true
    Accessible.onPressAction: if (row.choosable) row.tapped()
    Keys.onPressed: function(event) {
        if (row.choosable && (event.key === Qt.Key_Return || event.key === Qt.Key_Enter || event.key === Qt.Key_Space)) {
            event.accepted = true
            row.tapped()
        }
    }

    TapHandler {
        id: press

        enabled: row.choosable
        onTapped: row.tapped()
    }
    PbxFocusRing { shown: row.activeFocus; radius: 12 }

    Column {
        id: content

        x: 12
        y: 8
        width: row.width - 24
        spacing: 6

        Item {
            width: parent.width
            height: Math.max(44, summary.implicitHeight)
            opacity: row.choosable ? 1 : 0.6

            PbxAvatar {
                id: avatar

                anchors.verticalCenter: parent.verticalCenter
                visible: row.entry.member === true
                size: 44
                name: row.entry.name || ""
                presence: row.entry.presenceShape || ""
            }
            Column {
                id: summary

                anchors.left: row.entry.member ? avatar.right : parent.left
                anchors.leftMargin: row.entry.member ? 12 : 0
                anchors.right: mark.visible ? mark.left : parent.right
                anchors.rightMargin: mark.visible ? 8 : 0
                anchors.verticalCenter: parent.verticalCenter
                spacing: 1

                PbxText {
                    width: parent.width
                    textStyle: PbxTheme.type.titleSmall
                    elide: Text.ElideRight
                    text: row.entry.title || ""
                    Accessible.ignored: true
                }
                Row {
                    visible: row.entry.member === true
                    width: parent.width
                    spacing: 6

                    PresenceMark {
                        anchors.verticalCenter: parent.verticalCenter
                        visible: (row.entry.presenceShape || "").length > 0
                        shape: row.entry.presenceShape || "available"
                        size: 8
                    }
                    PbxText {
                        width: Math.min(implicitWidth, parent.width - 14)
                        textStyle: PbxTheme.type.bodySmall
                        color: row.entry.presenceColor || PbxTheme.colors.textMuted
                        elide: Text.ElideRight
                        text: (row.entry.presenceLabel || "") + (row.entry.detail ? " · " + row.entry.detail : "")
                        Accessible.ignored: true
                    }
                }
            }
            PbxSelectionMark {
                id: mark

                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                visible: row.choosable
                selected: row.entry.selected === true
            }
        }
        Row {
            visible: (row.entry.note || "").length > 0
            leftPadding: 56
            spacing: 6

            PbxIcon {
                name: "info"
                size: 14
                color: PbxTheme.colors.onPrimarySoft
            }
            PbxText {
                id: noteText

                width: content.width - 56 - 20
                textStyle: PbxTheme.type.withSize(PbxTheme.type.bodySmall, 13, 18)
                color: PbxTheme.colors.onPrimarySoft
                wrapMode: Text.Wrap
                text: row.entry.note || ""

                PbxLiveRegion {
                    target: noteText
                    text: noteText.text
                }
            }
        }
    }
}
