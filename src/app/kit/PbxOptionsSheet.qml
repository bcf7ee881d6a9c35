import QtQuick
import Velloquin

// The phone form of the option picker: a bottom sheet with the title, an optional subtitle, one row per
// option, an optional footnote and an optional close button. done(option) reports the chosen option.
PbxModal {
    id: picker

    property var options: []
    property var selected
    property string title
    property string subtitle
    property string closeLabel
    property string footnote
    property string footnoteIcon
    readonly property bool anyDetail: picker.options.some(o => !!o.detail)

    sheet: true

    Column {
        width: parent.width
        bottomPadding: 12

        Column {
            x: 20
            width: parent.width - 40
            topPadding: 4
            bottomPadding: 8
            spacing: 2

            PbxText {
                width: parent.width
                textStyle: PbxTheme.type.withSize(PbxTheme.type.titleMedium, 20, 26)
                wrapMode: Text.Wrap
                text: picker.title
                Accessible.role: Accessible.Heading
                Accessible.name: text
            }
            PbxText {
                objectName: "sheetSubtitle"
                width: parent.width
                visible: picker.subtitle.length > 0
                textStyle: PbxTheme.type.bodyMedium
                color: PbxTheme.colors.textMuted
                wrapMode: Text.Wrap
                text: picker.subtitle
            }
        }
        // The delegate reads this file's ids, which Qt 6.4's qmllint cannot see across a component's edge.
        // qmllint disable unqualified
        Repeater {
            model: picker.options

            Rectangle {
                id: row

                required property var modelData
                required property int index
                readonly property bool isSelected: row.modelData.value === picker.selected

                objectName: "optionRow"
                width: parent.width
                height: Math.max(PbxKit.phoneOptionRowHeight(!!row.modelData.leading, picker.anyDetail), content.implicitHeight + 20)
                color: isSelected ? PbxTheme.colors.primarySoft : "transparent"
                activeFocusOnTab: true
                Accessible.role: Accessible.Button
                Accessible.checkable: true
                Accessible.checked: isSelected
                Accessible.name: row.modelData.label + (row.modelData.detail ? ", " + row.modelData.detail : "")
                Accessible.onPressAction: picker.finish(row.modelData)
                Keys.onReturnPressed: picker.finish(row.modelData)
                Keys.onSpacePressed: picker.finish(row.modelData)
                TapHandler { onTapped: picker.finish(row.modelData) }
                PbxFocusRing { shown: row.activeFocus; radius: 0 }

                Row {
                    id: content

                    x: 20
                    width: parent.width - 40
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 14

                    PresenceMark {
                        anchors.verticalCenter: parent.verticalCenter
                        visible: !!row.modelData.leading
                        shape: row.modelData.leading || "available"
                        size: 14
                    }
                    Column {
                        anchors.verticalCenter: parent.verticalCenter
                        width: content.width - (row.modelData.leading ? 28 : 0) - (row.isSelected ? 34 : 0)

                        PbxText {
                            width: parent.width
                            textStyle: PbxTheme.type.withWeight(PbxTheme.type.withSize(PbxTheme.type.bodyLarge, 16, 22),
                                                                row.isSelected ? 600 : 500)
                            color: row.isSelected ? PbxTheme.colors.onPrimarySoft : PbxTheme.colors.text
                            elide: Text.ElideRight
                            text: row.modelData.label
                        }
                        PbxText {
                            width: parent.width
                            visible: !!row.modelData.detail
                            textStyle: PbxTheme.type.withSize(PbxTheme.type.bodySmall, 13, 18)
                            color: row.isSelected ? PbxTheme.colors.onPrimarySoft : PbxTheme.colors.textMuted
                            wrapMode: Text.Wrap
                            text: row.modelData.detail || ""
                        }
                    }
                    PbxIcon {
                        anchors.verticalCenter: parent.verticalCenter
                        visible: row.isSelected
                        name: "check"
                        size: 20
                        color: PbxTheme.colors.primary
                    }
                }
            }
        }
        // qmllint enable unqualified
        Column {
            x: 20
            width: parent.width - 40
            visible: picker.footnote.length > 0
            topPadding: 8
            spacing: 14

            PbxDivider { width: parent.width }
            Row {
                width: parent.width
                spacing: 10

                PbxIcon {
                    y: 1
                    visible: picker.footnoteIcon.length > 0
                    name: picker.footnoteIcon
                    size: 16
                    color: PbxTheme.colors.textMuted
                }
                PbxText {
                    width: parent.width - (picker.footnoteIcon.length > 0 ? 26 : 0)
                    textStyle: PbxTheme.type.withSize(PbxTheme.type.bodySmall, 13, 19)
                    wrapMode: Text.Wrap
                    text: picker.footnote
                }
            }
        }
        Item {
            width: parent.width
            height: picker.closeLabel.length > 0 ? 68 : 0
            visible: picker.closeLabel.length > 0

            PbxButton {
                objectName: "sheetClose"
                x: 20
                y: 16
                width: parent.width - 40
                height: 52
                kind: "outlined"
                text: picker.closeLabel
                onClicked: picker.finish(undefined)
            }
        }
    }
}
