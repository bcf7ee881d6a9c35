import QtQuick
import Velloquin

// The Phone segment of the contacts page (phones only): until access to the phone's contacts is
// granted, what the segment is for and the button that asks (or opens the settings when asking is no
// longer possible); then the contacts with a number that can be called, with the banners that apply.
// A contact of several numbers opens a picker; a number the PBX will not connect offers the contact's
// card on the phone.
Column {
    id: view

    // Trimmed and lower-cased by the contacts page.
    property string query
    readonly property var intro: phone.intro
    readonly property var list: phone.list

    function call(entry) {
        const choices = phone.choices(entry.id)
        if (choices.length === 0) {
            phone.call(entry.id, "")
            return
        }
        const picker = PbxDialogs.showPbxActions(view, choices, {
            title: entry.name, note: Texts.l10n.text("phoneContactsPickerNote")
        })
        picker.done.connect(value => {
            if (value !== undefined)
                phone.call(entry.id, value)
        })
    }

    PhoneContactsModel {
        id: phone

        query: view.query
        onMessage: text => PbxDialogs.showPbxSnack(view, text)
        onHandsetOffered: (id, title, body, openLabel, cancelLabel) => {
            const sheet = PbxDialogs.showPbxConfirm(view, body, cancelLabel, openLabel, title,
                                                    { icon: "triangle-alert", warning: true })
            sheet.done.connect(yes => {
                if (yes)
                    phone.openCard(id)
            })
        }
    }

    SkeletonRows {
        width: parent.width
        visible: phone.shows === "waiting" || (phone.shows === "list" && view.list.shows === "loading")
        rows: 6
        shrinkWrap: true
    }

    Column {
        x: 16
        width: parent.width - 32
        visible: phone.shows === "intro"
        topPadding: 8

        PbxText {
            width: parent.width
            wrapMode: Text.Wrap
            textStyle: PbxTheme.type.titleLarge
            text: view.intro.header || ""
            Accessible.role: Accessible.Heading
            Accessible.name: text
        }
        Item { width: 1; height: 8 }
        PbxText {
            width: parent.width
            wrapMode: Text.Wrap
            textStyle: PbxTheme.type.bodyMedium
            text: view.intro.lead || ""
        }
        Item { width: 1; height: 20 }
        PbxFactLine {
            width: parent.width
            icon: "building-2"
            text: view.intro.facts ? view.intro.facts[0] : ""
        }
        PbxFactLine {
            width: parent.width
            icon: "lock"
            text: view.intro.facts ? view.intro.facts[1] : ""
        }
        Notice {
            width: parent.width
            visible: (view.intro.notice || "").length > 0
            isError: true
            message: view.intro.notice || ""
        }
        Item { width: 1; height: 16 }
        PbxButton {
            width: parent.width
            text: view.intro.button || ""
            iconName: view.intro.opensSettings ? "settings" : "contact-round"
            enabled: !view.intro.asking
            onClicked: view.intro.opensSettings ? phone.openSettings() : phone.ask()
        }
    }

    FailureView {
        width: parent.width
        height: implicitHeight
        visible: phone.shows === "list" && view.list.shows === "failed"
        message: view.list.failure || ""
        retry: () => phone.retry()
    }
    EmptyStateView {
        width: parent.width
        height: implicitHeight
        visible: phone.shows === "list" && view.list.shows === "empty"
        icon: "contact-round"
        title: view.list.emptyTitle || ""
        body: view.list.emptyBody || ""
    }

    Column {
        x: 16
        width: parent.width - 32
        visible: phone.shows === "list" && view.list.shows === "rows"
        spacing: 8
        bottomPadding: 8

        PbxInfoBanner {
            width: parent.width
            visible: !!view.list.callingOff
            title: view.list.callingOff ? view.list.callingOff.title : ""
            body: view.list.callingOff ? view.list.callingOff.body : ""
        }
        PbxInfoBanner {
            width: parent.width
            visible: (view.list.limited || "").length > 0
            body: view.list.limited || ""

            PbxButton {
                kind: "outlined"
                small: true
                iconName: "settings"
                text: view.list.settingsLabel || ""
                onClicked: phone.openSettings()
            }
        }
        PbxInfoBanner {
            width: parent.width
            visible: (view.list.banner || "").length > 0
            body: view.list.banner || ""
        }
    }

    // The delegate reads this file's ids, which Qt 6.4's qmllint cannot see across a component's edge.
    // qmllint disable unqualified
    Repeater {
        model: phone.shows === "list" && view.list.shows === "rows" ? view.list.rows : []

        delegate: ContactRow {
            id: contactRow

            required property var modelData
            required property int index

            width: view.width
            entry: contactRow.modelData
            divided: contactRow.index > 0
            canDial: phone.canCall
            onCall: view.call(contactRow.modelData)
        }
    }
    // qmllint enable unqualified
}
