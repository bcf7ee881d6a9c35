import QtQuick
import Velloquin

// Chooses where the current call goes: a colleague of the directory or a typed number, to transfer
// the call (talk first, or at once) or to add the person into a conference. It only chooses and hands
// the target to the phone; progress and failures show on the call screen. As a sheet over the call on
// phones, else as the page of "/call/transfer" and "/call/add" (on desktop at most 560 pixels wide).
Rectangle {
    id: picker

    objectName: "transferScreen"

    // Set by the route ("/call/transfer", "/call/add") or by the call screen's sheet.
    property int purpose: PhoneEnums.Transfer
    property bool asSheet: false
    property string typed: ""
    property string selectedNumber: ""
    property string selectedName: ""
    property bool selectedBusy: false

    readonly property bool adding: purpose === PhoneEnums.Conference
    readonly property var list: directory.targets
    readonly property string subtitle: {
        if (adding)
            return Texts.l10n.text("transferAddSubtitle")
        const phone = CallViews.phone
        if (phone.remoteName.length === 0 && phone.remoteNumber.length === 0)
            return ""
        return Texts.l10n.text("transferStillWithYou", {"name": CallViews.partyName})
    }

    // Closes the sheet, or leaves the page for the call.
    signal closeRequested()

    function close() {
        if (picker.asSheet) {
            picker.closeRequested()
        } else if (AppRouter.canPop) {
            AppRouter.pop()
        } else {
            AppRouter.go("/call")
        }
    }
    function select(entry) {
        picker.selectedNumber = entry.number
        picker.selectedName = entry.name
        picker.selectedBusy = entry.busy
    }
    function talkFirst() {
        CallViews.beginConsultation(picker.selectedNumber, picker.selectedName)
        picker.close()
    }
    function transferNow() {
        CallViews.transferNow(picker.selectedNumber)
        picker.close()
    }
    function addPerson() {
        CallViews.addPerson(picker.selectedNumber, picker.selectedName)
        picker.close()
    }

    color: asSheet ? "transparent" : PbxTheme.colors.background

    CallDirectory {
        id: directory
        purpose: picker.purpose
        query: picker.typed
        selectedNumber: picker.selectedNumber
        selectedBusy: picker.selectedBusy
    }

    Column {
        id: head

        x: (parent.width - width) / 2
        width: picker.asSheet ? parent.width : Math.min(parent.width, CallViews.desktop ? 560 : parent.width)
        topPadding: picker.asSheet ? 8 : 4
        spacing: 8

        PbxSheetGrabber {
            anchors.horizontalCenter: parent.horizontalCenter
            visible: picker.asSheet
        }
        Item {
            width: parent.width
            height: 56

            PbxText {
                anchors.left: parent.left
                anchors.leftMargin: 20
                anchors.right: closeButton.left
                anchors.verticalCenter: parent.verticalCenter
                textStyle: PbxTheme.type.titleLarge
                elide: Text.ElideRight
                text: Texts.l10n.text(picker.adding ? "transferAddTitle" : "transferTitle")
                Accessible.role: Accessible.Heading
                Accessible.name: text
            }
            PbxButton {
                id: closeButton

                objectName: "transferCloseButton"
                anchors.right: parent.right
                anchors.rightMargin: 8
                anchors.verticalCenter: parent.verticalCenter
                kind: "icon"
                iconName: "x"
                Accessible.name: Texts.l10n.text("transferClose")
                onClicked: picker.close()

                PbxToolTip {
                    visible: closeButton.hovered
                    text: Texts.l10n.text("transferClose")
                }
            }
        }
        PbxText {
            id: subtitleText

            x: 20
            width: parent.width - 40
            visible: picker.subtitle.length > 0
            textStyle: PbxTheme.type.bodyMedium
            color: PbxTheme.colors.textMuted
            wrapMode: Text.Wrap
            text: picker.subtitle

            PbxLiveRegion {
                target: subtitleText
                text: subtitleText.text
            }
        }
        PbxSearchField {
            objectName: "transferSearch"
            x: 20
            width: parent.width - 40
            hint: Texts.l10n.text(picker.adding ? "transferAddSearchHint" : "transferSearchHint")
            onChanged: text => picker.typed = text
        }
    }

    Item {
        id: listArea

        x: head.x
        width: head.width
        anchors.top: head.bottom
        anchors.topMargin: 8
        anchors.bottom: panel.top

        Column {
            anchors.centerIn: parent
            visible: picker.list.shows === "failed"
            width: parent.width - 40
            spacing: 8

            Notice {
                objectName: "transferListFailed"
                width: parent.width
                isError: true
                message: Texts.l10n.text("transferListFailed")
            }
            PbxButton {
                objectName: "transferTryAgain"
                kind: "text"
                text: Texts.l10n.text("transferTryAgain")
                onClicked: directory.reload()
            }
        }
        PbxSpinner {
            anchors.centerIn: parent
            visible: picker.list.shows === "loading"
        }
        ListView {
            id: rows

            objectName: "transferTargets"
            anchors.fill: parent
            anchors.leftMargin: 8
            anchors.rightMargin: 8
            visible: picker.list.shows === "rows"
            clip: true
            spacing: 2
            model: picker.list.rows || []
            boundsBehavior: Flickable.StopAtBounds

            // The delegate and the footer read this file's ids, which Qt 6.4's qmllint cannot see across
            // a component's edge (and a bound delegate of this list does not build under Qt 6.4).
            // qmllint disable unqualified
            delegate: TargetRow {
                required property var modelData
                required property int index

                objectName: "target-" + modelData.number
                width: rows.width
                entry: modelData
                onTapped: picker.select(modelData)
            }
            footer: Notice {
                x: 12
                width: rows.width - 24
                visible: picker.list.noResults === true
                height: visible ? implicitHeight + 16 : 0
                message: Texts.l10n.text("transferNoResults")
            }
            // qmllint enable unqualified
        }
    }

    Rectangle {
        id: panel

        x: head.x
        width: head.width
        anchors.bottom: parent.bottom
        height: actions.implicitHeight
        color: picker.asSheet ? "transparent" : PbxTheme.colors.surface

        Rectangle {
            width: parent.width
            height: 1
            color: PbxTheme.colors.divider
        }
        Column {
            id: actions

            x: 20
            width: parent.width - 40
            topPadding: 12
            bottomPadding: 12
            spacing: 8

            PbxButton {
                objectName: "callAndAddButton"
                visible: picker.adding
                width: parent.width
                iconName: "user-plus"
                text: Texts.l10n.text("transferCallAndAdd")
                enabled: picker.selectedNumber.length > 0
                onClicked: picker.addPerson()
            }
            PbxButton {
                objectName: "talkFirstButton"
                visible: !picker.adding
                width: parent.width
                text: Texts.l10n.text("transferTalkFirst")
                enabled: picker.selectedNumber.length > 0
                onClicked: picker.talkFirst()
            }
            PbxButton {
                objectName: "transferNowButton"
                visible: !picker.adding
                width: parent.width
                kind: "outlined"
                text: Texts.l10n.text("transferNow")
                enabled: picker.selectedNumber.length > 0 && !picker.selectedBusy
                onClicked: picker.transferNow()
            }
            PbxText {
                objectName: "transferHint"
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                textStyle: PbxTheme.type.bodySmall
                color: PbxTheme.colors.textMuted
                wrapMode: Text.Wrap
                text: directory.hint
            }
        }
    }
}
