import QtQuick
import Velloquin

// Draws nothing. Once, on the turn after it appears, asks voicemail and queue work to load if it is
// still shown; it loads again only when made again.
Item {
    id: loader

    PbxTimer {
        interval: 0
        running: true
        onTriggered: {
            if (loader.visible)
                Shell.loadCallsSummary()
        }
    }
}
