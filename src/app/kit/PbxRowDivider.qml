import QtQuick
import Velloquin

// A 1-pixel divider line between list rows, indented on the left.
PbxDivider {}
