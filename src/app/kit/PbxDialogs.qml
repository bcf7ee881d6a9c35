pragma Singleton
import QtQuick
import Velloquin

// The kit's pickers, panels, confirmations, prompts and snack messages. Each show function takes the
// UI context (an item of the window; for menus also where to place them) and returns the open form,
// whose done(value) signal reports the result once (undefined when dismissed):
//
//     PbxDialogs.showPbxConfirm(page, body, "Cancel", "Disconnect", title).done.connect(ok => ...)
//
// The desktop or phone form follows PbxKit.desktopChoices(), never the window size.
QtObject {
    id: dialogs

    property var snackHosts: []

    // Forms by file, made on first use (named here rather than as types, which would make the module
    // depend on itself through this singleton).
    property var forms: ({})

    // The window's top item, on which forms are created.
    function topOf(item) {
        let top = item
        while (top && top.parent)
            top = top.parent
        return top
    }
    function open(file, context, properties) {
        if (!dialogs.forms[file])
            dialogs.forms[file] = Qt.createComponent(file)
        const component = dialogs.forms[file]
        if (component.status !== Component.Ready) {
            console.error(component.errorString())
            return null
        }
        const form = component.createObject(dialogs.topOf(context), properties)
        form.returnFocus = context
        form.open()
        return form
    }

    function showPbxMenu(anchor, options, selected, title, footnote, footnoteIcon) {
        return dialogs.open("PbxMenu.qml", anchor, {
            anchorItem: anchor, options: options, selected: selected, title: title || "",
            footnote: footnote || "", footnoteIcon: footnoteIcon || ""
        })
    }
    // named: {anchor, closeLabel, footnote, footnoteIcon, subtitle}
    function showPbxOptions(context, options, selected, title, named) {
        const n = named || {}
        if (PbxKit.desktopChoices())
            return dialogs.showPbxMenu(n.anchor || context, options, selected, title, n.footnote, n.footnoteIcon)
        return dialogs.open("PbxOptionsSheet.qml", context, {
            sheet: true, options: options, selected: selected, title: title || "", subtitle: n.subtitle || "",
            closeLabel: n.closeLabel || "", footnote: n.footnote || "", footnoteIcon: n.footnoteIcon || ""
        })
    }
    // named: {title, note, leading (a Component), header (a Component above everything)}
    function showPbxActions(context, actions, named) {
        const n = named || {}
        return dialogs.open("PbxActionsPicker.qml", context, {
            sheet: !PbxKit.desktopChoices(), actions: actions, title: n.title || "", note: n.note || "",
            leading: n.leading || null, header: n.header || null
        })
    }
    // content: a Component; it closes the panel with `panel.finish(value)`.
    function showPbxPanel(context, content, desktopSize) {
        if (PbxKit.desktopChoices())
            return dialogs.showPbxDesktopPanel(context, content, desktopSize)
        return dialogs.open("PbxPanel.qml", context, { sheet: true, content: content })
    }
    function showPbxDesktopPanel(context, content, desktopSize) {
        return dialogs.open("PbxPanel.qml", context, {
            sheet: false, content: content, desktopSize: desktopSize || Qt.size(480, 560)
        })
    }
    // named: {icon, points, warning}
    function showPbxConfirm(context, message, cancelLabel, confirmLabel, title, named) {
        const n = named || {}
        return dialogs.open("PbxConfirm.qml", context, {
            sheet: !PbxKit.desktopChoices(), message: message, cancelLabel: cancelLabel,
            confirmLabel: confirmLabel, title: title, icon: n.icon || "", points: n.points || [],
            warning: !!n.warning
        })
    }
    // submit(text): nothing when accepted, else an error text (or a promise or task of one).
    // named: {initial}
    function showPbxTextSheet(context, cancelLabel, submitLabel, fieldLabel, submit, title, named) {
        const n = named || {}
        return dialogs.open("PbxTextPrompt.qml", context, {
            sheet: !PbxKit.desktopChoices(), cancelLabel: cancelLabel, submitLabel: submitLabel,
            fieldLabel: fieldLabel, submit: submit, title: title, initial: n.initial || ""
        })
    }

    function snackHostOf(context) {
        const top = dialogs.topOf(context)
        for (let i = dialogs.snackHosts.length - 1; i >= 0; --i) {
            if (dialogs.topOf(dialogs.snackHosts[i]) === top)
                return dialogs.snackHosts[i]
        }
        return null
    }
    // Replaces the message on screen. named: {actionLabel, onAction}
    function showPbxSnack(context, message, named) {
        const n = named || {}
        const host = dialogs.snackHostOf(context)
        if (host)
            host.show(message, n.actionLabel, n.onAction)
    }
    // Shows a message after the one on screen has left.
    function queuePbxSnack(context, message) {
        const host = dialogs.snackHostOf(context)
        if (host)
            host.queue(message)
    }
    function addSnackHost(host) { dialogs.snackHosts = dialogs.snackHosts.concat([host]) }
    function removeSnackHost(host) { dialogs.snackHosts = dialogs.snackHosts.filter(h => h !== host) }
}
