import QtQuick
import Velloquin

// Step 2 of the address road: internal number and app password over the link the address page checked
// (the route's extra value), and whether Velloquin opens at sign-in to the system. A certificate learned
// on this first connection shows its fingerprint, and signing in confirms that it matches. The fields
// stand side by side on windows of 760 and more.
Item {
    id: screen

    readonly property bool wide: (Window.window ? Window.window.width : width) >= 760
    readonly property string signInLabel: login.busy ? Texts.l10n.text("loginSigningIn")
                                        : login.firstUse ? Texts.l10n.text("deskFingerprintMatches")
                                        : Texts.l10n.text("loginTitle")

    objectName: "desktopLoginScreen"

    DesktopLoginModel {
        id: login

        objectName: "loginModel"
        link: AppRouter.extra
    }

    function leave() {
        if (!login.busy)
            AppRouter.pop()
    }

    Flickable {
        id: scroll

        width: parent.width
        height: parent.height - bottomBar.height
        contentHeight: page.height
        clip: true
        boundsBehavior: Flickable.StopAtBounds

        Column {
            id: page

            width: scroll.width
            bottomPadding: 24

            Item {
                objectName: "loginTopBar"
                width: parent.width
                height: screen.wide ? 0 : 56
                visible: !screen.wide

                LanguageMenu {
                    objectName: "loginLanguage"
                    anchors.right: parent.right
                    anchors.rightMargin: 24
                    anchors.verticalCenter: parent.verticalCenter
                }
            }
            Column {
                x: 40
                width: parent.width - 80
                topPadding: screen.wide ? 56 : 8
                spacing: 16

                PbxText {
                    textStyle: PbxTheme.type.labelMedium
                    color: PbxTheme.colors.textMuted
                    text: Texts.l10n.text("deskStepTwo")
                }
                PbxText {
                    width: parent.width
                    wrapMode: Text.Wrap
                    textStyle: PbxTheme.type.headlineSmall
                    text: Texts.l10n.text("loginTitle")
                    Accessible.role: Accessible.Heading
                    Accessible.name: text
                }
                // The PBX, with the way back to the address.
                Rectangle {
                    width: parent.width
                    height: 64
                    radius: 12
                    color: PbxTheme.colors.surface
                    border.width: 1
                    border.color: PbxTheme.colors.divider

                    PbxIconTile {
                        x: 12
                        anchors.verticalCenter: parent.verticalCenter
                        size: 36
                        icon: "server"
                        tone: "muted"
                    }
                    Column {
                        x: 60
                        anchors.verticalCenter: parent.verticalCenter
                        width: parent.width - 72 - change.width - 12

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
                        anchors.right: parent.right
                        anchors.rightMargin: 8
                        anchors.verticalCenter: parent.verticalCenter
                        kind: "text"
                        small: true
                        enabled: !login.busy
                        text: Texts.l10n.text("loginChange")
                        onClicked: screen.leave()
                    }
                }
                Flow {
                    objectName: "loginFields"
                    width: parent.width
                    spacing: 16

                    PbxLabeled {
                        objectName: "numberBlock"
                        width: screen.wide ? (parent.width - 16) / 2 : parent.width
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
                            Component.onCompleted: input.forceActiveFocus()
                        }
                    }
                    PbxLabeled {
                        objectName: "passwordBlock"
                        width: screen.wide ? (parent.width - 16) / 2 : parent.width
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
                            DesktopIconButton {
                                objectName: "showPasswordButton"
                                anchors.right: parent.right
                                anchors.rightMargin: 4
                                y: 6
                                iconName: login.passwordShown ? "eye-off" : "eye"
                                toolTip: Texts.l10n.text(login.passwordShown ? "loginHidePassword" : "loginShowPassword")
                                onClicked: login.passwordShown = !login.passwordShown
                            }
                        }
                    }
                }
                Notice {
                    objectName: "loginError"
                    visible: login.errorText.length > 0
                    width: parent.width
                    isError: true
                    message: login.errorText
                }
                PbxInfoBanner {
                    objectName: "firstUseBox"
                    visible: login.firstUse
                    width: parent.width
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
                // The whole row toggles; the box sets its own new value.
                Item {
                    objectName: "launchRow"
                    visible: login.launchOffered
                    width: parent.width
                    height: 32

                    MouseArea {
                        anchors.fill: parent
                        cursorShape: Qt.PointingHandCursor
                        onClicked: login.launchAtLogin = !login.launchAtLogin
                    }
                    Row {
                        anchors.verticalCenter: parent.verticalCenter
                        spacing: 10

                        Rectangle {
                            id: launchBox

                            objectName: "launchBox"
                            anchors.verticalCenter: parent.verticalCenter
                            width: 20
                            height: 20
                            radius: 4
                            color: login.launchAtLogin ? PbxTheme.colors.primary : PbxTheme.colors.surface
                            border.width: 1
                            border.color: login.launchAtLogin ? PbxTheme.colors.primary : PbxTheme.colors.outline

                            // Focus: a ring standing off the box, against the page; on the box's own edge
                            // the focus colour would hardly differ from a ticked box's fill.
                            Rectangle {
                                visible: launchFocus.activeFocus
                                anchors.fill: parent
                                anchors.margins: -4
                                radius: parent.radius + 4
                                color: "transparent"
                                border.width: 2
                                border.color: PbxTheme.colors.focus
                            }

                            PbxIcon {
                                anchors.centerIn: parent
                                visible: login.launchAtLogin
                                name: "check"
                                size: 14
                                color: PbxTheme.colors.onPrimary
                            }
                            Item {
                                id: launchFocus

                                anchors.fill: parent
                                activeFocusOnTab: true
                                Keys.onSpacePressed: login.launchAtLogin = !login.launchAtLogin
                                Accessible.role: Accessible.CheckBox
                                Accessible.name: login.launchLabel
                                Accessible.checkable: true
                                Accessible.checked: login.launchAtLogin
                                Accessible.onToggleAction: login.launchAtLogin = !login.launchAtLogin
                                Accessible.onPressAction: login.launchAtLogin = !login.launchAtLogin
                            }
                        }
                        PbxText {
                            objectName: "launchLabel"
                            anchors.verticalCenter: parent.verticalCenter
                            textStyle: PbxTheme.type.bodyMedium
                            text: login.launchLabel
                        }
                    }
                }
                PbxText {
                    width: parent.width
                    wrapMode: Text.Wrap
                    textStyle: PbxTheme.type.bodySmall
                    color: PbxTheme.colors.textMuted
                    text: Texts.l10n.text("loginFootnote")
                }
            }
        }
    }
    Rectangle {
        id: bottomBar

        y: parent.height - height
        width: parent.width
        height: 72
        color: PbxTheme.colors.background

        PbxDivider { width: parent.width }
        Row {
            anchors.right: parent.right
            anchors.rightMargin: 40
            anchors.verticalCenter: parent.verticalCenter
            spacing: 12

            PbxButton {
                objectName: "backButton"
                height: 40
                kind: "outlined"
                enabled: !login.busy
                text: Texts.l10n.text("back")
                onClicked: screen.leave()
            }
            PbxButton {
                objectName: "signInButton"
                height: 40
                enabled: !login.busy
                text: screen.signInLabel
                onClicked: login.submit()
            }
        }
    }
}
