import QtQuick
import Velloquin

// The content of the add-person panel of a group's details: a search of the chat people directory
// without the group's current members and the user; a tap on a person closes the panel with their id.
Item {
    id: sheet

    // Given by the panel that shows this.
    property var panel: null
    // The ids of the members listed now.
    property var excluded: []

    function finish(personId) {
        if (sheet.panel)
            sheet.panel.finish(personId)
    }

    objectName: "addPersonSheet"
    implicitWidth: 480
    implicitHeight: sheet.panel && sheet.panel.sheet ? sheet.panel.windowHeight * 0.8 : 560

    PeoplePickerModel {
        id: picker

        objectName: "addPersonPicker"
        excluded: sheet.excluded
    }

    Column {
        id: top

        width: parent.width

        PbxSheetGrabber {
            anchors.horizontalCenter: parent.horizontalCenter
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
                onClicked: sheet.finish(undefined)
            }
            PbxText {
                anchors.centerIn: parent
                textStyle: PbxTheme.type.titleMedium
                text: Texts.l10n.text("chatDetailsAddPerson")
                Accessible.role: Accessible.Heading
                Accessible.name: text
            }
        }
        PbxSearchField {
            objectName: "peopleSearch"
            x: 16
            width: parent.width - 32
            hint: Texts.l10n.text("chatPeopleHint")
            onChanged: text => picker.typed(text)
        }
    }
    // The row reads this file's ids, which Qt 6.4's qmllint cannot see across a component's edge.
    // qmllint disable unqualified
    PeopleResults {
        anchors.top: top.bottom
        anchors.topMargin: 8
        anchors.bottom: parent.bottom
        width: parent.width
        picker: picker
        row: Component {
            PersonRow {
                id: personRow

                onClicked: sheet.finish(personRow.row.id)
            }
        }
    }
    // qmllint enable unqualified
}
