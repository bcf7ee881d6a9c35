import QtQuick
import Velloquin

// The files widgets for a look in both themes, languages and forms: attachments as a chat message
// shows them (alone, beside others, in a coloured bubble) and a drop zone with a drag over it.
// openForm opens one of the files pickers over it: "folderPicker", "filePicker" or "conversationPicker".
Rectangle {
    id: sample

    function openForm(name) {
        if (name === "folderPicker")
            pickers.showFolderPicker(sample, "f-contracts", "Move: Contracts")
        else if (name === "filePicker")
            pickers.showNodeFilePicker(sample, "Anna Nowak")
        else if (name === "conversationPicker")
            pickers.showConversationPicker(sample)
    }

    color: PbxTheme.colors.background

    FilesPickers {
        id: pickers
    }

    Column {
        x: 24
        y: 24
        width: Math.min(parent.width - 48, 480)
        spacing: 16

        MessageAttachment {
            width: parent.width
            lone: true
            file: ({ id: "n-q1", name: "q1-summary with a long name that does not fit on one line.pdf",
                     sizeBytes: 1258291, mime: "application/pdf", hasThumbnail: false })
        }
        MessageAttachment {
            file: ({ id: "n-prices", name: "price list.csv", sizeBytes: 3400, mime: "text/csv", hasThumbnail: false })
        }
        Rectangle {
            width: bubbleAttachment.implicitWidth + 16
            height: bubbleAttachment.implicitHeight + 16
            radius: 16
            color: PbxTheme.colors.primary

            MessageAttachment {
                id: bubbleAttachment

                x: 8
                y: 8
                foreground: PbxTheme.colors.onPrimary
                file: ({ id: "n-call", name: "call recording.m4a", sizeBytes: 1843200, mime: "audio/mp4",
                         hasThumbnail: false })
            }
        }
        FileDropZone {
            id: zone

            width: parent.width
            height: 180
            label: "Drop files to add them to your message"
            Component.onCompleted: zone.dragging = true

            Rectangle {
                anchors.fill: parent
                radius: 12
                color: PbxTheme.colors.muted
            }
        }
    }
}
