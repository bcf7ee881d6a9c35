import QtQuick
import Velloquin

// A row of calls in a conversation's timeline: a card centred in the timeline with the call glyph in a
// circle, the title above the time line, and for an unanswered latest call with a number "Call back" or
// "Call again" (enabled while the phone can place a call). The glyph and the texts are one button that
// opens the call's details. A row whose calls are all missed is drawn in the error colour.
Item {
    id: callRow

    // The row of the timeline model: {key, title, time, missed, glyph, action, accessibleName, hint}.
    property var row: ({})
    property bool desktop: false
    property bool canDial: false
    readonly property bool missed: row.missed === true
    readonly property color accent: missed ? PbxTheme.colors.danger : PbxTheme.colors.text

    signal opened(string key)
    signal callBack(string key)

    objectName: "callRow"
    implicitHeight: card.height + 12

    Rectangle {
        id: card

        anchors.horizontalCenter: parent.horizontalCenter
        y: 6
        width: Math.min(callRow.width - 24, callRow.desktop ? 440 : 400)
        height: 56
        radius: 12
        color: PbxTheme.colors.surfaceRaised
        border.width: 1
        border.color: PbxTheme.colors.divider

        Item {
            id: opener

            anchors.left: parent.left
            anchors.right: action.visible ? action.left : parent.right
            anchors.rightMargin: 4
            height: parent.height
            activeFocusOnTab: true
            Accessible.role: Accessible.Button
            Accessible.name: callRow.row.accessibleName || ""
            Accessible.description: callRow.row.hint || ""
            Accessible.onPressAction: callRow.opened(callRow.row.key)
            Keys.onPressed: function(event) {
                if (event.key === Qt.Key_Return || event.key === Qt.Key_Enter || event.key === Qt.Key_Space) {
                    event.accepted = true
                    if (!event.isAutoRepeat)
                        callRow.opened(callRow.row.key)
                }
            }

            TapHandler {
                onTapped: callRow.opened(callRow.row.key)
            }
            PbxFocusRing { shown: opener.activeFocus; radius: 12 }

            Rectangle {
                id: circle

                x: 12
                anchors.verticalCenter: parent.verticalCenter
                width: 32
                height: 32
                radius: 16
                color: callRow.missed ? Qt.alpha(PbxTheme.colors.danger, 0.12) : PbxTheme.colors.muted
                Accessible.ignored: true

                PbxIcon {
                    anchors.centerIn: parent
                    size: 16
                    color: callRow.accent
                    name: callRow.row.glyph === "missed" ? "phone-missed"
                        : callRow.row.glyph === "incoming" ? "phone-incoming" : "phone-outgoing"
                }
            }
            Column {
                anchors.left: circle.right
                anchors.leftMargin: 12
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                spacing: 2

                PbxText {
                    width: parent.width
                    textStyle: callRow.missed ? PbxTheme.type.titleSmall : PbxTheme.type.bodyMedium
                    color: callRow.accent
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    text: callRow.row.title || ""
                    Accessible.ignored: true
                }
                PbxText {
                    width: parent.width
                    textStyle: PbxTheme.type.bodySmall
                    color: PbxTheme.colors.textMuted
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    text: callRow.row.time || ""
                    Accessible.ignored: true
                }
            }
        }
        PbxButton {
            id: action

            anchors.right: parent.right
            anchors.rightMargin: 8
            anchors.verticalCenter: parent.verticalCenter
            kind: "text"
            small: true
            iconName: "phone"
            visible: (callRow.row.action || "").length > 0
            enabled: callRow.canDial
            text: callRow.row.action || ""
            onClicked: callRow.callBack(callRow.row.key)
        }
    }
}
