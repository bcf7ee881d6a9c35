import QtQuick
import Velloquin

// The row after a list's last node while its next page loads: a centred spinner.
Item {
    objectName: "nodeRowSpinner"
    implicitWidth: 360
    implicitHeight: 56

    PbxSpinner {
        anchors.centerIn: parent
    }
}
