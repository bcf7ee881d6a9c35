import QtQuick
import Velloquin

// One conversation of the list: the avatar with the peer's presence, the name (with the peer's number on
// phones) and the time of the last activity, then the preview line (a failed send, who is typing, a call
// newer than the last message with its icon, or the last message), the muted bell and the count of
// unread messages and missed calls. A missed call reads in the error colour. Emphasised while it has unread
// messages and notifies of every message. On desktop the row is 60 high with rounded corners and the
// conversation on screen is selected; on phones it is 72 high with a divider under it.
Rectangle {
    id: conversation

    property var row: ({})
    property bool desktop: false
    property bool divided: false
    readonly property string tone: row.tone || "muted"

    signal clicked()

    implicitHeight: desktop ? 60 : 72
    // Rounded as the system's own lists are: a little more on macOS.
    radius: desktop ? (PbxTheme.isMacDesktop ? 12 : 10) : 0
    color: row.selected ? PbxTheme.colors.primarySoft
         : area.containsMouse ? PbxTheme.colors.muted : "transparent"

    Accessible.role: Accessible.Button
    Accessible.name: row.accessibleName || ""
    Accessible.selected: row.selected === true
    Accessible.onPressAction: conversation.clicked()
    Keys.onReturnPressed: conversation.clicked()
    Keys.onEnterPressed: conversation.clicked()
    Keys.onSpacePressed: conversation.clicked()

    MouseArea {
        id: area

        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onClicked: conversation.clicked()
    }

    ActorAvatar {
        id: avatar

        x: conversation.desktop ? 12 : 16
        anchors.verticalCenter: parent.verticalCenter
        size: conversation.desktop ? 40 : 48
        displayName: conversation.row.name || ""
        presence: conversation.row.presence || ""
        group: conversation.row.group === true
    }

    Column {
        anchors.left: avatar.right
        anchors.leftMargin: 12
        anchors.right: parent.right
        anchors.rightMargin: conversation.desktop ? 12 : 16
        anchors.verticalCenter: parent.verticalCenter
        spacing: 3

        Item {
            width: parent.width
            height: Math.max(name.implicitHeight, time.implicitHeight)

            NameAndNumber {
                id: name

                anchors.left: parent.left
                anchors.right: time.left
                anchors.rightMargin: 8
                name: conversation.row.name || ""
                number: conversation.row.number || ""
                nameStyle: conversation.desktop ? PbxTheme.type.labelLarge : PbxTheme.type.titleSmall
            }
            PbxText {
                id: time

                objectName: "conversationTime"
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                // The weight goes into the style: a font.weight of its own would take the place of the
                // style's whole font, size included.
                textStyle: PbxTheme.type.withWeight(PbxTheme.type.labelSmall, conversation.row.emphasised ? 600 : 400)
                color: conversation.row.emphasised ? PbxTheme.colors.text : PbxTheme.colors.textMuted
                text: conversation.row.time || ""
            }
        }
        Row {
            width: parent.width
            spacing: 6

            PbxIcon {
                anchors.verticalCenter: parent.verticalCenter
                visible: conversation.row.sendFailed === true
                name: "circle-alert"
                size: 16
                color: PbxTheme.colors.danger
            }
            PbxIcon {
                objectName: "callIcon"
                anchors.verticalCenter: parent.verticalCenter
                visible: !conversation.row.sendFailed && (conversation.row.call || "") !== ""
                name: conversation.row.call === "missed" ? "phone-missed"
                    : conversation.row.call === "outgoing" ? "phone-outgoing" : "phone-incoming"
                size: 16
                color: conversation.row.call === "missed" ? PbxTheme.colors.danger : PbxTheme.colors.textMuted
            }
            PbxText {
                objectName: "conversationPreview"
                width: parent.width - (conversation.row.sendFailed || (conversation.row.call || "") !== "" ? 22 : 0)
                       - (bell.visible ? 22 : 0) - (badge.visible ? badge.width + 6 : 0)
                anchors.verticalCenter: parent.verticalCenter
                elide: Text.ElideRight
                maximumLineCount: 1
                textStyle: PbxTheme.type.withWeight(PbxTheme.type.bodySmall,
                                                    conversation.row.emphasised || conversation.tone === "typing"
                                                    || conversation.tone === "missed" ? 500 : 400)
                color: conversation.tone === "failed" || conversation.tone === "missed" ? PbxTheme.colors.danger
                     : conversation.tone === "typing" ? PbxTheme.colors.primary
                     : conversation.tone === "strong" ? PbxTheme.colors.text : PbxTheme.colors.textMuted
                text: conversation.row.preview || ""
            }
            PbxIcon {
                id: bell

                anchors.verticalCenter: parent.verticalCenter
                visible: conversation.row.muted === true
                name: "bell-off"
                size: 16
                color: PbxTheme.colors.textMuted
            }
            PbxCountBadge {
                id: badge

                anchors.verticalCenter: parent.verticalCenter
                visible: (conversation.row.count || 0) > 0
                count: conversation.row.count || 0
                quiet: conversation.row.muted === true
            }
        }
    }

    PbxFocusRing {
        shown: conversation.activeFocus
        radius: conversation.radius
    }
    PbxRowDivider {
        anchors.bottom: parent.bottom
        anchors.right: parent.right
        width: parent.width - 80
        visible: conversation.divided
    }
}
