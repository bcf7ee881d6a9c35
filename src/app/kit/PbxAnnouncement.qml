import QtQuick
import Velloquin

// Says a short message to assistive technology once, as a screen reader's notification. Qt 6.4 has no
// announcement event: an item of the notification role is shown anew with the message as its name,
// which the accessibility bridge reports as a notification becoming visible (on Linux AT-SPI's
// "showing" state) and screen readers read out. Nothing is drawn.
//
//     PbxAnnouncement { id: announcer }   ...   announcer.say(text)
Item {
    id: note

    // The last message said.
    property string spoken

    signal announced(string text)

    function say(message) {
        if (!message)
            return
        note.visible = false
        note.spoken = message
        note.visible = true
        note.announced(message)
    }

    width: 1
    height: 1
    visible: false
    Accessible.role: Accessible.Notification
    Accessible.name: note.spoken
}
