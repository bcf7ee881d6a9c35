import QtQuick
import Velloquin

// What a pairing code says, and pairing this device once the user confirms. Opened from a code it
// reads the route's extra value; the pairing-link page embeds it with the pending link (arrival).
PbxStepScaffold {
    id: screen

    property var arrival: null

    objectName: "confirmPairingScreen"
    // On the desktop the code's road has two steps: the code pasted on the first page, then this one.
    overline: pairing.desktop && !pairing.fromLink ? Texts.l10n.text("deskStepTwo") : ""
    title: pairing.title
    body: pairing.body
    canGoBack: AppRouter.canPop && !pairing.fromLink
    onBack: if (!pairing.busy) AppRouter.pop()

    ConfirmPairingModel {
        id: pairing

        objectName: "confirmPairingModel"
        payload: screen.arrival ? undefined : AppRouter.extra
        arrival: screen.arrival
        onGoBack: AppRouter.pop()
    }

    Row {
        visible: pairing.fromLink
        width: parent.width
        height: visible ? implicitHeight + 16 : 0
        spacing: 8

        PbxIcon {
            name: "external-link"
            size: 16
            color: PbxTheme.colors.textMuted
        }
        PbxText {
            objectName: "fromPortalLine"
            width: parent.width - 24
            wrapMode: Text.Wrap
            textStyle: PbxTheme.type.bodySmall
            color: PbxTheme.colors.textMuted
            text: Texts.l10n.text("confirmFromPortal")
        }
    }
    Column {
        visible: pairing.replaceNotice.length > 0
        width: parent.width
        bottomPadding: visible ? 16 : 0

        Notice {
            objectName: "replaceNotice"
            width: parent.width
            message: pairing.replaceNotice
        }
    }
    PbxFactsCard {
        objectName: "pairingFacts"
        width: parent.width
        facts: [
            { label: Texts.l10n.text("pbx"), value: pairing.authority, mono: true },
            { label: Texts.l10n.text("internalNumber"), value: pairing.number, mono: false }
        ]
    }
    Item { width: 1; height: 20 }
    PbxFactLine {
        width: parent.width
        icon: "key-round"
        text: Texts.l10n.text("confirmCodeOnce")
    }
    PbxFactLine {
        objectName: "ringsLine"
        width: parent.width
        icon: pairing.desktop ? "monitor" : "smartphone"
        text: pairing.ringsLine
    }

    actions: [
        Notice {
            objectName: "pairingError"
            visible: pairing.errorText.length > 0
            width: parent ? parent.width : 0
            isError: true
            message: pairing.errorText
        },
        PbxButton {
            objectName: "pairButton"
            width: parent ? parent.width : 0
            height: 52
            enabled: !pairing.busy && pairing.valid
            text: pairing.actionLabel
            onClicked: pairing.pair()
        },
        PbxButton {
            objectName: "secondButton"
            width: parent ? parent.width : 0
            height: 48
            kind: "text"
            enabled: !pairing.busy
            text: pairing.secondLabel
            onClicked: pairing.second()
        }
    ]
}
