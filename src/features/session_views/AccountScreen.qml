import QtQuick
import Velloquin

// Who is signed in, availability and language, the phones and computers of the number, and the two
// ways out: disconnecting this device (after a confirmation) and signing out (at once). Empty unless
// signed in; it fits any box it is given.
Flickable {
    id: screen

    objectName: "accountScreen"
    contentHeight: page.height
    clip: true
    boundsBehavior: Flickable.StopAtBounds

    AccountModel {
        id: account

        objectName: "accountModel"
    }

    function pickAvailability(anchor) {
        const form = PbxDialogs.showPbxOptions(anchor, account.availabilityOptions, account.availability,
                                               Texts.l10n.text("accountAvailability"), {
            anchor: anchor, subtitle: Texts.l10n.text("availabilitySubtitle"),
            footnote: Texts.l10n.text("availabilityFootnote"), closeLabel: Texts.l10n.text("close")
        })
        if (form)
            form.done.connect(function(option) { if (option !== undefined && option !== null) account.chooseAvailability(option.value) })
    }
    function pickLanguage(anchor) {
        const form = PbxDialogs.showPbxOptions(anchor, account.languageOptions, account.languageValue,
                                               Texts.l10n.text("appLanguageTitle"), {
            anchor: anchor, footnote: Texts.l10n.text("appLanguageFootnote"), footnoteIcon: "info",
            closeLabel: Texts.l10n.text("close")
        })
        if (form)
            form.done.connect(function(option) { if (option !== undefined && option !== null) account.chooseLanguage(option.value) })
    }
    function confirmDisconnect() {
        const form = PbxDialogs.showPbxConfirm(disconnectButton, account.disconnectMessage, Texts.l10n.text("cancel"),
                                               account.disconnectLabel, account.disconnectTitle,
                                               { icon: account.disconnectIcon, points: account.disconnectPoints })
        if (form)
            form.done.connect(function(ok) { if (ok === true) account.disconnectThis() })
    }

    Column {
        id: page

        visible: account.signedIn
        width: screen.width
        bottomPadding: 24

        // The identity.
        Row {
            x: 20
            width: parent.width - 40
            topPadding: 20
            spacing: 14

            PbxAvatar {
                objectName: "accountAvatar"
                size: 56
                tone: "primary"
                square: !account.hasPerson
                name: account.name
            }
            Column {
                anchors.verticalCenter: parent.verticalCenter
                width: parent.width - 70
                spacing: 2

                PbxText {
                    objectName: "accountName"
                    width: parent.width
                    elide: Text.ElideRight
                    textStyle: PbxTheme.type.withSize(PbxTheme.type.titleLarge, 20, 26)
                    text: account.name
                    Accessible.role: Accessible.Heading
                    Accessible.name: text
                }
                PbxText {
                    width: parent.width
                    elide: Text.ElideRight
                    textStyle: PbxTheme.type.bodyMedium
                    color: PbxTheme.colors.textMuted
                    text: account.numberLine
                }
            }
        }
        Item { width: 1; height: 16 }
        PbxCard {
            x: 16
            width: parent.width - 32
            height: settings.implicitHeight
            clip: true

            Column {
                id: settings

                width: parent.width

                SettingRow {
                    id: availabilityRow

                    objectName: "availabilityRow"
                    visible: account.hasPerson
                    enabled: !account.savingAvailability
                    label: Texts.l10n.text("accountAvailability")
                    value: account.availabilityLabel
                    mark: account.availabilityShape
                    onTapped: screen.pickAvailability(availabilityRow)
                }
                SettingRow {
                    id: languageRow

                    objectName: "languageRow"
                    divided: account.hasPerson
                    label: Texts.l10n.text("language")
                    value: account.languageLabel
                    onTapped: screen.pickLanguage(languageRow)
                }
            }
        }
        Notice {
            objectName: "availabilityError"
            x: 20
            width: parent.width - 40
            visible: account.availabilityFailed
            topPadding: 12
            isError: true
            message: account.availabilityFailed ? Texts.l10n.text("availabilityFailed") : ""
        }
        Item { width: 1; height: 24 }
        // The devices.
        Row {
            x: 20
            width: parent.width - 40
            spacing: 8

            PbxText {
                id: heading

                textStyle: PbxTheme.type.titleMedium
                text: Texts.l10n.text("accountDevicesHeading")
                Accessible.role: Accessible.Heading
                Accessible.name: text
            }
            PbxText {
                objectName: "devicesCount"
                anchors.baseline: heading.baseline
                textStyle: PbxTheme.type.bodySmall
                color: PbxTheme.colors.textMuted
                text: account.countText
            }
        }
        Item { width: 1; height: 12 }
        Column {
            x: 16
            width: parent.width - 32
            spacing: 12
            bottomPadding: account.pendingIds.length > 0 ? 12 : 0

            Repeater {
                model: account.pendingIds

                PendingPhoneBanner {
                    required property string modelData

                    width: parent ? parent.width : 0
                    deviceId: modelData
                    compact: true
                }
            }
        }
        SkeletonRows {
            objectName: "devicesSkeleton"
            visible: account.devicesStatus === "loading"
            width: parent.width
            rows: 2
            square: true
            shrinkWrap: true
        }
        Notice {
            objectName: "devicesError"
            x: 20
            width: parent.width - 40
            visible: account.devicesStatus === "failed"
            isError: true
            message: visible ? Texts.l10n.device("devicesError") : ""
        }
        PbxCard {
            objectName: "devicesCard"
            x: 16
            width: parent.width - 32
            height: deviceColumn.implicitHeight
            visible: account.listedDevices.length > 0
            clip: true

            Column {
                id: deviceColumn

                width: parent.width

                // The delegates read this file's ids, which Qt 6.4's qmllint cannot see across a component's edge.
                // qmllint disable unqualified
                Repeater {
                    model: account.listedDevices

                    DeviceRow {
                        required property var modelData
                        required property int index

                        width: deviceColumn.width
                        device: modelData
                        divided: index > 0
                    }
                }
                // qmllint enable unqualified
            }
        }
        Notice {
            objectName: "disconnectError"
            x: 20
            width: parent.width - 40
            visible: account.disconnectFailed
            topPadding: 12
            isError: true
            message: visible ? Texts.l10n.device("deviceDisconnectError") : ""
        }
        Item { width: 1; height: 24 }
        Row {
            x: 16
            width: parent.width - 32
            spacing: 8

            PbxButton {
                id: disconnectButton

                objectName: "disconnectThisButton"
                width: (parent.width - 8) / 2
                height: 44
                kind: "outlined"
                text: account.disconnectLabel
                iconColor: PbxTheme.colors.danger
                onClicked: screen.confirmDisconnect()
            }
            PbxButton {
                objectName: "signOutButton"
                width: (parent.width - 8) / 2
                height: 44
                kind: "outlined"
                text: Texts.l10n.text("signOut")
                onClicked: account.signOut()
            }
        }
        Item { width: 1; height: 12 }
        PrivacyPolicyLink {
            anchors.horizontalCenter: parent.horizontalCenter
        }
    }

    // A row of the settings card: the label, the value (after an optional presence mark) and a chevron.
    component SettingRow: Rectangle {
        id: row

        property string label
        property string value
        property string mark
        // A divider along the top edge (every row but the first of the card).
        property bool divided: false

        signal tapped()

        width: parent ? parent.width : 0
        height: visible ? Math.max(52, line.implicitHeight + 24) : 0
        color: tap.pressed ? PbxTheme.colors.muted : "transparent"
        opacity: enabled ? 1 : 0.5
        activeFocusOnTab: true
        Accessible.role: Accessible.Button
        Accessible.name: row.label + ": " + row.value
        Accessible.onPressAction: if (row.enabled) row.tapped()
        Keys.onPressed: function(event) {
            if (event.key === Qt.Key_Return || event.key === Qt.Key_Enter || event.key === Qt.Key_Space) {
                event.accepted = true
                if (!event.isAutoRepeat && row.enabled)
                    row.tapped()
            }
        }

        TapHandler {
            id: tap

            onTapped: row.tapped()
        }
        PbxFocusRing { shown: row.activeFocus; radius: 0 }
        PbxRowDivider {
            visible: row.divided
            width: parent.width
            inset: 16
        }

        Row {
            id: line

            x: 16
            width: parent.width - 32
            anchors.verticalCenter: parent.verticalCenter
            spacing: 8

            PbxText {
                width: parent.width - valueRow.width - 16 - 20
                elide: Text.ElideRight
                textStyle: PbxTheme.type.bodyLarge
                text: row.label
            }
            Row {
                id: valueRow

                anchors.verticalCenter: parent.verticalCenter
                spacing: 8

                PresenceMark {
                    anchors.verticalCenter: parent.verticalCenter
                    visible: row.mark.length > 0
                    shape: row.mark.length > 0 ? row.mark : "available"
                    size: 10
                    ringColour: PbxTheme.colors.surface
                }
                PbxText {
                    textStyle: PbxTheme.type.bodyMedium
                    color: PbxTheme.colors.textMuted
                    text: row.value
                }
            }
            PbxIcon {
                anchors.verticalCenter: parent.verticalCenter
                name: "chevron-right"
                size: 16
                color: PbxTheme.colors.textMuted
            }
        }
    }

    // One phone or computer of the number.
    component DeviceRow: Item {
        id: deviceRow

        property var device: ({})
        property bool divided: false

        implicitHeight: Math.max(64, column.implicitHeight + 20)

        PbxRowDivider {
            visible: deviceRow.divided
            width: parent.width
            inset: 16
        }
        PbxIconTile {
            x: 16
            anchors.verticalCenter: parent.verticalCenter
            size: 40
            tone: "muted"
            icon: deviceRow.device.computer ? "monitor" : "smartphone"
        }
        Column {
            id: column

            x: 68
            width: parent.width - 68 - (revoke.visible ? revoke.width + 8 : 16)
            anchors.verticalCenter: parent.verticalCenter
            spacing: 2

            Row {
                width: parent.width
                spacing: 8

                PbxText {
                    width: Math.min(implicitWidth, parent.width - (tag.visible ? tag.width + 8 : 0))
                    elide: Text.ElideRight
                    textStyle: PbxTheme.type.withSize(PbxTheme.type.titleSmall, 15, 20)
                    text: deviceRow.device.name || ""
                }
                Rectangle {
                    id: tag

                    anchors.verticalCenter: parent.verticalCenter
                    visible: (deviceRow.device.tag || "").length > 0
                    width: tagText.implicitWidth + 12
                    height: tagText.implicitHeight + 4
                    radius: 6
                    color: PbxTheme.colors.primarySoft

                    PbxText {
                        id: tagText

                        anchors.centerIn: parent
                        textStyle: PbxTheme.type.withWeight(PbxTheme.type.labelSmall, 600)
                        color: PbxTheme.colors.onPrimarySoft
                        text: deviceRow.device.tag || ""
                    }
                }
            }
            PbxText {
                objectName: "deviceStatus"
                width: parent.width
                wrapMode: Text.Wrap
                textStyle: PbxTheme.type.withSize(PbxTheme.type.bodySmall, 13, 18)
                color: PbxTheme.colors.textMuted
                text: deviceRow.device.status || ""
            }
            Row {
                visible: deviceRow.device.limited === true
                width: parent.width
                spacing: 6

                PbxIcon {
                    anchors.verticalCenter: parent.verticalCenter
                    name: "clock"
                    size: 14
                    color: PbxTheme.colors.warning
                }
                PbxText {
                    width: parent.width - 20
                    wrapMode: Text.Wrap
                    textStyle: PbxTheme.type.withSize(PbxTheme.type.bodySmall, 13, 18)
                    color: PbxTheme.colors.textMuted
                    text: deviceRow.device.contentLine || ""
                }
            }
        }
        PendingRevoke {
            id: revoke

            anchors.right: parent.right
            anchors.rightMargin: 8
            anchors.verticalCenter: parent.verticalCenter
            visible: deviceRow.device.canDisconnect === true
            deviceId: deviceRow.device.id || ""
        }
    }

    // The Disconnect button of another device's row: asks first, then reports the outcome.
    component PendingRevoke: PbxButton {
        id: revokeButton

        property string deviceId

        objectName: "deviceDisconnectButton"
        kind: "text"
        iconColor: PbxTheme.colors.danger
        enabled: !trust.busy
        text: Texts.l10n.text("disconnect")
        onClicked: {
            const form = PbxDialogs.showPbxConfirm(revokeButton, trust.revokeMessage, Texts.l10n.text("cancel"),
                                                   Texts.l10n.text("disconnect"), trust.revokeTitle)
            if (form)
                form.done.connect(function(ok) { if (ok === true) trust.revoke() })
        }

        DeviceTrustModel {
            id: trust

            deviceId: revokeButton.deviceId
            onDone: function(message) { PbxDialogs.showPbxSnack(revokeButton, message) }
        }
    }
}
