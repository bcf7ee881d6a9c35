import QtQuick
import Velloquin

// A person or a group of the chat as an avatar in the muted tone: a person's initials in a circle, a
// group's icon in a rounded square and no initials. presence names the person's presence
// ("available", "ringing", "busy", "onBreak", "doNotDisturb", "unavailable"); empty or "unknown" draws
// no mark. Hidden from assistive technology, like the avatar: the row that shows it carries the name.
Item {
    id: actor

    property string displayName
    property string presence
    property real size: 40
    property bool group: false

    implicitWidth: size
    implicitHeight: size
    Accessible.ignored: true

    PbxAvatar {
        objectName: "actorAvatar"
        anchors.fill: parent
        size: actor.size
        name: actor.group ? "" : actor.displayName
        icon: actor.group ? "users" : ""
        square: actor.group
        tone: "muted"
        presence: Presence.shape(actor.presence)
    }
}
