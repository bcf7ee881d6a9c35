import QtQuick
import Velloquin

// The update dialog: the update panel in the desktop dialog frame, at most 560 wide. It stays open
// across the phases and closes through the panel's buttons or the usual dismissal.
PbxModal {
    id: dialog

    objectName: "desktopUpdateDialog"
    sheet: false
    maxWidth: 560

    DesktopUpdatePanel {
        width: parent.width
        onCloseRequested: dialog.close()
    }
}
