import QtQuick
import Velloquin

// The content of the new conversation panel: a search of the chat people directory; a tap on a person
// opens the direct conversation with them (created on the PBX when it does not exist yet) and goes to
// it. While no query is typed and the PBX lets everyone create groups, "New group" leads to the new
// group screen. A failed opening stays here with its reason under the search field.
Item {
    id: sheet

    // Given by the panel that shows this.
    property var panel: null

    function close() {
        if (sheet.panel)
            sheet.panel.finish(undefined)
    }

    objectName: "newConversationSheet"
    implicitWidth: 480
    implicitHeight: sheet.panel && sheet.panel.sheet ? sheet.panel.windowHeight - 10 : 560

    NewConversationModel {
        id: model

        objectName: "newConversationModel"
        query: picker.query
        onOpened: location => {
            sheet.close()
            AppRouter.go(location)
        }
    }
    PeoplePickerModel {
        id: picker

        objectName: "peoplePicker"
    }

    Column {
        id: top

        width: parent.width

        PbxSheetGrabber {
            anchors.horizontalCenter: parent.horizontalCenter
            visible: sheet.panel !== null && sheet.panel.sheet
        }
        Item {
            width: parent.width
            height: 52

            PbxButton {
                objectName: "closeSheet"
                x: 4
                anchors.verticalCenter: parent.verticalCenter
                kind: "icon"
                iconName: "x"
                Accessible.name: Texts.l10n.text("close")
                onClicked: sheet.close()
            }
            PbxText {
                anchors.centerIn: parent
                textStyle: PbxTheme.type.titleMedium
                text: Texts.l10n.text("newConversation")
                Accessible.role: Accessible.Heading
                Accessible.name: text
            }
        }
        PbxSearchField {
            objectName: "peopleSearch"
            x: 16
            width: parent.width - 32
            hint: Texts.l10n.text("chatNewConversationHint")
            onChanged: text => picker.typed(text)
        }
        Notice {
            objectName: "openFailure"
            x: 16
            width: parent.width - 32
            topPadding: 8
            visible: model.errorText.length > 0
            isError: true
            message: model.errorText
        }
    }
    // The row and the entry read this file's ids, which Qt 6.4's qmllint cannot see across a component's
    // edge.
    // qmllint disable unqualified
    PeopleResults {
        anchors.top: top.bottom
        anchors.topMargin: 8
        anchors.bottom: footer.top
        width: parent.width
        picker: picker
        leading: model.showsNewGroup ? newGroupEntry : null
        row: Component {
            PersonRow {
                id: personRow

                onClicked: model.open(personRow.row.id)

                PbxSpinner {
                    visible: model.opening !== "" && model.opening === personRow.row.id
                }
            }
        }
    }
    Component {
        id: newGroupEntry

        Rectangle {
            objectName: "newGroupEntry"
            width: parent ? parent.width : 0
            implicitHeight: 64
            color: entryArea.containsMouse ? PbxTheme.colors.muted : "transparent"
            Accessible.role: Accessible.Button
            Accessible.name: Texts.l10n.text("chatNewGroup")
            Accessible.onPressAction: entryArea.clicked(null)

            PbxIconTile {
                id: entryIcon

                x: 16
                anchors.verticalCenter: parent.verticalCenter
                size: 44
                icon: "users"
                tone: "primary"
            }
            Column {
                anchors.left: entryIcon.right
                anchors.leftMargin: 12
                anchors.verticalCenter: parent.verticalCenter

                PbxText {
                    textStyle: PbxTheme.type.labelLarge
                    text: Texts.l10n.text("chatNewGroup")
                }
                PbxText {
                    textStyle: PbxTheme.type.bodySmall
                    color: PbxTheme.colors.textMuted
                    text: Texts.l10n.text("chatNewGroupLine")
                }
            }
            MouseArea {
                id: entryArea

                anchors.fill: parent
                hoverEnabled: true
                cursorShape: Qt.PointingHandCursor
                onClicked: {
                    sheet.close()
                    AppRouter.go("/chat/new-group")
                }
            }
        }
    }
    // qmllint enable unqualified
    Rectangle {
        id: footer

        anchors.bottom: parent.bottom
        width: parent.width
        height: footerText.implicitHeight + 24
        color: "transparent"

        PbxDivider {
            width: parent.width
        }
        PbxText {
            id: footerText

            x: 16
            y: 12
            width: parent.width - 32
            wrapMode: Text.Wrap
            textStyle: PbxTheme.type.labelSmall
            color: PbxTheme.colors.textMuted
            text: Texts.l10n.text("chatNewConversationFooter")
        }
    }
}
