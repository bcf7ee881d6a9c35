import QtQuick
import Velloquin

// A new group: its name and the people in it, chosen from the chat people directory in the order the
// user taps them (the group limit counts the user too), then one button that creates the group on the
// PBX and opens it. The chosen people show as chips above the results; a chip or a chosen row removes
// its person. Pane-ready: inside a desktop pane the bar is 64 high and closing goes to "/chat".
Rectangle {
    id: screen

    readonly property bool inPane: leading.scope !== null
    readonly property NewGroupModel model: group

    function close() {
        if (screen.inPane || PbxKit.desktopChoices())
            AppRouter.go("/chat")
        else
            AppRouter.pop()
    }

    objectName: "newGroupScreen"
    color: PbxTheme.colors.background

    NewGroupModel {
        id: group

        onCreated: location => AppRouter.go(location)
    }
    PeoplePickerModel {
        id: picker
    }
    // Finds the desktop pane above, for the height of the bar.
    PbxPaneLeading {
        id: leading

        visible: false
    }

    DesktopDragArea {
        id: bar

        width: parent.width
        height: screen.inPane || PbxKit.desktopChoices() ? 64 : 44

        Rectangle {
            anchors.fill: parent
            color: PbxTheme.colors.surface

            PbxButton {
                id: closeButton

                objectName: "closeNewGroup"
                x: 4
                anchors.verticalCenter: parent.verticalCenter
                kind: "icon"
                iconName: "x"
                Accessible.name: Texts.l10n.text("close")
                onClicked: screen.close()

                PbxToolTip {
                    visible: closeButton.hovered
                    text: Texts.l10n.text("close")
                }
            }
            PbxText {
                anchors.centerIn: parent
                textStyle: PbxTheme.type.titleMedium
                text: Texts.l10n.text("chatNewGroup")
                Accessible.role: Accessible.Heading
                Accessible.name: text
            }
            PbxDivider {
                anchors.bottom: parent.bottom
                width: parent.width
            }
        }
    }

    Column {
        id: fields

        anchors.top: bar.bottom
        width: parent.width
        topPadding: 8
        spacing: 10

        PhoneProblemBanner {
            width: parent.width
            visible: shown
        }
        PbxTextField {
            objectName: "groupName"
            x: 16
            width: parent.width - 32
            label: Texts.l10n.text("chatGroupName")
            hint: Texts.l10n.text("chatGroupNameHint")
            onTextChanged: group.name = text
            onAccepted: peopleSearch.forceActiveFocus()
        }
        PbxSearchField {
            id: peopleSearch

            objectName: "peopleSearch"
            x: 16
            width: parent.width - 32
            hint: Texts.l10n.text("chatGroupSearchHint")
            onChanged: text => picker.typed(text)
        }
    }

    // The row and the leading rows read this file's ids, which Qt 6.4's qmllint cannot see across a
    // component's edge.
    // qmllint disable unqualified
    PeopleResults {
        anchors.top: fields.bottom
        anchors.topMargin: 8
        anchors.bottom: bottom.top
        width: parent.width
        picker: picker
        leading: chosenAndHeader
        row: Component {
            PersonRow {
                id: personRow

                selected: group.chosenIds.indexOf(personRow.row.id) >= 0
                onClicked: group.toggleFrom(picker, personRow.row.id)

                PbxSelectionMark {
                    selected: personRow.selected
                    multiple: true
                }
            }
        }
    }
    Component {
        id: chosenAndHeader

        Column {
            width: parent ? parent.width : 0
            spacing: 8

            Column {
                x: 16
                width: parent.width - 32
                visible: group.chosen.length > 0
                topPadding: 4
                spacing: 8

                PbxText {
                    textStyle: PbxTheme.type.labelMedium
                    color: PbxTheme.colors.textMuted
                    text: group.chosenLabel
                }
                Flow {
                    width: parent.width
                    spacing: 8

                    Repeater {
                        model: group.chosen

                        Rectangle {
                            id: chip

                            required property var modelData

                            objectName: "chosenChip"
                            width: chipRow.implicitWidth + 20
                            height: 32
                            radius: 16
                            color: PbxTheme.colors.primarySoft
                            Accessible.role: Accessible.Button
                            Accessible.name: Texts.l10n.text("chatGroupRemoveChosen") + chip.modelData.name
                            Accessible.onPressAction: group.remove(chip.modelData.id)

                            Row {
                                id: chipRow

                                anchors.centerIn: parent
                                spacing: 4

                                PbxText {
                                    anchors.verticalCenter: parent.verticalCenter
                                    textStyle: PbxTheme.type.labelMedium
                                    color: PbxTheme.colors.onPrimarySoft
                                    text: chip.modelData.name
                                }
                                PbxIcon {
                                    anchors.verticalCenter: parent.verticalCenter
                                    name: "x"
                                    size: 14
                                    color: PbxTheme.colors.onPrimarySoft
                                }
                            }
                            MouseArea {
                                anchors.fill: parent
                                cursorShape: Qt.PointingHandCursor
                                onClicked: group.remove(chip.modelData.id)
                            }
                        }
                    }
                }
            }
            PbxText {
                x: 16
                visible: picker.query === ""
                topPadding: 4
                textStyle: PbxTheme.type.groupHeader
                color: PbxTheme.colors.textMuted
                text: Texts.l10n.text("chatGroupTeam")
                Accessible.role: Accessible.Heading
                Accessible.name: text
            }
        }
    }

    // qmllint enable unqualified

    Column {
        id: bottom

        anchors.bottom: parent.bottom
        anchors.bottomMargin: 12
        x: 16
        width: parent.width - 32
        spacing: 8

        Notice {
            objectName: "groupFailure"
            width: parent.width
            visible: group.errorText.length > 0
            isError: true
            message: group.errorText
        }
        PbxButton {
            objectName: "createGroup"
            width: parent.width
            height: 52
            enabled: group.canCreate
            text: group.createLabel
            onClicked: group.create()
        }
    }
}
