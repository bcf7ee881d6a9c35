import QtQuick
import QtQuick.Layouts
import Velloquin

// The shortcut table by group (general, calls, chat): side by side in equal columns when wide, stacked
// when narrow. Each row is one accessible line: "Answer: Ctrl Shift A".
GridLayout {
    id: list

    property bool isMac: PbxTheme.isMacDesktop
    property bool wide: true

    columns: wide ? 3 : 1
    columnSpacing: 24
    rowSpacing: 20

    Repeater {
        model: DesktopShortcuts.groups(list.isMac)

        Column {
            id: group

            required property var modelData

            Layout.fillWidth: true
            Layout.preferredWidth: 1
            Layout.alignment: Qt.AlignTop
            spacing: 8

            PbxText {
                width: parent.width
                textStyle: PbxTheme.type.titleMedium
                text: Texts.l10n.text(group.modelData.title)
                Accessible.role: Accessible.Heading
                Accessible.name: text
            }

            Repeater {
                model: group.modelData.rows

                Item {
                    id: row

                    required property var modelData
                    readonly property string label: Texts.l10n.text(row.modelData.label)

                    objectName: "shortcut:" + row.modelData.label
                    width: parent ? parent.width : 0
                    height: Math.max(32, rowLabel.implicitHeight)
                    Accessible.role: Accessible.StaticText
                    Accessible.name: row.label + ": " + row.modelData.keys.join(" ")

                    PbxText {
                        id: rowLabel

                        anchors.left: parent.left
                        anchors.right: caps.left
                        anchors.rightMargin: 12
                        anchors.verticalCenter: parent.verticalCenter
                        textStyle: PbxTheme.type.bodyMedium
                        elide: Text.ElideRight
                        text: row.label
                        Accessible.ignored: true
                    }
                    Row {
                        id: caps

                        anchors.right: parent.right
                        anchors.verticalCenter: parent.verticalCenter
                        spacing: 4

                        Repeater {
                            model: row.modelData.keys

                            DesktopKeyCap {
                                required property string modelData

                                text: modelData
                                Accessible.ignored: true
                            }
                        }
                    }
                }
            }
        }
    }
}
