import QtQuick
import QtQuick.Layouts
import Velloquin

// The floating card that offers a newly found version once, and announces the countdown before a
// restart (a live region then, so each second is read out).
Rectangle {
    id: card

    readonly property bool offering: DesktopUpdates.phase === "available" && !DesktopUpdates.nudged
                                     && DesktopUpdates.hasOffer
    readonly property bool counting: DesktopUpdates.phase === "countdown"
    readonly property string title: counting
                                    ? Texts.l10n.text("updateRestartsIn", { n: DesktopUpdates.secondsLeft })
                                    : Texts.l10n.text("updateVersionAvailable", { v: DesktopUpdates.version })

    objectName: "desktop-update-nudge"
    visible: offering || counting
    width: 340
    implicitHeight: visible ? content.implicitHeight + 32 : 0
    radius: 16
    color: PbxTheme.colors.surfaceRaised
    border.width: 1
    border.color: PbxTheme.colors.divider

    Rectangle {
        z: -1
        anchors.fill: parent
        anchors.topMargin: 4
        anchors.leftMargin: -1
        anchors.rightMargin: -1
        anchors.bottomMargin: -4
        radius: parent.radius + 2
        color: PbxTheme.colors.shadow
    }

    PbxLiveRegion {
        target: card
        text: card.counting ? card.title : ""
    }

    ColumnLayout {
        id: content

        x: 16
        y: 16
        width: card.width - 32
        spacing: 8

        PbxText {
            Layout.fillWidth: true
            textStyle: PbxTheme.type.titleSmall
            wrapMode: Text.Wrap
            text: card.title
            Accessible.role: Accessible.Heading
            Accessible.name: text
        }
        PbxText {
            Layout.fillWidth: true
            wrapMode: Text.Wrap
            color: PbxTheme.colors.textMuted
            text: card.counting ? Texts.l10n.text("updateCheckedText", { v: DesktopUpdates.version })
                                : Texts.l10n.text("updateNudgeText")
        }
        Flow {
            Layout.fillWidth: true
            Layout.topMargin: 4
            layoutDirection: Qt.RightToLeft
            spacing: 8

            // Right to left: the primary button stands last, at the end.
            PbxButton {
                objectName: "desktop-update-nudge-primary"
                small: true
                text: card.counting ? Texts.l10n.text("updateRestartNow") : Texts.l10n.text("updateWhatsNewAndUpdate")
                onClicked: {
                    if (card.counting) {
                        DesktopUpdates.restartNow()
                    } else {
                        DesktopUpdates.dismiss()
                        PbxDialogs.open("qrc:/qt/qml/Velloquin/desktop/updates/DesktopUpdateDialog.qml", card)
                    }
                }
            }
            PbxButton {
                objectName: "desktop-update-nudge-secondary"
                kind: "outlined"
                small: true
                text: card.counting ? Texts.l10n.text("updateCancel") : Texts.l10n.text("updateLater")
                onClicked: card.counting ? DesktopUpdates.stopCountdown() : DesktopUpdates.dismiss()
            }
        }
    }
}
