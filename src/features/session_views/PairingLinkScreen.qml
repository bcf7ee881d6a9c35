import QtQuick
import Velloquin

// The page of a pending pairing link: its confirmation (made afresh for every new link), or why the
// link cannot be used.
Item {
    id: screen

    objectName: "pairingLinkScreen"

    PairingLinkModel {
        id: links

        objectName: "pairingLinkModel"
        onSerialChanged: screen.rebuild()
    }

    function rebuild() {
        loader.active = false
        loader.active = links.kind !== "none"
    }

    Loader {
        id: loader

        anchors.fill: parent
        sourceComponent: links.kind === "rejected" ? rejected : confirm
        Component.onCompleted: active = links.kind !== "none"
    }

    // The delegates read this file's ids, which Qt 6.4's qmllint cannot see across a component's edge.
    // qmllint disable unqualified
    Component {
        id: confirm

        ConfirmPairingScreen {
            arrival: links.arrival
        }
    }
    Component {
        id: rejected

        PbxStepScaffold {
            objectName: "pairingLinkRejected"
            canGoBack: false
            tileIcon: "link-2-off"
            tileTone: "destructive"
            title: Texts.l10n.text("pairLinkRejectedTitle")
            body: Texts.l10n.text("pairLinkRejectedBody")

            PbxFactLine {
                width: parent.width
                icon: "shield-check"
                text: Texts.l10n.text("pairLinkSentNothing")
            }

            actions: PbxButton {
                objectName: "closeButton"
                width: parent ? parent.width : 0
                height: 52
                text: Texts.l10n.text("close")
                onClicked: links.close()
            }
        }
    }
    // qmllint enable unqualified
}
