import QtQuick
import Velloquin

// A drop-down field under its label. Opening shows the options (the anchored menu on desktop, a sheet
// on phones); a choice that differs from `value` is reported once through changed(). The owner keeps
// the value and sets it back.
//     options: a list of option records {value, label, detail?, leading?}
PbxLabeled {
    id: select

    property var options: []
    property var value
    readonly property var current: {
        for (const option of select.options) {
            if (option.value === select.value)
                return option
        }
        return null
    }
    readonly property string currentLabel: current ? current.label : ""

    signal changed(var value)

    function open() {
        if (!select.enabled)
            return
        PbxDialogs.showPbxOptions(field, select.options, select.value, select.label, {}).done.connect(
            function(choice) {
                if (choice && choice.value !== select.value)
                    select.changed(choice.value)
            })
    }

    Rectangle {
        id: field

        objectName: "selectField"
        width: parent.width
        implicitWidth: 240
        height: 48
        radius: 12
        activeFocusOnTab: select.enabled
        color: hover.hovered ? PbxTheme.colors.muted : PbxTheme.colors.surface
        border.width: field.activeFocus ? 2 : 1
        border.color: field.activeFocus ? PbxTheme.colors.focus : PbxTheme.colors.outline
        Behavior on color { ColorAnimation { duration: 150 } }
        Behavior on border.color { ColorAnimation { duration: 150 } }

        Accessible.role: Accessible.Button
        Accessible.name: select.label + ": " + select.currentLabel
        Accessible.onPressAction: select.open()

        Keys.onPressed: function(event) {
            const activate = event.key === Qt.Key_Return || event.key === Qt.Key_Enter || event.key === Qt.Key_Space
            if (!activate)
                return
            event.accepted = true
            if (!event.isAutoRepeat)
                select.open()
        }

        HoverHandler {
            id: hover

            enabled: select.enabled
            cursorShape: Qt.PointingHandCursor
        }
        TapHandler {
            enabled: select.enabled
            onTapped: select.open()
        }

        PbxText {
            anchors.left: parent.left
            anchors.leftMargin: 14
            anchors.right: chevron.left
            anchors.rightMargin: 8
            anchors.verticalCenter: parent.verticalCenter
            textStyle: PbxTheme.type.bodyMedium
            color: select.enabled ? PbxTheme.colors.text : PbxTheme.colors.textMuted
            elide: Text.ElideRight
            text: select.currentLabel
            Accessible.ignored: true
        }
        PbxIcon {
            id: chevron

            anchors.right: parent.right
            anchors.rightMargin: 14
            anchors.verticalCenter: parent.verticalCenter
            name: "chevron-down"
            size: 18
            color: PbxTheme.colors.textMuted
        }
    }
}
