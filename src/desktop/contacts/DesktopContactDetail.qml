import QtQuick
import Velloquin

// The detail pane of the contacts area for the selected colleague or client: the avatar, the name, the
// presence and the rest of the subtitle, the actions (Call, Message for a colleague with a chat person,
// Copy number for a client; none for the user's own entry) and the facts cards, or "Choose a contact"
// when nothing is selected or the entry has left its list.
Rectangle {
    id: pane

    property var detail: ({ kind: "none" })

    signal callPressed()
    signal messagePressed()
    signal copyPressed()

    objectName: "desktopContactDetail"
    color: PbxTheme.colors.background

    PbxEmptyState {
        objectName: "contactsChoose"
        visible: pane.detail.kind === "none"
        anchors.centerIn: parent
        width: Math.min(420, parent.width - 48)
        icon: "users"
        title: Texts.l10n.text("desktopContactsChoose")
        body: Texts.l10n.text("desktopContactsChooseText")
    }

    Flickable {
        visible: pane.detail.kind !== "none"
        anchors.fill: parent
        clip: true
        contentWidth: width
        contentHeight: body.implicitHeight + 64
        boundsBehavior: Flickable.StopAtBounds

        Column {
            id: body

            x: 32
            y: 32
            width: parent.width - 64
            spacing: 24

            Row {
                id: header

                width: parent.width
                spacing: 16

                PbxAvatar {
                    size: 80
                    square: pane.detail.round !== true
                    name: pane.detail.title || ""
                    presence: pane.detail.presenceShape || ""
                    tone: "muted"
                }
                Column {
                    width: header.width - 96 - actions.width - (actions.width > 0 ? 16 : 0)
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 4

                    PbxText {
                        objectName: "contactDetailTitle"
                        width: parent.width
                        textStyle: PbxTheme.type.withSize(PbxTheme.type.headlineSmall, 28, 34)
                        elide: Text.ElideRight
                        text: pane.detail.title || ""
                        Accessible.role: Accessible.Heading
                    }
                    Row {
                        width: parent.width

                        PbxText {
                            id: presence

                            objectName: "contactDetailPresence"
                            visible: text.length > 0
                            textStyle: PbxTheme.type.withWeight(PbxTheme.type.withSize(PbxTheme.type.bodyMedium, 15, 20), 600)
                            color: pane.detail.presenceColor || PbxTheme.colors.text
                            text: pane.detail.presenceLabel || ""
                        }
                        PbxText {
                            objectName: "contactDetailSubtitle"
                            width: parent.width - (presence.visible ? presence.implicitWidth : 0)
                            textStyle: PbxTheme.type.withSize(PbxTheme.type.bodyMedium, 15, 20)
                            color: PbxTheme.colors.textMuted
                            elide: Text.ElideRight
                            text: pane.detail.rest || ""
                        }
                    }
                }
                Row {
                    id: actions

                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 8

                    PbxButton {
                        objectName: "contactCall"
                        visible: pane.detail.showCall === true
                        iconName: "phone"
                        text: Texts.l10n.text("dialerCall")
                        enabled: pane.detail.canCall === true
                        onClicked: pane.callPressed()
                    }
                    PbxButton {
                        objectName: "contactMessage"
                        visible: pane.detail.showMessage === true
                        kind: "outlined"
                        iconName: "message-square"
                        text: Texts.l10n.text("desktopContactsMessage")
                        onClicked: pane.messagePressed()
                    }
                    PbxButton {
                        objectName: "contactCopy"
                        visible: pane.detail.showCopy === true
                        kind: "outlined"
                        text: Texts.l10n.text("historyCopyNumber")
                        onClicked: pane.copyPressed()
                    }
                }
            }
            Grid {
                id: sections

                readonly property int count: (pane.detail.sections || []).length

                width: parent.width
                columns: pane.detail.sideBySide === true ? Math.max(1, sections.count) : 1
                columnSpacing: 24
                rowSpacing: 24

                // The cards read this file's ids, which Qt 6.4's qmllint cannot see across a component's edge.
                // qmllint disable unqualified
                Repeater {
                    model: pane.detail.sections || []

                    delegate: Rectangle {
                        id: card

                        required property var modelData

                        objectName: "contactFacts"
                        width: (sections.width - (sections.columns - 1) * 24) / sections.columns
                        height: facts.implicitHeight + 32
                        radius: 16
                        color: PbxTheme.colors.surface
                        border.width: 1
                        border.color: PbxTheme.colors.divider

                        Column {
                            id: facts

                            x: 16
                            y: 16
                            width: parent.width - 32
                            spacing: 8

                            PbxText {
                                width: parent.width
                                bottomPadding: 4
                                textStyle: PbxTheme.type.withSize(PbxTheme.type.titleSmall, 15, 20)
                                text: card.modelData.title
                                Accessible.role: Accessible.Heading
                            }
                            Repeater {
                                model: card.modelData.facts

                                delegate: Column {
                                    id: fact

                                    required property var modelData

                                    width: facts.width
                                    spacing: 8

                                    PbxDivider {
                                        width: parent.width
                                    }
                                    Item {
                                        width: parent.width
                                        height: Math.max(label.implicitHeight, value.implicitHeight)
                                        Accessible.role: Accessible.StaticText
                                        Accessible.name: fact.modelData.label + ", " + fact.modelData.value

                                        PbxText {
                                            id: label

                                            width: parent.width - value.width - 12
                                            color: PbxTheme.colors.textMuted
                                            elide: Text.ElideRight
                                            text: fact.modelData.label
                                            Accessible.ignored: true
                                        }
                                        PbxText {
                                            id: value

                                            anchors.right: parent.right
                                            textStyle: fact.modelData.emphasis ? PbxTheme.type.labelLarge
                                                                               : PbxTheme.type.bodyMedium
                                            text: fact.modelData.value
                                            Accessible.ignored: true
                                        }
                                    }
                                }
                            }
                        }
                    }
                }
                // qmllint enable unqualified
            }
        }
    }
}
