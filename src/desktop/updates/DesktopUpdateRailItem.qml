import QtQuick
import QtQuick.Templates as T
import Velloquin

// The navigation rail's update entry: present only while an update is pending. It shows the download's
// percentage while one runs and opens the update dialog.
T.AbstractButton {
    id: item

    readonly property bool failed: DesktopUpdates.phase === "failed"
    readonly property bool downloading: DesktopUpdates.phase === "downloading"
    readonly property bool hasProgress: DesktopUpdates.progress !== undefined

    objectName: "desktop-update-rail"
    visible: DesktopUpdates.pending
    implicitWidth: visible ? 68 : 0
    implicitHeight: visible ? 60 : 0
    focusPolicy: Qt.StrongFocus
    Accessible.role: Accessible.Button
    Accessible.name: DesktopUpdates.hasOffer
                     ? Texts.l10n.text("updateVersionAvailable", { v: DesktopUpdates.version })
                     : Texts.l10n.text("updateRailCaption")
    onClicked: PbxDialogs.open("qrc:/qt/qml/Velloquin/desktop/updates/DesktopUpdateDialog.qml", item)

    background: Rectangle {
        radius: 12
        color: item.hovered ? PbxTheme.colors.muted : "transparent"
        border.width: 1
        border.color: item.failed ? PbxTheme.colors.danger : PbxTheme.colors.primary

        PbxFocusRing { shown: item.visualFocus }
    }

    contentItem: Column {
        spacing: 4
        topPadding: 8

        Item {
            anchors.horizontalCenter: parent.horizontalCenter
            width: 24
            height: 24

            PbxSpinner {
                anchors.centerIn: parent
                visible: item.downloading && !item.hasProgress
                color: PbxTheme.colors.primary
            }
            // A 20-pixel ring filled clockwise to the download's progress.
            Canvas {
                readonly property real value: item.hasProgress ? DesktopUpdates.progress : 0

                anchors.centerIn: parent
                width: 20
                height: 20
                visible: item.downloading && item.hasProgress
                onValueChanged: requestPaint()
                onPaint: {
                    const ctx = getContext("2d")
                    ctx.reset()
                    ctx.lineWidth = 2.5
                    ctx.strokeStyle = PbxTheme.colors.muted
                    ctx.beginPath()
                    ctx.arc(10, 10, 8, 0, 2 * Math.PI)
                    ctx.stroke()
                    ctx.strokeStyle = PbxTheme.colors.primary
                    ctx.beginPath()
                    ctx.arc(10, 10, 8, -Math.PI / 2, -Math.PI / 2 + 2 * Math.PI * this.value)
                    ctx.stroke()
                }
            }
            PbxIcon {
                anchors.centerIn: parent
                visible: !item.downloading
                name: item.failed ? "triangle-alert" : "circle-arrow-up"
                size: 22
                color: item.failed ? PbxTheme.colors.danger : PbxTheme.colors.primary
            }
        }
        PbxText {
            objectName: "desktop-update-rail-caption"
            width: item.width - 8
            anchors.horizontalCenter: parent.horizontalCenter
            horizontalAlignment: Text.AlignHCenter
            elide: Text.ElideRight
            maximumLineCount: 1
            textStyle: PbxTheme.type.labelSmall
            Accessible.ignored: true
            text: item.downloading && item.hasProgress
                  ? Math.round(DesktopUpdates.progress * 100) + "%"
                  : Texts.l10n.text("updateRailCaption")
        }
    }
}
