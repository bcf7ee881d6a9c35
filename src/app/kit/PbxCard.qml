import QtQuick
import Velloquin

// A card: surface fill, 1 px divider border, radius 16, no elevation.
Rectangle {
    color: PbxTheme.colors.surface
    radius: 16
    border.width: 1
    border.color: PbxTheme.colors.divider
}
