import QtQuick
import Velloquin

// One call of the history: a top bar "Calls" with back (or a close button inside a dialog), the
// header with the call's own name and number, Call and Copy number, the facts of this call and the
// earlier calls with the same number. Opened from the history through the router's extra value
// {call, earlier}; a dialog passes the same value as extra and handles close.
Rectangle {
    id: screen

    // {call, earlier}: the router's extra value by default.
    property var extra: AppRouter.extra
    // Set when the page runs inside a dialog: the close button replaces back.
    property bool closable: false
    readonly property var detail: callDetail.detail
    readonly property real columnWidth: Math.min(width, 640)

    signal closeRequested()

    color: PbxTheme.colors.background

    CallDetailModel {
        id: callDetail

        extra: screen.extra || ({})
        onMessage: text => PbxDialogs.showPbxSnack(screen, text)
    }

    Item {
        id: bar

        width: parent.width
        height: 56

        PbxButton {
            id: leading

            x: 8
            anchors.verticalCenter: parent.verticalCenter
            kind: "icon"
            iconName: screen.closable ? "x" : "arrow-left"
            Accessible.name: screen.closable ? Texts.l10n.text("historyCloseDetails") : Texts.l10n.text("back")
            onClicked: screen.closable ? screen.closeRequested() : AppRouter.pop()

            PbxToolTip {
                visible: leading.hovered
                text: leading.Accessible.name
            }
        }
        PbxText {
            anchors.left: leading.right
            anchors.leftMargin: 8
            anchors.verticalCenter: parent.verticalCenter
            textStyle: PbxTheme.type.titleMedium
            text: Texts.l10n.text("historyDetailTitle")
        }
    }

    Flickable {
        anchors.top: bar.bottom
        anchors.bottom: parent.bottom
        width: parent.width
        clip: true
        contentWidth: width
        contentHeight: content.implicitHeight + 24
        boundsBehavior: Flickable.StopAtBounds

        Column {
            id: content

            x: (screen.width - screen.columnWidth) / 2 + 16
            width: screen.columnWidth - 32
            topPadding: 8
            spacing: 16

            Row {
                width: parent.width
                spacing: 12

                PbxAvatar {
                    size: 56
                    square: true
                    tone: "muted"
                    name: screen.detail.avatarName || ""
                    icon: (screen.detail.avatarName || "").length > 0 ? "" : "phone"
                    Accessible.ignored: true
                }
                Column {
                    anchors.verticalCenter: parent.verticalCenter
                    width: parent.width - 68
                    spacing: 2

                    PbxText {
                        width: parent.width
                        textStyle: PbxTheme.type.titleLarge
                        wrapMode: Text.Wrap
                        text: screen.detail.title || ""
                    }
                    PbxText {
                        width: parent.width
                        visible: text.length > 0
                        textStyle: PbxTheme.type.bodyMedium
                        color: PbxTheme.colors.textMuted
                        text: screen.detail.number || ""
                    }
                }
            }
            Row {
                width: parent.width
                spacing: 12
                visible: screen.detail.hasNumber === true

                PbxButton {
                    width: (parent.width - 12) / 2
                    iconName: "phone"
                    text: Texts.l10n.text("historyCall")
                    enabled: callDetail.canDial
                    onClicked: callDetail.call()
                }
                PbxButton {
                    width: (parent.width - 12) / 2
                    kind: "outlined"
                    iconName: "copy"
                    text: Texts.l10n.text("historyCopyNumber")
                    onClicked: callDetail.copyNumber()
                }
            }
            PbxGroupHeader {
                width: parent.width
                title: Texts.l10n.text("historyThisCall")
            }
            PbxFactsCard {
                width: parent.width
                facts: {
                    const facts = [{ label: Texts.l10n.text("historyFactDirection"), value: screen.detail.direction || "" },
                                   { label: Texts.l10n.text("historyFactWhen"), value: screen.detail.when || "" }]
                    if ((screen.detail.duration || "").length > 0)
                        facts.push({ label: Texts.l10n.text("historyFactDuration"), value: screen.detail.duration })
                    return facts
                }
            }
            PbxGroupHeader {
                width: parent.width
                visible: (screen.detail.earlier || []).length > 0
                title: Texts.l10n.text("historyEarlier")
            }
            PbxCard {
                width: parent.width
                visible: (screen.detail.earlier || []).length > 0
                implicitHeight: earlierColumn.implicitHeight

                Column {
                    id: earlierColumn

                    width: parent.width

                    // The delegate reads this file's ids, which Qt 6.4's qmllint cannot see across a component's edge.
                    // qmllint disable unqualified
                    Repeater {
                        model: screen.detail.earlier || []

                        Item {
                            id: earlierRow

                            required property var modelData
                            required property int index

                            width: earlierColumn.width
                            height: 60
                            Accessible.role: Accessible.StaticText
                            Accessible.name: earlierRow.modelData.when + ", " + earlierRow.modelData.description

                            PbxDivider {
                                x: 16
                                width: parent.width - 32
                                visible: earlierRow.index > 0
                            }
                            PbxIcon {
                                x: 16
                                anchors.verticalCenter: parent.verticalCenter
                                size: 18
                                color: earlierRow.modelData.missed ? PbxTheme.colors.danger : PbxTheme.colors.textMuted
                                name: earlierRow.modelData.outgoing ? "phone-outgoing"
                                                                    : (earlierRow.modelData.missed ? "phone-missed" : "phone-incoming")
                            }
                            Column {
                                x: 48
                                width: parent.width - 64
                                anchors.verticalCenter: parent.verticalCenter

                                PbxText {
                                    width: parent.width
                                    textStyle: PbxTheme.type.bodyMedium
                                    elide: Text.ElideRight
                                    text: earlierRow.modelData.when
                                }
                                PbxText {
                                    width: parent.width
                                    textStyle: PbxTheme.type.bodySmall
                                    color: PbxTheme.colors.textMuted
                                    elide: Text.ElideRight
                                    text: earlierRow.modelData.description
                                }
                            }
                        }
                    }
                    // qmllint enable unqualified
                }
            }
        }
    }
}
