import QtQuick
import QtQuick.Templates as T
import Velloquin

// The full view of the one current call, on the night surface whatever the theme: who is on the line,
// what the call is doing, and the controls of its phase. Every control calls one operation of the
// phone; the screen keeps only whether its keypad is open and the tones typed on it.
Rectangle {
    id: screen

    objectName: "callScreen"

    property bool keypadShown: false
    property string typedDigits: ""
    // The time the one-second ticker last read; running times are drawn at it.
    property date now: CallViews.now()

    readonly property var layout: CallViews.layout(CallViews.phone, screen.keypadShown)
    readonly property var status: CallViews.statusLine(CallViews.phone, screen.now)
    readonly property bool incoming: layout.incoming
    // Running video replaces the whole page.
    readonly property bool videoActive: layout.inCall && CallViews.phone.transferStatus === PhoneEnums.Idle
                                        && VideoViews.state.phase === VideoEnums.Active
    // Desktop: the call sits in a column in the middle of the call section.
    readonly property real columnWidth: Math.min(width - 48, 440)

    function pressControl(id) {
        switch (id) {
        case "mute": CallViews.toggleMute(); break
        case "speaker": CallViews.toggleSpeaker(); break
        case "sound": CallViews.showSoundDevicePicker(screen); break
        case "keypad": screen.keypadShown = true; break
        case "video": VideoViews.request(); break
        case "hold": CallViews.toggleHold(); break
        case "transfer": CallViews.pickTarget(PhoneEnums.Transfer); break
        case "add": CallViews.pickTarget(PhoneEnums.Conference); break
        }
    }
    function openTarget(purpose) {
        if (CallViews.desktop) {
            AppRouter.push(purpose === PhoneEnums.Conference ? "/call/add" : "/call/transfer")
            return
        }
        transferSheet.purpose = purpose
        transferSheet.open()
    }

    gradient: Gradient {
        GradientStop { position: 0; color: PbxTheme.colors.night }
        GradientStop { position: 1; color: PbxTheme.colors.nightDeep }
    }

    PbxTimer {
        interval: 1000
        repeat: true
        running: screen.visible
        onRunningChanged: screen.now = CallViews.now()
        onTriggered: screen.now = CallViews.now()
    }
    CallDirectory {
        id: directory
        target: CallViews.phone.transferTarget
    }
    Connections {
        target: CallViews
        function onTargetWanted(purpose) { screen.openTarget(purpose) }
    }

    Flickable {
        id: flick

        anchors.fill: parent
        visible: !screen.videoActive
        contentWidth: width
        contentHeight: Math.max(height, upper.implicitHeight + lower.implicitHeight + 24)
        boundsBehavior: Flickable.StopAtBounds
        interactive: contentHeight > height

        Column {
            id: upper

            x: (parent.width - width) / 2
            y: screen.incoming ? 8 : 4
            width: screen.columnWidth

            // The top line.
            Item {
                visible: !screen.layout.inConsultation
                width: parent.width
                height: 44

                Row {
                    anchors.centerIn: parent
                    visible: screen.incoming
                    spacing: 8

                    Rectangle {
                        anchors.verticalCenter: parent.verticalCenter
                        width: 8
                        height: 8
                        radius: 4
                        color: PbxTheme.colors.nightAccent
                    }
                    PbxText {
                        anchors.verticalCenter: parent.verticalCenter
                        textStyle: PbxTheme.type.withWeight(PbxTheme.type.bodyMedium, 600)
                        color: PbxTheme.colors.onNight
                        text: Texts.l10n.text("callProgressIncoming")
                    }
                    PbxText {
                        anchors.verticalCenter: parent.verticalCenter
                        visible: CallViews.ownNumber.length > 0
                        textStyle: PbxTheme.type.bodyMedium
                        color: PbxTheme.colors.onNightMuted
                        text: Texts.l10n.text("callToNumber", {"number": CallViews.ownNumber})
                    }
                }
                PbxText {
                    objectName: "callTopLine"
                    anchors.centerIn: parent
                    visible: !screen.incoming && CallViews.ownNumber.length > 0
                    textStyle: PbxTheme.type.withSize(PbxTheme.type.bodySmall, 13, 18)
                    color: PbxTheme.colors.onNightMuted
                    text: Texts.l10n.text("callLine", {"number": CallViews.ownNumber})
                }
                PbxButton {
                    id: minimiseButton

                    objectName: "minimiseButton"
                    anchors.left: parent.left
                    anchors.verticalCenter: parent.verticalCenter
                    visible: !screen.incoming && screen.layout.canMinimise
                    kind: "icon"
                    iconName: "minimize-2"
                    iconColor: PbxTheme.colors.onNight
                    Accessible.name: Texts.l10n.text("callMinimise")
                    onClicked: CallViews.minimise()

                    PbxToolTip {
                        visible: minimiseButton.hovered
                        text: Texts.l10n.text("callMinimise")
                    }
                }
            }

            ConsultationTop {
                visible: screen.layout.inConsultation
                width: parent.width
                showAvatar: !screen.keypadShown
                directory: directory
                now: screen.now
            }

            Column {
                visible: !screen.layout.inConsultation
                width: parent.width

                Item {
                    width: 1
                    height: screen.keypadShown ? 16 : (screen.incoming ? 72 : 24)
                }
                PbxAvatar {
                    anchors.horizontalCenter: parent.horizontalCenter
                    visible: !screen.keypadShown
                    size: screen.incoming ? 104 : 88
                    square: true
                    tone: "onBrand"
                    name: CallViews.phone.remoteName
                    icon: CallViews.phone.remoteName.length > 0 ? "" : "phone"
                }
                Item {
                    width: 1
                    height: screen.keypadShown ? 0 : (screen.incoming ? 28 : 20)
                }
                PbxText {
                    objectName: "callPartyName"
                    width: parent.width
                    horizontalAlignment: Text.AlignHCenter
                    textStyle: screen.incoming ? PbxTheme.type.withSize(PbxTheme.type.headlineLarge, 32, 38)
                                               : PbxTheme.type.withSize(PbxTheme.type.headlineLarge, 30, 36)
                    color: PbxTheme.colors.onNight
                    wrapMode: Text.Wrap
                    maximumLineCount: 2
                    elide: Text.ElideRight
                    text: CallViews.partyName
                }
                PbxText {
                    width: parent.width
                    visible: CallViews.phone.remoteName.length > 0 && CallViews.formattedNumber.length > 0
                    horizontalAlignment: Text.AlignHCenter
                    textStyle: PbxTheme.type.withSize(PbxTheme.type.bodyLarge, screen.incoming ? 18 : 17, 24)
                    color: PbxTheme.colors.onNightMuted
                    text: CallViews.formattedNumber
                }
                Item {
                    width: 1
                    height: 8
                }
                Row {
                    anchors.horizontalCenter: parent.horizontalCenter
                    visible: !screen.incoming
                    height: 20
                    spacing: 8

                    Rectangle {
                        anchors.verticalCenter: parent.verticalCenter
                        visible: screen.status.live
                        width: 8
                        height: 8
                        radius: 4
                        color: PbxTheme.colors.callAccept
                    }
                    PbxText {
                        objectName: "callStatus"
                        anchors.verticalCenter: parent.verticalCenter
                        textStyle: PbxTheme.type.tabular(PbxTheme.type.withWeight(PbxTheme.type.withSize(PbxTheme.type.bodyLarge, 15, 20), 500))
                        color: screen.status.live ? PbxTheme.colors.onNight : PbxTheme.colors.onNightMuted
                        text: screen.status.text
                    }
                }
                Item {
                    width: 1
                    height: chip.visible ? 12 : 0
                }
                Rectangle {
                    id: chip

                    objectName: "callStateChip"
                    anchors.horizontalCenter: parent.horizontalCenter
                    visible: CallViews.phone.isHeld || CallViews.phone.isMuted
                    width: chipRow.implicitWidth + 24
                    height: 32
                    radius: 10
                    color: PbxTheme.colors.nightWarningFill
                    Accessible.role: Accessible.StaticText
                    Accessible.name: chipText.text

                    PbxLiveRegion {
                        target: chip
                        text: chip.visible ? chipText.text : ""
                    }
                    Row {
                        id: chipRow

                        anchors.centerIn: parent
                        spacing: 6

                        PbxIcon {
                            anchors.verticalCenter: parent.verticalCenter
                            name: CallViews.phone.isHeld ? "pause" : "mic-off"
                            size: 16
                            color: PbxTheme.colors.nightWarning
                        }
                        PbxText {
                            id: chipText

                            anchors.verticalCenter: parent.verticalCenter
                            textStyle: PbxTheme.type.labelMedium
                            color: PbxTheme.colors.nightWarning
                            text: Texts.l10n.text(CallViews.phone.isHeld ? "callOnHold" : "callMicrophoneMuted")
                            Accessible.ignored: true
                        }
                    }
                }
            }

            VideoCallNote {
                id: videoNote

                width: parent.width
                visible: videoNote.note.shown && screen.layout.inCall && CallViews.phone.transferStatus === PhoneEnums.Idle
                remoteName: CallViews.partyName
            }
            BrandNotice {
                objectName: "callError"
                visible: CallViews.phone.hasError
                text: CallViews.phone.hasError ? Texts.l10n.phoneErrorMessage(CallViews.phone.error) : ""
            }
            BrandNotice {
                visible: screen.layout.inCall && CallViews.phone.conference !== undefined
                         && CallViews.phone.conference.pinRequired === true
                text: Texts.l10n.text("callConferencePin")
            }
        }

        Column {
            id: lower

            x: (parent.width - width) / 2
            y: flick.contentHeight - height
            width: screen.columnWidth
            bottomPadding: 52

            // The in-call keypad.
            Column {
                visible: screen.keypadShown
                width: parent.width
                spacing: 12

                PbxText {
                    objectName: "typedDigits"
                    width: parent.width
                    horizontalAlignment: Text.AlignHCenter
                    textStyle: PbxTheme.type.headlineSmall
                    color: PbxTheme.colors.onNight
                    elide: Text.ElideLeft
                    text: screen.typedDigits
                }
                Keypad {
                    objectName: "callKeypad"
                    anchors.horizontalCenter: parent.horizontalCenter
                    width: Math.min(280, parent.width)
                    callStyle: true
                    maxKeySize: 64
                    onKey: character => {
                        screen.typedDigits += character
                        CallViews.sendDtmf(character)
                    }
                }
                PbxButton {
                    objectName: "hideKeypadButton"
                    anchors.horizontalCenter: parent.horizontalCenter
                    kind: "text"
                    iconColor: PbxTheme.colors.nightAccent
                    text: Texts.l10n.text("callHideKeypad")
                    onClicked: screen.keypadShown = false
                }
            }

            // Answer or decline.
            Item {
                visible: !screen.keypadShown && screen.incoming
                width: parent.width
                height: answerAction.implicitHeight + 22

                RoundAction {
                    objectName: "declineButton"
                    anchors.left: parent.left
                    anchors.leftMargin: 24
                    size: 76
                    emphasised: true
                    iconName: "phone-off"
                    label: Texts.l10n.text("callDecline")
                    circleColor: PbxTheme.colors.callEnd
                    iconColor: PbxTheme.colors.onDanger
                    onClicked: CallViews.reject()
                }
                RoundAction {
                    id: answerAction

                    objectName: "answerButton"
                    anchors.right: parent.right
                    anchors.rightMargin: 24
                    size: 76
                    emphasised: true
                    iconName: "phone"
                    label: Texts.l10n.text("callAnswer")
                    circleColor: PbxTheme.colors.callAccept
                    iconColor: PbxTheme.colors.onDanger
                    onClicked: CallViews.answer()
                }
            }

            // A person being added, then the controls.
            Row {
                visible: !screen.keypadShown && screen.layout.inCall && screen.layout.addingPerson
                anchors.horizontalCenter: parent.horizontalCenter
                bottomPadding: 16
                spacing: 8

                PbxText {
                    id: addingText

                    objectName: "addingStatus"
                    anchors.verticalCenter: parent.verticalCenter
                    width: Math.min(implicitWidth, screen.columnWidth - (cancelAdding.visible ? cancelAdding.width + 8 : 0))
                    textStyle: PbxTheme.type.bodyMedium
                    color: PbxTheme.colors.onNight
                    wrapMode: Text.Wrap
                    maximumLineCount: 2
                    text: CallViews.addingStatus(CallViews.phone)

                    PbxLiveRegion {
                        target: addingText
                        text: addingText.text
                    }
                }
                PbxButton {
                    id: cancelAdding

                    objectName: "cancelAddingButton"
                    anchors.verticalCenter: parent.verticalCenter
                    visible: screen.layout.cancelAddingShown
                    kind: "text"
                    small: true
                    iconColor: PbxTheme.colors.nightAccent
                    text: Texts.l10n.text("cancel")
                    onClicked: CallViews.cancelConsultation()
                }
            }
            CallControls {
                visible: !screen.keypadShown && (screen.layout.inCall || screen.layout.inConsultation)
                width: parent.width
                consultationMode: screen.layout.inConsultation
                addingPerson: screen.layout.addingPerson
                onPressed: id => screen.pressControl(id)
            }

            // The consultation's way out.
            Column {
                visible: screen.layout.cancelConsultationShown
                width: parent.width
                topPadding: 28
                spacing: 12

                T.Button {
                    id: connectButton

                    objectName: "connectToClientButton"
                    visible: screen.layout.connectShown
                    width: parent.width
                    height: 52
                    focusPolicy: Qt.StrongFocus
                    text: Texts.l10n.text("callConnectToClient")
                    Accessible.name: text
                    onClicked: CallViews.completeConsultation()

                    background: Rectangle {
                        radius: 14
                        color: connectButton.down ? PbxTheme.colors.onNightMuted : PbxTheme.colors.onNight
                        border.width: connectButton.visualFocus ? 2 : 0
                        border.color: PbxTheme.colors.nightAccent
                    }
                    contentItem: Item {
                        Row {
                            anchors.centerIn: parent
                            spacing: 8

                            PbxIcon {
                                anchors.verticalCenter: parent.verticalCenter
                                name: "arrow-right-left"
                                size: 20
                                color: PbxTheme.colors.night
                            }
                            PbxText {
                                anchors.verticalCenter: parent.verticalCenter
                                textStyle: PbxTheme.type.button
                                color: PbxTheme.colors.night
                                text: connectButton.text
                            }
                        }
                    }
                }
                T.Button {
                    id: cancelConsultationButton

                    objectName: "endConsultationButton"
                    width: parent.width
                    height: 52
                    focusPolicy: Qt.StrongFocus
                    text: Texts.l10n.text("callEndConsultation")
                    Accessible.name: text
                    onClicked: CallViews.cancelConsultation()

                    background: Rectangle {
                        radius: 14
                        color: cancelConsultationButton.down ? PbxTheme.colors.nightFill : "transparent"
                        border.width: cancelConsultationButton.visualFocus ? 2 : 1
                        border.color: cancelConsultationButton.visualFocus ? PbxTheme.colors.nightAccent
                                                                           : PbxTheme.colors.nightOutline
                    }
                    contentItem: PbxText {
                        horizontalAlignment: Text.AlignHCenter
                        textStyle: PbxTheme.type.button
                        color: PbxTheme.colors.onNight
                        elide: Text.ElideRight
                        text: cancelConsultationButton.text
                        leftPadding: 12
                        rightPadding: 12
                    }
                }
            }

            BrandNotice {
                objectName: "transferError"
                visible: CallViews.transferErrorText.length > 0
                topPadding: 16
                text: CallViews.transferErrorText
            }

            Item {
                visible: endCall.visible
                width: 1
                height: 36
            }
            RoundAction {
                id: endCall

                objectName: "endCallButton"
                anchors.horizontalCenter: parent.horizontalCenter
                visible: screen.layout.endCallShown
                size: 76
                emphasised: true
                iconName: "phone-off"
                label: Texts.l10n.text("callEnd")
                circleColor: PbxTheme.colors.callEnd
                iconColor: PbxTheme.colors.onDanger
                onClicked: CallViews.hangUp()
            }
        }
    }

    // Phones pick a transfer or add-person target in a sheet over the call.
    Loader {
        anchors.fill: parent
        active: screen.videoActive
        sourceComponent: VideoCallView {
            remoteName: CallViews.partyName
        }
    }
    T.Popup {
        id: transferSheet

        property int purpose: PhoneEnums.Transfer

        parent: T.Overlay.overlay
        modal: true
        dim: true
        padding: 0
        width: parent ? parent.width : 0
        height: parent ? parent.height * 0.88 : 0
        x: 0
        y: parent ? parent.height - height : 0
        closePolicy: T.Popup.CloseOnEscape | T.Popup.CloseOnPressOutside

        T.Overlay.modal: Rectangle { color: PbxTheme.colors.scrim }
        background: Rectangle {
            radius: 16
            color: PbxTheme.colors.surfaceRaised

            Rectangle {
                anchors.bottom: parent.bottom
                width: parent.width
                height: parent.radius
                color: parent.color
            }
        }
        contentItem: Loader {
            active: transferSheet.visible
            // The sheet's page reads the sheet by its id, which qmllint cannot follow into a component
            // (a bound component cannot be used here: the popup's loader creates it).
            // qmllint disable unqualified
            sourceComponent: TransferScreen {
                purpose: transferSheet.purpose
                asSheet: true
                onCloseRequested: transferSheet.close()
            }
            // qmllint enable unqualified
        }
    }
}
