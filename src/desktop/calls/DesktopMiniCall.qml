import QtQuick
import Velloquin

// The mini call window that the whole window turns into during a call (340 by 206, bottom right,
// always on top): the line, who is on it and for how long, the mute banner, mute and hold, keypad and
// transfer (both only bring the main window back, where the call dock has them) and End call. Its
// buttons are never disabled. The running time is repainted every second on the application's clock.
Rectangle {
    id: mini

    property date now: CallViews.now()

    readonly property var phone: CallViews.phone
    // Who is on the line, by the call dock's rule: a typed number shows as the colleague it reaches.
    readonly property string title: party.title
    readonly property bool connected: phone.status === PhoneEnums.InCall
    readonly property string status: phone.isMuted ? Texts.l10n.text("phoneConnected")
                                     : phone.isHeld ? Texts.l10n.text("callResume")
                                     : connected ? Texts.l10n.text("phoneConnected")
                                     : Texts.l10n.callProgressLabel(phone.status)
    readonly property bool mac: PbxTheme.isMacDesktop

    objectName: "desktopMiniCall"
    color: PbxTheme.colors.surface
    border.width: 1
    border.color: PbxTheme.colors.divider

    PbxTimer {
        interval: 1000
        repeat: true
        running: true
        onTriggered: mini.now = CallViews.now()
    }
    DesktopCallPartyModel {
        id: party

        remoteName: mini.phone.remoteName
        number: mini.phone.remoteNumber
    }

    DesktopDragArea {
        id: header

        width: parent.width
        height: 36

        Item {
            width: header.width
            height: header.height

            PbxText {
                objectName: "desktopMiniLine"
                x: mini.mac ? 74 : 14
                width: parent.width - x - (mini.mac ? 46 : 14) - 28
                anchors.verticalCenter: parent.verticalCenter
                horizontalAlignment: Text.AlignHCenter
                elide: Text.ElideRight
                maximumLineCount: 1
                textStyle: PbxTheme.type.labelSmall
                color: PbxTheme.colors.textMuted
                text: CallViews.ownNumber.length > 0 ? Texts.l10n.text("callLine", {"number": CallViews.ownNumber}) : ""
            }
            DesktopIconButton {
                objectName: "desktopMiniOpenMain"
                x: parent.width - 28 - (mini.mac ? 46 : 14)
                anchors.verticalCenter: parent.verticalCenter
                width: 28
                height: 28
                iconName: "maximize-2"
                iconSize: 14
                toolTip: Texts.l10n.text("desktopMiniOpenMain")
                onClicked: DesktopCallPresenter.openMainWindow()
            }
        }
    }

    Row {
        id: who

        x: 14
        y: header.height + 4
        width: parent.width - 28
        spacing: 10

        Rectangle {
            width: 44
            height: 44
            radius: 11
            color: PbxTheme.colors.primarySoft

            PbxText {
                anchors.centerIn: parent
                visible: party.name.length > 0
                textStyle: PbxTheme.type.titleSmall
                color: PbxTheme.colors.onPrimarySoft
                text: PbxKit.initialsOf(party.name)
            }
            PbxIcon {
                anchors.centerIn: parent
                visible: party.name.length === 0
                name: "phone"
                size: 18
                color: PbxTheme.colors.onPrimarySoft
            }
        }
        Column {
            anchors.verticalCenter: parent.verticalCenter
            width: who.width - 54 - times.width - 10

            PbxText {
                objectName: "desktopMiniTitle"
                width: parent.width
                elide: Text.ElideRight
                maximumLineCount: 1
                textStyle: PbxTheme.type.withSize(PbxTheme.type.titleSmall, 15, 20)
                text: mini.title
            }
            PbxText {
                objectName: "desktopMiniNumber"
                visible: party.subtitle.length > 0
                width: parent.width
                elide: Text.ElideRight
                maximumLineCount: 1
                textStyle: PbxTheme.type.bodySmall
                color: PbxTheme.colors.textMuted
                text: party.subtitle
            }
        }
        Column {
            id: times

            anchors.verticalCenter: parent.verticalCenter

            PbxText {
                objectName: "desktopMiniElapsed"
                anchors.right: parent.right
                textStyle: PbxTheme.type.tabular(PbxTheme.type.titleMedium)
                text: DesktopCallViews.elapsed(mini.phone.connectedAt, mini.now)
            }
            Row {
                anchors.right: parent.right
                spacing: 6

                Rectangle {
                    objectName: "desktopMiniDot"
                    visible: mini.connected && !mini.phone.isHeld
                    anchors.verticalCenter: parent.verticalCenter
                    width: 6
                    height: 6
                    radius: 3
                    color: PbxTheme.colors.online
                }
                PbxText {
                    id: statusText

                    objectName: "desktopMiniStatus"
                    textStyle: PbxTheme.type.bodySmall
                    color: PbxTheme.colors.textMuted
                    text: mini.status

                    PbxLiveRegion {
                        target: statusText
                        text: statusText.text
                    }
                }
            }
        }
    }

    Rectangle {
        objectName: "desktopMiniMuted"
        visible: mini.phone.isMuted
        x: 14
        y: controls.y - height - 8
        width: parent.width - 28
        height: 28
        radius: 8
        color: PbxTheme.colors.warningSoft

        Row {
            x: 8
            width: parent.width - 16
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
                width: parent.width - 20
                elide: Text.ElideRight
                maximumLineCount: 1
                textStyle: PbxTheme.type.bodySmall
                text: Texts.l10n.text("desktopCallMutedBanner")
            }
        }
    }

    Row {
        id: controls

        x: 14
        y: parent.height - height - 14
        width: parent.width - 28
        height: 44
        spacing: 8

        DesktopMiniToggle {
            objectName: "desktopMiniMute"
            iconName: "mic-off"
            label: Texts.l10n.text(mini.phone.isMuted ? "callUnmute" : "callMute")
            active: mini.phone.isMuted
            onClicked: CallViews.toggleMute()
        }
        DesktopMiniToggle {
            objectName: "desktopMiniHold"
            iconName: mini.phone.isHeld ? "play" : "pause"
            label: Texts.l10n.text(mini.phone.isHeld ? "callResume" : "callHold")
            active: mini.phone.isHeld
            onClicked: CallViews.toggleHold()
        }
        DesktopMiniToggle {
            objectName: "desktopMiniKeypad"
            iconName: "grid-3x3"
            label: Texts.l10n.text("desktopMiniKeypad")
            onClicked: DesktopCallPresenter.openMainWindow()
        }
        DesktopMiniToggle {
            objectName: "desktopMiniTransfer"
            iconName: "arrow-right-left"
            label: Texts.l10n.text("desktopMiniTransfer")
            onClicked: DesktopCallPresenter.openMainWindow()
        }
        DesktopCallButton {
            objectName: "desktopMiniEnd"
            width: controls.width - 4 * (44 + 8)
            height: 44
            cornerRadius: 12
            iconName: "phone-off"
            tone: PbxTheme.colors.callEnd
            text: Texts.l10n.text("callEnd")
            onClicked: CallViews.hangUp()
        }
    }
}
