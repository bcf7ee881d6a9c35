import QtQuick
import Velloquin

// What the "edited" mark of a message explains: when the message was changed and when it was sent, and
// that its earlier text is gone for everyone (a notification sent before the change may have shown it).
// A dialog of 420 by 260 on desktop (less in a smaller window), a bottom sheet on phones; "Close"
// closes it. Opened with the line of both times, as the message's row words it.
PbxPanel {
    id: form

    // "Changed " + when + ". Sent " + when + ".".
    property string times

    objectName: "editedInfoPanel"
    sheet: !PbxKit.desktopChoices()
    desktopSize: Qt.size(420, 260)
    content: info

    // The content reads this file's ids, which Qt 6.4's qmllint cannot see across a component's edge.
    // qmllint disable unqualified
    Component {
        id: info

        Column {
            topPadding: 24
            bottomPadding: form.sheet ? 16 : 20
            spacing: 12

            PbxText {
                x: 24
                width: form.width - 48
                wrapMode: Text.Wrap
                textStyle: PbxTheme.type.titleMedium
                text: Texts.l10n.text("chatEditedTitle")
                Accessible.role: Accessible.Heading
                Accessible.name: text
            }
            PbxText {
                objectName: "editedTimes"
                x: 24
                width: form.width - 48
                wrapMode: Text.Wrap
                textStyle: PbxTheme.type.bodyMedium
                text: form.times
            }
            PbxText {
                x: 24
                width: form.width - 48
                wrapMode: Text.Wrap
                textStyle: PbxTheme.type.bodySmall
                color: PbxTheme.colors.textMuted
                text: Texts.l10n.text("chatEditedNote")
            }
            Item {
                width: form.width
                height: closeButton.height + 4

                PbxButton {
                    id: closeButton

                    objectName: "editedInfoClose"
                    anchors.right: parent.right
                    anchors.rightMargin: 24
                    anchors.bottom: parent.bottom
                    kind: "text"
                    text: Texts.l10n.text("chatEditedClose")
                    onClicked: form.finish(null)

                    // Enter or Escape right after opening closes it again.
                    Connections {
                        target: form

                        function onOpened() { closeButton.forceActiveFocus() }
                    }
                }
            }
        }
    }
    // qmllint enable unqualified
}
