import QtQuick
import Velloquin

// The desktop settings: account, sound and devices, notifications, keyboard shortcuts and general, in
// this order. From 720 pixels of its own width a section column (with the call dock at its foot during
// a call) beside the chosen section, which starts at the account each time; narrower, one list of all
// five. Every control applies its change at once.
Item {
    id: screen

    readonly property bool wide: width >= 720
    property string chosen: "account"

    objectName: "desktopSettingsScreen"

    // The sections' components and the delegates read the screen and its model by id.
    // qmllint disable unqualified

    DesktopSettingsModel {
        id: settings

        objectName: "settingsModel"
    }

    // The wide layout: the section column and the chosen section.
    Item {
        anchors.fill: parent
        visible: screen.wide

        Rectangle {
            id: column

            objectName: "settingsSectionColumn"
            width: 232
            height: parent.height
            color: PbxTheme.colors.surface
            Accessible.role: Accessible.Grouping
            Accessible.name: Texts.l10n.text("deskSettingsSections")

            Rectangle {
                anchors.right: parent.right
                width: 1
                height: parent.height
                color: PbxTheme.colors.divider
            }
            DesktopDragArea {
                id: header

                width: parent.width - 1
                height: 56

                PbxText {
                    x: 20
                    anchors.verticalCenter: parent.verticalCenter
                    textStyle: PbxTheme.type.withSize(PbxTheme.type.titleLarge, 20, 26)
                    text: Texts.l10n.text("deskSettings")
                    Accessible.role: Accessible.Heading
                    Accessible.name: text
                }
            }
            ListView {
                y: header.height
                width: parent.width - 1
                height: parent.height - header.height - dock.height
                clip: true
                boundsBehavior: Flickable.StopAtBounds
                model: settings.sections
                spacing: 2
                delegate: SectionItem {
                    required property var modelData

                    x: 8
                    width: ListView.view.width - 16
                    key: modelData.key
                    label: modelData.label
                    icon: modelData.icon
                }
            }
            DesktopDockSlot {
                id: dock

                objectName: "settingsDockSlot"
                y: parent.height - height
                width: parent.width - 1
            }
        }
        Item {
            x: column.width
            width: Math.min(720, parent.width - column.width)
            height: parent.height

            Column {
                visible: screen.chosen === "account"
                anchors.fill: parent

                SectionTitle {
                    id: accountTitle

                    text: Texts.l10n.text("deskSectionAccount")
                }
                Loader {
                    width: parent.width
                    height: parent.height - accountTitle.height
                    active: screen.wide && screen.chosen === "account"
                    sourceComponent: DesktopAccountSection {}
                }
            }
            Flickable {
                objectName: "settingsSectionScroll"
                visible: screen.chosen !== "account"
                anchors.fill: parent
                contentHeight: sectionColumn.height
                clip: true
                boundsBehavior: Flickable.StopAtBounds

                Column {
                    id: sectionColumn

                    width: parent.width
                    bottomPadding: 32

                    SectionTitle {
                        text: {
                            const entry = settings.sections.find(s => s.key === screen.chosen)
                            return entry ? entry.label : ""
                        }
                    }
                    Loader {
                        x: 32
                        width: parent.width - 64
                        active: screen.wide && screen.chosen !== "account"
                        sourceComponent: screen.bodyOf(screen.chosen)
                    }
                }
            }
        }
    }

    // The narrow layout: all five sections in one list. The Loader makes the list below the breakpoint
    // and ends it above: the list, its delegates and their sections stay objects of this screen and go
    // with it. An emptied Repeater model would instead hand the delegates it drops to the application
    // object for a later deletion, and those still waiting when the screen ends outlive its engine.
    Loader {
        anchors.fill: parent
        active: !screen.wide
        sourceComponent: Flickable {
            objectName: "settingsSingleList"
            contentHeight: single.height
            clip: true
            boundsBehavior: Flickable.StopAtBounds

            Column {
                id: single

                width: parent.width
                bottomPadding: 32

                Repeater {
                    model: settings.sections

                    Column {
                        id: block

                        required property var modelData

                        width: single.width

                        PbxGroupHeader {
                            x: 20
                            width: parent.width - 40
                            title: block.modelData.label
                        }
                        Loader {
                            x: block.modelData.key === "account" ? 0 : 20
                            width: block.modelData.key === "account" ? parent.width : parent.width - 40
                            height: block.modelData.key === "account" ? 640 : (item ? item.implicitHeight : 0)
                            sourceComponent: block.modelData.key === "account" ? accountScreen
                                                                               : screen.bodyOf(block.modelData.key)
                        }
                    }
                }
            }
        }
    }

    function bodyOf(key) {
        switch (key) {
        case "sound": return soundBody
        case "notifications": return notificationsBody
        case "shortcuts": return shortcutsBody
        case "general": return generalBody
        }
        return null
    }

    Component {
        id: accountScreen

        AccountScreen {}
    }
    Component {
        id: shortcutsBody

        DesktopShortcutList {
            isMac: settings.mac
            wide: false
        }
    }

    // Sound and devices.
    Component {
        id: soundBody

        Column {
            objectName: "soundSection"
            spacing: 0

            PbxText {
                width: parent.width
                wrapMode: Text.Wrap
                textStyle: PbxTheme.type.lead
                color: PbxTheme.colors.textMuted
                text: Texts.l10n.text("deskSoundLead")
            }
            Item { width: 1; height: 20 }
            SoundDeviceChoice { width: parent.width }
            Group {
                title: Texts.l10n.text("deskRingtone")

                SettingsRow {
                    title: Texts.l10n.text("deskRingTitle")
                    body: Texts.l10n.text("deskRingBody")
                    trailing: PbxButton {
                        objectName: "testSoundButton"
                        height: 36
                        kind: "outlined"
                        small: true
                        iconName: "volume-2"
                        enabled: !settings.testing
                        text: Texts.l10n.text("deskTestSound")
                        onClicked: settings.playTestSound()
                    }
                }
            }
            Item { width: 1; height: 16 }
            Note { text: Texts.l10n.text("deskMicrophoneNote") }
        }
    }

    // Notifications: do-not-disturb and how chat and calls reach this computer.
    Component {
        id: notificationsBody

        Column {
            objectName: "notificationsSection"

            Rectangle {
                objectName: "quietBox"
                width: parent.width
                height: quietRow.implicitHeight + 32
                radius: 12
                color: settings.quietInForce ? PbxTheme.colors.primarySoft : PbxTheme.colors.surface
                border.width: settings.quietInForce ? 0 : 1
                border.color: PbxTheme.colors.divider
                Accessible.role: Accessible.StaticText
                Accessible.name: settings.quietTitle + ", " + settings.quietText

                PbxLiveRegion {
                    target: parent
                    text: settings.quietTitle + ", " + settings.quietText
                }

                Row {
                    id: quietRow

                    x: 16
                    y: 16
                    width: parent.width - 32
                    spacing: 12

                    Rectangle {
                        width: 36
                        height: 36
                        radius: PbxTheme.desktopControlRadius
                        color: settings.quietInForce ? PbxTheme.colors.primary : PbxTheme.colors.muted

                        PbxIcon {
                            anchors.centerIn: parent
                            name: settings.quietInForce ? "moon" : "bell"
                            size: 18
                            color: settings.quietInForce ? PbxTheme.colors.onPrimary : PbxTheme.colors.textMuted
                        }
                    }
                    Column {
                        width: parent.width - 48 - (turnOff.visible ? turnOff.width + 12 : 0)
                        spacing: 2

                        PbxText {
                            objectName: "quietTitle"
                            width: parent.width
                            wrapMode: Text.Wrap
                            textStyle: PbxTheme.type.titleSmall
                            text: settings.quietTitle
                        }
                        PbxText {
                            objectName: "quietText"
                            width: parent.width
                            wrapMode: Text.Wrap
                            textStyle: PbxTheme.type.bodySmall
                            color: PbxTheme.colors.textMuted
                            text: settings.quietText
                        }
                        Item { width: 1; height: 10 }
                        Flow {
                            width: parent.width
                            spacing: 8

                            Chip {
                                objectName: "quietHourChip"
                                text: Texts.l10n.text("deskQuietHour")
                                onClicked: settings.quietForHour()
                            }
                            Chip {
                                objectName: "quietTomorrowChip"
                                text: Texts.l10n.text("deskQuietTomorrow")
                                onClicked: settings.quietTillTomorrow()
                            }
                        }
                    }
                    Chip {
                        id: turnOff

                        objectName: "quietOffButton"
                        visible: settings.quietInForce
                        text: Texts.l10n.text("deskQuietTurnOff")
                        onClicked: settings.quietOff()
                    }
                }
            }
            Item { width: 1; height: 12 }
            RowsCard {
                SwitchRow {
                    objectName: "declineSwitchRow"
                    title: Texts.l10n.text("deskDeclineTitle")
                    body: Texts.l10n.text("deskDeclineBody")
                    value: settings.declineWhenQuiet
                    onToggle: function(on) { settings.setDeclineWhenQuiet(on) }
                }
            }
            Group {
                title: Texts.l10n.text("deskChat")

                SwitchRow {
                    objectName: "chatSoundRow"
                    title: Texts.l10n.text("deskChatSound")
                    value: settings.chatSound
                    onToggle: function(on) { settings.setChatSound(on) }
                }
            }
            Group {
                title: Texts.l10n.text("deskCalls")

                SwitchRow {
                    objectName: "incomingOverRow"
                    title: Texts.l10n.text("deskOverTitle")
                    body: Texts.l10n.text("deskOverBody")
                    value: settings.incomingOverOtherWindows
                    onToggle: function(on) { settings.setIncomingOverOtherWindows(on) }
                }
                SwitchRow {
                    objectName: "miniWindowRow"
                    title: Texts.l10n.text("deskMiniTitle")
                    body: Texts.l10n.text("deskMiniBody")
                    value: settings.miniWindowDuringCall
                    onToggle: function(on) { settings.setMiniWindowDuringCall(on) }
                }
            }
        }
    }

    // General: ringing while Velloquin runs, startup, appearance and language, updates, this computer.
    Component {
        id: generalBody

        Column {
            objectName: "generalSection"

            PbxInfoBanner {
                width: parent.width
                icon: "bell-ring"
                title: Texts.l10n.text("deskRingsTitle")
                body: settings.ringsBody
            }
            Group {
                title: Texts.l10n.text("deskStartup")

                SwitchRow {
                    objectName: "launchSwitchRow"
                    visible: settings.launchOffered
                    title: Texts.l10n.text(settings.mac ? "deskLaunchMac" : "deskLaunchWindows")
                    body: Texts.l10n.text(settings.mac ? "deskLaunchMacBody" : "deskLaunchWindowsBody")
                    value: settings.launchAtLogin
                    enabled: settings.launchKnown
                    onToggle: function(on) { settings.setLaunchAtLogin(on) }
                }
                // Without a notification area nothing would bring a hidden window back: the switch
                // says so and stays off.
                SwitchRow {
                    objectName: "keepSwitchRow"
                    title: Texts.l10n.text(settings.mac ? "deskKeepMac" : "deskKeepWindows")
                    body: Texts.l10n.text(settings.trayAvailable ? "deskKeepBody" : "deskKeepNoTray")
                    value: settings.keepInBackground && settings.trayAvailable
                    enabled: settings.trayAvailable
                    onToggle: function(on) { settings.setKeepInBackground(on) }
                }
            }
            Group {
                title: Texts.l10n.text("deskAppearance")

                SettingsRow {
                    title: Texts.l10n.text("deskTheme")
                    trailing: PbxSegmented {
                        objectName: "themeSegments"
                        width: 380
                        options: settings.themeOptions
                        selected: settings.themeMode
                        onChanged: function(value) { settings.chooseTheme(value) }
                    }
                }
                Column {
                    width: parent.width
                    padding: 16
                    spacing: 6

                    PbxSelect {
                        objectName: "languageSelect"
                        width: parent.width - 32
                        label: Texts.l10n.text("language")
                        options: settings.languageOptions
                        value: settings.language
                        onChanged: function(value) { settings.chooseLanguage(value) }
                    }
                    PbxText {
                        width: parent.width - 32
                        wrapMode: Text.Wrap
                        textStyle: PbxTheme.type.bodySmall
                        color: PbxTheme.colors.textMuted
                        text: Texts.l10n.text("deskVoicePrompts")
                    }
                }
            }
            Group {
                title: Texts.l10n.text("deskUpdates")

                Item {
                    width: parent.width
                    height: updates.implicitHeight + 24

                    DesktopUpdateSettingsRows {
                        id: updates

                        x: 16
                        y: 12
                        width: parent.width - 32
                    }
                }
                SettingsRow {
                    title: Texts.l10n.text("deskPrivacy")
                    trailing: PrivacyPolicyLink {}
                }
            }
            Group {
                objectName: "thisComputerGroup"
                title: Texts.l10n.text("deskThisComputer")
                visible: settings.signedIn

                SettingsRow {
                    title: Texts.l10n.text("deskNumber")
                    trailing: PbxText {
                        objectName: "thisComputerNumber"
                        textStyle: PbxTheme.type.technical
                        text: settings.number
                    }
                }
                SettingsRow {
                    title: Texts.l10n.text("pbx")
                    trailing: PbxText {
                        objectName: "thisComputerHost"
                        textStyle: PbxTheme.type.technical
                        text: settings.host
                    }
                }
            }
        }
    }

    // One entry of the section column.
    component SectionItem: Rectangle {
        id: item

        property string key
        property string label
        property string icon
        readonly property bool selected: screen.chosen === key

        objectName: "sectionItem_" + key
        height: 40
        radius: PbxTheme.desktopControlRadius
        color: selected ? PbxTheme.colors.primarySoft : mouse.containsMouse ? PbxTheme.colors.muted : "transparent"
        activeFocusOnTab: true
        Keys.onReturnPressed: screen.chosen = key
        Keys.onSpacePressed: screen.chosen = key
        Accessible.role: Accessible.PageTab
        Accessible.name: label
        Accessible.checkable: true
        Accessible.checked: selected
        Accessible.selectable: true
        Accessible.selected: selected
        Accessible.onPressAction: screen.chosen = key

        PbxIcon {
            x: 12
            anchors.verticalCenter: parent.verticalCenter
            name: item.icon
            size: 18
            color: item.selected ? PbxTheme.colors.onPrimarySoft : PbxTheme.colors.textMuted
        }
        PbxText {
            x: 42
            width: parent.width - 54
            anchors.verticalCenter: parent.verticalCenter
            elide: Text.ElideRight
            maximumLineCount: 1
            textStyle: PbxTheme.type.withWeight(PbxTheme.type.bodyMedium, item.selected ? 600 : 400)
            color: item.selected ? PbxTheme.colors.onPrimarySoft : PbxTheme.colors.text
            text: item.label
        }
        MouseArea {
            id: mouse

            anchors.fill: parent
            hoverEnabled: true
            cursorShape: Qt.PointingHandCursor
            onClicked: screen.chosen = item.key
        }
    }

    // The large heading of the shown section.
    component SectionTitle: Item {
        property alias text: title.text

        width: parent ? parent.width : 0
        height: 72

        PbxText {
            id: title

            x: 32
            y: 28
            width: parent.width - 64
            textStyle: PbxTheme.type.withSize(PbxTheme.type.titleLarge, 20, 26)
            Accessible.role: Accessible.Heading
            Accessible.name: text
        }
    }

    // A row: title, the body 2 pixels under it, and a trailing control.
    component SettingsRow: Item {
        id: row

        property string title
        property string body
        property Item trailing

        width: parent ? parent.width : 0
        implicitHeight: Math.max(32, texts.implicitHeight, trailing ? trailing.height : 0) + 24
        height: implicitHeight

        onTrailingChanged: if (trailing) { trailing.parent = row; trailing.anchors.right = row.right; trailing.anchors.rightMargin = 16; trailing.anchors.verticalCenter = row.verticalCenter }

        Column {
            id: texts

            x: 16
            anchors.verticalCenter: parent.verticalCenter
            width: parent.width - 32 - (row.trailing ? row.trailing.width + 16 : 0)
            spacing: 2

            PbxText {
                width: parent.width
                wrapMode: Text.Wrap
                textStyle: PbxTheme.type.labelLarge
                text: row.title
            }
            PbxText {
                visible: row.body.length > 0
                width: parent.width
                wrapMode: Text.Wrap
                textStyle: PbxTheme.type.bodySmall
                color: PbxTheme.colors.textMuted
                text: row.body
            }
        }
    }

    // A row with a switch; a tap anywhere on it writes the opposite value.
    component SwitchRow: Item {
        id: switchRow

        property string title
        property string body
        property bool value
        signal toggle(bool on)

        width: parent ? parent.width : 0
        implicitHeight: Math.max(32, switchTexts.implicitHeight) + 24
        height: implicitHeight
        activeFocusOnTab: enabled
        Keys.onSpacePressed: switchRow.toggle(!switchRow.value)
        Accessible.role: Accessible.CheckBox
        Accessible.name: title
        Accessible.description: body
        Accessible.checkable: true
        Accessible.checked: value
        Accessible.onToggleAction: switchRow.toggle(!switchRow.value)
        Accessible.onPressAction: switchRow.toggle(!switchRow.value)

        MouseArea {
            anchors.fill: parent
            enabled: switchRow.enabled
            cursorShape: Qt.PointingHandCursor
            onClicked: switchRow.toggle(!switchRow.value)
        }
        Column {
            id: switchTexts

            x: 16
            anchors.verticalCenter: parent.verticalCenter
            width: parent.width - 32 - 68
            spacing: 2
            opacity: switchRow.enabled ? 1 : 0.6

            PbxText {
                width: parent.width
                wrapMode: Text.Wrap
                textStyle: PbxTheme.type.labelLarge
                text: switchRow.title
            }
            PbxText {
                visible: switchRow.body.length > 0
                width: parent.width
                wrapMode: Text.Wrap
                textStyle: PbxTheme.type.bodySmall
                color: PbxTheme.colors.textMuted
                text: switchRow.body
            }
        }
        PbxSwitch {
            objectName: "switch"
            anchors.right: parent.right
            anchors.rightMargin: 16
            anchors.verticalCenter: parent.verticalCenter
            enabled: switchRow.enabled
            checked: switchRow.value
            focusPolicy: Qt.NoFocus
            Accessible.ignored: true
            onToggled: {
                const wanted = checked
                checked = Qt.binding(() => switchRow.value)
                switchRow.toggle(wanted)
            }
        }
    }

    // Rows in a bordered card, divided by lines.
    component RowsCard: Rectangle {
        id: card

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
        // A line above each shown row but the first shown. One line per row, shown or hidden with it: a
        // count of the shown rows would drop and remake the lines each time the card hides (as when the
        // screen ends its single list), handing the dropped ones to the application object.
        Repeater {
            model: Math.max(0, cardColumn.children.length - 1)

            Rectangle {
                id: line

                required property int index
                readonly property Item below: cardColumn.children[index + 1] ?? null

                visible: {
                    if (!line.below || !line.below.visible)
                        return false
                    for (let i = 0; i <= line.index; ++i) {
                        if (cardColumn.children[i].visible)
                            return true
                    }
                    return false
                }
                y: line.below ? line.below.y : 0
                width: card.width
                height: 1
                color: PbxTheme.colors.divider
            }
        }
    }

    // A heading with 24 pixels above and 8 below it, then a card of its rows.
    component Group: Column {
        id: group

        property string title
        default property alias rows: groupCard.rows

        width: parent ? parent.width : 0
        topPadding: 24

        PbxText {
            width: parent.width
            bottomPadding: 8
            textStyle: PbxTheme.type.titleSmall
            text: group.title
            Accessible.role: Accessible.Heading
            Accessible.name: text
        }
        RowsCard {
            id: groupCard
        }
    }

    // A small information icon and a muted text.
    component Note: Row {
        property alias text: noteText.text

        width: parent ? parent.width : 0
        spacing: 6

        PbxIcon {
            name: "info"
            size: 14
            color: PbxTheme.colors.textMuted
        }
        PbxText {
            id: noteText

            width: parent.width - 20
            wrapMode: Text.Wrap
            textStyle: PbxTheme.type.bodySmall
            color: PbxTheme.colors.textMuted
        }
    }

    // The outlined chip of the do-not-disturb box.
    component Chip: PbxButton {
        height: 32
        kind: "outlined"
        small: true
    }
    // qmllint enable unqualified
}
