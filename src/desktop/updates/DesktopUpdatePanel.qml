import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Velloquin

// The body of the update dialog: a header with the phase's title, the phase's text (release notes,
// progress, failure) and its buttons, outlined secondary first and filled primary second.
Item {
    id: panel

    readonly property string phase: DesktopUpdates.phase
    readonly property string v: DesktopUpdates.version
    readonly property string installed: DesktopUpdates.installedVersion
    readonly property bool failed: phase === "failed"
    readonly property bool onCall: DesktopUpdates.callActive
    readonly property string title: {
        switch (phase) {
        case "available": return Texts.l10n.text("updateAvailableTitle", { v: v })
        case "downloading": return Texts.l10n.text("updateDownloadingTitle", { v: v })
        case "waitingForCall": return Texts.l10n.text("updateAfterCallTitle")
        case "countdown": return Texts.l10n.text("updateRestartsIn", { n: DesktopUpdates.secondsLeft })
        case "ready": return Texts.l10n.text("updateReadyTitle", { v: v })
        case "installing": return Texts.l10n.text("updateInstallingTitle")
        case "failed": return DesktopUpdates.failure === "signature" ? Texts.l10n.text("updateRejectedTitle")
                                                                      : Texts.l10n.text("updateFailedTitle")
        default: return Texts.l10n.text("updateAppUpdates")
        }
    }
    readonly property string body: {
        switch (phase) {
        case "available": return ""
        case "downloading": return Texts.l10n.text("updateDownloadingText")
        case "waitingForCall": return Texts.l10n.text("updateWaitingText", { v: v })
        case "countdown":
        case "ready": return Texts.l10n.text("updateCheckedText", { v: v })
        case "installing": return Texts.l10n.text("updateInstallingText", { v: v })
        case "failed":
            if (DesktopUpdates.failure === "network")
                return Texts.l10n.text("updateFailedNetwork", { installed: installed })
            if (DesktopUpdates.failure === "signature")
                return Texts.l10n.text("updateFailedSignature")
            return Texts.l10n.text("updateFailedOther", { installed: installed })
        default: return Texts.l10n.text("updateAbout")
        }
    }
    readonly property string secondaryText: {
        switch (phase) {
        case "available": return Texts.l10n.text("updateNotNow")
        case "downloading":
        case "countdown": return Texts.l10n.text("updateCancel")
        case "installing": return ""
        default: return Texts.l10n.text("updateClose")
        }
    }
    readonly property string primaryText: {
        switch (phase) {
        case "available": return onCall ? Texts.l10n.text("updateAfterCallButton") : Texts.l10n.text("updateAndRestart")
        case "countdown":
        case "ready": return Texts.l10n.text("updateRestartNow")
        case "failed": return Texts.l10n.text("updateTryAgain")
        default: return ""
        }
    }

    signal closeRequested()

    function secondary() {
        switch (phase) {
        case "downloading": DesktopUpdates.cancelDownload(); break
        case "countdown": DesktopUpdates.stopCountdown(); break
        case "failed": DesktopUpdates.dismiss(); panel.closeRequested(); break
        default: panel.closeRequested()
        }
    }
    function primary() {
        switch (phase) {
        case "available": DesktopUpdates.update(); break
        case "countdown":
        case "ready": DesktopUpdates.restartNow(); break
        case "failed": DesktopUpdates.retry(); break
        }
    }

    implicitHeight: Math.min(scroller.contentHeight, 640)
    Component.onCompleted: secondaryButton.forceActiveFocus()

    ScrollView {
        id: scroller

        anchors.fill: parent
        contentWidth: availableWidth

        ColumnLayout {
            width: scroller.availableWidth - 48
            x: 24
            spacing: 16

            Item { Layout.preferredHeight: 8 }

            PbxIconTile {
                size: 48
                icon: panel.failed ? "triangle-alert" : "circle-arrow-up"
                tone: panel.failed ? "destructive" : "primary"
            }
            PbxText {
                objectName: "desktopUpdateTitle"
                Layout.fillWidth: true
                textStyle: PbxTheme.type.titleLarge
                wrapMode: Text.Wrap
                text: panel.title
                Accessible.role: Accessible.Heading
                Accessible.name: text
            }
            PbxText {
                objectName: "desktopUpdateVersionLine"
                Layout.fillWidth: true
                visible: panel.phase === "available" && panel.installed.length > 0
                color: PbxTheme.colors.textMuted
                wrapMode: Text.Wrap
                text: Texts.l10n.text("updateYouHave", { installed: panel.installed })
                      + (DesktopUpdates.sizeBytes >= 0
                         ? " " + Texts.l10n.text("updateDownloadSize", { size: Texts.l10n.formatBytes(DesktopUpdates.sizeBytes) })
                         : "")
            }
            PbxText {
                objectName: "desktopUpdateBody"
                Layout.fillWidth: true
                visible: panel.body.length > 0
                wrapMode: Text.Wrap
                text: panel.body
            }

            // Release notes.
            PbxText {
                visible: panel.phase === "available"
                textStyle: PbxTheme.type.titleSmall
                text: Texts.l10n.text("updateWhatsNew")
                Accessible.role: Accessible.Heading
                Accessible.name: text
            }
            Rectangle {
                Layout.fillWidth: true
                visible: panel.phase === "available"
                implicitHeight: Math.min(notes.implicitHeight + 24, 236)
                radius: 12
                color: "transparent"
                border.width: 1
                border.color: PbxTheme.colors.divider
                clip: true

                Flickable {
                    anchors.fill: parent
                    anchors.margins: 12
                    contentHeight: notes.implicitHeight
                    boundsBehavior: Flickable.StopAtBounds

                    Column {
                        id: notes

                        width: parent.width
                        spacing: 10

                        Repeater {
                            model: DesktopUpdates.changes.length > 0 ? DesktopUpdates.changes
                                                                     : [Texts.l10n.text("updateFixes")]

                            Row {
                                id: noteRow

                                required property string modelData

                                width: parent ? parent.width : 0
                                spacing: 8

                                PbxIcon {
                                    visible: DesktopUpdates.changes.length > 0
                                    name: "check"
                                    size: 16
                                    color: PbxTheme.colors.primary
                                }
                                PbxText {
                                    width: parent.width - 24
                                    wrapMode: Text.Wrap
                                    text: noteRow.modelData
                                }
                            }
                        }
                    }
                }
            }
            Rectangle {
                objectName: "desktopUpdateNotice"
                Layout.fillWidth: true
                visible: panel.phase === "available"
                implicitHeight: noticeText.implicitHeight + 24
                radius: 12
                color: panel.onCall ? PbxTheme.colors.warningSoft : PbxTheme.colors.primarySoft

                PbxIcon {
                    id: noticeIcon

                    x: 12
                    y: 12
                    name: panel.onCall ? "phone" : "refresh-cw"
                    size: 20
                    color: panel.onCall ? PbxTheme.colors.warning : PbxTheme.colors.onPrimarySoft
                }
                PbxText {
                    id: noticeText

                    x: 44
                    y: 12
                    width: parent.width - 56
                    wrapMode: Text.Wrap
                    textFormat: Text.StyledText
                    text: "<b>" + (panel.onCall ? Texts.l10n.text("updateAfterCallTitle")
                                                : Texts.l10n.text("updateNoticeLead")) + "</b> "
                          + (panel.onCall ? Texts.l10n.text("updateNoticeCallText") : Texts.l10n.text("updateNoticeText"))
                }
            }

            // Download progress.
            PbxProgressBar {
                objectName: "desktopUpdateProgress"
                Layout.fillWidth: true
                visible: panel.phase === "downloading" || panel.phase === "installing"
                implicitHeight: 8
                indeterminate: panel.phase === "installing" || DesktopUpdates.progress === undefined
                value: DesktopUpdates.progress === undefined ? 0 : DesktopUpdates.progress
                Accessible.role: Accessible.ProgressBar
                Accessible.name: Texts.l10n.text("updateDownloadingTitle", { v: panel.v })
                Accessible.description: DesktopUpdates.progress === undefined ? ""
                                        : Math.round(DesktopUpdates.progress * 100) + "%"
            }
            PbxText {
                objectName: "desktopUpdateBytes"
                visible: panel.phase === "downloading" && DesktopUpdates.total >= 0
                textStyle: PbxTheme.type.tabular(PbxTheme.type.bodyMedium)
                color: PbxTheme.colors.textMuted
                text: Texts.l10n.text("updateReceivedOf", { received: Texts.l10n.formatBytes(DesktopUpdates.received),
                                                            total: Texts.l10n.formatBytes(DesktopUpdates.total) })
            }
            Row {
                visible: panel.phase === "installing"
                spacing: 8

                PbxIcon {
                    name: "shield-check"
                    size: 18
                    color: PbxTheme.colors.success
                }
                PbxText { text: Texts.l10n.text("updateSignatureChecked") }
            }

            Flow {
                Layout.fillWidth: true
                Layout.topMargin: 8
                Layout.bottomMargin: 24
                layoutDirection: Qt.RightToLeft
                spacing: 8
                visible: panel.secondaryText.length > 0

                PbxButton {
                    objectName: "desktopUpdatePrimary"
                    visible: panel.primaryText.length > 0
                    small: true
                    text: panel.primaryText
                    enabled: !(panel.phase === "ready" && panel.onCall)
                    onClicked: panel.primary()
                }
                PbxButton {
                    id: secondaryButton

                    objectName: "desktopUpdateSecondary"
                    kind: "outlined"
                    small: true
                    text: panel.secondaryText
                    onClicked: panel.secondary()
                }
            }
        }
    }
}
