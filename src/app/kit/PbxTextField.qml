import QtQuick
import QtQuick.Templates as T
import Velloquin

// A one-line text input: surface fill, radius 12, a label that floats to the top edge while the field
// holds focus or text, an optional hint, helper text and error text below.
// Borders: 1 px outline at rest, 2 px focus while focused, 1 px danger with an error (2 px when
// focused), 1 px divider when disabled.
Item {
    id: field

    property alias text: input.text
    property alias input: input
    property string label
    property string hint
    property string helperText
    // Shown instead of the helper text and turns the border red when not empty.
    property string errorText
    property alias echoMode: input.echoMode
    property alias inputMethodHints: input.inputMethodHints
    property alias validator: input.validator
    property alias maximumLength: input.maximumLength
    property alias readOnly: input.readOnly
    signal accepted()

    readonly property bool hasError: errorText.length > 0
    readonly property bool floating: input.activeFocus || input.text.length > 0

    implicitWidth: 280
    implicitHeight: box.height + (below.visible ? below.height + 4 : 0)
    activeFocusOnTab: false

    Rectangle {
        id: box

        width: parent.width
        height: 48
        radius: 12
        color: PbxTheme.colors.surface
        border.width: input.activeFocus ? 2 : 1
        border.color: !field.enabled ? PbxTheme.colors.divider
                    : field.hasError ? PbxTheme.colors.danger
                    : input.activeFocus ? PbxTheme.colors.focus
                    : PbxTheme.colors.outline

        T.TextField {
            id: input

            anchors.fill: parent
            leftPadding: 14
            rightPadding: 14
            topPadding: field.label.length > 0 ? 18 : 12
            bottomPadding: field.label.length > 0 ? 6 : 12
            font: PbxTheme.type.bodyLarge.font
            color: field.enabled ? PbxTheme.colors.text : PbxTheme.colors.textMuted
            selectionColor: PbxTheme.colors.primarySoft
            selectedTextColor: PbxTheme.colors.text
            verticalAlignment: TextInput.AlignVCenter
            background: null
            Accessible.name: field.label.length > 0 ? field.label : field.hint
            cursorDelegate: Rectangle {
                id: cursor

                // The text input that shows this cursor (a delegate cannot name it).
                readonly property TextInput host: cursor.parent as TextInput

                width: 2
                color: PbxTheme.colors.primary
                visible: cursor.host !== null && cursor.host.activeFocus && cursor.host.cursorVisible
            }
            onAccepted: field.accepted()
        }

        PbxText {
            id: hintText

            visible: input.text.length === 0 && input.preeditText.length === 0
                     && (field.label.length === 0 || field.floating)
            x: input.leftPadding
            y: input.topPadding + (input.height - input.topPadding - input.bottomPadding - height) / 2
            textStyle: PbxTheme.type.bodyLarge
            color: PbxTheme.colors.textHint
            text: field.hint
        }

        PbxText {
            id: floatingLabel

            visible: field.label.length > 0
            x: 14
            y: field.floating ? 4 : (box.height - height) / 2
            textStyle: field.floating ? PbxTheme.type.labelSmall : PbxTheme.type.labelMedium
            color: field.hasError ? PbxTheme.colors.danger : PbxTheme.colors.textMuted
            text: field.label
            Behavior on y { NumberAnimation { duration: 150 } }
        }
    }

    PbxText {
        id: below

        anchors.top: box.bottom
        anchors.topMargin: 4
        anchors.left: parent.left
        anchors.leftMargin: 14
        anchors.right: parent.right
        visible: text.length > 0
        textStyle: PbxTheme.type.withSize(PbxTheme.type.bodySmall, 13, 18)
        color: field.hasError ? PbxTheme.colors.danger : PbxTheme.colors.textMuted
        wrapMode: Text.Wrap
        text: field.hasError ? field.errorText : field.helperText
    }
}
