import QtQuick
import Velloquin

// The place of snack messages at the foot of the window; the root of each layout holds one. show()
// replaces the message on screen; queue() shows a message once the current one has left. A message
// with an action stays until acted on, dismissed or replaced; one without lasts 4 seconds.
Item {
    id: host

    property var current: null
    property var waiting: []
    // How far above the window's foot the message stands: the desktop keeps the composer and the
    // phone dock's Call button, which sit at the foot of their panes, clear of it.
    property real footClearance: 16

    function show(message, actionLabel, onAction) {
        host.current = { message: message, actionLabel: actionLabel || "", onAction: onAction || null }
        timer.restart()
        if (host.current.actionLabel.length > 0)
            timer.stop()
    }
    function queue(message) {
        if (host.current === null)
            host.show(message)
        else
            host.waiting = host.waiting.concat([message])
    }
    function dismiss() {
        timer.stop()
        host.current = null
        if (host.waiting.length > 0) {
            const next = host.waiting[0]
            host.waiting = host.waiting.slice(1)
            host.show(next)
        }
    }

    anchors.fill: parent
    z: 1000

    Component.onCompleted: PbxDialogs.addSnackHost(host)
    Component.onDestruction: PbxDialogs.removeSnackHost(host)

    PbxTimer {
        id: timer

        interval: 4000
        onTriggered: host.dismiss()
    }

    Rectangle {
        id: snack

        objectName: "snack"
        visible: host.current !== null
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: host.footClearance
        // As wide as its words (at most 560), never wider than the window allows.
        width: Math.min(parent.width - 32,
                        Math.max(320, Math.min(560, message.implicitWidth + (action.visible ? action.implicitWidth + 8 : 0)
                                               + 28)))
        height: Math.max(48, message.implicitHeight + 28)
        radius: 16
        color: PbxTheme.colors.night
        Accessible.role: Accessible.AlertMessage
        Accessible.name: message.text

        PbxLiveRegion {
            target: snack
            text: message.text
        }

        Row {
            id: row

            x: 16
            width: parent.width - 24
            anchors.verticalCenter: parent.verticalCenter
            spacing: 8

            PbxText {
                id: message

                objectName: "snackMessage"
                anchors.verticalCenter: parent.verticalCenter
                width: row.width - (action.visible ? action.width + 8 : 0)
                textStyle: PbxTheme.type.bodyMedium
                color: PbxTheme.colors.onNight
                wrapMode: Text.Wrap
                text: host.current ? host.current.message : ""
            }
            PbxButton {
                id: action

                anchors.verticalCenter: parent.verticalCenter
                visible: host.current !== null && host.current.actionLabel.length > 0
                kind: "text"
                small: true
                text: host.current ? host.current.actionLabel : ""
                onClicked: {
                    const act = host.current ? host.current.onAction : null
                    host.dismiss()
                    if (act)
                        act()
                }
            }
        }
    }
}
