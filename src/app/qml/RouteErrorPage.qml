import QtQuick
import Velloquin

// Shown for a location no page answers.
Rectangle {
    color: PbxTheme.colors.background

    PbxText {
        anchors.centerIn: parent
        textStyle: PbxTheme.type.technical
        color: PbxTheme.colors.textMuted
        text: AppRouter.visibleLocation
    }
}
