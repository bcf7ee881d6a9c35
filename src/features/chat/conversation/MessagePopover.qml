import QtQuick
import QtQuick.Templates as T
import Velloquin

// The phone's message actions: the screen dimmed, the pressed bubble shown again at its own place, the
// reactions in a card above it, the actions in a card below it (ordinary ones, a divider, then the
// destructive ones) and an optional note. A tap on an action closes with its value, the reaction card
// closes with what it chooses, a tap on the dimmed screen or Back closes without a value. Near the
// screen's edges and above the keyboard the whole column moves inwards (MessagePopoverLayout).
T.Popup {
    id: popover

    // [{value, label, icon, destructive}]
    property var actions: []
    property bool alignToEnd: false
    property Item bubble: null
    // The bubble's rectangle in the window.
    property rect anchorRect
    property string note
    // The reaction card's content; none: no card.
    property Component header: null
    property var result
    property Item returnFocus
    readonly property var ordinary: popover.actions.filter(a => !a.destructive)
    readonly property var destructive: popover.actions.filter(a => !!a.destructive)
    readonly property real windowWidth: parent ? parent.width : 0
    readonly property real windowHeight: parent ? parent.height : 0
    // The input method is a plain QObject to the linter.
    // qmllint disable
    readonly property rect placed: MessagePopoverLayout.place(
        Qt.size(popover.windowWidth, popover.windowHeight), popover.anchorRect, popover.alignToEnd,
        popover.header !== null, 0, Qt.inputMethod.keyboardRectangle.height,
        Qt.size(column.implicitWidth, column.implicitHeight))
    // qmllint enable

    signal done(var value)

    function finish(value) {
        popover.result = value
        popover.close()
    }

    modal: true
    dim: false
    focus: true
    padding: 0
    x: 0
    y: 0
    width: windowWidth
    height: windowHeight
    closePolicy: T.Popup.CloseOnEscape

    background: Rectangle {
        color: PbxTheme.colors.scrim
        Accessible.role: Accessible.Button
        Accessible.name: Texts.l10n.text("close")
        Accessible.onPressAction: popover.finish(undefined)

        TapHandler { onTapped: popover.finish(undefined) }
    }

    // The content names its parts, which makes its assignment immediate; that is what it needs.
    // qmllint disable deferred-property-id
    contentItem: Item {
        Accessible.role: Accessible.Dialog
        Accessible.name: Texts.l10n.text("chatShowActions")

        Column {
            id: column

            objectName: "popoverColumn"
            x: popover.placed.x
            y: popover.placed.y
            width: popover.placed.width
            height: popover.placed.height
            clip: true
            spacing: 0

            // The delegates and cards read this file's ids, which Qt 6.4's qmllint cannot see across a
            // component's edge.
            // qmllint disable unqualified
            Rectangle {
                id: headerCard

                objectName: "reactionCard"
                x: popover.alignToEnd ? column.width - width : 0
                visible: popover.header !== null
                width: 252
                height: 56
                radius: 16
                color: PbxTheme.colors.surfaceRaised
                border.width: 1
                border.color: PbxTheme.colors.divider

                Loader {
                    x: 4
                    width: parent.width - 8
                    anchors.verticalCenter: parent.verticalCenter
                    sourceComponent: popover.header
                }
            }
            Item {
                width: 1
                height: headerCard.visible ? 8 : 0
            }
            ShaderEffectSource {
                id: bubbleCopy

                x: popover.alignToEnd ? column.width - width : 0
                width: popover.anchorRect.width
                height: Math.min(popover.anchorRect.height, popover.windowHeight * 0.4)
                sourceItem: popover.bubble
                sourceRect: Qt.rect(0, 0, width, height)
                live: false
                Accessible.ignored: true
            }
            Item {
                width: 1
                height: actionCard.visible ? 10 : 0
            }
            Rectangle {
                id: actionCard

                objectName: "actionCard"
                x: popover.alignToEnd ? column.width - width : 0
                visible: popover.actions.length > 0
                width: 240
                height: visible ? rows.implicitHeight + 12 : 0
                radius: 16
                color: PbxTheme.colors.surfaceRaised
                border.width: 1
                border.color: PbxTheme.colors.divider
                clip: true

                Column {
                    id: rows

                    y: 6
                    width: parent.width

                    Repeater {
                        model: popover.ordinary
                        delegate: actionRow
                    }
                    Item {
                        objectName: "popoverDivider"
                        visible: popover.ordinary.length > 0 && popover.destructive.length > 0
                        width: parent.width
                        height: visible ? 9 : 0

                        Rectangle {
                            x: 14
                            y: 4
                            width: parent.width - 28
                            height: 1
                            color: PbxTheme.colors.divider
                        }
                    }
                    Repeater {
                        model: popover.destructive
                        delegate: actionRow
                    }
                }
            }
            Item {
                width: 1
                height: noteText.visible ? 8 : 0
            }
            PbxText {
                id: noteText

                x: popover.alignToEnd ? column.width - width : 0
                width: Math.min(implicitWidth, 260)
                visible: popover.note.length > 0
                wrapMode: Text.Wrap
                horizontalAlignment: popover.alignToEnd ? Text.AlignRight : Text.AlignLeft
                textStyle: PbxTheme.type.withSize(PbxTheme.type.bodySmall, 13, 18)
                color: PbxTheme.colors.text
                text: popover.note
            }
            // qmllint enable unqualified
        }
    }

    // qmllint enable deferred-property-id
    // qmllint disable unqualified
    Component {
        id: actionRow

        Rectangle {
            id: row

            required property var modelData

            width: 240
            height: Math.max(48, label.implicitHeight + 16)
            color: tap.pressed ? PbxTheme.colors.muted : "transparent"
            Accessible.role: Accessible.Button
            Accessible.name: row.modelData.label
            Accessible.onPressAction: popover.finish(row.modelData.value)

            Row {
                x: 16
                anchors.verticalCenter: parent.verticalCenter
                spacing: 16

                PbxIcon {
                    anchors.verticalCenter: parent.verticalCenter
                    name: row.modelData.icon || ""
                    size: 20
                    color: row.modelData.destructive ? PbxTheme.colors.danger : PbxTheme.colors.textMuted
                }
                PbxText {
                    id: label

                    anchors.verticalCenter: parent.verticalCenter
                    width: 240 - 16 - 20 - 16 - 16
                    elide: Text.ElideRight
                    textStyle: PbxTheme.type.bodyLarge
                    color: row.modelData.destructive ? PbxTheme.colors.danger : PbxTheme.colors.text
                    text: row.modelData.label
                }
            }
            TapHandler {
                id: tap

                onTapped: popover.finish(row.modelData.value)
            }
        }
    }
    // qmllint enable unqualified

    enter: Transition {
        NumberAnimation { property: "opacity"; from: 0; to: 1; duration: 150; easing.type: Easing.Bezier; easing.bezierCurve: [0.2, 0, 0, 1, 1, 1] }
    }
    exit: Transition {
        NumberAnimation { property: "opacity"; from: 1; to: 0; duration: 150; easing.type: Easing.Bezier; easing.bezierCurve: [0.2, 0, 0, 1, 1, 1] }
    }
    onClosed: {
        if (popover.returnFocus && popover.returnFocus.activeFocusOnTab)
            popover.returnFocus.forceActiveFocus()
        popover.done(popover.result)
        popover.destroy()
    }
}
