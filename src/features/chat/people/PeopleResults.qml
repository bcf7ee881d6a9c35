import QtQuick
import Velloquin

// The people of the picker's query: placeholder rows on a query's first read (the leading rows hidden
// with them), else the leading rows, then the people through the row component, or a notice: the
// failure with "Try again", or that nobody is left. Rows are made as they scroll into view.
Item {
    id: results

    required property PeoplePickerModel picker
    // Above the people (a "New group" entry, the chosen people); may be null.
    property Component leading: null
    // One person; it gets the row as `row`.
    required property Component row

    SkeletonRows {
        anchors.fill: parent
        visible: results.picker.content === "loading"
        rows: 8
    }
    ListView {
        id: list

        objectName: "peopleList"
        anchors.fill: parent
        visible: results.picker.content !== "loading"
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        model: results.picker.content === "people" ? results.picker.rows : []
        // Dragging the list takes the focus (and the on-screen keyboard) from the search field.
        onMovementStarted: list.forceActiveFocus()
        // The header, delegate and footer read this file's ids, which Qt 6.4's qmllint cannot see across a
        // component's edge.
        // qmllint disable unqualified
        header: Column {
            width: list.width

            Loader {
                width: parent.width
                active: results.leading !== null
                sourceComponent: results.leading
            }
        }
        delegate: Loader {
            required property var modelData

            width: ListView.view.width
            sourceComponent: results.row
            onLoaded: item.row = modelData
        }
        footer: Column {
            width: list.width
            topPadding: 8
            spacing: 4

            Notice {
                objectName: "peopleFailure"
                x: 16
                width: parent.width - 32
                visible: results.picker.content === "failed"
                isError: true
                message: results.picker.errorText
            }
            PbxButton {
                objectName: "peopleRetry"
                x: 8
                visible: results.picker.content === "failed"
                kind: "text"
                text: Texts.l10n.text("tryAgain")
                onClicked: results.picker.retry()
            }
            Notice {
                objectName: "peopleNone"
                x: 16
                width: parent.width - 32
                visible: results.picker.content === "none"
                message: results.picker.noneText
            }
        }
        // qmllint enable unqualified
    }
}
