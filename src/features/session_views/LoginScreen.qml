import QtQuick
import Velloquin

// The phone's sign-in with internal number and app password over the link the address step resolved
// (the route's extra value). A certificate learned on this first connection shows its fingerprint.
PbxStepScaffold {
    id: screen

    objectName: "loginScreen"
    title: Texts.l10n.text("loginTitle")
    body: Texts.l10n.text("loginBody")
    onBack: if (!login.busy) AppRouter.pop()

    LoginModel {
        id: login

        objectName: "loginModel"
        link: AppRouter.extra
    }

    topActions: LanguageMenu {}

    // The PBX, with the way back to the address.
    PbxCard {
        width: parent.width
        height: pbxRow.implicitHeight + 24

        Row {
            id: pbxRow

            x: 12
            y: 12
            width: parent.width - 24
            spacing: 12

            PbxIconTile {
                anchors.verticalCenter: parent.verticalCenter
                icon: "server"
                tone: "muted"
            }
            Column {
                anchors.verticalCenter: parent.verticalCenter
                width: parent.width - 52 - change.width - 12

                PbxText {
                    textStyle: PbxTheme.type.labelSmall
                    color: PbxTheme.colors.textMuted
                    text: Texts.l10n.text("pbx")
                }
                PbxText {
                    objectName: "loginAuthority"
                    width: parent.width
                    elide: Text.ElideRight
                    textStyle: PbxTheme.type.technical
                    text: login.authority
                }
            }
            PbxButton {
                id: change

                objectName: "changeButton"
                anchors.verticalCenter: parent.verticalCenter
                kind: "text"
                enabled: !login.busy
                text: Texts.l10n.text("loginChange")
                onClicked: AppRouter.pop()
            }
        }
    }
    Item { width: 1; height: 16 }
    PbxLabeled {
        width: parent.width
        label: Texts.l10n.text("internalNumber")

        PbxTextField {
            id: numberField

            objectName: "numberField"
            width: parent.width
            text: login.number
            errorText: login.numberError
            inputMethodHints: Qt.ImhDigitsOnly
            input.EnterKey.type: Qt.EnterKeyNext
            onTextChanged: login.number = text
            onAccepted: passwordField.input.forceActiveFocus()
            Accessible.name: Texts.l10n.text("internalNumber")
        }
    }
    Item { width: 1; height: 12 }
    PbxLabeled {
        width: parent.width
        label: Texts.l10n.text("loginPassword")

        Item {
            width: parent.width
            height: passwordField.height

            PbxTextField {
                id: passwordField

                objectName: "passwordField"
                width: parent.width
                text: login.password
                errorText: login.passwordError
                echoMode: login.passwordShown ? TextInput.Normal : TextInput.Password
                inputMethodHints: Qt.ImhSensitiveData | Qt.ImhNoPredictiveText
                input.EnterKey.type: Qt.EnterKeyGo
                onTextChanged: login.password = text
                onAccepted: login.submit()
                Accessible.name: Texts.l10n.text("loginPassword")
            }
            PbxButton {
                id: eye

                objectName: "showPasswordButton"
                anchors.right: parent.right
                y: 4
                kind: "icon"
                iconName: login.passwordShown ? "eye-off" : "eye"
                Accessible.name: Texts.l10n.text(login.passwordShown ? "loginHidePassword" : "loginShowPassword")
                onClicked: login.passwordShown = !login.passwordShown

                PbxToolTip {
                    visible: eye.hovered
                    text: eye.Accessible.name
                }
            }
        }
    }
    Item { width: 1; height: 16 }
    Notice {
        objectName: "loginError"
        visible: login.errorText.length > 0
        width: parent.width
        height: visible ? implicitHeight + 16 : 0
        isError: true
        message: login.errorText
    }
    PbxInfoBanner {
        objectName: "firstUseBox"
        visible: login.firstUse
        width: parent.width
        height: visible ? implicitHeight : 0
        icon: "fingerprint"
        title: Texts.l10n.text("loginFirstUseTitle")
        body: Texts.l10n.device("loginFirstUseTrust")

        PbxText {
            objectName: "fingerprintLine"
            width: parent ? parent.width : 0
            wrapMode: Text.Wrap
            textStyle: PbxTheme.type.technical
            text: login.fingerprintLine
        }
    }
    Item { width: 1; height: login.firstUse ? 16 : 0 }
    PbxText {
        width: parent.width
        wrapMode: Text.Wrap
        textStyle: PbxTheme.type.bodySmall
        color: PbxTheme.colors.textMuted
        text: Texts.l10n.text("loginFootnote")
    }

    actions: PbxButton {
        objectName: "signInButton"
        width: parent ? parent.width : 0
        height: 52
        enabled: !login.busy
        text: login.actionLabel
        onClicked: login.submit()
    }
}
