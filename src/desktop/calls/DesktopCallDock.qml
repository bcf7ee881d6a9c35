import QtQuick
import Velloquin

// The call control at the foot of every list column for the whole of a call: who is on the line and
// for how long, and, by the call's stage, Decline and Answer, the six call controls, or the
// consultation of a transfer with the client's waiting time. Keypad, Transfer and Add open their
// panels over the whole window. The running times are repainted every second on the application's
// clock.
Item {
    id: dock

    // The time the one-second ticker last read.
    property date now: CallViews.now()
    // When the dock first saw the current transfer consultation; kept until it ends.
    property var consultationSince: null
    // The panel shown now: "", "keypad", "transfer" or "add".
    property string panel: ""

    readonly property var phone: CallViews.phone
    // The line's own name, else the one the directory knows for its number (a typed number); the mini
    // call window names the party by the same rule.
    readonly property string partyName: party.name
    readonly property string title: party.title
    readonly property string subtitle: party.subtitle
    readonly property bool consultation: phone.transferStatus !== PhoneEnums.Idle
                                         && phone.consultationPurpose === PhoneEnums.Transfer
    readonly property bool adding: phone.transferStatus !== PhoneEnums.Idle
                                   && phone.consultationPurpose === PhoneEnums.Conference
    readonly property bool connected: phone.status === PhoneEnums.InCall
    readonly property string body: phone.status === PhoneEnums.Incoming ? "incoming"
                                   : (consultation ? "consultation" : "call")

    DesktopCallPartyModel {
        id: party

        remoteName: dock.phone.remoteName
        number: dock.phone.remoteNumber
    }

    // Clears a shown transfer error, then shows the panel until it is closed.
    function open(kind) {
        PhoneController.clearTransferError()
        dock.panel = kind
        const title = kind === "keypad" ? Texts.l10n.text("callKeypad")
                    : Texts.l10n.text(kind === "add" ? "transferAddTitle" : "transferTitle")
        const layer = PbxDialogs.open("qrc:/qt/qml/Velloquin/desktop/calls/DesktopCallPanel.qml", dock, {
            title: title, body: kind === "keypad" ? keypadPanel : (kind === "add" ? addPanel : transferPanel)
        })
        if (layer)
            layer.done.connect(() => {
                if (dock)
                    dock.panel = ""
            })
    }
    function followConsultation() {
        if (dock.consultation && dock.consultationSince === null)
            dock.consultationSince = CallViews.now()
        else if (!dock.consultation)
            dock.consultationSince = null
    }

    objectName: "desktopCallDock"
    implicitHeight: card.height + 12
    onConsultationChanged: followConsultation()
    Component.onCompleted: followConsultation()

    PbxTimer {
        interval: 1000
        repeat: true
        running: true
        onTriggered: dock.now = CallViews.now()
    }

    Rectangle {
        width: parent.width
        height: 1
        color: PbxTheme.colors.divider
    }

    Rectangle {
        id: card

        objectName: "desktop-call-dock"
        x: 12
        y: 0
        width: parent.width - 24
        height: content.implicitHeight + 28
        radius: 16
        color: PbxTheme.colors.surfaceRaised
        border.width: 1
        border.color: PbxTheme.colors.divider
        Accessible.role: Accessible.Grouping
        Accessible.name: Texts.l10n.text(dock.body === "incoming" ? "callProgressIncoming" : "desktopCallInProgress")

        Column {
            id: content

            x: 14
            y: 14
            width: parent.width - 28
            spacing: 12

            // Ringing: who calls, Decline and Answer.
            Column {
                objectName: "desktopDockIncoming"
                visible: dock.body === "incoming"
                width: parent.width
                spacing: 10

                PbxText {
                    id: incomingLabel

                    textStyle: PbxTheme.type.withWeight(PbxTheme.type.labelMedium, Font.DemiBold)
                    color: PbxTheme.colors.primary
                    text: Texts.l10n.text("callProgressIncoming")

                    PbxLiveRegion {
                        target: incomingLabel
                        text: incomingLabel.visible ? incomingLabel.text : ""
                    }
                }
                DesktopCallWho {
                    width: parent.width
                    title: dock.title
                    subtitle: dock.subtitle
                    avatarName: dock.partyName
                }
                Row {
                    width: parent.width
                    spacing: 8

                    DesktopCallButton {
                        objectName: "desktopDockDecline"
                        width: (parent.width - 8) / 2
                        iconName: "phone-off"
                        tone: PbxTheme.colors.callEnd
                        text: Texts.l10n.text("callDecline")
                        onClicked: CallViews.reject()
                    }
                    DesktopCallButton {
                        objectName: "desktopDockAnswer"
                        width: (parent.width - 8) / 2
                        iconName: "phone"
                        tone: PbxTheme.colors.callAccept
                        text: Texts.l10n.text("callAnswer")
                        onClicked: CallViews.answer()
                    }
                }
            }

            // A transfer consultation: the colleague, and how long the client waits.
            Column {
                objectName: "desktopDockConsultation"
                visible: dock.body === "consultation"
                width: parent.width
                spacing: 10

                PbxText {
                    textStyle: PbxTheme.type.withWeight(PbxTheme.type.labelMedium, Font.DemiBold)
                    color: PbxTheme.colors.primary
                    text: Texts.l10n.text("desktopCallConsultation")
                }
                DesktopCallWho {
                    id: consulted

                    objectName: "desktopDockConsulted"
                    width: parent.width
                    live: true
                    title: dock.phone.transferTarget
                    // A bare number gets the phone icon.
                    avatarName: dock.phone.transferTarget.toLowerCase() !== dock.phone.transferTarget.toUpperCase()
                                ? dock.phone.transferTarget : ""
                    subtitle: dock.phone.transferStatus === PhoneEnums.Dialing ? Texts.l10n.text("desktopCallRinging")
                              : (dock.phone.transferStatus === PhoneEnums.Consulting
                                 ? Texts.l10n.text("desktopCallTalking") : Texts.l10n.text("callTransferring"))
                }
                Rectangle {
                    width: parent.width
                    height: waiting.implicitHeight + 20
                    radius: 10
                    color: PbxTheme.colors.warningSoft

                    Row {
                        id: waiting

                        x: 10
                        y: 10
                        width: parent.width - 20
                        spacing: 8

                        PbxIcon {
                            anchors.verticalCenter: parent.verticalCenter
                            name: "pause"
                            size: 16
                            color: PbxTheme.colors.warning
                        }
                        Column {
                            width: parent.width - 24 - waitTime.width - 8
                            anchors.verticalCenter: parent.verticalCenter

                            PbxText {
                                textStyle: PbxTheme.type.withWeight(PbxTheme.type.bodySmall, Font.DemiBold)
                                color: PbxTheme.colors.warning
                                text: Texts.l10n.text("desktopCallClientWaiting")
                            }
                            PbxText {
                                width: parent.width
                                elide: Text.ElideRight
                                maximumLineCount: 1
                                textStyle: PbxTheme.type.bodySmall
                                text: Texts.l10n.text("desktopCallClientOnHold", {"name": dock.title})
                            }
                        }
                        PbxText {
                            id: waitTime

                            objectName: "desktopDockWaiting"
                            anchors.verticalCenter: parent.verticalCenter
                            textStyle: PbxTheme.type.tabular(PbxTheme.type.titleMedium)
                            color: PbxTheme.colors.warning
                            text: dock.consultationSince === null ? ""
                                  : DesktopCallViews.elapsed(dock.consultationSince, dock.now)
                        }
                    }
                }
                PbxButton {
                    objectName: "desktopDockConnect"
                    visible: dock.phone.transferStatus === PhoneEnums.Consulting
                    width: parent.width
                    height: 40
                    small: true
                    text: Texts.l10n.text("callConnectToClient")
                    onClicked: CallViews.completeConsultation()
                }
                PbxButton {
                    objectName: "desktopDockBackToClient"
                    visible: dock.phone.transferStatus !== PhoneEnums.Completing
                    width: parent.width
                    height: 40
                    small: true
                    kind: "outlined"
                    text: Texts.l10n.text("desktopCallBackToClient")
                    onClicked: CallViews.cancelConsultation()
                }
                PbxText {
                    width: parent.width
                    wrapMode: Text.Wrap
                    textStyle: PbxTheme.type.bodySmall
                    color: PbxTheme.colors.textMuted
                    text: Texts.l10n.text("desktopCallConnectNote")
                }
            }

            // Placing, answering or connected: who, the time, the controls.
            Column {
                objectName: "desktopDockCall"
                visible: dock.body === "call"
                width: parent.width
                spacing: 10

                DesktopCallWho {
                    width: parent.width
                    title: dock.title
                    subtitle: dock.subtitle
                    avatarName: dock.partyName
                    // The running time reads this file's ids, which Qt 6.4's qmllint cannot see across a
                    // component's edge.
                    // qmllint disable unqualified
                    trailing: Component {
                        Column {

                            PbxText {
                                id: elapsedText

                                objectName: "desktopDockElapsed"
                                anchors.right: parent.right
                                textStyle: PbxTheme.type.tabular(PbxTheme.type.titleMedium)
                                text: DesktopCallViews.elapsed(dock.phone.connectedAt, dock.now)
                            }
                            Row {
                                id: statusRow

                                anchors.right: parent.right
                                spacing: 6

                                Rectangle {
                                    objectName: "desktopDockDot"
                                    visible: dock.connected && !dock.phone.isHeld
                                    anchors.verticalCenter: parent.verticalCenter
                                    width: 6
                                    height: 6
                                    radius: 3
                                    color: PbxTheme.colors.online
                                }
                                PbxText {
                                    id: statusText

                                    objectName: "desktopDockStatus"
                                    maximumLineCount: 1
                                    elide: Text.ElideRight
                                    textStyle: PbxTheme.type.bodySmall
                                    color: PbxTheme.colors.textMuted
                                    text: dock.connected
                                          ? Texts.l10n.text(dock.phone.isHeld ? "callOnHold" : "phoneConnected")
                                          : Texts.l10n.callProgressLabel(dock.phone.status)

                                    PbxLiveRegion {
                                        target: statusText
                                        text: statusText.text
                                    }
                                }
                            }
                        }
                    }
                    // qmllint enable unqualified
                }
                Rectangle {
                    objectName: "desktopDockMuted"
                    visible: dock.phone.isMuted
                    width: Math.min(parent.width, mutedRow.implicitWidth + 16)
                    height: 28
                    radius: 8
                    color: PbxTheme.colors.warningSoft

                    Row {
                        id: mutedRow

                        x: 8
                        anchors.verticalCenter: parent.verticalCenter
                        spacing: 6

                        PbxIcon {
                            anchors.verticalCenter: parent.verticalCenter
                            name: "mic-off"
                            size: 14
                            color: PbxTheme.colors.warning
                        }
                        PbxText {
                            anchors.verticalCenter: parent.verticalCenter
                            textStyle: PbxTheme.type.bodySmall
                            text: Texts.l10n.text("desktopCallMutedBanner")
                        }
                    }
                }
                Row {
                    objectName: "desktopDockAdding"
                    visible: dock.adding
                    width: parent.width
                    spacing: 8

                    PbxText {
                        id: addingText

                        anchors.verticalCenter: parent.verticalCenter
                        width: parent.width - (cancelAdding.visible ? cancelAdding.width + 8 : 0)
                        elide: Text.ElideRight
                        textStyle: PbxTheme.type.bodySmall
                        text: dock.phone.transferStatus === PhoneEnums.Completing ? Texts.l10n.text("callMerging")
                              : Texts.l10n.text("callAdding", {"name": dock.phone.transferTarget})

                        PbxLiveRegion {
                            target: addingText
                            text: addingText.visible ? addingText.text : ""
                        }
                    }
                    PbxButton {
                        id: cancelAdding

                        objectName: "desktopDockCancelAdding"
                        visible: dock.phone.transferStatus !== PhoneEnums.Completing
                        anchors.verticalCenter: parent.verticalCenter
                        kind: "text"
                        small: true
                        text: Texts.l10n.text("cancel")
                        onClicked: CallViews.cancelConsultation()
                    }
                }
                Grid {
                    id: controls

                    width: parent.width
                    columns: 3
                    rowSpacing: 10

                    DesktopDockControl {
                        objectName: "desktopDockMute"
                        width: controls.width / 3
                        iconName: "mic-off"
                        label: Texts.l10n.text(dock.phone.isMuted ? "callMuted" : "callMute")
                        spokenLabel: Texts.l10n.text(dock.phone.isMuted ? "callUnmute" : "callMute")
                        active: dock.phone.isMuted
                        enabled: dock.connected
                        onClicked: CallViews.toggleMute()
                    }
                    DesktopDockControl {
                        objectName: "desktopDockKeypad"
                        width: controls.width / 3
                        iconName: "grid-3x3"
                        label: Texts.l10n.text("callKeypad")
                        open: dock.panel === "keypad"
                        enabled: dock.connected
                        onClicked: dock.open("keypad")
                    }
                    DesktopDockControl {
                        objectName: "desktopDockHold"
                        width: controls.width / 3
                        iconName: dock.phone.isHeld ? "play" : "pause"
                        label: Texts.l10n.text(dock.phone.isHeld ? "callResume" : "callHold")
                        active: dock.phone.isHeld
                        enabled: dock.connected
                        onClicked: CallViews.toggleHold()
                    }
                    DesktopDockControl {
                        objectName: "desktopDockTransfer"
                        width: controls.width / 3
                        iconName: "arrow-right-left"
                        label: Texts.l10n.text("callTransfer")
                        open: dock.panel === "transfer"
                        enabled: dock.connected && !dock.adding
                        onClicked: dock.open("transfer")
                    }
                    DesktopDockControl {
                        objectName: "desktopDockAdd"
                        width: controls.width / 3
                        iconName: "user-plus"
                        label: Texts.l10n.text("desktopCallAdd")
                        spokenLabel: Texts.l10n.text("callAddPerson")
                        open: dock.panel === "add"
                        enabled: dock.connected && !dock.adding
                        onClicked: dock.open("add")
                    }
                    DesktopDockControl {
                        id: soundControl

                        objectName: "desktopDockSound"
                        width: controls.width / 3
                        iconName: "volume-2"
                        label: Texts.l10n.text("callSound")
                        onClicked: CallViews.showSoundDevicePicker(soundControl)
                    }
                }
            }

            PbxText {
                objectName: "desktopDockTransferError"
                visible: dock.phone.transferError !== undefined
                width: parent.width
                wrapMode: Text.Wrap
                textStyle: PbxTheme.type.bodySmall
                color: PbxTheme.colors.warning
                text: CallViews.transferErrorText
            }
            PbxText {
                objectName: "desktopDockPhoneError"
                visible: dock.phone.hasError
                width: parent.width
                wrapMode: Text.Wrap
                textStyle: PbxTheme.type.bodySmall
                color: PbxTheme.colors.warning
                text: dock.phone.hasError ? Texts.l10n.phoneErrorMessage(dock.phone.error) : ""
            }
            DesktopCallButton {
                objectName: "desktopDockEnd"
                visible: dock.body === "call"
                width: parent.width
                iconName: "phone-off"
                tone: PbxTheme.colors.callEnd
                text: Texts.l10n.text("callEnd")
                onClicked: CallViews.hangUp()
            }
        }
    }

    Component {
        id: keypadPanel

        DesktopKeypadPanel {}
    }
    Component {
        id: transferPanel

        DesktopTransferPanel { purpose: PhoneEnums.Transfer }
    }
    Component {
        id: addPanel

        DesktopTransferPanel { purpose: PhoneEnums.Conference }
    }
}
