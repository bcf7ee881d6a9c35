import QtQuick
import Velloquin

// One hit of the chat search: the author's avatar (a file hit: the file's type), the author and the
// time, the snippet with the found parts bold on the highlight (at most 3 lines), and the conversation
// ("File in: " before it for a file). At least 68 high; drawn selected in the wide layout.
Rectangle {
    id: row

    property var hit: ({})

    signal clicked()

    function snippetHtml(): string {
        let out = ""
        for (const run of row.hit.runs || []) {
            const text = run.text.replace(/&/g, "&amp;").replace(/</g, "&lt;").replace(/>/g, "&gt;")
                                 .replace(/\n/g, " ")
            out += run.highlighted
                ? "<span style=\"font-weight:700;background-color:" + PbxTheme.colors.warningSoft + ";\">" + text + "</span>"
                : text
        }
        return out
    }

    objectName: "hitRow"
    implicitHeight: Math.max(68, column.implicitHeight + 20)
    color: row.hit.selected ? PbxTheme.colors.primarySoft : area.containsMouse ? PbxTheme.colors.muted : "transparent"
    Accessible.role: Accessible.Button
    Accessible.name: row.hit.accessibleName || ""
    Accessible.selected: row.hit.selected === true
    Accessible.onPressAction: row.clicked()

    MouseArea {
        id: area

        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onClicked: row.clicked()
    }
    ActorAvatar {
        id: avatar

        x: 16
        y: 12
        visible: !row.hit.file
        size: 40
        displayName: row.hit.author || ""
    }
    PbxIconTile {
        x: 16
        y: 12
        visible: row.hit.file === true
        size: 40
        icon: row.hit.icon || "file"
        tone: "muted"
    }
    Column {
        id: column

        anchors.left: parent.left
        anchors.leftMargin: 68
        anchors.right: parent.right
        anchors.rightMargin: 16
        y: 10
        spacing: 2

        Item {
            width: parent.width
            height: Math.max(author.implicitHeight, time.implicitHeight)

            PbxText {
                id: author

                anchors.left: parent.left
                anchors.right: time.left
                anchors.rightMargin: 8
                textStyle: PbxTheme.type.labelLarge
                elide: Text.ElideRight
                maximumLineCount: 1
                text: row.hit.author || ""
            }
            PbxText {
                id: time

                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                textStyle: PbxTheme.type.labelSmall
                color: PbxTheme.colors.textMuted
                text: row.hit.time || ""
            }
        }
        PbxText {
            objectName: "hitSnippet"
            width: parent.width
            textFormat: Text.RichText
            wrapMode: Text.Wrap
            maximumLineCount: 3
            elide: Text.ElideRight
            textStyle: PbxTheme.type.bodySmall
            text: row.snippetHtml()
            Accessible.ignored: true
        }
        PbxText {
            width: parent.width
            textStyle: PbxTheme.type.labelSmall
            color: PbxTheme.colors.textMuted
            elide: Text.ElideRight
            maximumLineCount: 1
            text: row.hit.place || ""
        }
    }
}
