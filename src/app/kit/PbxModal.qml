import QtQuick
import QtQuick.Templates as T
import Velloquin

// The frame of the kit's modal forms: a bottom sheet on phones (grabber on top, at most nine sixteenths
// of the window high, dragged down to close) or a centred desktop dialog (radius 16, at least 24
// pixels from every window edge, at most maxWidth wide). Created by PbxDialogs on the window's top
// item; done(value) reports the result once when it has closed (undefined when dismissed by Escape,
// a tap outside or a drag), then the form destroys itself.
T.Popup {
    id: modal

    property bool sheet: false
    property real maxWidth: 440
    // A fixed content size (desktop panels); 0 to follow the content.
    property real fixedWidth: 0
    property real fixedHeight: 0
    property var result
    property real dragOffset: 0
    // Takes the keyboard focus back when the form has closed (the control that opened it).
    property Item returnFocus
    // The dialog's name for assistive technology (its title); a form without one is a plain pane.
    property string accessibleName
    default property alias body: holder.data
    readonly property real windowWidth: parent ? parent.width : 0
    readonly property real windowHeight: parent ? parent.height : 0

    signal done(var value)

    function finish(value) {
        modal.result = value
        modal.close()
    }

    modal: true
    dim: true
    focus: true
    padding: 0
    closePolicy: T.Popup.CloseOnEscape | T.Popup.CloseOnPressOutside
    width: sheet ? windowWidth : (fixedWidth > 0 ? fixedWidth : Math.max(0, Math.min(maxWidth, windowWidth - 48)))
    height: sheet ? Math.min(implicitHeight, windowHeight * 9 / 16)
                  : (fixedHeight > 0 ? fixedHeight : Math.min(implicitHeight, windowHeight - 48))
    x: (windowWidth - width) / 2
    y: sheet ? windowHeight - height + dragOffset : (windowHeight - height) / 2
    implicitHeight: column.implicitHeight

    T.Overlay.modal: Rectangle { color: PbxTheme.colors.scrim }

    background: Rectangle {
        radius: 16
        color: PbxTheme.colors.surfaceRaised
        border.width: modal.sheet ? 0 : 1
        border.color: PbxTheme.colors.divider

        // A sheet's bottom corners are square.
        Rectangle {
            visible: modal.sheet
            anchors.bottom: parent.bottom
            width: parent.width
            height: parent.radius
            color: parent.color
        }
    }

    contentData: Flickable {
        anchors.fill: parent
        clip: true
        Accessible.role: modal.accessibleName.length > 0 ? Accessible.Dialog : Accessible.Pane
        Accessible.name: modal.accessibleName
        contentWidth: width
        contentHeight: column.implicitHeight
        boundsBehavior: Flickable.StopAtBounds
        interactive: contentHeight > height

        Column {
            id: column

            width: parent.width
            topPadding: modal.sheet ? 8 : 0

            Item {
                id: grabberArea

                visible: modal.sheet
                width: parent.width
                height: modal.sheet ? grabber.height + 12 : 0

                PbxSheetGrabber {
                    id: grabber

                    anchors.horizontalCenter: parent.horizontalCenter
                }
                DragHandler {
                    id: drag

                    target: null
                    yAxis.enabled: true
                    xAxis.enabled: false
                    onTranslationChanged: modal.dragOffset = Math.max(0, drag.translation.y)
                    onActiveChanged: {
                        if (!drag.active) {
                            if (modal.dragOffset > 64)
                                modal.close()
                            else
                                modal.dragOffset = 0
                        }
                    }
                }
            }
            Item {
                id: holder

                width: parent.width
                implicitHeight: childrenRect.height
                height: implicitHeight
            }
        }
    }

    enter: Transition {
        NumberAnimation { property: "opacity"; from: 0; to: 1; duration: 150; easing.type: Easing.OutCubic }
    }
    exit: Transition {
        NumberAnimation { property: "opacity"; from: 1; to: 0; duration: 100; easing.type: Easing.InCubic }
    }

    onClosed: {
        if (modal.returnFocus && modal.returnFocus.activeFocusOnTab)
            modal.returnFocus.forceActiveFocus()
        modal.done(modal.result)
        modal.destroy()
    }
}
