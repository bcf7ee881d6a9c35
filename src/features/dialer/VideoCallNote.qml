pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Templates as T
import Velloquin

// The card under the party block of a voice call that explains its video situation and carries the
// request and answer buttons. Nothing at all (not even spacing) unless the video state names a call
// and there is something to say; then 16 pixels of space above it. The card is one accessibility
// container whose changes are announced.
Column {
    id: noteColumn

    property string remoteName
    readonly property var note: VideoViews.note(VideoViews.state, noteColumn.remoteName)

    objectName: "videoCallNote"
    visible: noteColumn.note.shown
    spacing: 0

    Item {
        width: 1
        height: 16
    }
    Rectangle {
        id: card

        objectName: "videoNoteCard"
        // The note's identity: a new note is announced as new.
        property string key: noteColumn.note.shown ? noteColumn.note.key : ""

        anchors.horizontalCenter: parent.horizontalCenter
        width: Math.min(420, noteColumn.width)
        height: content.implicitHeight + 32
        radius: 16
        color: PbxTheme.colors.nightFill
        border.width: 1
        border.color: noteColumn.note.warn === true ? PbxTheme.colors.nightWarning : PbxTheme.colors.nightOutline
        Accessible.role: Accessible.Grouping
        Accessible.name: noteColumn.note.title || noteColumn.note.text || ""

        PbxLiveRegion {
            target: card
            text: noteColumn.note.shown ? ((noteColumn.note.title ? noteColumn.note.title + " " : "") + noteColumn.note.text) : ""
        }
        Column {
            id: content

            x: 16
            y: 16
            width: parent.width - 32
            spacing: 12

            Row {
                width: parent.width
                spacing: 12

                PbxSpinner {
                    visible: noteColumn.note.spinner === true
                    width: 18
                    height: 18
                    color: PbxTheme.colors.onNight
                }
                Column {
                    width: parent.width - (noteColumn.note.spinner === true ? 30 : 0)
                    spacing: 4

                    PbxText {
                        objectName: "videoNoteTitle"
                        visible: text.length > 0
                        width: parent.width
                        textStyle: PbxTheme.type.titleSmall
                        color: PbxTheme.colors.onNight
                        wrapMode: Text.Wrap
                        text: noteColumn.note.title || ""
                    }
                    PbxText {
                        objectName: "videoNoteText"
                        width: parent.width
                        textStyle: PbxTheme.type.bodyMedium
                        color: PbxTheme.colors.onNight
                        wrapMode: Text.Wrap
                        text: noteColumn.note.text || ""
                    }
                }
            }
            Flow {
                visible: (noteColumn.note.buttons || []).length > 0
                width: parent.width
                spacing: 8
                layoutDirection: Qt.RightToLeft

                Repeater {
                    // Drawn from the end: the last button sits at the right edge.
                    model: (noteColumn.note.buttons || []).slice().reverse()

                    T.AbstractButton {
                        id: noteButton

                        required property var modelData

                        objectName: "videoNote-" + noteButton.modelData.action
                        implicitWidth: Math.max(44, noteButton.implicitContentWidth + 32)
                        implicitHeight: 44
                        focusPolicy: Qt.StrongFocus
                        Accessible.role: Accessible.Button
                        Accessible.name: noteButton.modelData.label
                        onClicked: VideoViews.act(noteButton.modelData.action)

                        contentItem: PbxText {
                            horizontalAlignment: Text.AlignHCenter
                            verticalAlignment: Text.AlignVCenter
                            textStyle: PbxTheme.type.labelLarge
                            color: noteButton.modelData.primary ? PbxTheme.colors.night : PbxTheme.colors.onNight
                            text: noteButton.modelData.label
                            Accessible.ignored: true
                        }
                        background: Rectangle {
                            radius: 22
                            color: noteButton.modelData.primary ? PbxTheme.colors.onNight : PbxTheme.colors.nightFill
                            border.width: noteButton.visualFocus ? 2 : 1
                            border.color: noteButton.visualFocus ? PbxTheme.colors.nightAccent : PbxTheme.colors.nightOutline
                        }
                    }
                }
            }
        }
    }
}
