import QtQuick
import Velloquin

// The running and recent transfers above a file list: a row for each of the first three jobs that are
// not chat attachments and how many more wait; nothing without jobs. Each row shows the job's state,
// a progress bar while it is pending, Retry for a failed job that still has its file, and a button
// that hides a failed job or cancels a pending one.
Column {
    id: strip

    objectName: "transfersStrip"
    visible: transfers.rows.length > 0
    height: visible ? implicitHeight : 0
    topPadding: visible ? 4 : 0
    bottomPadding: visible ? 8 : 0

    TransfersStripModel {
        id: transfers
    }

    // The delegate reads this file's ids, which Qt 6.4's qmllint cannot see across a component's edge.
    // qmllint disable unqualified
    Repeater {
        model: transfers.rows

        delegate: Item {
            id: jobRow

            required property var modelData

            objectName: "transferRow"
            width: strip.width
            height: 56
            Accessible.role: Accessible.StaticText
            Accessible.name: jobRow.modelData.label

            PbxIcon {
                id: glyph

                x: 16
                anchors.verticalCenter: parent.verticalCenter
                size: 20
                name: jobRow.modelData.icon
                color: jobRow.modelData.tone === "error" ? PbxTheme.colors.danger
                     : jobRow.modelData.tone === "success" ? PbxTheme.colors.success : PbxTheme.colors.textMuted
            }
            Column {
                anchors.left: glyph.right
                anchors.leftMargin: 12
                anchors.right: buttons.left
                anchors.rightMargin: 8
                anchors.verticalCenter: parent.verticalCenter
                spacing: 2

                PbxText {
                    width: parent.width
                    textStyle: PbxTheme.type.bodyMedium
                    elide: Text.ElideRight
                    text: jobRow.modelData.name
                }
                PbxText {
                    objectName: "transferStatus"
                    width: parent.width
                    textStyle: PbxTheme.type.bodySmall
                    elide: Text.ElideRight
                    color: jobRow.modelData.tone === "error" ? PbxTheme.colors.danger : PbxTheme.colors.textMuted
                    text: jobRow.modelData.status
                }
                Rectangle {
                    visible: jobRow.modelData.bar
                    width: parent.width
                    height: 4
                    radius: 2
                    color: PbxTheme.colors.muted

                    Rectangle {
                        width: parent.width * Math.max(0, Math.min(1, jobRow.modelData.progress))
                        height: parent.height
                        radius: 2
                        color: jobRow.modelData.barActive ? PbxTheme.colors.primary : PbxTheme.colors.textMuted
                    }
                }
            }
            Row {
                id: buttons

                anchors.right: parent.right
                anchors.rightMargin: 8
                anchors.verticalCenter: parent.verticalCenter

                PbxButton {
                    objectName: "transferRetry"
                    kind: "text"
                    small: true
                    visible: jobRow.modelData.canRetry
                    text: Texts.l10n.text("filesRetry")
                    onClicked: transfers.retry(jobRow.modelData.id)
                }
                PbxButton {
                    id: closeButton

                    objectName: "transferClose"
                    kind: "icon"
                    iconName: "x"
                    visible: jobRow.modelData.close.length > 0
                    Accessible.name: jobRow.modelData.closeLabel
                    onClicked: transfers.close(jobRow.modelData.id)

                    PbxToolTip {
                        visible: closeButton.hovered
                        text: closeButton.Accessible.name
                    }
                }
            }
            PbxLiveRegion {
                target: jobRow
                text: jobRow.modelData.live ? jobRow.modelData.label : ""
            }
        }
    }
    // qmllint enable unqualified
    PbxText {
        objectName: "transfersMore"
        x: 16
        width: strip.width - 32
        visible: transfers.more.length > 0
        textStyle: PbxTheme.type.bodySmall
        color: PbxTheme.colors.textMuted
        text: transfers.more
    }
}
