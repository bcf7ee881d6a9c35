import QtQuick
import Velloquin

// A coloured rounded square with an icon. tone: "muted", "primary", "warning" or "destructive".
Rectangle {
    id: tile

    property string icon
    property real size: 40
    property string tone: "muted"

    implicitWidth: size
    implicitHeight: size
    radius: size >= 56 ? 16 : (size >= 44 ? 12 : 10)
    color: tone === "primary" ? PbxTheme.colors.primarySoft
         : tone === "warning" ? PbxTheme.colors.warningSoft
         : tone === "destructive" ? PbxTheme.colors.dangerSoft : PbxTheme.colors.muted
    Accessible.ignored: true

    PbxIcon {
        anchors.centerIn: parent
        name: tile.icon
        size: tile.size >= 56 ? 28 : 20
        color: tile.tone === "primary" ? PbxTheme.colors.onPrimarySoft
             : tile.tone === "warning" ? PbxTheme.colors.warning
             : tile.tone === "destructive" ? PbxTheme.colors.danger : PbxTheme.colors.textMuted
    }
}
