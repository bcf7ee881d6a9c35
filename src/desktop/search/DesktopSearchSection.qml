import QtQuick
import Velloquin

// A section header of the global search: its title (a heading) and, at the end, its count of results.
Item {
    id: section

    property string title
    property int count

    width: parent ? parent.width : 0
    height: visible ? 32 : 0

    PbxText {
        x: 20
        anchors.verticalCenter: parent.verticalCenter
        textStyle: PbxTheme.type.labelMedium
        font.weight: Font.DemiBold
        color: PbxTheme.colors.textMuted
        text: section.title
        Accessible.role: Accessible.Heading
        Accessible.name: text
    }
    PbxText {
        objectName: "desktopSearchCount"
        anchors.right: parent.right
        anchors.rightMargin: 20
        anchors.verticalCenter: parent.verticalCenter
        textStyle: PbxTheme.type.labelSmall
        color: PbxTheme.colors.textMuted
        text: Texts.l10n.plural("desktopSearchResults", section.count)
    }
}
