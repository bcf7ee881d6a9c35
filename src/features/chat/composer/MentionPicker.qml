import QtQuick
import Velloquin

// The members of a group that match the mention being typed, then the everyone row, under a header
// ("Mention: " + query, or "Mention someone in this conversation"); at most 248 high, its rows scroll
// inside. A departed member's row is shown faded and cannot be chosen.
Rectangle {
    id: picker

    property string header
    // Each {title, subtitle, enabled, everyone}.
    property var rows: []
    property bool loading: false
    property string emptyText
    signal chosen(int row)

    objectName: "mentionPicker"
    implicitHeight: Math.min(248, title.height + body.height + 12)
    height: implicitHeight
    color: PbxTheme.colors.surface
    Accessible.role: Accessible.Grouping
    Accessible.name: Texts.l10n.text("chatMentionPicker")

    PbxDivider {
        width: parent.width
    }
    PbxText {
        id: title

        x: 4
        y: 8
        width: parent.width - 8
        textStyle: PbxTheme.type.labelMedium
        color: PbxTheme.colors.textMuted
        elide: Text.ElideRight
        text: picker.header
    }
    Item {
        id: body

        anchors.top: title.bottom
        anchors.topMargin: 4
        width: parent.width
        height: list.count > 0 ? Math.min(list.contentHeight, 248 - title.height - 12)
                               : picker.loading ? 40 : empty.implicitHeight + 8

        PbxSpinner {
            anchors.centerIn: parent
            visible: picker.loading && list.count === 0
        }
        PbxText {
            id: empty

            x: 4
            y: 4
            width: parent.width - 8
            visible: !picker.loading && list.count === 0
            wrapMode: Text.WordWrap
            textStyle: PbxTheme.type.bodySmall
            color: PbxTheme.colors.textMuted
            text: picker.emptyText
        }
        ListView {
            id: list

            anchors.fill: parent
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            model: picker.rows
            // The delegate reads this file's ids, which Qt 6.4's qmllint cannot see across a component's edge.
            // qmllint disable unqualified
            delegate: Item {
                id: row

                required property var modelData
                required property int index

                width: list.width
                height: 48
                // A departed member: faded, announced as a disabled button.
                enabled: modelData.enabled
                opacity: modelData.enabled ? 1 : 0.5
                Accessible.role: Accessible.Button
                Accessible.name: modelData.title
                Accessible.description: modelData.subtitle

                ActorAvatar {
                    id: avatar

                    x: 4
                    anchors.verticalCenter: parent.verticalCenter
                    visible: !row.modelData.everyone
                    size: 32
                    displayName: row.modelData.title
                }
                PbxAvatar {
                    x: 4
                    anchors.verticalCenter: parent.verticalCenter
                    visible: row.modelData.everyone
                    size: 32
                    icon: "at-sign"
                    tone: "primary"
                }
                Column {
                    anchors.left: avatar.right
                    anchors.leftMargin: 10
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter

                    PbxText {
                        width: parent.width
                        textStyle: PbxTheme.type.withWeight(PbxTheme.type.bodyMedium, 600)
                        elide: Text.ElideRight
                        text: row.modelData.title
                    }
                    PbxText {
                        width: parent.width
                        visible: text.length > 0
                        textStyle: PbxTheme.type.bodySmall
                        color: PbxTheme.colors.textMuted
                        elide: Text.ElideRight
                        text: row.modelData.subtitle
                    }
                }
                MouseArea {
                    anchors.fill: parent
                    cursorShape: Qt.PointingHandCursor
                    onClicked: picker.chosen(row.index)
                }
            }
        }
    }
}
