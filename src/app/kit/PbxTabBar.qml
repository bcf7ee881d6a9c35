import QtQuick
import Velloquin

// The bottom tab bar of the phone layout. items: a list of {icon, label, badge, badgeLabel}; a tap
// reports the item's index through select(), also for the selected one.
Rectangle {
    id: bar

    property var items: []
    property int selected: 0

    signal select(int index)

    implicitWidth: 360
    implicitHeight: 56
    color: PbxTheme.colors.surface

    Rectangle {
        width: parent.width
        height: 1
        color: PbxTheme.colors.divider
    }

    Row {
        x: 4
        y: 1
        width: parent.width - 8
        height: 55

        // The delegate reads this file's ids, which Qt 6.4's qmllint cannot see across a component's edge.
        // qmllint disable unqualified
        Repeater {
            model: bar.items

            Item {
                id: tab

                required property var modelData
                required property int index
                readonly property bool isSelected: tab.index === bar.selected
                readonly property color tone: isSelected ? PbxTheme.colors.primary : PbxTheme.colors.textMuted

                width: parent.width / Math.max(1, bar.items.length)
                height: parent.height
                activeFocusOnTab: true
                Accessible.role: Accessible.PageTab
                Accessible.checkable: true
                Accessible.checked: isSelected
                Accessible.name: tab.modelData.label + (tab.modelData.badgeLabel && tab.modelData.badge > 0 ? ", " + tab.modelData.badgeLabel : "")
                Accessible.onPressAction: bar.select(tab.index)
                Keys.onPressed: function(event) {
                    if (event.key === Qt.Key_Return || event.key === Qt.Key_Enter || event.key === Qt.Key_Space) {
                        event.accepted = true
                        if (!event.isAutoRepeat)
                            bar.select(tab.index)
                    }
                }
                TapHandler { onTapped: bar.select(tab.index) }
                PbxFocusRing { shown: tab.activeFocus; radius: 8 }

                // The selected item's indicator along its top edge, bottom corners rounded.
                Rectangle {
                    visible: tab.isSelected
                    anchors.horizontalCenter: parent.horizontalCenter
                    y: -1
                    width: parent.width * 0.52
                    height: 2
                    color: PbxTheme.colors.primary
                    radius: 0

                    Rectangle {
                        anchors.bottom: parent.bottom
                        width: parent.width
                        height: 2
                        radius: 2
                        color: PbxTheme.colors.primary
                    }
                }
                Column {
                    anchors.centerIn: parent
                    width: parent.width - 4
                    spacing: 3

                    PbxIcon {
                        id: icon

                        anchors.horizontalCenter: parent.horizontalCenter
                        name: tab.modelData.icon
                        size: 24
                        color: tab.tone

                        Rectangle {
                            visible: (tab.modelData.badge || 0) > 0
                            x: 12 - 2
                            y: -8 - 2
                            width: badge.width + 4
                            height: badge.height + 4
                            radius: 12
                            color: PbxTheme.colors.surface

                            PbxCountBadge {
                                id: badge

                                x: 2
                                y: 2
                                count: tab.modelData.badge || 0
                                tone: "primary"
                            }
                        }
                    }
                    PbxText {
                        width: parent.width
                        horizontalAlignment: Text.AlignHCenter
                        textStyle: PbxTheme.type.withWeight(PbxTheme.type.labelSmall, tab.isSelected ? 600 : 500)
                        color: tab.tone
                        elide: Text.ElideRight
                        text: tab.modelData.label
                        Accessible.ignored: true
                    }
                }
            }
        }
        // qmllint enable unqualified
    }
}
