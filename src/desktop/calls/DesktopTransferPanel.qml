import QtQuick
import Velloquin

// The call dock's transfer and add-a-person panel: a colleague of the team list or a typed number is
// chosen, then talked to first (an attended transfer, or the person added to a conference) or handed
// the call at once. It only chooses and asks the phone; the dock shows what follows. A chosen target
// stays chosen while the search changes; whether a colleague is on a call is taken when chosen.
Item {
    id: panel

    property var panelLayer: null
    property int purpose: PhoneEnums.Transfer
    property string query: ""
    property string number: ""
    property string name: ""
    property bool busy: false

    readonly property bool adding: purpose === PhoneEnums.Conference
    readonly property var list: directory.targets

    function select(entry) {
        panel.number = entry.number
        panel.name = entry.member ? entry.name : ""
        panel.busy = entry.member ? entry.busy === true : false
    }
    function finish() {
        if (panel.panelLayer)
            panel.panelLayer.close()
    }
    function talkFirst() {
        if (panel.adding)
            CallViews.addPerson(panel.number, panel.name)
        else
            CallViews.beginConsultation(panel.number, panel.name)
        panel.finish()
    }
    function transferNow() {
        CallViews.transferNow(panel.number)
        panel.finish()
    }

    objectName: "desktopTransferPanel"
    implicitHeight: 480

    CallDirectory {
        id: directory

        purpose: panel.purpose
        query: panel.query
        selectedNumber: panel.number
        selectedBusy: panel.busy
    }

    PbxSearchField {
        id: search

        objectName: "desktopTransferSearch"
        x: 20
        width: parent.width - 40
        height: 40
        autofocus: true
        hint: Texts.l10n.text(panel.adding ? "transferAddSearchHint" : "transferSearchHint")
        onChanged: text => panel.query = text
    }

    Item {
        id: listArea

        y: search.height + 8
        width: parent.width
        height: actions.y - y - 8

        Notice {
            objectName: "desktopTransferFailed"
            anchors.centerIn: parent
            width: parent.width - 40
            visible: panel.list.shows === "failed"
            isError: true
            message: Texts.l10n.text("transferListFailed")
        }
        PbxSpinner {
            anchors.centerIn: parent
            visible: panel.list.shows === "loading"
        }
        ListView {
            id: rows

            objectName: "desktopTransferTargets"
            anchors.fill: parent
            anchors.leftMargin: 8
            anchors.rightMargin: 8
            visible: panel.list.shows === "rows"
            clip: true
            spacing: 2
            model: panel.list.rows || []
            boundsBehavior: Flickable.StopAtBounds
            // The delegate and the footer read this file's ids, which Qt 6.4's qmllint cannot see across
            // a component's edge.
            // qmllint disable unqualified
            delegate: TargetRow {
                required property var modelData

                objectName: "desktopTarget-" + modelData.number
                width: rows.width
                // The panel's rows carry no note of their own; the note under the buttons speaks.
                entry: Object.assign({}, modelData, {"note": ""})
                onTapped: panel.select(modelData)
            }
            footer: Notice {
                objectName: "desktopTransferNoResults"
                x: 12
                width: rows.width - 24
                visible: panel.list.noResults === true
                height: visible ? implicitHeight + 16 : 0
                message: Texts.l10n.text("transferNoResults")
            }
            // qmllint enable unqualified
        }
    }

    Column {
        id: actions

        x: 20
        y: parent.height - height
        width: parent.width - 40
        spacing: 10

        Row {
            width: parent.width
            spacing: 8

            PbxButton {
                objectName: "desktopTalkFirst"
                width: panel.adding ? parent.width : (parent.width - 8) / 2
                height: 36
                small: true
                text: Texts.l10n.text(panel.adding ? "transferCallAndAdd" : "transferTalkFirst")
                enabled: panel.number.length > 0
                onClicked: panel.talkFirst()
            }
            PbxButton {
                objectName: "desktopTransferNow"
                visible: !panel.adding
                width: (parent.width - 8) / 2
                height: 36
                small: true
                kind: "outlined"
                text: Texts.l10n.text("transferNow")
                enabled: panel.number.length > 0 && !panel.busy
                onClicked: panel.transferNow()
            }
        }
        PbxText {
            objectName: "desktopTransferNote"
            width: parent.width
            wrapMode: Text.Wrap
            textStyle: PbxTheme.type.bodySmall
            color: PbxTheme.colors.textMuted
            text: Texts.l10n.text(panel.adding ? "desktopTransferAddNote"
                                               : (panel.busy ? "transferBusyHint" : "desktopTransferWaitNote"))
        }
    }
}
