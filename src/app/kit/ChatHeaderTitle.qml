import QtQuick

// The two-line title of a page header: the title item with the subtitle item (if any) under it, both
// at the start and as wide as the header, taking only the height they need.
//
//     ChatHeaderTitle {
//         title: NameAndNumber { name: "Anna Nowak"; number: "201" }
//         subtitle: PbxText { text: "Available" }
//     }
Item {
    id: header

    property Item title: null
    property Item subtitle: null

    function place(item, slot) {
        if (!item)
            return
        item.parent = slot
        item.x = 0
        item.y = 0
        item.width = Qt.binding(function() { return slot.width })
    }

    implicitWidth: Math.max(title ? title.implicitWidth : 0, subtitle ? subtitle.implicitWidth : 0)
    implicitHeight: column.implicitHeight
    onTitleChanged: header.place(header.title, titleSlot)
    onSubtitleChanged: header.place(header.subtitle, subtitleSlot)
    Component.onCompleted: {
        header.place(header.title, titleSlot)
        header.place(header.subtitle, subtitleSlot)
    }

    Column {
        id: column

        width: header.width

        Item {
            id: titleSlot

            width: column.width
            height: header.title ? header.title.implicitHeight : 0
        }
        Item {
            id: subtitleSlot

            width: column.width
            visible: header.subtitle !== null
            height: header.subtitle ? header.subtitle.implicitHeight : 0
        }
    }
}
