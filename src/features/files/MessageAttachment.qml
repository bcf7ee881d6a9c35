import QtQuick
import Velloquin

// A file attached to a chat message: an image with a thumbnail shows the picture (220 wide in its own
// proportions, at most 280 high and cropped to cover beyond that, with the download's progress along its bottom while one is pending); any other file a tile
// with the file's icon, the name above its kind and size (or the download's progress while one is
// pending), and a download glyph. A lone file takes the row's
// full width and one line for its name. When its last download failed the tile says why, in the error
// colour (on a coloured bubble in its own colour), until a tap tries again. One button for assistive technology; a tap downloads the file
// (nothing while a download is pending) and opens it.
Rectangle {
    id: attachment

    // {id, name, sizeBytes, mime, hasThumbnail}
    property var file: ({})
    property color foreground: PbxTheme.colors.text
    property bool lone: false
    readonly property bool picture: (attachment.file.mime || "").startsWith("image/")
                                    && attachment.file.hasThumbnail === true
    readonly property bool plain: Qt.colorEqual(attachment.foreground, PbxTheme.colors.text)
    readonly property color tone: attachment.plain ? PbxTheme.colors.primary : attachment.foreground
    readonly property color failureTone: attachment.plain ? PbxTheme.colors.danger : attachment.foreground

    objectName: "messageAttachment"
    implicitWidth: thumbnail.shown ? 220 : (lone ? 320 : Math.min(320, row.implicitWidth + 24))
    implicitHeight: thumbnail.shown ? Math.min(280, Math.round(220 * thumbnail.implicitHeight
                                                               / Math.max(1, thumbnail.implicitWidth)))
                                    : Math.max(56, texts.implicitHeight + 16)
    radius: 12
    color: tap.pressed ? PbxTheme.colors.muted : "transparent"
    activeFocusOnTab: true
    Accessible.role: Accessible.Button
    Accessible.name: download.failed ? download.label + ", " + download.subtitle : download.label
    Accessible.onPressAction: download.open()
    Keys.onReturnPressed: download.open()

    MessageAttachmentModel {
        id: download

        nodeId: attachment.file.id || ""
        name: attachment.file.name || ""
        sizeBytes: attachment.file.sizeBytes || 0
        mime: attachment.file.mime || ""
        hasThumbnail: attachment.file.hasThumbnail === true
    }
    TapHandler {
        id: tap

        onTapped: download.open()
    }
    NodeThumbnail {
        id: thumbnail

        anchors.fill: parent
        visible: shown
        nodeId: attachment.picture ? (attachment.file.id || "") : ""

        Rectangle {
            anchors.bottom: parent.bottom
            width: parent.width * Math.max(0, Math.min(1, download.progress))
            height: 4
            visible: download.pending
            color: PbxTheme.colors.primary
        }
        Rectangle {
            objectName: "attachmentFailedMark"
            x: 8
            y: parent.height - height - 8
            width: 28
            height: 28
            radius: 14
            visible: download.failed
            color: PbxTheme.colors.danger

            PbxIcon {
                anchors.centerIn: parent
                size: 16
                name: "alert-circle"
                color: "white"
            }
        }
    }
    Row {
        id: row

        visible: !thumbnail.shown
        x: 12
        width: attachment.lone ? attachment.width - 24 : implicitWidth
        anchors.verticalCenter: parent.verticalCenter
        spacing: 12

        Rectangle {
            width: 40
            height: 40
            radius: 10
            anchors.verticalCenter: parent.verticalCenter
            color: download.failed
                   ? Qt.rgba(attachment.failureTone.r, attachment.failureTone.g, attachment.failureTone.b, 0.12)
                   : Qt.rgba(attachment.tone.r, attachment.tone.g, attachment.tone.b, 0.12)

            PbxIcon {
                anchors.centerIn: parent
                size: 20
                name: download.failed ? "alert-circle" : download.icon
                color: download.failed ? attachment.failureTone : attachment.tone
            }
        }
        Column {
            id: texts

            width: attachment.lone ? row.width - 40 - 20 - 24 : 200
            anchors.verticalCenter: parent.verticalCenter
            spacing: 2

            PbxText {
                width: parent.width
                textStyle: PbxTheme.type.titleSmall
                color: attachment.foreground
                wrapMode: Text.Wrap
                maximumLineCount: attachment.lone ? 1 : 2
                elide: Text.ElideRight
                text: download.name
            }
            PbxText {
                objectName: "attachmentSubtitle"
                width: parent.width
                textStyle: PbxTheme.type.bodySmall
                color: download.failed ? attachment.failureTone
                                       : Qt.rgba(attachment.foreground.r, attachment.foreground.g,
                                                 attachment.foreground.b, 0.7)
                wrapMode: Text.Wrap
                maximumLineCount: 2
                elide: Text.ElideRight
                text: download.subtitle
            }
        }
        PbxIcon {
            anchors.verticalCenter: parent.verticalCenter
            size: 20
            name: download.failed ? "rotate-ccw" : "download"
            color: attachment.tone
        }
    }
}
