import QtQuick
import Velloquin

// The controls of the kit in every state, for a look at both themes, both languages and both forms.
// Scrolls when the window is too small for it.
Rectangle {
    id: sample

    color: PbxTheme.colors.background

    // Opens one of the kit's forms over the sample: options, actions, confirm, prompt, panel or snack.
    function openForm(name) {
        const options = [{ value: "pl", label: "Polski" }, { value: "en", label: "English", detail: "United Kingdom" },
                         { value: "away", label: "Away", leading: "away" }]
        switch (name) {
        case "options":
            PbxDialogs.showPbxOptions(select, options, "en", "Language",
                                      { subtitle: "Shown in the whole application", closeLabel: "Close",
                                        footnote: "Follows the system when not chosen.", footnoteIcon: "info" })
            break
        case "actions":
            PbxDialogs.showPbxActions(sample, [{ value: 1, label: "Rename", icon: "square-pen" },
                                               { value: 2, label: "Move", icon: "folder", detail: "To another folder" },
                                               { value: 3, label: "Delete", icon: "x", destructive: true }],
                                      { title: "report.pdf", note: "1.2 MB" })
            break
        case "confirm":
            PbxDialogs.showPbxConfirm(sample, "This computer will no longer receive calls or messages.", "Cancel",
                                      "Disconnect", "Disconnect this computer?",
                                      { icon: "shield", points: [{ icon: "phone", text: "Calls stop ringing here." }] })
            break
        case "prompt":
            PbxDialogs.showPbxTextSheet(sample, "Cancel", "Rename", "File name", function(text) { return undefined },
                                        "Rename file", { initial: "report.final.pdf" })
            break
        case "panel":
            PbxDialogs.showPbxPanel(sample, panelContent, Qt.size(520, 560))
            break
        case "snack":
            PbxDialogs.showPbxSnack(sample, "Moved to the trash.", { actionLabel: "Undo", onAction: function() {} })
            break
        }
    }

    Component {
        id: panelContent

        Item {
            implicitHeight: 320

            PbxEmptyState {
                anchors.centerIn: parent
                width: 300
                icon: "folder"
                title: "Nothing here yet"
                body: "Files you add show up here."
                actionLabel: "Add a file"
            }
        }
    }

    Flickable {
        anchors.fill: parent
        contentWidth: width
        contentHeight: column.height + 48
        boundsBehavior: Flickable.StopAtBounds

        Column {
            id: column

            x: 24
            y: 24
            width: sample.width - 48
            spacing: 16

            PbxText { textStyle: PbxTheme.type.headlineMedium; text: "Headline 0123456789" }
            PbxText { width: parent.width; wrapMode: Text.Wrap; textStyle: PbxTheme.type.lead; text: "Lead paragraph under a title, 1111 and 8888 line up." }
            PbxText { textStyle: PbxTheme.type.technical; text: "pbx.example.com  AB:CD:EF:01" }
            PbxText { textStyle: PbxTheme.type.groupHeader; text: "GROUP HEADER" }

            // Buttons of one width, so that each stands at a known place: x = 24 + 132 * n.
            Flow {
                width: parent.width
                spacing: 12
                PbxButton { width: 120; text: "Filled"; iconName: "phone" }
                PbxButton { width: 120; text: "Disabled"; enabled: false }
                PbxButton { width: 120; kind: "outlined"; text: "Outlined" }
                PbxButton { width: 120; kind: "text"; text: "Text" }
                PbxButton { width: 120; destructive: true; text: "Sign out" }
                PbxButton { kind: "icon"; iconName: "square-pen" }
                PbxButton { small: true; text: "Small" }
            }

            Flow {
                width: parent.width
                spacing: 12
                PbxTextField { label: "Number"; text: "201" }
                PbxTextField { label: "App password"; helperText: "From the employee portal" }
                PbxTextField { label: "PBX address"; text: "pbx"; errorText: "Enter a full address" }
                PbxTextField { hint: "Search"; enabled: false }
            }

            Flow {
                width: parent.width
                spacing: 24
                PbxSwitch { checked: true }
                PbxSwitch { checked: false }
                PbxProgressBar { y: 14; value: 0.4 }
                PbxCard {
                    width: 200
                    height: 64
                    Column {
                        anchors.fill: parent
                        PbxText { x: 16; height: 31; textStyle: PbxTheme.type.titleSmall; text: "Card row" }
                        PbxDivider { width: parent.width; inset: 16 }
                        PbxText { x: 16; height: 32; textStyle: PbxTheme.type.bodyMedium; text: "Second row" }
                    }
                }
            }

            Row {
                spacing: 16
                Repeater {
                    model: ["message-square", "phone", "users", "folder", "user"]
                    PbxIcon { required property string modelData; name: modelData }
                }
                PbxSpinner {}
            }
    
            Flow {
                width: parent.width
                spacing: 16

                PbxSelect {
                    id: select

                    width: 240
                    label: Texts.l10n.text("language")
                    options: [{ value: "pl", label: "Polski" }, { value: "en", label: "English" }]
                    value: Texts.language
                }
                PbxSegmented {
                    width: 320
                    options: [{ value: 1, label: "History" }, { value: 2, label: "Keypad" },
                              { value: 3, label: "Voicemail", count: 3, countLabel: "3 not heard" }]
                    selected: 2
                }
                PbxQuietFilter {
                    width: 300
                    options: [{ value: "all", label: "All" }, { value: "missed", label: "Missed", count: 120 }]
                    selected: "all"
                }
                Row {
                    spacing: 8
                    PbxSelectionMark { selected: false; multiple: true }
                    PbxSelectionMark { selected: true; multiple: true }
                    PbxSelectionMark { selected: false }
                    PbxSelectionMark { selected: true }
                }
            }

            Flow {
                width: parent.width
                spacing: 16

                Row {
                    spacing: 8
                    PbxCountBadge { count: 1 }
                    PbxCountBadge { count: 42; quiet: true }
                    PbxCountBadge { count: 250; tone: "danger" }
                }
                Row {
                    spacing: 12
                    PbxAvatar { name: "Anna Nowak"; size: 40; presence: "available" }
                    PbxAvatar { name: "Bob"; size: 44; tone: "muted"; presence: "busy" }
                    PbxAvatar { name: "42"; size: 44; presence: "away" }
                    PbxAvatar { name: "Celina"; size: 48; square: true; presence: "doNotDisturb" }
                    PbxAvatar { name: "Dorota"; size: 48; presence: "ringing" }
                    PbxAvatar { name: "Ewa"; size: 48; presence: "unavailable" }
                }
                Row {
                    spacing: 8
                    PbxIconTile { icon: "phone"; size: 40; tone: "primary" }
                    PbxIconTile { icon: "shield"; size: 44; tone: "warning" }
                    PbxIconTile { icon: "x"; size: 56; tone: "destructive" }
                }
                PrivacyPolicyLink {}
                PbxMeter { width: 120; value: 0.7 }
            }

            Flow {
                width: parent.width
                spacing: 16

                Column {
                    width: 300
                    spacing: 8
                    PbxStatusLine { width: parent.width; message: "Ready for calls, number 201"; tone: "ready" }
                    PbxStatusLine { width: parent.width; message: "Connecting to the PBX..."; tone: "pending"; busy: true }
                    PbxStatusLine { width: parent.width; message: "Phone is off"; tone: "idle"; actionLabel: "Retry" }
                    PbxStatusLine { width: parent.width; message: "The number is busy."; tone: "broken" }
                    Notice { width: parent.width; message: "The code has expired."; isError: true }
                }
                PbxInfoBanner { width: 300; title: "Limited"; body: "Some content is hidden."; warning: true }
                PbxDecisionBanner {
                    width: 340
                    title: "Confirm this device"
                    body: "Messages stay hidden until you confirm."
                    icon: "shield"
                    tone: "primary"
                    PbxButton { kind: "outlined"; small: true; text: "Later" }
                    PbxButton { small: true; text: "Confirm" }
                }
                Rectangle {
                    width: 260
                    height: 64
                    radius: 12
                    color: PbxTheme.colors.night
                    PbxLogo { x: 12; anchors.verticalCenter: parent.verticalCenter; size: 18 }
                    LanguageMenu { anchors.right: parent.right; anchors.verticalCenter: parent.verticalCenter; nightSurface: true }
                }
                LanguageMenu {}
            }

            Flow {
                width: parent.width
                spacing: 16

                PbxGroupCard {
                    width: 320
                    PbxListRow { width: parent.width; title: "Anna Nowak"; meta: "201"; subtitle: "Available"; tappable: true }
                    PbxListRow { width: parent.width; title: "Reception"; subtitle: "Queue"; selected: true }
                }
                PbxFactsCard {
                    width: 300
                    facts: [{ label: "Number", value: "201" }, { label: "Fingerprint", value: "AB12 CD34", mono: true }]
                }
                PbxSearchField { width: 260; hint: "Search" }
                PbxTabBar {
                    width: 360
                    items: [{ icon: "phone", label: "Calls", badge: 2, badgeLabel: "2 not heard" },
                            { icon: "users", label: "Contacts" }, { icon: "user", label: "Account" }]
                    selected: 0
                }
            }
        }
    }

    PbxSnackHost {}
}
