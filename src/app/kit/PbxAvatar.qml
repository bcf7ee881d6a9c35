import QtQuick
import Velloquin

// Someone's initial (or an icon) in a circle or rounded square, with an optional presence mark at the
// bottom right. tone: "muted", "primary" or "onBrand". Hidden from assistive technology: the row that
// shows it carries the name.
Item {
    id: avatar

    property string name
    property string icon
    property real size: 40
    property bool square: false
    // A PresenceMark shape, or empty for none.
    property string presence
    property string tone: "primary"

    readonly property string initial: PbxKit.initialsOf(avatar.name)
    readonly property real fontSize: PbxKit.avatarFontSize(avatar.size)
    readonly property real radius: PbxKit.avatarRadius(avatar.size, avatar.square)
    readonly property real markSize: PbxKit.presenceMarkSize(avatar.size)
    readonly property real markMargin: PbxKit.presenceMarkMargin(avatar.markSize)
    readonly property color contentColour: tone === "muted" ? PbxTheme.colors.text
                                         : tone === "onBrand" ? PbxTheme.colors.onNight : PbxTheme.colors.onPrimarySoft

    implicitWidth: size
    implicitHeight: size
    Accessible.ignored: true

    Rectangle {
        anchors.fill: parent
        radius: avatar.radius
        color: avatar.tone === "muted" ? PbxTheme.colors.muted
             : avatar.tone === "onBrand" ? PbxTheme.colors.nightFill : PbxTheme.colors.primarySoft
        border.width: avatar.tone === "primary" ? 0 : 1
        border.color: avatar.tone === "onBrand" ? PbxTheme.colors.nightOutline : PbxTheme.colors.mutedEdge
    }
    PbxIcon {
        anchors.centerIn: parent
        visible: avatar.icon.length > 0 || avatar.initial.length === 0
        name: avatar.icon.length > 0 ? avatar.icon : "user"
        size: 0.45 * avatar.size
        color: avatar.tone === "muted" ? PbxTheme.colors.textMuted : avatar.contentColour
    }
    Text {
        anchors.centerIn: parent
        visible: !(avatar.icon.length > 0 || avatar.initial.length === 0)
        font.family: "Geist"
        font.weight: Font.DemiBold
        font.pixelSize: Math.round(avatar.fontSize)
        font.letterSpacing: PbxKit.avatarLetterSpacing(avatar.size)
        lineHeight: 1.0
        color: avatar.contentColour
        textFormat: Text.PlainText
        text: avatar.initial
    }
    Rectangle {
        visible: avatar.presence.length > 0
        width: avatar.markSize + 2 * avatar.markMargin
        height: width
        radius: width / 2
        x: avatar.size + 1 + avatar.markMargin - width
        y: x
        color: PbxTheme.colors.background

        PresenceMark {
            anchors.centerIn: parent
            shape: avatar.presence || "available"
            size: avatar.markSize
        }
    }
}
