import QtQuick
import Velloquin

// The frame of the desktop's sign-in pages (the routed page inside it): on a window of 760 pixels and
// more a brand panel of 380 beside the page, which then takes at most 640 pixels from the top left;
// narrower, the page alone (under the macOS drag strip).
Item {
    id: frame

    readonly property bool wide: width >= 760

    objectName: "desktopAuthFrame"

    DesktopAuthFrameModel {
        id: frameModel
    }

    Rectangle {
        id: panel

        objectName: "authFramePanel"
        visible: frame.wide
        width: 380
        height: parent.height
        color: PbxTheme.colors.nightDeep

        Column {
            x: 32
            y: PbxTheme.isMacDesktop ? 68 : 40
            width: parent.width - 64
            spacing: 16

            PbxLogo { size: 22 }
            Item { width: 1; height: 12 }
            PbxText {
                width: parent.width
                wrapMode: Text.Wrap
                textStyle: PbxTheme.type.headlineSmall
                color: PbxTheme.colors.onNight
                text: Texts.l10n.text("authFrameHeading")
                Accessible.role: Accessible.Heading
                Accessible.name: text
            }
            PbxText {
                width: parent.width
                wrapMode: Text.Wrap
                textStyle: PbxTheme.type.bodyMedium
                color: PbxTheme.colors.onNightMuted
                text: Texts.l10n.text("authFrameBody")
            }
        }
        Item {
            x: 32
            width: parent.width - 64
            height: 56
            anchors.bottom: parent.bottom

            PbxText {
                anchors.verticalCenter: parent.verticalCenter
                textStyle: PbxTheme.type.bodySmall
                color: PbxTheme.colors.onNightMuted
                objectName: "authFrameVersion"
                text: frameModel.versionLine
            }
            LanguageMenu {
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                nightSurface: true
            }
        }
    }
    DesktopTitleBarInset {
        x: frame.wide ? panel.width : 0
        width: frame.wide ? Math.min(640, frame.width - panel.width) : frame.width
        height: frame.height
        active: !frame.wide

        Loader {
            objectName: "authFramePage"
            anchors.fill: parent
            source: AppRouter.pageUrl
        }
    }
}
