import QtQuick
import Velloquin

// A list the keyboard uses as one stop in the Tab order: Tab enters it at its current row (the first
// row the first time), Up and Down move between rows, passing over what `skips(index)` says is not a row
// (a day header, a divider), Home and End go to the first and last row, Page Up and Page Down move by
// what the view shows, and Enter or Space that the row does not take itself report it with
// activated(index). The view keeps the
// current row in sight. The current row (the delegate, or the item inside it that takes focus) holds the
// keyboard focus, so that assistive technology follows it; Tab from a row goes on to what follows the
// rows (the footer's buttons first), and Shift+Tab from there comes back to the current row.
ListView {
    id: list

    // Whether the keyboard passes over the row at an index.
    property var skips: function(index) { return false }

    signal activated(int index)

    function skipsRow(index) {
        return list.skips.call(null, index)
    }

    // The nearest row from `index` on in direction `step` (1 or -1), or -1.
    function rowFrom(index, step) {
        for (let i = index; i >= 0 && i < list.count; i += step) {
            if (!list.skipsRow(i))
                return i
        }
        return -1
    }
    // Makes the row at `index` (or the nearest row after it in direction `step`) current and shows it.
    function moveTo(index, step) {
        const target = list.rowFrom(Math.max(0, Math.min(list.count - 1, index)), step)
        const found = target >= 0 ? target : list.rowFrom(Math.max(0, Math.min(list.count - 1, index)), -step)
        if (found < 0)
            return
        list.currentIndex = found
        list.keptIndex = found
        list.positionViewAtIndex(found, ListView.Contain)
        if (list.currentItem)
            list.currentItem.forceActiveFocus(Qt.TabFocusReason)
    }
    // How many rows a page moves: those the view shows, at least one.
    function pageRows() {
        const item = list.currentItem
        const rowHeight = item && item.height > 0 ? item.height + list.spacing : 48
        return Math.max(1, Math.floor(list.height / rowHeight) - 1)
    }

    // The row the keyboard chose: a model given anew (a list read again) keeps it current.
    property int keptIndex: -1
    function keepIndex() {
        if (list.keptIndex < 0 || list.count === 0 || list.currentIndex === list.keptIndex)
            return
        list.currentIndex = Math.min(list.keptIndex, list.count - 1)
        list.positionViewAtIndex(list.currentIndex, ListView.Contain)
    }

    // The current row is the list's one stop in the Tab order: placed among the view's children after
    // the header and before the footer, so that Tab and Shift+Tab meet them in the order they are seen.
    property Item tabStop: null
    function placeTabStop() {
        // A heading is never the stop: the nearest row is.
        if (list.currentIndex >= 0 && list.skipsRow(list.currentIndex)) {
            const row = list.rowFrom(list.currentIndex, 1) >= 0 ? list.rowFrom(list.currentIndex, 1)
                                                                 : list.rowFrom(list.currentIndex, -1)
            if (row >= 0) {
                list.currentIndex = row
                return
            }
        }
        const previous = list.tabStop
        list.tabStop = list.currentItem
        if (list.tabStop) {
            list.tabStop.activeFocusOnTab = true
            if (list.headerItem)
                order.stackAfter(list.tabStop, list.headerItem)
            if (list.footerItem)
                order.stackBefore(list.tabStop, list.footerItem)
        }
        // The row that had the keyboard hands it to the new current row before it stops being a stop
        // (an item holding the focus cannot leave the Tab order).
        if (previous && previous !== list.tabStop) {
            if (previous.activeFocus && list.tabStop)
                list.tabStop.forceActiveFocus(Qt.TabFocusReason)
            if (!previous.activeFocus)
                previous.activeFocusOnTab = false
        }
    }

    PbxFocusKeeper {
        id: order
    }

    keyNavigationEnabled: false
    highlightFollowsCurrentItem: false

    onModelChanged: list.keepIndex()
    onCountChanged: {
        list.keepIndex()
        list.placeTabStop()
    }
    onCurrentItemChanged: list.placeTabStop()
    onHeaderItemChanged: list.placeTabStop()
    onFooterItemChanged: list.placeTabStop()
    onActiveFocusChanged: {
        if (list.activeFocus && list.currentIndex >= 0 && list.skipsRow(list.currentIndex))
            list.moveTo(list.currentIndex, 1)
        else if (list.activeFocus && list.currentItem && list.currentItem.activeFocus)
            list.positionViewAtIndex(list.currentIndex, ListView.Contain)
    }
    Keys.onPressed: function(event) {
        if (list.count === 0 || event.modifiers & (Qt.ControlModifier | Qt.AltModifier | Qt.MetaModifier))
            return
        const current = Math.max(0, list.currentIndex)
        switch (event.key) {
        case Qt.Key_Down: list.moveTo(current + 1, 1); break
        case Qt.Key_Up: list.moveTo(current - 1, -1); break
        case Qt.Key_Home: list.moveTo(0, 1); break
        case Qt.Key_End: list.moveTo(list.count - 1, -1); break
        case Qt.Key_PageDown: list.moveTo(current + list.pageRows(), 1); break
        case Qt.Key_PageUp: list.moveTo(current - list.pageRows(), -1); break
        case Qt.Key_Return:
        case Qt.Key_Enter:
        case Qt.Key_Space:
            if (list.currentIndex < 0 || list.skipsRow(list.currentIndex))
                return
            if (!event.isAutoRepeat)
                list.activated(list.currentIndex)
            break
        default:
            return
        }
        event.accepted = true
    }
}
