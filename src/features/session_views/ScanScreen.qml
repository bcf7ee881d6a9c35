import QtQuick
import QtMultimedia
import Velloquin

// The phone's pairing-code scanner. A refused camera gets a step page that explains how to allow it;
// otherwise a dark full-screen page shows the camera with a viewfinder, or what keeps it from running.
// A valid code replaces the scanner with the confirmation; the address action replaces it too, so Back
// leads to the page below the scanner.
Item {
    id: screen

    objectName: "scanScreen"

    ScanModel {
        id: scan

        objectName: "scanModel"
        onConfirm: function(payload) { AppRouter.replace("/connect/confirm", payload) }
    }

    PbxStepScaffold {
        objectName: "scanDenied"
        visible: scan.step === "denied"
        anchors.fill: parent
        tileIcon: "camera-off"
        tileTone: "muted"
        title: Texts.l10n.text("scanDeniedTitle")
        body: Texts.l10n.text("scanDeniedBody")
        onBack: AppRouter.pop()

        PbxChecklist {
            width: parent.width
            title: Texts.l10n.text("scanDeniedStepsTitle")
            items: [Texts.l10n.text("scanDeniedStepSettings"), Texts.l10n.text("scanDeniedStepSwitch"),
                Texts.l10n.text("scanDeniedStepReturn")]
        }

        actions: [
            PbxButton {
                objectName: "openSettingsButton"
                width: parent.width
                height: 52
                iconName: "settings"
                text: Texts.l10n.text("scanOpenSettings")
                onClicked: scan.openSettings()
            },
            PbxButton {
                width: parent.width
                height: 52
                kind: "outlined"
                text: Texts.l10n.text("enterPbxAddress")
                onClicked: AppRouter.replace("/connect/address")
            }
        ]
    }

    Rectangle {
        objectName: "scanCamera"
        visible: scan.step !== "denied"
        anchors.fill: parent
        color: PbxTheme.colors.night

        // The picture fills the page, cropped to cover.
        Loader {
            anchors.fill: parent
            active: scan.previewShowsVideo

            sourceComponent: VideoOutput {
                fillMode: VideoOutput.PreserveAspectCrop
                Component.onCompleted: scan.showVideoIn(this)
            }
        }

        Item {
            id: topRow

            width: parent.width
            height: 56

            PbxButton {
                id: closeButton

                objectName: "closeScannerButton"
                x: 8
                anchors.verticalCenter: parent.verticalCenter
                kind: "icon"
                iconName: "x"
                iconColor: PbxTheme.colors.onNight
                Accessible.name: Texts.l10n.text("scanCloseScanner")
                onClicked: AppRouter.pop()

                PbxToolTip {
                    visible: closeButton.hovered
                    text: closeButton.Accessible.name
                }
            }
            PbxText {
                anchors.centerIn: parent
                width: parent.width - 2 * 60
                horizontalAlignment: Text.AlignHCenter
                elide: Text.ElideRight
                textStyle: PbxTheme.type.titleMedium
                color: PbxTheme.colors.onNight
                text: Texts.l10n.text("scanQrCode")
                Accessible.role: Accessible.Heading
                Accessible.name: text
            }
            // An empty slot of the same size keeps the title centred while there is no torch.
            Item {
                anchors.right: parent.right
                anchors.rightMargin: 8
                anchors.verticalCenter: parent.verticalCenter
                width: 44
                height: 44

                PbxButton {
                    id: torchButton

                    objectName: "torchButton"
                    visible: scan.step === "running" && scan.torch.isAvailable
                    kind: "icon"
                    iconName: scan.torch.isOn ? "flashlight-off" : "flashlight"
                    iconColor: scan.torch.isOn ? PbxTheme.colors.night : PbxTheme.colors.onNight
                    Accessible.name: Texts.l10n.text(scan.torch.isOn ? "scanTorchOff" : "scanTorchOn")
                    onClicked: scan.torch.toggle()

                    // Drawn selected while the torch is on.
                    Rectangle {
                        z: -2
                        anchors.fill: parent
                        radius: width / 2
                        visible: scan.torch.isOn
                        color: PbxTheme.colors.onNight
                    }
                    PbxToolTip {
                        visible: torchButton.hovered
                        text: torchButton.Accessible.name
                    }
                }
            }
        }

        Item {
            id: middle

            anchors.top: topRow.bottom
            anchors.bottom: panel.top
            width: parent.width

            // The viewfinder: only its four corners are drawn.
            Canvas {
                id: viewfinder

                readonly property color stroke: PbxTheme.colors.onNight

                visible: scan.step === "running"
                anchors.centerIn: parent
                width: Math.min(264, parent.width - 48, parent.height - 24)
                height: width
                Accessible.ignored: true
                onStrokeChanged: requestPaint()
                onWidthChanged: requestPaint()
                onPaint: {
                    const ctx = getContext("2d")
                    ctx.reset()
                    ctx.strokeStyle = stroke
                    ctx.lineWidth = 4
                    ctx.lineCap = "round"
                    const w = width
                    const h = height
                    // Each corner: along one edge from 44 to 16, a quarter arc of radius 16, then 16 to 44.
                    const corners = [[2, 2, 1, 1], [w - 2, 2, -1, 1], [w - 2, h - 2, -1, -1], [2, h - 2, 1, -1]]
                    for (const [x, y, dx, dy] of corners) {
                        ctx.beginPath()
                        ctx.moveTo(x, y + dy * 44)
                        ctx.lineTo(x, y + dy * 16)
                        ctx.arcTo(x, y, x + dx * 16, y, 16)
                        ctx.lineTo(x + dx * 44, y)
                        ctx.stroke()
                    }
                }
            }

            Column {
                objectName: "scanStatus"
                visible: scan.step !== "running"
                anchors.centerIn: parent
                width: Math.min(parent.width - 40, 360)
                spacing: 16

                PbxSpinner {
                    visible: !scan.statusIsError
                    anchors.horizontalCenter: parent.horizontalCenter
                    color: PbxTheme.colors.onNightMuted
                }
                PbxText {
                    objectName: "scanStatusText"
                    visible: !scan.statusIsError
                    width: parent.width
                    wrapMode: Text.Wrap
                    horizontalAlignment: Text.AlignHCenter
                    textStyle: PbxTheme.type.bodyMedium
                    color: PbxTheme.colors.onNight
                    text: scan.statusText
                }
                Notice {
                    objectName: "scanStatusNotice"
                    visible: scan.statusIsError
                    width: parent.width
                    isError: true
                    message: scan.statusIsError ? scan.statusText : ""
                }
                PbxButton {
                    visible: scan.statusOffersSettings
                    width: parent.width
                    kind: "outlined"
                    text: Texts.l10n.text("scanOpenSettings")
                    onClicked: scan.openSettings()
                }
            }
        }

        Rectangle {
            id: panel

            anchors.bottom: parent.bottom
            width: parent.width
            height: panelColumn.implicitHeight
            color: PbxTheme.colors.background
            radius: 24

            // Square lower corners: the panel runs off the bottom of the page.
            Rectangle {
                anchors.bottom: parent.bottom
                width: parent.width
                height: parent.radius
                color: parent.color
            }
            Column {
                id: panelColumn

                x: 20
                width: parent.width - 40
                topPadding: 20
                bottomPadding: 20
                spacing: 12

                PbxText {
                    width: parent.width
                    wrapMode: Text.Wrap
                    textStyle: PbxTheme.type.titleSmall
                    text: Texts.l10n.text("scanPointCamera")
                    Accessible.role: Accessible.Heading
                    Accessible.name: text
                }
                Notice {
                    objectName: "scanRejection"
                    visible: scan.rejectionText.length > 0
                    width: parent.width
                    isError: true
                    message: scan.rejectionText
                }
                PbxText {
                    objectName: "scanLead"
                    visible: scan.rejectionText.length === 0
                    width: parent.width
                    wrapMode: Text.Wrap
                    textStyle: PbxTheme.type.bodySmall
                    color: PbxTheme.colors.textMuted
                    text: Texts.l10n.text("scanLead")
                }
                PbxButton {
                    objectName: "scanAddressButton"
                    width: parent.width
                    height: 52
                    kind: "outlined"
                    text: Texts.l10n.text("enterPbxAddress")
                    onClicked: AppRouter.replace("/connect/address")
                }
            }
        }
    }
}
