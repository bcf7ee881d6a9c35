import QtQuick
import Velloquin

// A list row: an optional leading element, the title with an optional meta text on its line, an
// optional subtitle, and trailing elements. With a tap action the whole row is a touch target; without
// one it is not interactive. Trailing elements limit the right padding to 8.
Rectangle {
    id: row

    property Component leading
    property string title
    property string meta
    property string subtitle
    default property alias trailing: trailingRow.data
    property bool tappable: false
    property real minHeight: 68
    property real horizontalPadding: 20
    property real verticalPadding: 10
    property bool selected: false
    property bool alignTop: false

    signal tapped()

    readonly property real rightPadding: trailingRow.children.length > 0 ? Math.min(8, horizontalPadding) : horizontalPadding

    implicitWidth: 360
    implicitHeight: Math.max(minHeight, Math.max(column.implicitHeight, leadingLoader.height, trailingRow.implicitHeight) + 2 * verticalPadding)
    color: selected ? PbxTheme.colors.primarySoft : (press.pressed ? PbxTheme.colors.muted : "transparent")
    activeFocusOnTab: tappable
    Accessible.role: tappable ? Accessible.Button : Accessible.ListItem
    Accessible.name: title + (subtitle.length > 0 ? ", " + subtitle : "")
    Accessible.onPressAction: if (row.tappable) row.tapped()
    Keys.onPressed: function(event) {
        if (row.tappable && (event.key === Qt.Key_Return || event.key === Qt.Key_Enter || event.key === Qt.Key_Space)) {
            event.accepted = true
            if (!event.isAutoRepeat)
                row.tapped()
        }
    }

    TapHandler {
        id: press

        enabled: row.tappable
        onTapped: row.tapped()
    }
    PbxFocusRing { shown: row.activeFocus; radius: 0 }

    Loader {
        id: leadingLoader

        x: row.horizontalPadding
        y: row.alignTop ? row.verticalPadding : (row.height - height) / 2
        sourceComponent: row.leading
    }
    Column {
        id: column

        x: row.horizontalPadding + (row.leading ? leadingLoader.width + 12 : 0)
        y: row.alignTop ? row.verticalPadding : (row.height - height) / 2
        width: trailingRow.x - x - (trailingRow.children.length > 0 ? 12 : 0)
        spacing: 1

        Row {
            width: parent.width
            spacing: 8

            PbxText {
                width: Math.min(implicitWidth, parent.width - (metaText.visible ? metaText.implicitWidth + 8 : 0))
                textStyle: PbxTheme.type.titleSmall
                elide: Text.ElideRight
                text: row.title
                Accessible.ignored: true
            }
            PbxText {
                id: metaText

                anchors.baseline: parent.children[0].baseline
                visible: row.meta.length > 0
                textStyle: PbxTheme.type.withSize(PbxTheme.type.bodySmall, 13, 18)
                text: row.meta
                Accessible.ignored: true
            }
        }
        PbxText {
            width: parent.width
            visible: row.subtitle.length > 0
            textStyle: PbxTheme.type.bodyMedium
            color: PbxTheme.colors.textMuted
            elide: Text.ElideRight
            text: row.subtitle
            Accessible.ignored: true
        }
    }
    Row {
        id: trailingRow

        objectName: "rowTrailing"
        x: row.width - row.rightPadding - width
        y: row.alignTop ? row.verticalPadding : (row.height - height) / 2
        spacing: 12
    }
}
