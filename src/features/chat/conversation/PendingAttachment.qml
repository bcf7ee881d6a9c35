import QtQuick
import Velloquin

// One file of a message still in the outbox, in the bubble's text colour: its icon (a microphone for a
// voice message), its name and, while it uploads, the whole percent done.
Row {
    id: line

    // {transferId, name, mime, voice}
    property var file: ({})
    property color color: PbxTheme.colors.text
    property real maxWidth: 240

    spacing: 6

    PendingUploadModel {
        id: upload

        transferId: line.file.transferId || ""
        mime: line.file.mime || ""
    }

    PbxIcon {
        anchors.verticalCenter: parent.verticalCenter
        name: line.file.voice === true ? "mic" : upload.icon
        size: 16
        color: line.color
    }
    PbxText {
        objectName: "pendingName"
        anchors.verticalCenter: parent.verticalCenter
        width: Math.min(implicitWidth, line.maxWidth - 22 - (percent.visible ? percent.implicitWidth + 6 : 0))
        elide: Text.ElideRight
        textStyle: PbxTheme.type.bodySmall
        color: line.color
        text: line.file.voice === true ? Texts.l10n.text("chatVoiceMessage") : (line.file.name || "")
    }
    PbxText {
        id: percent

        objectName: "pendingPercent"
        anchors.verticalCenter: parent.verticalCenter
        visible: upload.uploading
        textStyle: PbxTheme.type.tabular(PbxTheme.type.bodySmall)
        color: line.color
        text: upload.percent
    }
}
