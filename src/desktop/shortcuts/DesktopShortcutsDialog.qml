import QtQuick
import Velloquin

// The keyboard shortcuts dialog: at most 1040 wide, the table side by side when its content has 720
// or more, stacked below that, and a footer that can open the settings when an action is given.
PbxModal {
    id: dialog

    property bool isMac: PbxTheme.isMacDesktop
    // Runs after the dialog closed; none hides the settings button (signed out).
    property var openSettings: null
    readonly property bool wide: content.width >= 720

    objectName: "shortcutsDialog"
    accessibleName: Texts.l10n.text("shortcutList")
    sheet: false
    maxWidth: 1040

    Column {
        id: content

        x: 24
        width: parent.width - 48
        topPadding: 20
        bottomPadding: 20
        spacing: 16

        Item {
            width: parent.width
            height: 44

            PbxText {
                anchors.left: parent.left
                anchors.right: hint.left
                anchors.rightMargin: 12
                anchors.verticalCenter: parent.verticalCenter
                textStyle: PbxTheme.type.titleLarge
                elide: Text.ElideRight
                text: Texts.l10n.text("shortcutList")
                Accessible.role: Accessible.Heading
                Accessible.name: text
            }
            Row {
                id: hint

                objectName: "shortcutsHint"
                anchors.right: closeButton.left
                anchors.rightMargin: 12
                anchors.verticalCenter: parent.verticalCenter
                spacing: 6
                visible: dialog.wide
                width: visible ? implicitWidth : 0

                PbxText {
                    anchors.verticalCenter: parent.verticalCenter
                    textStyle: PbxTheme.type.bodySmall
                    color: PbxTheme.colors.textMuted
                    text: Texts.l10n.text("shortcutOpenAnyTime")
                }
                Repeater {
                    model: DesktopShortcuts.listKeys(dialog.isMac)

                    DesktopKeyCap {
                        required property string modelData

                        anchors.verticalCenter: parent.verticalCenter
                        text: modelData
                    }
                }
            }
            DesktopIconButton {
                id: closeButton

                objectName: "shortcutsClose"
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                iconName: "x"
                toolTip: Texts.l10n.text("soundDevicesClose")
                onClicked: dialog.close()
            }
        }

        DesktopShortcutList {
            objectName: "shortcutList"
            width: parent.width
            isMac: dialog.isMac
            wide: dialog.wide
        }

        PbxDivider {
            width: parent.width
        }

        Item {
            width: parent.width
            height: Math.max(footerText.implicitHeight, settingsButton.visible ? settingsButton.height : 0)

            PbxIcon {
                id: infoIcon

                anchors.left: parent.left
                anchors.verticalCenter: parent.verticalCenter
                name: "info"
                size: 16
                color: PbxTheme.colors.textMuted
            }
            PbxText {
                id: footerText

                anchors.left: infoIcon.right
                anchors.leftMargin: 8
                anchors.right: settingsButton.visible ? settingsButton.left : parent.right
                anchors.rightMargin: 12
                anchors.verticalCenter: parent.verticalCenter
                wrapMode: Text.WordWrap
                textStyle: PbxTheme.type.bodySmall
                color: PbxTheme.colors.textMuted
                text: Texts.l10n.text("shortcutFooter")
            }
            PbxButton {
                id: settingsButton

                objectName: "shortcutsOpenSettings"
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                visible: typeof dialog.openSettings === "function"
                kind: "text"
                text: Texts.l10n.text("shortcutOpenSettings")
                onClicked: {
                    const open = dialog.openSettings
                    dialog.close()
                    open()
                }
            }
        }
    }
}
