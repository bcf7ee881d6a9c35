import QtQuick
import Velloquin

// A centred notice on the night surface (an error or a hint of the call); changes are announced.
PbxText {
    id: notice

    width: parent ? parent.width : implicitWidth
    topPadding: 12
    horizontalAlignment: Text.AlignHCenter
    textStyle: PbxTheme.type.bodyMedium
    color: PbxTheme.colors.onNight
    wrapMode: Text.Wrap
    Accessible.role: Accessible.StaticText
    Accessible.name: text

    PbxLiveRegion {
        target: notice
        text: notice.visible ? notice.text : ""
    }
}
