import QtQuick
import Velloquin

// The account section of the desktop settings: who is signed in, their availability, every device of
// the number (those waiting for confirmation last and highlighted), signing out and disconnecting this
// computer. Nothing while signed out; it scrolls by itself.
Flickable {
    id: section

    objectName: "desktopAccountSection"
    contentHeight: page.height
    clip: true
    boundsBehavior: Flickable.StopAtBounds

    DesktopAccountModel {
        id: account

        objectName: "desktopAccountModel"
    }

    function pickAvailability(anchor) {
        const form = PbxDialogs.showPbxOptions(anchor, account.availabilityOptions, account.availability,
                                               Texts.l10n.text("accountAvailability"), {
            anchor: anchor, footnote: Texts.l10n.text("availabilityFootnote"), closeLabel: Texts.l10n.text("close")
        })
        if (form)
            form.done.connect(function(option) { if (option !== undefined && option !== null) account.chooseAvailability(option.value) })
    }
    function confirmDisconnect() {
        const form = PbxDialogs.showPbxConfirm(disconnectButton, Texts.l10n.text("deskDisconnectText"),
                                               Texts.l10n.text("cancel"), Texts.l10n.text("deskDisconnectThis"),
                                               Texts.l10n.text("deskDisconnectTitle"))
        if (form)
            form.done.connect(function(ok) { if (ok === true) account.disconnectThis() })
    }

    Column {
        id: page

        visible: account.signedIn
        x: 32
        width: section.width - 64
        bottomPadding: 32
        spacing: 16

        Row {
            width: parent.width
            spacing: 14

            PbxAvatar {
                objectName: "accountSectionAvatar"
                size: 52
                tone: "primary"
                square: !account.hasPerson
                name: account.name
            }
            Column {
                anchors.verticalCenter: parent.verticalCenter
                width: parent.width - 66
                spacing: 2

                PbxText {
                    objectName: "accountSectionName"
                    width: parent.width
                    elide: Text.ElideRight
                    textStyle: PbxTheme.type.titleMedium
                    text: account.name
                }
                PbxText {
                    textStyle: PbxTheme.type.bodySmall
                    color: PbxTheme.colors.textMuted
                    text: account.numberLine
                }
            }
        }
        Card {
            objectName: "availabilityCard"
            visible: account.hasPerson

            Item {
                width: parent.width
                height: 52

                PbxText {
                    x: 16
                    anchors.verticalCenter: parent.verticalCenter
                    textStyle: PbxTheme.type.labelLarge
                    text: Texts.l10n.text("accountAvailability")
                }
                Rectangle {
                    id: availabilityButton

                    objectName: "availabilityButton"
                    anchors.right: parent.right
                    anchors.rightMargin: 12
                    anchors.verticalCenter: parent.verticalCenter
                    width: 180
                    height: 32
                    radius: PbxTheme.desktopControlRadius - 2
                    color: availabilityMouse.containsMouse ? PbxTheme.colors.muted : PbxTheme.colors.surface
                    border.width: availabilityButton.activeFocus ? 2 : 1
                    border.color: availabilityButton.activeFocus ? PbxTheme.colors.focus : PbxTheme.colors.outline
                    opacity: account.availabilityBusy ? 0.5 : 1
                    activeFocusOnTab: !account.availabilityBusy
                    Keys.onSpacePressed: if (!account.availabilityBusy) section.pickAvailability(availabilityButton)
                    Keys.onReturnPressed: if (!account.availabilityBusy) section.pickAvailability(availabilityButton)
                    Keys.onEnterPressed: if (!account.availabilityBusy) section.pickAvailability(availabilityButton)
                    Accessible.role: Accessible.ButtonMenu
                    Accessible.name: Texts.l10n.text("accountAvailability") + ", " + account.availabilityLabel
                    Accessible.onPressAction: if (!account.availabilityBusy) section.pickAvailability(availabilityButton)

                    PresenceMark {
                        x: 12
                        anchors.verticalCenter: parent.verticalCenter
                        shape: account.availabilityShape || "available"
                        size: 10
                    }
                    PbxText {
                        x: 30
                        width: parent.width - 58
                        anchors.verticalCenter: parent.verticalCenter
                        elide: Text.ElideRight
                        textStyle: PbxTheme.type.labelLarge
                        text: account.availabilityLabel
                    }
                    PbxIcon {
                        anchors.right: parent.right
                        anchors.rightMargin: 10
                        anchors.verticalCenter: parent.verticalCenter
                        name: "chevron-down"
                        size: 16
                        color: PbxTheme.colors.textMuted
                    }
                    MouseArea {
                        id: availabilityMouse

                        anchors.fill: parent
                        enabled: !account.availabilityBusy
                        hoverEnabled: true
                        cursorShape: Qt.PointingHandCursor
                        onClicked: section.pickAvailability(availabilityButton)
                    }
                }
            }
        }
        PbxText {
            objectName: "devicesHeading"
            width: parent.width
            topPadding: 8
            textStyle: PbxTheme.type.titleSmall
            text: account.devicesHeading
            Accessible.role: Accessible.Heading
            Accessible.name: text
        }
        Notice {
            objectName: "devicesFailedNotice"
            visible: account.tableStatus === "failed"
            width: parent.width
            isError: true
            message: Texts.l10n.device("devicesError")
        }
        Card {
            objectName: "devicesCard"
            visible: account.tableStatus === "ready"

            Repeater {
                model: account.devices

                DeviceRow {
                    required property var modelData
                    required property int index

                    device: modelData
                    divided: index > 0
                }
            }
        }
        Notice {
            objectName: "disconnectFailedNotice"
            visible: account.disconnectFailed
            width: parent.width
            isError: true
            message: Texts.l10n.device("deviceDisconnectError")
        }
        Row {
            anchors.right: parent.right
            spacing: 12

            PbxButton {
                objectName: "signOutButton"
                height: 32
                kind: "outlined"
                small: true
                text: Texts.l10n.text("signOut")
                onClicked: account.signOut()
            }
            PbxButton {
                id: disconnectButton

                objectName: "disconnectThisButton"
                height: 32
                kind: "outlined"
                small: true
                iconColor: PbxTheme.colors.danger
                text: Texts.l10n.text("deskDisconnectThis")
                onClicked: section.confirmDisconnect()
            }
        }
    }

    // A bordered card of rows.
    component Card: Rectangle {
        default property alias rows: cardColumn.data

        width: parent ? parent.width : 0
        height: cardColumn.implicitHeight
        radius: 12
        color: PbxTheme.colors.surface
        border.width: 1
        border.color: PbxTheme.colors.divider
        clip: true

        Column {
            id: cardColumn

            width: parent.width
        }
    }

    // One device of the number.
    component DeviceRow: Rectangle {
        id: row

        property var device: ({})
        property bool divided: false
        readonly property bool waiting: device.waiting === true
        readonly property real pad: waiting ? 12 : 8

        objectName: "deviceRow"
        width: parent ? parent.width : 0
        height: Math.max(52, texts.implicitHeight + 2 * pad)
        color: waiting ? PbxTheme.colors.warningSoft : "transparent"
        Accessible.role: Accessible.ListItem
        Accessible.name: (device.title || "") + ", " + (device.status || "")

        Rectangle {
            visible: row.divided
            x: 46
            width: parent.width - 46
            height: 1
            color: PbxTheme.colors.divider
        }
        PbxIcon {
            x: 16
            y: row.pad + 2
            name: row.device.computer ? "monitor" : "smartphone"
            size: 18
            color: row.waiting ? PbxTheme.colors.warning : PbxTheme.colors.textMuted
        }
        Column {
            id: texts

            x: 46
            y: row.pad
            width: parent.width - 46 - actions.width - 24
            spacing: 2

            Row {
                width: parent.width
                spacing: 8

                PbxText {
                    objectName: "deviceTitle"
                    width: Math.min(implicitWidth, parent.width - (tag.visible ? tag.width + 8 : 0))
                    elide: Text.ElideRight
                    textStyle: PbxTheme.type.labelLarge
                    text: row.device.title || ""
                }
                Rectangle {
                    id: tag

                    anchors.verticalCenter: parent.verticalCenter
                    visible: row.device.current === true
                    width: tagText.implicitWidth + 12
                    height: tagText.implicitHeight + 4
                    radius: 6
                    color: PbxTheme.colors.primarySoft

                    PbxText {
                        id: tagText

                        anchors.centerIn: parent
                        textStyle: PbxTheme.type.withWeight(PbxTheme.type.labelSmall, 600)
                        color: PbxTheme.colors.onPrimarySoft
                        text: Texts.l10n.text("deskThisComputer")
                    }
                }
            }
            PbxText {
                objectName: "deviceStatus"
                width: parent.width
                wrapMode: Text.Wrap
                textStyle: row.waiting ? PbxTheme.type.withSize(PbxTheme.type.bodySmall, 13, 19)
                                       : PbxTheme.type.bodySmall
                color: row.waiting ? PbxTheme.colors.warning : PbxTheme.colors.textMuted
                text: row.device.status || ""
            }
        }
        Row {
            id: actions

            anchors.right: parent.right
            anchors.rightMargin: 12
            anchors.verticalCenter: parent.verticalCenter
            spacing: 8

            PbxButton {
                objectName: "deviceConfirmButton"
                visible: row.device.action === "confirm"
                height: 32
                small: true
                enabled: !trust.busy
                text: Texts.l10n.text("confirm")
                onClicked: trust.confirm()
            }
            PbxButton {
                id: revokeButton

                objectName: "deviceDisconnectButton"
                visible: (row.device.action || "").length > 0
                height: 32
                small: true
                kind: row.device.action === "confirm" ? "outlined" : "text"
                iconColor: row.device.action === "confirm" ? "transparent" : PbxTheme.colors.danger
                enabled: !trust.busy
                text: Texts.l10n.text("disconnect")
                onClicked: {
                    const form = PbxDialogs.showPbxConfirm(revokeButton, trust.revokeMessage, Texts.l10n.text("cancel"),
                                                           Texts.l10n.text("disconnect"), trust.revokeTitle)
                    if (form)
                        form.done.connect(function(ok) { if (ok === true) trust.revoke() })
                }
            }
        }
        DeviceTrustModel {
            id: trust

            deviceId: row.device.id || ""
            onDone: function(message) { PbxDialogs.showPbxSnack(row, message) }
        }
    }
}
