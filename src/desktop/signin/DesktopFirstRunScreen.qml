import QtQuick
import QtQuick.Templates as T
import Velloquin

// Step 1 of the desktop's first run: the pairing code pasted from the employee portal is checked here
// and opens the confirmation page; without a code, the road over the PBX address. Narrow windows
// (under 760) carry the language menu in a top bar, wide ones in the frame's side panel.
Flickable {
    id: screen

    readonly property bool wide: (Window.window ? Window.window.width : width) >= 760

    objectName: "desktopFirstRunScreen"
    contentHeight: page.height
    clip: true
    boundsBehavior: Flickable.StopAtBounds

    DesktopFirstRunModel {
        id: firstRun

        objectName: "firstRunModel"
        onConfirm: function(payload) { AppRouter.push("/connect/confirm", payload) }
    }

    Column {
        id: page

        width: screen.width
        bottomPadding: 32

        Item {
            objectName: "firstRunTopBar"
            width: parent.width
            height: screen.wide ? 0 : 56
            visible: !screen.wide

            LanguageMenu {
                objectName: "firstRunLanguage"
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
                text: Texts.l10n.text("deskStepOne")
            }
            PbxText {
                width: parent.width
                wrapMode: Text.Wrap
                textStyle: PbxTheme.type.headlineSmall
                text: Texts.l10n.text("deskPasteTitle")
                Accessible.role: Accessible.Heading
                Accessible.name: text
            }
            PbxText {
                width: parent.width
                wrapMode: Text.Wrap
                textStyle: PbxTheme.type.lead
                color: PbxTheme.colors.textMuted
                text: Texts.l10n.text("deskPasteLead")
            }
            Notice {
                objectName: "sessionEndedNotice"
                visible: firstRun.sessionEnded
                width: parent.width
                isError: true
                message: Texts.l10n.text("deskSessionEnded")
            }
            PbxLabeled {
                width: parent.width
                label: Texts.l10n.text("deskCodeLabel")

                Column {
                    width: parent.width
                    spacing: 6

                    // The box is the field: a click anywhere in it, below the first line too, puts the
                    // caret in the code, and Tab moves on to the buttons.
                    Rectangle {
                        objectName: "codeBox"
                        width: parent.width
                        height: Math.min(Math.max(codeInput.contentHeight, 3 * codeInput.lineHeight),
                                         5 * codeInput.lineHeight) + codeInput.topPadding + codeInput.bottomPadding
                        radius: 12
                        color: PbxTheme.colors.surface
                        border.width: codeInput.activeFocus ? 2 : 1
                        border.color: firstRun.errorText.length > 0 ? PbxTheme.colors.danger
                                    : codeInput.activeFocus ? PbxTheme.colors.focus : PbxTheme.colors.outline

                        Flickable {
                            anchors.fill: parent
                            clip: true
                            boundsBehavior: Flickable.StopAtBounds

                            T.TextArea.flickable: PbxTextArea {
                                id: codeInput

                                readonly property real lineHeight: fontMetrics.height

                                objectName: "codeField"
                                leftPadding: 14
                                rightPadding: 14
                                topPadding: 12
                                bottomPadding: 12
                                wrapMode: TextEdit.WrapAnywhere
                                font.family: PbxTheme.type.technical.family
                                font.pixelSize: PbxTheme.type.technical.size
                                persistentSelection: true
                                text: firstRun.code
                                onTextChanged: firstRun.code = text
                                Accessible.name: Texts.l10n.text("deskCodeLabel")
                                Accessible.description: firstRun.errorText

                                FontMetrics {
                                    id: fontMetrics

                                    font: codeInput.font
                                }
                                PbxText {
                                    x: codeInput.leftPadding
                                    y: codeInput.topPadding
                                    visible: codeInput.length === 0 && codeInput.preeditText.length === 0
                                    textStyle: PbxTheme.type.technical
                                    color: PbxTheme.colors.textMuted
                                    text: Texts.l10n.text("deskCodeHint")
                                    Accessible.ignored: true
                                }
                            }
                        }
                    }
                    PbxText {
                        objectName: "codeError"
                        visible: firstRun.errorText.length > 0
                        width: parent.width
                        wrapMode: Text.Wrap
                        maximumLineCount: 3
                        elide: Text.ElideRight
                        textStyle: PbxTheme.type.bodySmall
                        color: PbxTheme.colors.danger
                        text: firstRun.errorText
                        Accessible.role: Accessible.AlertMessage
                        Accessible.name: text
                    }
                }
            }
            Flow {
                width: parent.width
                spacing: 12

                PbxButton {
                    objectName: "checkCodeButton"
                    height: 40
                    text: Texts.l10n.text("deskCheckCode")
                    onClicked: firstRun.check()
                }
                PbxButton {
                    objectName: "pasteButton"
                    height: 40
                    kind: "outlined"
                    iconName: "clipboard-paste"
                    text: Texts.l10n.text("deskPasteClipboard")
                    onClicked: firstRun.paste()
                }
            }
            Column {
                width: parent.width
                topPadding: 8
                spacing: 12

                Step { number: 1; text: Texts.l10n.text("deskStepCopy") }
                Step { number: 2; text: Texts.l10n.text("deskStepPaste") }
                Step { number: 3; text: Texts.l10n.text("deskStepCheck") }
            }
            PbxDivider { width: parent.width }
            Flow {
                width: parent.width
                spacing: 12

                PbxText {
                    height: 40
                    verticalAlignment: Text.AlignVCenter
                    textStyle: PbxTheme.type.bodyMedium
                    color: PbxTheme.colors.textMuted
                    text: Texts.l10n.text("deskNoCode")
                }
                PbxButton {
                    objectName: "addressButton"
                    height: 40
                    kind: "outlined"
                    text: Texts.l10n.text("deskSignInWithAddress")
                    onClicked: AppRouter.push("/connect/address")
                }
            }
        }
    }

    // A numbered line: the number in a 24-pixel circle, the text beside it.
    component Step: Row {
        id: step

        property int number
        property string text

        width: parent ? parent.width : 0
        spacing: 12

        Rectangle {
            width: 24
            height: 24
            radius: 12
            color: PbxTheme.colors.primarySoft

            PbxText {
                anchors.centerIn: parent
                textStyle: PbxTheme.type.labelMedium
                color: PbxTheme.colors.onPrimarySoft
                text: String(step.number)
            }
        }
        PbxText {
            width: step.width - 36
            wrapMode: Text.Wrap
            textStyle: PbxTheme.type.bodyMedium
            text: step.text
        }
    }
}
