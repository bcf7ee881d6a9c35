import QtQuick
import Velloquin

// Numbered steps in a card.
PbxCard {
    id: list

    property string title
    property var items: []
    property bool large: false

    implicitWidth: 360
    implicitHeight: column.implicitHeight + 32

    Column {
        id: column

        x: 16
        y: 16
        width: parent.width - 32
        spacing: list.large ? 14 : 12

        PbxText {
            width: parent.width
            wrapMode: Text.Wrap
            textStyle: PbxTheme.type.withSize(PbxTheme.type.titleSmall, 15, 20)
            text: list.title
            Accessible.role: Accessible.Heading
            Accessible.name: text
        }
        // The delegate reads this file's ids, which Qt 6.4's qmllint cannot see across a component's edge.
        // qmllint disable unqualified
        Repeater {
            model: list.items

            Row {
                id: item

                required property string modelData
                required property int index

                width: column.width
                spacing: 12

                Rectangle {
                    width: list.large ? 24 : 22
                    height: width
                    radius: width / 2
                    color: PbxTheme.colors.muted

                    PbxText {
                        objectName: "checklistNumber"
                        anchors.centerIn: parent
                        textStyle: PbxTheme.type.withWeight(PbxTheme.type.withSize(PbxTheme.type.labelSmall, list.large ? 13 : 12, 16), 600)
                        color: PbxTheme.colors.text
                        text: item.index + 1
                    }
                }
                PbxText {
                    width: parent.width - 36
                    wrapMode: Text.Wrap
                    textStyle: list.large ? PbxTheme.type.withSize(PbxTheme.type.bodyLarge, 15, 22)
                                          : PbxTheme.type.withSize(PbxTheme.type.bodyMedium, 14, 21)
                    text: item.modelData
                }
            }
        }
        // qmllint enable unqualified
    }
}
