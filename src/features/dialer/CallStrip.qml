import QtQuick
import Velloquin

// The bar at the top of every phone page while the call is minimised: a dot (amber while on hold), who
// is on the line, the talk time, and "Back". A tap brings the call screen back.
Rectangle {
    id: strip

    objectName: "callStrip"

    property real topInset: 0
    // The time the one-second ticker last read; the talk time is drawn at it.
    property date now: CallViews.now()

    readonly property string status: CallViews.stripStatus(CallViews.phone, strip.now)

    implicitHeight: topInset + 8 + Math.max(32, row.implicitHeight) + 8
    color: press.pressed ? Qt.lighter(PbxTheme.colors.night, 1.3) : PbxTheme.colors.night
    activeFocusOnTab: true
    Accessible.role: Accessible.Button
    Accessible.name: Texts.l10n.text("callStripReturn", {"name": CallViews.partyName})
    Accessible.onPressAction: CallViews.restore()
    Keys.onPressed: function(event) {
        if (event.key === Qt.Key_Return || event.key === Qt.Key_Enter || event.key === Qt.Key_Space) {
            event.accepted = true
            CallViews.restore()
        }
    }
    Behavior on color { ColorAnimation { duration: 200 } }

    PbxTimer {
        interval: 1000
        repeat: true
        running: strip.visible
        onRunningChanged: strip.now = CallViews.now()
        onTriggered: strip.now = CallViews.now()
    }
    TapHandler {
        id: press

        onTapped: CallViews.restore()
    }

    Row {
        id: row

        x: 16
        y: strip.topInset + 8 + (Math.max(32, implicitHeight) - implicitHeight) / 2
        width: strip.width - 16 - 12
        spacing: 0

        Rectangle {
            objectName: "callStripDot"
            anchors.verticalCenter: parent.verticalCenter
            width: 8
            height: 8
            radius: 4
            color: CallViews.phone.isHeld ? PbxTheme.colors.nightWarning : PbxTheme.colors.callAccept
        }
        Item { width: 10; height: 1 }
        PbxText {
            anchors.verticalCenter: parent.verticalCenter
            width: row.width - 18 - statusText.implicitWidth - 8 - back.implicitWidth - 12
            textStyle: PbxTheme.type.labelLarge
            color: PbxTheme.colors.onNight
            elide: Text.ElideRight
            text: CallViews.partyName
            Accessible.ignored: true
        }
        Item { width: 8; height: 1 }
        PbxText {
            id: statusText

            objectName: "callStripStatus"
            anchors.verticalCenter: parent.verticalCenter
            textStyle: PbxTheme.type.tabular(PbxTheme.type.bodyMedium)
            color: PbxTheme.colors.onNightMuted
            text: strip.status
            Accessible.ignored: true
        }
        Item { width: 12; height: 1 }
        Row {
            id: back

            anchors.verticalCenter: parent.verticalCenter
            spacing: 4

            PbxText {
                anchors.verticalCenter: parent.verticalCenter
                textStyle: PbxTheme.type.labelLarge
                color: PbxTheme.colors.nightAccent
                text: Texts.l10n.text("callStripBack")
                Accessible.ignored: true
            }
            PbxIcon {
                anchors.verticalCenter: parent.verticalCenter
                name: "undo-2"
                size: 18
                color: PbxTheme.colors.nightAccent
            }
        }
    }
}
