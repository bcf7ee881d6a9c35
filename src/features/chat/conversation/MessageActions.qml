import QtQuick
import Velloquin

// Opens a message's actions for a screen and hands the choice back to the screen's model: on desktop
// (or without a laid-out bubble) the kit's action list with the reaction picker as its header, on phones
// the popover anchored at the pressed bubble. The model says what is offered (actionsFor) and runs the
// choice (runAction); a message that offers nothing opens nothing.
Item {
    id: presenter

    // ConversationScreenModel or ThreadScreenModel.
    property var model
    // The open form, while one is open.
    property var form: null
    property var picker: []

    visible: false

    // bubble: the pressed bubble's item, or null (the thread's root opens the action list).
    function open(key, bubble) {
        const offer = presenter.model.actionsFor(key, bubble !== null)
        if (!offer.actions || (offer.actions.length === 0 && !offer.reactions))
            return null
        presenter.picker = offer.picker
        const header = offer.reactions ? reactionHeader : null
        let form
        if (offer.popover) {
            const at = bubble.mapToItem(null, 0, 0)
            form = popoverForm.createObject(PbxDialogs.topOf(bubble), {
                actions: offer.actions, alignToEnd: offer.mine, bubble: bubble,
                anchorRect: Qt.rect(at.x, at.y, bubble.width, bubble.height), note: offer.note, header: header,
                returnFocus: bubble
            })
            form.open()
        } else {
            form = PbxDialogs.showPbxActions(bubble || presenter, offer.actions, { header: header })
        }
        presenter.form = form
        form.done.connect(value => {
            // A form still open when the screen goes closes after it: nothing is left to act on.
            if (!presenter)
                return
            if (presenter.form === form)
                presenter.form = null
            if (value !== undefined && value !== null)
                presenter.model.runAction(key, value)
        })
        return form
    }

    // The picker closes the open form with the reaction's choice (the kind plus 100).
    // qmllint disable unqualified
    Component {
        id: reactionHeader

        ReactionPicker {
            objectName: "reactionPicker"
            items: presenter.picker
            onPick: kind => { if (presenter.form) presenter.form.finish(100 + kind) }
        }
    }
    Component {
        id: popoverForm

        MessagePopover { }
    }
    // qmllint enable unqualified
}
