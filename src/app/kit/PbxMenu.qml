import QtQuick
import QtQuick.Templates as T
import Velloquin

// The anchored menu, the desktop form of the option picker: a small list placed at the control that
// opened it (see PbxKit.placeMenu), driven by pointer and keys. done(option) reports the chosen option
// record, or undefined after Escape or a press outside.
PbxModal {
    id: menu

    property Item anchorItem
    property var options: []
    property var selected
    property string title
    property string footnote
    property string footnoteIcon

    property int highlighted: Math.max(0, menu.options.findIndex(o => o.value === menu.selected))
    property bool keyboardActive: false
    readonly property bool anyDetail: menu.options.some(o => !!o.detail)
    readonly property rect anchorRect: {
        const a = menu.anchorItem
        if (!a || !menu.parent || a.width <= 0 || a.height <= 0)
            return Qt.rect(0, 0, -1, -1)
        return a.mapToItem(menu.parent, 0, 0, a.width, a.height)
    }
    readonly property var placement: PbxKit.placeMenu(menu.windowWidth, menu.windowHeight, 0, 0, menu.anchorRect,
                                                      menu.anyDetail, menu.implicitHeight)

    function choose(index) {
        if (index >= 0 && index < menu.options.length)
            menu.finish(menu.options[index])
    }
    function moveTo(index) {
        const n = menu.options.length
        if (n === 0)
            return
        menu.keyboardActive = true
        menu.highlighted = ((index % n) + n) % n
        const row = rows.itemAt(menu.highlighted)
        const view = menu.contentChildren[0] as Flickable
        if (row && view) {
            const top = row.mapToItem(list, 0, 0).y + list.y
            if (top < view.contentY)
                view.contentY = top
            else if (top + row.height > view.contentY + view.height)
                view.contentY = top + row.height - view.height
        }
    }

    dim: false
    closePolicy: T.Popup.CloseOnPressOutside
    width: placement.width
    height: placement.height
    x: placement.x
    y: placement.y
    implicitHeight: list.implicitHeight + 8 + (foot.visible ? foot.implicitHeight : 0)

    T.Overlay.modal: Item {}
    background: Rectangle {
        radius: 12
        color: PbxTheme.colors.surfaceRaised
        border.width: 1
        border.color: PbxTheme.colors.divider
    }
    enter: Transition {
        NumberAnimation { property: "opacity"; from: 0; to: 1; duration: 200; easing.type: Easing.OutCubic }
    }
    exit: Transition {
        NumberAnimation { property: "opacity"; from: 1; to: 0; duration: 140; easing.type: Easing.InCubic }
    }

    Column {
        id: list

        objectName: "menuList"
        x: 4
        y: 4
        width: parent.width - 8
        focus: true
        Accessible.role: Accessible.PopupMenu
        Accessible.name: menu.title

        Keys.onPressed: function(event) {
            event.accepted = true
            const last = menu.options.length - 1
            switch (event.key) {
            case Qt.Key_Down: menu.moveTo(menu.highlighted + 1); break
            case Qt.Key_Up: menu.moveTo(menu.highlighted - 1); break
            case Qt.Key_Home:
            case Qt.Key_PageUp: menu.moveTo(0); break
            case Qt.Key_End:
            case Qt.Key_PageDown: menu.moveTo(last); break
            case Qt.Key_Return:
            case Qt.Key_Enter:
            case Qt.Key_Space:
                if (!event.isAutoRepeat)
                    menu.choose(menu.highlighted)
                break
            case Qt.Key_Escape:
                if (!event.isAutoRepeat)
                    menu.close()
                break
            case Qt.Key_Tab:
            case Qt.Key_Backtab:
                break
            default:
                event.accepted = false
            }
        }

        // The delegate reads this file's ids, which Qt 6.4's qmllint cannot see across a component's edge.
        // qmllint disable unqualified
        Repeater {
            id: rows

            model: menu.options

            Rectangle {
                id: row

                required property var modelData
                required property int index
                readonly property bool isHighlighted: row.index === menu.highlighted
                readonly property bool isSelected: row.modelData.value === menu.selected

                width: list.width
                height: Math.max(row.modelData.detail ? 48 : 36, content.implicitHeight + 12)
                radius: 8
                color: isHighlighted ? PbxTheme.colors.primarySoft : "transparent"
                border.width: 1.5
                border.color: isHighlighted && menu.keyboardActive ? PbxTheme.colors.focus : "transparent"
                Behavior on color { ColorAnimation { duration: 150; easing.type: Easing.OutCubic } }
                Behavior on border.color { ColorAnimation { duration: 150; easing.type: Easing.OutCubic } }

                Accessible.role: Accessible.RadioButton
                Accessible.checkable: true
                Accessible.checked: isSelected
                Accessible.focused: isHighlighted
                Accessible.name: row.modelData.label + (row.modelData.detail ? ", " + row.modelData.detail : "")
                Accessible.onPressAction: menu.choose(row.index)

                HoverHandler {
                    cursorShape: Qt.PointingHandCursor
                    onPointChanged: {
                        if (hovered && (!row.isHighlighted || menu.keyboardActive)) {
                            menu.highlighted = row.index
                            menu.keyboardActive = false
                        }
                    }
                }
                TapHandler { onTapped: menu.choose(row.index) }

                Row {
                    id: content

                    x: 10
                    anchors.verticalCenter: parent.verticalCenter
                    width: parent.width - 20
                    spacing: 10

                    PresenceMark {
                        anchors.verticalCenter: parent.verticalCenter
                        visible: !!row.modelData.leading
                        shape: row.modelData.leading || "available"
                        size: 12
                    }
                    Column {
                        anchors.verticalCenter: parent.verticalCenter
                        width: content.width - 26 - (row.modelData.leading ? 22 : 0)

                        PbxText {
                            width: parent.width
                            textStyle: PbxTheme.type.withWeight(PbxTheme.type.bodyMedium, row.isSelected ? 600 : 500)
                            color: row.isHighlighted ? PbxTheme.colors.onPrimarySoft : PbxTheme.colors.text
                            elide: Text.ElideRight
                            text: row.modelData.label
                        }
                        PbxText {
                            width: parent.width
                            visible: !!row.modelData.detail
                            textStyle: PbxTheme.type.withSize(PbxTheme.type.bodySmall, 12, 16)
                            color: row.isHighlighted ? PbxTheme.colors.onPrimarySoft : PbxTheme.colors.textMuted
                            elide: Text.ElideRight
                            text: row.modelData.detail || ""
                        }
                    }
                    PbxIcon {
                        anchors.verticalCenter: parent.verticalCenter
                        name: row.isSelected ? "check" : ""
                        size: 16
                        color: PbxTheme.colors.primary
                    }
                }
            }
        }
        // qmllint enable unqualified
    }

    Column {
        id: foot

        y: list.y + list.implicitHeight
        width: parent.width
        visible: menu.footnote.length > 0

        Rectangle {
            x: 6
            width: parent.width - 12
            height: 9
            color: "transparent"

            Rectangle {
                y: 4
                width: parent.width
                height: 1
                color: PbxTheme.colors.divider
            }
        }
        Row {
            x: 10
            topPadding: 4
            bottomPadding: 6
            width: parent.width - 20
            spacing: 8

            PbxIcon {
                visible: menu.footnoteIcon.length > 0
                name: menu.footnoteIcon
                size: 14
                color: PbxTheme.colors.textMuted
            }
            PbxText {
                width: parent.width - (menu.footnoteIcon.length > 0 ? 22 : 0)
                textStyle: PbxTheme.type.withSize(PbxTheme.type.bodySmall, 12, 17)
                color: PbxTheme.colors.textMuted
                wrapMode: Text.Wrap
                text: menu.footnote
            }
        }
    }
}
