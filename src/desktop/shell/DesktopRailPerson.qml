import QtQuick
import QtQuick.Templates as T
import Velloquin

// The signed-in person at the foot of the rail: a circle with their initials (the Calls icon without a
// name) and their availability's mark. With the availability known a tap opens the choice of
// availability; while a change is sent the avatar takes no taps.
T.AbstractButton {
    id: person

    readonly property int availability: DesktopWorkspace.availability
    readonly property bool known: availability >= 0
    readonly property var shapes: ["available", "away", "unavailable"]
    readonly property var labelKeys: ["availabilityAvailable", "availabilityBreak", "availabilityOffline"]
    readonly property var detailKeys: ["availabilityAvailableDetail", "availabilityBreakDetail",
                                       "availabilityOfflineDetail"]
    readonly property string name: DesktopWorkspace.personName
    readonly property string caption: {
        const who = person.name.length > 0 ? person.name : DesktopWorkspace.primaryNumber
        return person.known ? who + ", " + Texts.l10n.text(person.labelKeys[person.availability]) : who
    }
    readonly property bool hasInitials: PbxKit.initialsOf(person.name).length > 0
    // The choice is open: the avatar's tooltip would stand over its foot.
    property bool choosing: false

    function options() {
        const out = []
        for (let i = 0; i < 3; ++i)
            out.push({ value: i, label: Texts.l10n.text(person.labelKeys[i]),
                       detail: Texts.l10n.text(person.detailKeys[i]), leading: person.shapes[i] })
        return out
    }
    function choose() {
        const form = PbxDialogs.showPbxOptions(person, person.options(), person.availability,
                                               Texts.l10n.text("accountAvailability"),
                                               { anchor: person, footnote: Texts.l10n.text("availabilityFootnote") })
        if (!form)
            return
        person.choosing = true
        form.done.connect(choice => {
            person.choosing = false
            if (choice !== undefined && choice !== null && choice.value !== person.availability)
                DesktopWorkspace.chooseAvailability(choice.value)
        })
    }

    objectName: "railPerson"
    implicitWidth: 68
    implicitHeight: 56
    enabled: known && !DesktopWorkspace.busy
    focusPolicy: known ? Qt.StrongFocus : Qt.NoFocus
    hoverEnabled: true
    Accessible.role: known ? Accessible.Button : Accessible.StaticText
    Accessible.name: person.caption
    Keys.onReturnPressed: person.choose()
    Keys.onEnterPressed: person.choose()
    onClicked: person.choose()

    background: Item {}
    contentItem: Item {
        Rectangle {
            objectName: "railAvatar"
            anchors.centerIn: parent
            width: 40
            height: 40
            radius: 20
            color: PbxTheme.colors.primarySoft
            border.width: person.visualFocus ? 2 : 0
            border.color: PbxTheme.colors.focus

            PbxText {
                visible: person.hasInitials
                anchors.centerIn: parent
                textStyle: PbxTheme.type.withWeight(PbxTheme.type.labelLarge, 600)
                color: PbxTheme.colors.onPrimarySoft
                text: PbxKit.initialsOf(person.name)
            }
            PbxIcon {
                visible: !person.hasInitials
                anchors.centerIn: parent
                name: "phone"
                size: 18
                color: PbxTheme.colors.onPrimarySoft
            }
            Rectangle {
                visible: person.known
                x: parent.width - width + 3
                y: parent.height - height + 3
                width: 16
                height: 16
                radius: 8
                color: PbxTheme.colors.surface

                PresenceMark {
                    objectName: "railPresence"
                    anchors.centerIn: parent
                    size: 12
                    ringColour: PbxTheme.colors.surface
                    shape: person.known ? person.shapes[person.availability] : "available"
                }
            }
        }
    }

    PbxToolTip {
        objectName: "railPersonToolTip"
        visible: person.hovered && !person.choosing && person.caption.length > 0
        text: person.caption
    }
}
