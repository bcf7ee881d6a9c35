import QtQuick
import Velloquin

// The sample conversation with Ewa alone, for drawing what opens over it. openForm(name): "N" the
// actions of the Nth laid-out bubble from the top (the action dialog on desktop, the popover on phones),
// "forward" the forward screen of the first message that can be forwarded, "edit" the composer editing
// the first message that can be edited, "long" the composer holding a text over the message limit.
Item {
    id: sample

    ConversationScreen {
        id: screen

        anchors.fill: parent
        conversationId: "c-ewa"
    }
    PbxSnackHost { }
    Timer {
        id: longText

        interval: 150
        onTriggered: sample.find(screen, "composerField").text = "x".repeat(8193)
    }

    function find(item, name) {
        if (item.objectName === name)
            return item
        for (let i = 0; i < item.children.length; ++i) {
            const found = sample.find(item.children[i], name)
            if (found)
                return found
        }
        return null
    }
    // [{key, bubble}] of the laid-out bubbles, from the top.
    function bubbles() {
        const list = sample.find(screen, "timeline")
        const out = []
        for (let i = 0; i < list.count; ++i) {
            const item = list.itemAtIndex(i)
            const bubble = item ? sample.find(item, "bubble") : null
            if (!bubble || !bubble.visible)
                continue
            let row = bubble
            while (row && row.row === undefined)
                row = row.parent
            if (row && row.row.key)
                out.push({ key: row.row.key, bubble: bubble })
        }
        // The timeline runs from the bottom up.
        return out.sort((a, b) => a.bubble.mapToItem(null, 0, 0).y - b.bubble.mapToItem(null, 0, 0).y)
    }
    function openForm(name) {
        const actions = sample.find(screen, "messageActions")
        if (name === "long") {
            // Typed a little after the form opens, so that the picture is taken before the composer
            // would keep the text as the conversation's draft in the renderer's store.
            longText.start()
            return
        }
        const all = sample.bubbles()
        if (name === "forward" || name === "edit") {
            // Forward and Edit as the action list numbers them.
            const wanted = name === "forward" ? 1 : 0
            for (const b of all) {
                for (const action of actions.model.actionsFor(b.key, true).actions) {
                    if (action.value === wanted) {
                        actions.model.runAction(b.key, wanted)
                        return
                    }
                }
            }
            return
        }
        const shown = all[parseInt(name)]
        if (shown)
            actions.open(shown.key, shown.bubble)
    }
}
