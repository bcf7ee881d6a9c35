import QtQuick
import QtQuick.Templates as T
import Velloquin

// A text input of several lines in the kit's colours and caret. Enter starts a new line (an owner that
// sends on Enter takes the key first); Tab and Shift+Tab move the focus to the next or previous control,
// as in every other field, instead of typing a tab character. Set as the text area of a Flickable
// (`T.TextArea.flickable: PbxTextArea {}`) it fills the Flickable, so a click anywhere in the box that
// shows it, below its last line too, puts the caret in it; the Flickable scrolls long text and keeps
// the caret in view.
T.TextArea {
    id: area

    // Moves the focus along the window's tab chain; nothing when the area is the only stop.
    function moveFocus(forward) {
        const next = area.nextItemInFocusChain(forward)
        if (next && next !== area)
            next.forceActiveFocus(forward ? Qt.TabFocusReason : Qt.BacktabFocusReason)
    }

    implicitWidth: 280
    implicitHeight: contentHeight + topPadding + bottomPadding
    wrapMode: TextEdit.Wrap
    font: PbxTheme.type.bodyLarge.font
    color: area.enabled ? PbxTheme.colors.text : PbxTheme.colors.textMuted
    selectionColor: PbxTheme.colors.primarySoft
    selectedTextColor: PbxTheme.colors.text
    selectByMouse: true
    background: null
    cursorDelegate: Rectangle {
        id: cursor

        // The text area that shows this cursor (a delegate cannot name it).
        readonly property TextEdit host: cursor.parent as TextEdit

        width: 2
        color: PbxTheme.colors.primary
        visible: cursor.host !== null && cursor.host.activeFocus && cursor.host.cursorVisible
    }

    Keys.onTabPressed: event => {
        event.accepted = true
        area.moveFocus(!(event.modifiers & Qt.ShiftModifier))
    }
    Keys.onBacktabPressed: event => {
        event.accepted = true
        area.moveFocus(false)
    }
}
