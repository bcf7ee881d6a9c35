import QtQuick
import Velloquin

// Shown while the stored session is restored: the logo and a spinner on the night background.
Rectangle {
    color: PbxTheme.colors.night

    Column {
        anchors.centerIn: parent
        spacing: 24

        PbxLogo {
            anchors.horizontalCenter: parent.horizontalCenter
            size: 28
        }

        PbxSpinner {
            anchors.horizontalCenter: parent.horizontalCenter
            color: PbxTheme.colors.onNight
        }
    }
}
