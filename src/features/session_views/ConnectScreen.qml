import QtQuick
import Velloquin

// The phone's start page: scanning a pairing QR code, or typing the PBX address to sign in with number
// and app password. After the PBX ended the session it says so.
Rectangle {
    id: screen

    objectName: "connectScreen"
    color: PbxTheme.colors.night

    ConnectModel {
        id: connect
    }

    Item {
        id: header

        width: parent.width
        height: 56

        PbxLogo {
            x: 20
            anchors.verticalCenter: parent.verticalCenter
        }
        LanguageMenu {
            anchors.right: parent.right
            anchors.rightMargin: 12
            anchors.verticalCenter: parent.verticalCenter
            nightSurface: true
        }
    }
    Column {
        id: hero

        anchors.top: header.bottom
        x: 20
        width: parent.width - 40
        topPadding: 12
        bottomPadding: 24
        spacing: 8

        PbxText {
            width: parent.width
            wrapMode: Text.Wrap
            textStyle: PbxTheme.type.headlineSmall
            color: PbxTheme.colors.onNight
            text: Texts.l10n.text("connectHeroTitle")
            Accessible.role: Accessible.Heading
            Accessible.name: text
        }
        PbxText {
            width: Math.min(parent.width, 300)
            wrapMode: Text.Wrap
            textStyle: PbxTheme.type.bodyMedium
            color: PbxTheme.colors.onNightMuted
            text: Texts.l10n.text("connectHeroSubtitle")
        }
    }
    Rectangle {
        id: sheet

        anchors.top: hero.bottom
        anchors.bottom: parent.bottom
        width: parent.width
        color: PbxTheme.colors.background
        radius: 24

        // Square lower corners: the sheet runs off the bottom of the page.
        Rectangle {
            anchors.bottom: parent.bottom
            width: parent.width
            height: parent.radius
            color: parent.color
        }
        Flickable {
            anchors.fill: parent
            contentHeight: body.height
            clip: true
            boundsBehavior: Flickable.StopAtBounds

            Column {
                id: body

                x: 20
                width: parent.width - 40
                topPadding: 24
                bottomPadding: 24
                spacing: 12

                PbxScreenIntro {
                    width: parent.width
                    title: Texts.l10n.text("connectTitle")
                    body: Texts.l10n.text("connectLead")
                }
                Notice {
                    objectName: "sessionEndedNotice"
                    visible: connect.sessionEnded
                    width: parent.width
                    isError: true
                    message: connect.sessionEnded ? Texts.l10n.device("sessionEnded") : ""
                }
                PbxButton {
                    objectName: "scanButton"
                    width: parent.width
                    height: 52
                    iconName: "qr-code"
                    text: Texts.l10n.text("scanQrCode")
                    onClicked: AppRouter.push("/connect/scan")
                }
                PbxButton {
                    objectName: "addressButton"
                    width: parent.width
                    height: 52
                    kind: "outlined"
                    text: Texts.l10n.text("enterPbxAddress")
                    onClicked: AppRouter.push("/connect/address")
                }
                Item { width: 1; height: 4 }
                PbxDivider { width: parent.width }
                PbxText {
                    width: parent.width
                    wrapMode: Text.Wrap
                    textStyle: PbxTheme.type.titleSmall
                    text: Texts.l10n.text("connectHelpTitle")
                    Accessible.role: Accessible.Heading
                    Accessible.name: text
                }
                PbxText {
                    width: parent.width
                    wrapMode: Text.Wrap
                    textStyle: PbxTheme.type.bodyMedium
                    color: PbxTheme.colors.textMuted
                    text: Texts.l10n.text("connectHelpBody")
                }
            }
        }
    }
}
