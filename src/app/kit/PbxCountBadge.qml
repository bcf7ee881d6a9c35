import QtQuick
import Velloquin

// A count of unread or missed items in a pill: the number below 100, else "99+". Hidden from
// assistive technology: the control that shows it speaks the count in its own label.
// tone: "primary", "quiet" or "danger"; empty to take quiet when the quiet flag is set, else primary.
Rectangle {
    id: badge

    property int count: 0
    property bool quiet: false
    property string tone: ""

    readonly property string shownTone: tone.length > 0 ? tone : (quiet ? "quiet" : "primary")
    readonly property string text: PbxKit.badgeText(count)

    implicitWidth: Math.max(20, label.implicitWidth + 12)
    implicitHeight: 20
    radius: 10
    color: shownTone === "danger" ? PbxTheme.colors.dangerSoft
         : shownTone === "quiet" ? PbxTheme.colors.muted : PbxTheme.colors.primary
    border.width: shownTone === "quiet" ? 1 : 0
    border.color: PbxTheme.colors.mutedEdge
    Accessible.ignored: true

    PbxText {
        id: label

        anchors.centerIn: parent
        textStyle: PbxTheme.type.withWeight(PbxTheme.type.labelSmall, 600)
        color: badge.shownTone === "danger" ? PbxTheme.colors.danger
             : badge.shownTone === "quiet" ? PbxTheme.colors.textMuted : PbxTheme.colors.onPrimary
        text: badge.text
    }
}
