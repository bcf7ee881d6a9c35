import QtQuick
import Velloquin

// The call dock's keypad panel: the keys typed so far over the twelve-key keypad. Each key, clicked or
// typed on the keyboard while the panel is open, is sent on the call as a tone (on the consultation
// leg during a transfer consultation); closing the panel forgets the typed keys.
Item {
    id: panel

    property var panelLayer: null
    property string typed: ""

    function press(character) {
        panel.typed += character
        CallViews.sendDtmf(character)
    }

    objectName: "desktopKeypadPanel"
    implicitHeight: typedLine.height + 12 + keypad.implicitHeight
    focus: true
    Component.onCompleted: panel.forceActiveFocus()
    Keys.onPressed: event => {
        const typed = keypad.keyOf(event, false)
        if (typed.length > 0) {
            panel.press(typed)
            event.accepted = true
        }
    }

    PbxText {
        id: typedLine

        objectName: "desktopKeypadTyped"
        x: 20
        width: parent.width - 40
        height: 32
        horizontalAlignment: Text.AlignHCenter
        elide: Text.ElideLeft
        maximumLineCount: 1
        textStyle: PbxTheme.type.headlineSmall
        text: panel.typed
    }
    Keypad {
        id: keypad

        objectName: "desktopKeypad"
        anchors.horizontalCenter: parent.horizontalCenter
        y: typedLine.height + 12
        width: Math.min(260, parent.width - 40)
        maxKeySize: 56
        onKey: character => panel.press(character)
    }
}
