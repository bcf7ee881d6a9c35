import QtQuick
import Velloquin

// Conference rooms: the "New conference" card that opens a private room, then the company's rooms
// (placeholders while they load, the failure with "Try again", a banner when there are none) with the
// PIN hint under them. A room is joined by calling its number; everything is disabled while the phone
// cannot call.
Rectangle {
    id: screen

    readonly property real columnWidth: Math.min(width, 720)

    color: PbxTheme.colors.background

    ConferencesScreenModel {
        id: conferences
    }

    Flickable {
        anchors.fill: parent
        clip: true
        contentWidth: width
        contentHeight: list.implicitHeight + 24
        boundsBehavior: Flickable.DragOverBounds
        onDragEnded: if (contentY < -64) conferences.reload()

        Column {
            id: list

            x: (screen.width - screen.columnWidth) / 2
            width: screen.columnWidth
            topPadding: 12
            spacing: 8

            PbxCard {
                id: card

                x: 16
                width: parent.width - 32
                implicitHeight: cardRow.implicitHeight + 32
                opacity: conferences.canCall ? 1 : 0.6
                activeFocusOnTab: conferences.canCall
                Accessible.role: Accessible.Button
                Accessible.name: Texts.l10n.text("conferencesNewTitle") + ", " + Texts.l10n.text("conferencesNewBody")
                Accessible.onPressAction: conferences.startAdHoc()
                Keys.onPressed: function(event) {
                    if (event.key === Qt.Key_Return || event.key === Qt.Key_Enter || event.key === Qt.Key_Space) {
                        event.accepted = true
                        conferences.startAdHoc()
                    }
                }

                TapHandler {
                    enabled: conferences.canCall
                    onTapped: conferences.startAdHoc()
                }
                PbxFocusRing { shown: card.activeFocus }
                Row {
                    id: cardRow

                    x: 16
                    y: 16
                    width: parent.width - 32
                    spacing: 12

                    PbxIconTile {
                        icon: "users"
                        tone: conferences.canCall ? "primary" : "muted"
                    }
                    Column {
                        width: parent.width - 52
                        anchors.verticalCenter: parent.verticalCenter
                        spacing: 2

                        PbxText {
                            width: parent.width
                            textStyle: PbxTheme.type.titleSmall
                            color: conferences.canCall ? PbxTheme.colors.text : PbxTheme.colors.textMuted
                            text: Texts.l10n.text("conferencesNewTitle")
                        }
                        PbxText {
                            width: parent.width
                            wrapMode: Text.Wrap
                            textStyle: PbxTheme.type.bodySmall
                            color: PbxTheme.colors.textMuted
                            text: Texts.l10n.text("conferencesNewBody")
                        }
                    }
                }
            }
            PbxGroupHeader {
                x: 16
                width: parent.width - 32
                title: Texts.l10n.text("conferencesCompanyRooms")
            }
            SkeletonRows {
                width: parent.width
                visible: conferences.shows === "loading"
                rows: 3
                shrinkWrap: true
            }
            Column {
                x: 16
                width: parent.width - 32
                visible: conferences.shows === "failed"
                spacing: 8

                Notice {
                    width: parent.width
                    isError: true
                    message: conferences.failure
                }
                PbxButton {
                    kind: "text"
                    text: Texts.l10n.text("tryAgain")
                    onClicked: conferences.reload()
                }
            }
            PbxInfoBanner {
                x: 16
                width: parent.width - 32
                visible: conferences.shows === "empty"
                body: Texts.l10n.text("conferencesNoRooms")
            }
            // The delegate reads this file's ids, which Qt 6.4's qmllint cannot see across a component's edge.
            // qmllint disable unqualified
            Repeater {
                model: conferences.shows === "rows" ? conferences.rooms : []

                Rectangle {
                    id: room

                    required property var modelData
                    required property int index

                    width: list.width
                    height: 64
                    color: tap.pressed ? PbxTheme.colors.muted : "transparent"
                    activeFocusOnTab: conferences.canCall
                    Accessible.role: Accessible.Button
                    Accessible.name: room.modelData.label
                    Accessible.onPressAction: conferences.join(room.modelData.id)
                    Keys.onPressed: function(event) {
                        if (event.key === Qt.Key_Return || event.key === Qt.Key_Enter || event.key === Qt.Key_Space) {
                            event.accepted = true
                            conferences.join(room.modelData.id)
                        }
                    }

                    TapHandler {
                        id: tap

                        enabled: conferences.canCall
                        onTapped: conferences.join(room.modelData.id)
                    }
                    PbxFocusRing { shown: room.activeFocus; radius: 0 }
                    PbxRowDivider {
                        width: parent.width - 72
                        anchors.right: parent.right
                        visible: room.index > 0
                    }
                    Rectangle {
                        id: tile

                        x: 16
                        anchors.verticalCenter: parent.verticalCenter
                        width: 40
                        height: 40
                        radius: 10
                        color: PbxTheme.colors.muted

                        PbxText {
                            anchors.centerIn: parent
                            textStyle: PbxTheme.type.labelLarge
                            text: room.modelData.number
                        }
                    }
                    Column {
                        anchors.left: tile.right
                        anchors.leftMargin: 12
                        anchors.right: phone.left
                        anchors.rightMargin: 8
                        anchors.verticalCenter: parent.verticalCenter
                        spacing: 2

                        Row {
                            width: parent.width
                            spacing: 6

                            PbxText {
                                width: Math.min(implicitWidth, parent.width - (pin.visible ? pin.width + 6 : 0))
                                textStyle: PbxTheme.type.titleSmall
                                elide: Text.ElideRight
                                text: room.modelData.name
                            }
                            Rectangle {
                                id: pin

                                anchors.verticalCenter: parent.verticalCenter
                                visible: room.modelData.pin
                                width: pinRow.implicitWidth + 10
                                height: 20
                                radius: 6
                                color: PbxTheme.colors.warningSoft

                                Row {
                                    id: pinRow

                                    anchors.centerIn: parent
                                    spacing: 3

                                    PbxIcon {
                                        anchors.verticalCenter: parent.verticalCenter
                                        size: 12
                                        name: "lock"
                                    }
                                    PbxText {
                                        textStyle: PbxTheme.type.bodySmall
                                        text: Texts.l10n.text("conferencesPin")
                                    }
                                }
                            }
                        }
                        PbxText {
                            width: parent.width
                            textStyle: PbxTheme.type.bodySmall
                            color: PbxTheme.colors.textMuted
                            text: room.modelData.limit
                        }
                    }
                    PbxIcon {
                        id: phone

                        anchors.right: parent.right
                        anchors.rightMargin: 20
                        anchors.verticalCenter: parent.verticalCenter
                        size: 20
                        name: "phone"
                        color: conferences.canCall ? PbxTheme.colors.primary : PbxTheme.colors.textMuted
                    }
                }
            }
            // qmllint enable unqualified
            Row {
                x: 16
                width: parent.width - 32
                visible: conferences.shows === "rows" && conferences.pinHint
                spacing: 8

                PbxIcon {
                    size: 16
                    name: "info"
                    color: PbxTheme.colors.textMuted
                }
                PbxText {
                    width: parent.width - 24
                    wrapMode: Text.Wrap
                    textStyle: PbxTheme.type.bodySmall
                    color: PbxTheme.colors.textMuted
                    text: Texts.l10n.text("conferencesPinHint")
                }
            }
        }
    }
}
