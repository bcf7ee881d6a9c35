import QtQuick
import Velloquin

// Asks for one line of text that the caller checks and applies. submit(text) is the caller's check: it
// returns (or settles a promise or task with) an error text to keep the prompt open, or nothing once
// the text was accepted. A check that throws ends busy and shows a general error. An answer that comes
// after the prompt closed is ignored. done(true) after an accepted text, false otherwise.
PbxModal {
    id: prompt

    property string cancelLabel
    property string submitLabel
    property string fieldLabel
    property string title
    property string initial
    property var submit
    property bool busy: false
    property string error
    property bool closing: false
    readonly property bool desktop: !prompt.sheet
    readonly property bool canSubmit: field.text.trim().length > 0 && !prompt.busy

    function accept() {
        const text = field.text.trim()
        if (text.length === 0 || prompt.busy)
            return
        prompt.busy = true
        prompt.error = ""
        let answer
        try {
            const check = prompt.submit
            answer = check(text)
        } catch (e) {
            prompt.answered(Texts.l10n.text("apiSomethingWentWrong"))
            return
        }
        if (answer && typeof answer.then === "function") {
            if (answer instanceof Promise)
                answer.then(prompt.answered, function() { prompt.answered(Texts.l10n.text("apiSomethingWentWrong")) })
            else
                answer.then(prompt.answered)
        } else {
            prompt.answered(answer)
        }
    }
    function answered(answer) {
        if (prompt.closing)
            return
        if (answer === undefined || answer === null || answer === "") {
            prompt.finish(true)
            return
        }
        prompt.busy = false
        prompt.error = String(answer)
    }

    result: false
    maxWidth: 420
    onAboutToHide: prompt.closing = true
    onOpened: {
        field.input.forceActiveFocus()
        if (prompt.desktop) {
            const range = PbxKit.promptSelection(field.text)
            field.input.select(range[0], range[1])
        }
    }

    Column {
        x: prompt.desktop ? 24 : 20
        width: parent.width - 2 * x
        topPadding: prompt.desktop ? 22 : 20
        bottomPadding: prompt.desktop ? 20 : 12

        PbxText {
            width: parent.width
            wrapMode: Text.Wrap
            textStyle: PbxTheme.type.titleMedium
            text: prompt.title
            Accessible.role: Accessible.Heading
            Accessible.name: text
        }
        Item { width: 1; height: 16 }
        PbxLabeled {
            width: parent.width
            label: prompt.fieldLabel

            PbxTextField {
                id: field

                objectName: "promptField"
                width: parent.width
                hint: prompt.desktop ? prompt.fieldLabel : ""
                text: prompt.initial
                errorText: prompt.error
                onAccepted: prompt.accept()
            }
        }
        Item { width: 1; height: prompt.desktop ? 20 : 16 }
        Column {
            visible: !prompt.desktop
            width: parent.width
            spacing: 8

            PbxButton {
                width: parent.width
                enabled: prompt.canSubmit
                text: prompt.submitLabel
                onClicked: prompt.accept()
            }
            PbxButton {
                width: parent.width
                kind: "outlined"
                text: prompt.cancelLabel
                onClicked: prompt.finish(false)
            }
        }
        Flow {
            visible: prompt.desktop
            width: parent.width
            spacing: 8
            layoutDirection: Qt.RightToLeft

            PbxButton {
                objectName: "submitButton"
                small: true
                enabled: prompt.canSubmit
                text: prompt.submitLabel
                onClicked: prompt.accept()
            }
            PbxButton {
                objectName: "cancelButton"
                small: true
                kind: "outlined"
                text: prompt.cancelLabel
                onClicked: prompt.finish(false)
            }
        }
    }
}
