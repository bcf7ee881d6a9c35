import QtQuick
import Velloquin

// Who is on the line in the call dock: from a width of 220 on a 40 by 40 avatar (the name's initials,
// or a phone icon without a name), the title over an optional subtitle, and an optional trailing view
// at most 112 wide.
Item {
    id: who

    property string title
    property string subtitle
    property string avatarName
    property Component trailing
    // The row is announced again when it changes.
    property bool live: false

    readonly property bool showsAvatar: width >= 220

    implicitHeight: Math.max(40, texts.implicitHeight, end.item ? (end.item as Item).implicitHeight : 0)

    Rectangle {
        id: avatar

        objectName: "desktopCallAvatar"
        visible: who.showsAvatar
        anchors.verticalCenter: parent.verticalCenter
        width: 40
        height: 40
        radius: 10
        color: PbxTheme.colors.primarySoft

        PbxText {
            anchors.centerIn: parent
            visible: who.avatarName.length > 0
            textStyle: PbxTheme.type.titleSmall
            color: PbxTheme.colors.onPrimarySoft
            text: PbxKit.initialsOf(who.avatarName)
        }
        PbxIcon {
            anchors.centerIn: parent
            visible: who.avatarName.length === 0
            name: "phone"
            size: 18
            color: PbxTheme.colors.onPrimarySoft
        }
    }
    Column {
        id: texts

        anchors.left: who.showsAvatar ? avatar.right : parent.left
        anchors.leftMargin: who.showsAvatar ? 10 : 0
        anchors.right: end.left
        anchors.rightMargin: end.item ? 8 : 0
        anchors.verticalCenter: parent.verticalCenter

        PbxText {
            id: titleText

            objectName: "desktopCallTitle"
            width: parent.width
            elide: Text.ElideRight
            maximumLineCount: 1
            textStyle: PbxTheme.type.withSize(PbxTheme.type.titleSmall, 15, 20)
            text: who.title
        }
        PbxText {
            objectName: "desktopCallSubtitle"
            visible: who.subtitle.length > 0
            width: parent.width
            elide: Text.ElideRight
            maximumLineCount: 1
            textStyle: PbxTheme.type.bodySmall
            color: PbxTheme.colors.textMuted
            text: who.subtitle
        }
        PbxLiveRegion {
            target: titleText
            text: who.live ? who.title + (who.subtitle.length > 0 ? ", " + who.subtitle : "") : ""
        }
    }
    Loader {
        id: end

        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        width: item ? Math.min(112, (item as Item).implicitWidth) : 0
        sourceComponent: who.trailing
    }
}
