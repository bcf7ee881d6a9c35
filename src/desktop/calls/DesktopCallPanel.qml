import QtQuick
import QtQuick.Templates as T
import Velloquin

// The layer of the call dock's panels (keypad, transfer, add a person): a modal layer over the whole
// window, the shell included, with a dimming barrier that closes it on a click, fading in and out.
// The panel card stands 16 above the bottom edge, 380 wide, its left edge 416 from the window's left
// in a window at least 860 wide (beside the rail and the list column), else 16; at most the window's
// height less 32. Its header holds the title (a heading) and the close button; Escape anywhere in it
// closes it. Made by PbxDialogs.open; done() reports its closing, then it destroys itself.
T.Popup {
    id: layer

    property string title
    // The panel's body; it may close the layer itself with panel.close().
    property Component body
    property Item returnFocus
    readonly property real windowWidth: parent ? parent.width : 0
    readonly property real windowHeight: parent ? parent.height : 0

    signal done(var value)

    objectName: "desktopCallPanel"
    modal: true
    dim: true
    focus: true
    padding: 0
    closePolicy: T.Popup.CloseOnEscape | T.Popup.CloseOnPressOutside
    x: DesktopCallViews.panelLeft(windowWidth)
    y: windowHeight - height - 16
    width: 380
    height: Math.min(implicitHeight, windowHeight - 32)
    implicitHeight: header.height + (loader.item ? (loader.item as Item).implicitHeight : 0) + 16

    T.Overlay.modal: Rectangle {
        objectName: "desktopCallPanelBarrier"
        color: PbxTheme.colors.scrim
        Accessible.role: Accessible.Button
        Accessible.name: Texts.l10n.text("transferClose")
    }

    background: Item {
        Rectangle {
            anchors.fill: parent
            anchors.topMargin: 12
            radius: 16
            color: PbxTheme.colors.shadow
            opacity: 0.35
        }
        Rectangle {
            anchors.fill: parent
            radius: 16
            color: PbxTheme.colors.surfaceRaised
            border.width: 1
            border.color: PbxTheme.colors.divider
        }
    }

    contentData: Item {
        anchors.fill: parent

        Item {
            id: header

            width: parent.width
            height: 56

            PbxText {
                anchors.left: parent.left
                anchors.leftMargin: 20
                anchors.right: closeButton.left
                anchors.rightMargin: 8
                anchors.verticalCenter: parent.verticalCenter
                textStyle: PbxTheme.type.titleMedium
                elide: Text.ElideRight
                maximumLineCount: 1
                text: layer.title
                Accessible.role: Accessible.Heading
                Accessible.name: text
            }
            DesktopIconButton {
                id: closeButton

                objectName: "desktopCallPanelClose"
                anchors.right: parent.right
                anchors.rightMargin: 12
                anchors.verticalCenter: parent.verticalCenter
                iconName: "x"
                toolTip: Texts.l10n.text("transferClose")
                onClicked: layer.close()
            }
        }
        Loader {
            id: loader

            y: header.height
            width: parent.width
            height: parent.height - header.height - 16
            sourceComponent: layer.body
        }
        // The body closes the layer through its own "panelLayer" property.
        Binding {
            target: loader.item
            property: "panelLayer"
            value: layer
            when: loader.item !== null
        }
    }

    enter: Transition {
        NumberAnimation { property: "opacity"; from: 0; to: 1; duration: 150; easing.type: Easing.OutCubic }
    }
    exit: Transition {
        NumberAnimation { property: "opacity"; from: 1; to: 0; duration: 100; easing.type: Easing.InCubic }
    }

    onClosed: {
        if (layer.returnFocus && layer.returnFocus.activeFocusOnTab)
            layer.returnFocus.forceActiveFocus()
        layer.done(undefined)
        layer.destroy()
    }
}
