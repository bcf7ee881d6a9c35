import QtQuick
import QtQuick.Templates as T
import Velloquin

// The box at the top of a list column that opens the global search, naming its shortcut.
T.AbstractButton {
    id: opener

    objectName: "desktopSearchOpener"
    implicitHeight: 36
    focusPolicy: Qt.StrongFocus
    hoverEnabled: true
    Accessible.role: Accessible.Button
    Accessible.name: Texts.l10n.text("desktopSearchHint")
    Keys.onReturnPressed: opener.clicked()
    Keys.onEnterPressed: opener.clicked()
    onClicked: DesktopCommands.runCommand(0)

    background: Rectangle {
        radius: PbxTheme.desktopControlRadius
        color: opener.hovered ? PbxTheme.colors.muted : PbxTheme.colors.background
        border.width: opener.visualFocus ? 2 : 1
        border.color: opener.visualFocus ? PbxTheme.colors.focus : PbxTheme.colors.divider
    }
    contentItem: Row {
        leftPadding: 10
        spacing: 8

        PbxIcon {
            anchors.verticalCenter: parent.verticalCenter
            name: "search"
            size: 16
            color: PbxTheme.colors.textMuted
        }
        PbxText {
            objectName: "desktopSearchOpenerLabel"
            anchors.verticalCenter: parent.verticalCenter
            textStyle: PbxTheme.type.bodyMedium
            color: PbxTheme.colors.textMuted
            text: Texts.l10n.text("desktopSearchOpener") + (PbxTheme.isMacDesktop ? "Cmd K" : "Ctrl K") + ")"
        }
    }
}
