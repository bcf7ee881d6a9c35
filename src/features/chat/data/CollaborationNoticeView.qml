import QtQuick
import QtQuick.Controls.Basic
import Velloquin

// The notice before the first use of chat and files (and after the PBX publishes a new one): where
// messages and files are kept, what the administrator can see, how long chats are kept and, when this
// device learned the PBX certificate at first use, that it did. "I understand" accepts it; the screen
// that shows the view then shows its content instead.
Item {
    id: view

    readonly property var l10n: Texts.l10n
    readonly property var notice: CollaborationNotice

    visible: notice.known
    implicitWidth: notice.known ? 480 : 0
    implicitHeight: notice.known ? 520 : 0

    Flickable {
        id: scroller
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.bottom: confirm.top
        anchors.margins: 24
        contentHeight: facts.implicitHeight
        clip: true
        boundsBehavior: Flickable.StopAtBounds

        Column {
            id: facts
            width: scroller.width
            spacing: 0

            PbxText {
                objectName: "noticeTitle"
                width: parent.width
                wrapMode: Text.Wrap
                textStyle: PbxTheme.type.titleLarge
                text: view.l10n.text("noticeTitle")
                Accessible.role: Accessible.Heading
                Accessible.name: text
            }
            Item { width: 1; height: 8 }
            PbxText {
                width: parent.width
                wrapMode: Text.Wrap
                textStyle: PbxTheme.type.lead
                color: PbxTheme.colors.textMuted
                text: view.l10n.text("noticeLead")
            }
            Item { width: 1; height: 20 }
            PbxFactLine {
                objectName: "noticeStorage"
                width: parent.width
                icon: "server"
                text: view.l10n.text("noticeStorage")
            }
            PbxFactLine {
                objectName: "noticeChatPrivacy"
                width: parent.width
                visible: view.notice.chatEnabled
                icon: "lock"
                text: view.l10n.text("noticeChatPrivacy")
            }
            PbxFactLine {
                objectName: "noticeRetention"
                width: parent.width
                visible: view.notice.chatEnabled
                icon: "clock"
                text: view.notice.retentionMonths > 0
                      ? view.l10n.plural("noticeRetention", view.notice.retentionMonths)
                      : view.l10n.text("noticeKeepForever")
            }
            PbxFactLine {
                objectName: "noticeFiles"
                width: parent.width
                visible: view.notice.filesEnabled
                icon: "folder"
                text: view.notice.adminFileAccess === "namesAndMove" ? view.l10n.text("noticeFilesNamesAndMove")
                      : view.notice.adminFileAccess === "handoverOnly" ? view.l10n.text("noticeFilesHandoverOnly")
                      : view.l10n.text("noticeFilesOpenWithReason")
            }
            PbxFactLine {
                objectName: "noticeTrust"
                width: parent.width
                visible: view.notice.firstUseTrust
                icon: "shield-check"
                text: view.l10n.device("noticeFirstUseTrust")
            }
        }
    }
    PbxButton {
        id: confirm
        objectName: "noticeConfirm"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: 24
        kind: "filled"
        text: view.l10n.text("noticeUnderstand")
        onClicked: view.notice.accept()
    }
}
