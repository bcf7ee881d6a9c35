import QtQuick
import Velloquin

// The shared chat views for a look in both themes, languages and forms: a header with its title,
// the offline banner, avatars with every presence mark, names with numbers, placeholder rows and the
// failure and empty states. openForm shows one view alone in the whole window instead: "failure",
// "failureNoRetry", "empty", "emptyInset", "skeleton", "certificateChanged" or "noCertificate".
Rectangle {
    id: sample

    property string alone

    function openForm(name) {
        sample.alone = name
    }

    color: PbxTheme.colors.background

    Loader {
        anchors.fill: parent
        sourceComponent: sample.alone === "" ? gallery
                       : sample.alone === "failure" || sample.alone === "failureNoRetry" ? failure
                       : sample.alone === "empty" || sample.alone === "emptyInset" ? empty
                       : sample.alone === "skeleton" ? skeleton : unavailable
    }

    Component {
        id: failure

        FailureView {
            message: Texts.l10n.text("chatErrorNoConnection")
            retry: sample.alone === "failure" ? function() {} : null
        }
    }
    Component {
        id: empty

        EmptyStateView {
            icon: "message-square"
            title: "No conversations yet"
            body: "Start one with a colleague from the directory."
            actionLabel: "New conversation"
            actionIcon: "square-pen"
            action: function() {}
            topInset: sample.alone === "emptyInset" ? 96 : -1
        }
    }
    Component {
        id: skeleton

        SkeletonRows {
            rows: 12
            header: true
        }
    }
    Component {
        id: unavailable

        CollaborationLinkUnavailableView {
            failure: sample.alone
        }
    }
    Component {
        id: gallery

        Flickable {
            contentWidth: width
            contentHeight: column.height + 48
            boundsBehavior: Flickable.StopAtBounds

            Column {
                id: column

                y: 24
                width: parent.width
                spacing: 16

                Row {
                    x: 24
                    width: parent.width - 48
                    spacing: 12

                    ActorAvatar {
                        anchors.verticalCenter: parent.verticalCenter
                        displayName: "Anna Nowak"
                        presence: "available"
                    }
                    ChatHeaderTitle {
                        width: parent.width - 52
                        title: NameAndNumber { name: "Anna Nowak"; number: "201" }
                        subtitle: PbxText {
                            textStyle: PbxTheme.type.bodySmall
                            color: PbxTheme.colors.textMuted
                            text: Texts.l10n.text("presenceAvailable")
                        }
                    }
                }
                ChatOfflineBanner {
                    x: 24
                    width: parent.width - 48
                }
                Flow {
                    x: 24
                    width: parent.width - 48
                    spacing: 12

                    Repeater {
                        model: ["available", "ringing", "busy", "onBreak", "doNotDisturb", "unavailable", "unknown", ""]

                        ActorAvatar {
                            required property string modelData

                            displayName: "Jan Kowalski"
                            presence: modelData
                        }
                    }
                    ActorAvatar { displayName: "Sales"; group: true }
                    ActorAvatar { displayName: "Ewa Lis"; size: 56; presence: "busy" }
                }
                Column {
                    x: 24
                    width: Math.min(parent.width - 48, 320)
                    spacing: 8

                    NameAndNumber { width: parent.width; name: "Anna Nowak"; number: "201" }
                    NameAndNumber { width: parent.width; name: "Reception"; number: "" }
                    NameAndNumber {
                        width: parent.width
                        name: "Małgorzata Grzegorzewska-Wiśniewska"
                        number: "+48 600 100 200"
                    }
                    NameAndNumber {
                        width: 200
                        name: "Krzysztof Wiśniewski"
                        number: "+48 600 100 200"
                    }
                    NameAndNumber {
                        width: parent.width
                        nameStyle: PbxTheme.type.bodyMedium
                        name: "Piotr Zieliński"
                        number: "305"
                    }
                }
                SkeletonRows {
                    width: parent.width
                    rows: 3
                    header: true
                    square: true
                    shrinkWrap: true
                }
                FailureView {
                    width: parent.width
                    height: implicitHeight
                    message: Texts.l10n.text("chatErrorFallback")
                    retry: function() {}
                }
                EmptyStateView {
                    width: parent.width
                    height: implicitHeight + 24
                    icon: "at-sign"
                    title: "No mentions"
                    body: "When someone mentions you, it shows up here."
                    topInset: 24
                }
            }
        }
    }
}
