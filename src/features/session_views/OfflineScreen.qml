import QtQuick
import Velloquin

// A session is stored but the PBX cannot be reached or trusted: which of the two, with a retry and a
// sign-out. Without a secret store on the desktop it says that, with the retry alone. On a wide window
// the page keeps to a readable column in the middle.
Rectangle {
    id: page

    color: PbxTheme.colors.background

    PbxStepScaffold {
        id: screen

        objectName: "offlineScreen"
        width: Math.min(page.width, 640)
        height: page.height
        anchors.horizontalCenter: page.horizontalCenter
        canGoBack: false
        tileIcon: offline.kind === "unreachable" ? "wifi-off"
                  : (offline.kind === "https" ? "shield-alert" : (offline.kind === "store" ? "key-round" : "shield-x"))
        tileTone: offline.tone
        title: offline.title
        body: offline.body

        OfflineModel {
            id: offline

            objectName: "offlineModel"
        }

        // The steps, in a card with a title when there is one.
        PbxCard {
            visible: offline.stepsTitle.length > 0
            width: parent.width
            height: visible ? cardColumn.implicitHeight + 32 : 0

            Column {
                id: cardColumn

                x: 16
                y: 16
                width: parent.width - 32
                spacing: 12

                PbxText {
                    width: parent.width
                    wrapMode: Text.Wrap
                    textStyle: PbxTheme.type.titleSmall
                    text: offline.stepsTitle
                    Accessible.role: Accessible.Heading
                    Accessible.name: text
                }
                // The delegates read this file's ids, which Qt 6.4's qmllint cannot see across a component's edge.
                // qmllint disable unqualified
                Repeater {
                    model: offline.stepsTitle.length > 0 ? offline.steps : []

                    PbxFactLine {
                        required property string modelData

                        width: cardColumn.width
                        icon: "refresh-cw"
                        text: modelData
                    }
                }
                // qmllint enable unqualified
            }
        }
        // The delegates read this file's ids, which Qt 6.4's qmllint cannot see across a component's edge.
        // qmllint disable unqualified
        Repeater {
            model: offline.stepsTitle.length > 0 ? [] : offline.steps

            PbxFactLine {
                required property string modelData

                objectName: "offlineStep"
                width: screen.width - 40
                icon: offline.kind === "unreachable" ? "wifi" : (offline.kind === "store" ? "key-round" : "shield-alert")
                text: modelData
            }
        }
        // qmllint enable unqualified

        actions: [
            PbxButton {
                objectName: "retryButton"
                width: parent ? parent.width : 0
                height: 52
                text: Texts.l10n.text("tryAgain")
                onClicked: offline.retry()
            },
            PbxButton {
                objectName: "signOutButton"
                visible: offline.canSignOut
                width: parent ? parent.width : 0
                height: 48
                kind: "text"
                text: Texts.l10n.text("signOut")
                onClicked: offline.signOut()
            }
        ]
    }
}
