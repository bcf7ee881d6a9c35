import QtQuick
import Velloquin

// The desktop's sound and devices dialog: the heading and the close button over the sound-device
// choice, which scrolls when the window is low.
PbxModal {
    id: dialog

    objectName: "soundDevicesDialog"
    sheet: false
    maxWidth: 480

    Column {
        width: parent.width
        padding: 20
        spacing: 12

        Item {
            width: parent.width - 40
            height: 44

            PbxText {
                anchors.left: parent.left
                anchors.right: closeButton.left
                anchors.verticalCenter: parent.verticalCenter
                textStyle: PbxTheme.type.titleLarge
                elide: Text.ElideRight
                text: Texts.l10n.text("soundDevicesTitle")
                Accessible.role: Accessible.Heading
                Accessible.name: text
            }
            PbxButton {
                id: closeButton

                objectName: "soundDevicesClose"
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                kind: "icon"
                iconName: "x"
                Accessible.name: Texts.l10n.text("soundDevicesClose")
                onClicked: dialog.close()

                PbxToolTip {
                    visible: closeButton.hovered
                    text: Texts.l10n.text("soundDevicesClose")
                }
            }
        }

        SoundDeviceChoice {
            width: parent.width - 40
        }
    }
}
