pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Templates as T
import Velloquin

// The twelve-key telephone keypad of the dialer, the call screen and the desktop keypad panel. It makes
// no sound and sends nothing itself: key(character) tells the caller, who decides what a key does;
// keyOf() tells a caller taking typed keys which key a keyboard press stands for.
// callStyle draws it for the dark call surface (no long press there). bottomRow: components placed
// as a fifth row, each in a key-sized square.
Item {
    id: keypad

    property bool callStyle: false
    property real maxKeySize: 72
    property list<Component> bottomRow

    signal key(string character)

    // The key a keyboard press stands for: one of the twelve (and "+" where plus is allowed), typed
    // without Ctrl, Alt or Meta; else "".
    function keyOf(event, plus) {
        if ((event.modifiers & (Qt.ControlModifier | Qt.AltModifier | Qt.MetaModifier)) !== 0)
            return ""
        const text = event.text
        return text.length === 1 && ("0123456789*#" + (plus ? "+" : "")).indexOf(text) >= 0 ? text : ""
    }

    readonly property real keySize: CallViews.keySizeFor(width, maxKeySize)
    readonly property real gap: CallViews.keyGapFor(keySize)
    readonly property var keys: [
        ["1", ""], ["2", "ABC"], ["3", "DEF"],
        ["4", "GHI"], ["5", "JKL"], ["6", "MNO"],
        ["7", "PQRS"], ["8", "TUV"], ["9", "WXYZ"],
        ["*", ""], ["0", "+"], ["#", ""]
    ]

    implicitWidth: 3 * maxKeySize + 56
    implicitHeight: column.implicitHeight

    Column {
        id: column

        anchors.horizontalCenter: parent.horizontalCenter
        spacing: 12

        Grid {
            anchors.horizontalCenter: parent.horizontalCenter
            columns: 3
            columnSpacing: keypad.gap
            rowSpacing: 12

            Repeater {
                model: keypad.keys

                T.AbstractButton {
                    id: keyButton

                    required property var modelData
                    readonly property string character: modelData[0]

                    objectName: "key" + character
                    width: keypad.keySize
                    height: keypad.keySize
                    focusPolicy: Qt.StrongFocus
                    Accessible.role: Accessible.Button
                    Accessible.name: character
                    Accessible.onPressAction: keypad.key(character)
                    onClicked: keypad.key(character)
                    onPressAndHold: {
                        if (character === "0" && !keypad.callStyle)
                            keypad.key("+")
                    }

                    background: Rectangle {
                        radius: width / 2
                        color: {
                            const c = PbxTheme.colors
                            if (keypad.callStyle)
                                return keyButton.down ? c.nightSelected : c.nightFill
                            return keyButton.down ? c.mutedEdge : c.muted
                        }
                        border.width: keyButton.visualFocus ? 2 : 0
                        border.color: PbxTheme.colors.focus
                        Behavior on color { ColorAnimation { duration: 200 } }
                    }
                    contentItem: Item {
                        Column {
                            anchors.centerIn: parent

                            Text {
                                anchors.horizontalCenter: parent.horizontalCenter
                                font.family: PbxTheme.type.headlineSmall.family
                                font.pixelSize: keypad.keySize * 28 / 72
                                font.weight: Font.Normal
                                lineHeight: keypad.keySize * 32 / 72
                                lineHeightMode: Text.FixedHeight
                                verticalAlignment: Text.AlignVCenter
                                color: keypad.callStyle ? PbxTheme.colors.onNight : PbxTheme.colors.text
                                text: keyButton.character
                                Accessible.ignored: true
                            }
                            Text {
                                anchors.horizontalCenter: parent.horizontalCenter
                                height: 14
                                font.family: PbxTheme.type.labelSmall.family
                                font.pixelSize: 12
                                font.weight: Font.DemiBold
                                font.letterSpacing: 1
                                verticalAlignment: Text.AlignVCenter
                                color: keypad.callStyle ? PbxTheme.colors.onNightMuted : PbxTheme.colors.textMuted
                                text: keyButton.modelData[1]
                                Accessible.ignored: true
                            }
                        }
                    }
                }
            }
        }

        Row {
            anchors.horizontalCenter: parent.horizontalCenter
            visible: keypad.bottomRow.length > 0
            spacing: keypad.gap

            Repeater {
                model: keypad.bottomRow.length

                Loader {
                    required property int index

                    width: keypad.keySize
                    height: keypad.keySize
                    sourceComponent: keypad.bottomRow[index]
                }
            }
        }
    }
}
