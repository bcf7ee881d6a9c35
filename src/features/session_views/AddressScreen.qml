import QtQuick
import Velloquin

// The PBX address step: the address is checked before the sign-in step opens with the PBX's link.
PbxStepScaffold {
    id: screen

    objectName: "addressScreen"
    title: Texts.l10n.text("addressTitle")
    body: Texts.l10n.text("addressBody")
    onBack: AppRouter.pop()

    AddressModel {
        id: address

        objectName: "addressModel"
        onLinkReady: function(link) { AppRouter.push("/login", link) }
    }

    topActions: LanguageMenu {}

    PbxLabeled {
        width: parent.width
        label: Texts.l10n.text("addressTitle")

        PbxTextField {
            id: field

            objectName: "addressField"
            width: parent.width
            hint: Texts.l10n.text("addressHint")
            helperText: Texts.l10n.text("addressGuidance")
            errorText: address.errorText
            text: address.address
            inputMethodHints: Qt.ImhUrlCharactersOnly | Qt.ImhNoAutoUppercase | Qt.ImhNoPredictiveText
            input.EnterKey.type: Qt.EnterKeyGo
            onTextChanged: address.address = text
            onAccepted: address.check()
            Accessible.name: Texts.l10n.text("addressTitle")
        }
    }
    Item { width: 1; height: 20 }
    PbxChecklist {
        objectName: "addressChecklist"
        visible: address.unreachable
        width: parent.width
        title: Texts.l10n.text("addressChecklistTitle")
        items: [Texts.l10n.text("addressCheckSame"), Texts.l10n.device("addressCheckNetwork")]
    }
    Column {
        visible: !address.unreachable
        width: parent.width
        spacing: 16

        PbxDivider { width: parent.width }
        Row {
            width: parent.width
            spacing: 12

            PbxIcon {
                name: screen.desktopWording ? "clipboard-paste" : "qr-code"
                size: 20
                color: PbxTheme.colors.textMuted
            }
            Column {
                width: parent.width - 32
                spacing: 2

                PbxText {
                    width: parent.width
                    wrapMode: Text.Wrap
                    textStyle: PbxTheme.type.titleSmall
                    text: address.codeHeading
                }
                PbxText {
                    width: parent.width
                    wrapMode: Text.Wrap
                    textStyle: PbxTheme.type.bodySmall
                    color: PbxTheme.colors.textMuted
                    text: Texts.l10n.text("addressCodeFills")
                }
                PbxButton {
                    objectName: "codeHintButton"
                    kind: "text"
                    small: true
                    enabled: !address.checking
                    text: address.codeLabel
                    onClicked: screen.codeAction()
                }
            }
        }
    }

    readonly property bool desktopWording: address.desktop

    function codeAction() {
        // Phones replace this page with the scanner; the desktop returns to the pasted code.
        if (address.desktop)
            AppRouter.go(address.codeLocation)
        else
            AppRouter.replace(address.codeLocation)
    }

    actions: [
        PbxButton {
            objectName: "checkButton"
            width: parent ? parent.width : 0
            height: 52
            enabled: !address.checking
            text: address.checkLabel
            onClicked: address.check()
        },
        PbxButton {
            objectName: "codeButton"
            visible: address.unreachable
            width: parent ? parent.width : 0
            height: 48
            kind: "text"
            enabled: !address.checking
            text: address.codeButtonLabel
            onClicked: screen.codeAction()
        }
    ]
}
