import QtQuick
import Velloquin

// The head of the call screen while a transfer's second leg runs: the waiting caller's card with the
// time since the consultation began, then the consulted person and how that leg stands.
Column {
    id: top

    property bool showAvatar: true
    property CallDirectory directory
    // The call screen's ticker time.
    property date now

    readonly property string caller: CallViews.partyName
    readonly property string detail: top.directory ? top.directory.consultationDetail : ""
    readonly property var status: CallViews.consultationStatus(CallViews.phone, top.now)

    spacing: 0

    Rectangle {
        objectName: "waitingCard"
        width: parent.width
        height: 68
        radius: 16
        color: PbxTheme.colors.nightFill
        border.width: 1
        border.color: PbxTheme.colors.nightOutline

        Rectangle {
            id: tile

            x: 16
            anchors.verticalCenter: parent.verticalCenter
            width: 36
            height: 36
            radius: 10
            color: PbxTheme.colors.nightWarningFill

            PbxIcon {
                anchors.centerIn: parent
                name: "pause"
                size: 18
                color: PbxTheme.colors.nightWarning
            }
        }
        Column {
            anchors.left: tile.right
            anchors.leftMargin: 12
            anchors.right: waited.left
            anchors.rightMargin: 12
            anchors.verticalCenter: parent.verticalCenter

            PbxText {
                width: parent.width
                textStyle: PbxTheme.type.withSize(PbxTheme.type.bodyLarge, 15, 20)
                color: PbxTheme.colors.onNight
                elide: Text.ElideRight
                text: Texts.l10n.text("callWaiting", {"name": top.caller})
            }
            PbxText {
                width: parent.width
                textStyle: PbxTheme.type.withSize(PbxTheme.type.bodySmall, 13, 18)
                color: PbxTheme.colors.nightWarning
                elide: Text.ElideRight
                text: Texts.l10n.text("callWaitingOnHold")
            }
        }
        PbxText {
            id: waited

            anchors.right: parent.right
            anchors.rightMargin: 16
            anchors.verticalCenter: parent.verticalCenter
            textStyle: PbxTheme.type.tabular(PbxTheme.type.withSize(PbxTheme.type.titleLarge, 20, 24))
            color: PbxTheme.colors.nightWarning
            text: CallViews.elapsed(CallViews.phone.consultationStartedAt, top.now)
            Accessible.ignored: true
        }
    }
    Item {
        width: 1
        height: top.showAvatar ? 36 : 20
    }
    PbxText {
        anchors.horizontalCenter: parent.horizontalCenter
        textStyle: PbxTheme.type.withWeight(PbxTheme.type.withSize(PbxTheme.type.labelMedium, 13, 18), 600)
        color: PbxTheme.colors.nightAccent
        text: Texts.l10n.text("callConsultation")
    }
    Item {
        width: 1
        height: top.showAvatar ? 16 : 8
    }
    PbxAvatar {
        anchors.horizontalCenter: parent.horizontalCenter
        visible: top.showAvatar
        size: 88
        tone: "onBrand"
        name: CallViews.phone.transferTarget
        icon: CallViews.phone.transferTarget.length > 0 ? "" : "phone"
    }
    Item {
        width: 1
        height: top.showAvatar ? 16 : 0
    }
    PbxText {
        objectName: "consultationTarget"
        width: parent.width
        horizontalAlignment: Text.AlignHCenter
        textStyle: PbxTheme.type.withSize(PbxTheme.type.headlineLarge, 30, 36)
        color: PbxTheme.colors.onNight
        wrapMode: Text.Wrap
        maximumLineCount: 2
        elide: Text.ElideRight
        text: CallViews.phone.transferTarget
    }
    PbxText {
        width: parent.width
        visible: top.detail.length > 0
        horizontalAlignment: Text.AlignHCenter
        textStyle: PbxTheme.type.withSize(PbxTheme.type.bodyLarge, 17, 24)
        color: PbxTheme.colors.onNightMuted
        text: top.detail
    }
    Item {
        width: 1
        height: 8
    }
    Row {
        anchors.horizontalCenter: parent.horizontalCenter
        spacing: 8

        Rectangle {
            anchors.verticalCenter: parent.verticalCenter
            visible: top.status.live
            width: 8
            height: 8
            radius: 4
            color: PbxTheme.colors.callAccept
        }
        PbxText {
            id: statusText

            objectName: "consultationStatus"
            textStyle: PbxTheme.type.tabular(PbxTheme.type.withWeight(PbxTheme.type.withSize(PbxTheme.type.bodyLarge, 15, 20), 500))
            color: top.status.live ? PbxTheme.colors.onNight : PbxTheme.colors.onNightMuted
            text: top.status.text

            PbxLiveRegion {
                target: statusText
                text: statusText.text
            }
        }
    }
}
