import QtQuick
import Velloquin

// The details of one conversation: the header (avatar, name, the group's size or the peer's number and
// department, renaming for a group's owner), the last failure, the rows for calling the peer, the
// notification level and the group's files, then for a group its members (owners add and remove
// people) and leaving it. A conversation the chat no longer holds shows that it is gone. Pane-ready:
// on desktop the bar is 64 high and its close returns to the conversation; on phones it is 44 high
// with a back button.
Rectangle {
    id: screen

    // On phones the router's path names the conversation; the desktop shell sets it.
    readonly property var routeParams: AppRouter.params
    property string conversationId: routeParams.id ?? ""
    readonly property ConversationDetailsModel model: details

    function chooseLevel() {
        // Copied into a plain object, whose keys Qt 6.4's qmllint would look for on QVariantMap.
        const picker = Object.assign({}, details.levelPicker())
        if (!details.known)
            return
        const form = PbxDialogs.showPbxOptions(screen, picker.options, picker.selected, picker.title, {
            subtitle: picker.subtitle, footnote: picker.footnote, closeLabel: Texts.l10n.text("close")
        })
        if (form)
            form.done.connect(choice => {
                if (choice !== undefined && choice !== null)
                    details.chooseLevel(choice.value)
            })
    }
    function rename() {
        const initial = details.startRename()
        PbxDialogs.showPbxTextSheet(screen, Texts.l10n.text("cancel"), Texts.l10n.text("chatDetailsSave"),
                                    Texts.l10n.text("chatGroupName"), text => details.rename(text),
                                    Texts.l10n.text("chatDetailsRename"), { initial: initial })
    }
    function addPerson() {
        const form = PbxDialogs.showPbxPanel(screen, addSheet, Qt.size(480, 560))
        if (form)
            form.done.connect(personId => {
                if (personId)
                    details.addMember(personId)
            })
    }
    function removeMember(member) {
        const form = PbxDialogs.showPbxConfirm(screen, Texts.l10n.text("chatDetailsRemoveText"),
                                               Texts.l10n.text("cancel"),
                                               Texts.l10n.text("chatDetailsRemoveConfirm"), member.removeText)
        const id = member.id
        if (form)
            form.done.connect(confirmed => {
                if (confirmed === true)
                    details.removeMember(id)
            })
    }
    function leave() {
        const form = PbxDialogs.showPbxConfirm(screen, Texts.l10n.text("chatDetailsLeaveText"),
                                               Texts.l10n.text("cancel"), Texts.l10n.text("chatDetailsLeave"),
                                               Texts.l10n.text("chatDetailsLeaveTitle"))
        if (form)
            form.done.connect(confirmed => {
                if (confirmed === true)
                    details.leave()
            })
    }

    objectName: "conversationDetailsScreen"
    color: PbxTheme.colors.background

    ConversationDetailsModel {
        id: details

        objectName: "detailsModel"
        conversationId: screen.conversationId
        onNavigate: location => AppRouter.go(location)
        onPushLocation: location => AppRouter.push(location)
    }
    // The add-person panel; it reads this file's ids, which Qt 6.4's qmllint cannot see across a
    // component's edge.
    // qmllint disable unqualified
    Component {
        id: addSheet

        AddPersonSheet {
            excluded: details.memberIds
        }
    }
    // qmllint enable unqualified

    // One row of the actions card: an icon, the label, and at the end a trailing part or, with an
    // action, a chevron. Without either the label is muted (a call that cannot be made now).
    component DetailRow: Rectangle {
        id: row

        property string icon
        property string label
        property bool tappable: true
        default property alias trailing: trailingHolder.data

        signal tapped()

        readonly property bool hasTrailing: trailingHolder.visibleChildren.length > 0

        width: parent ? parent.width : 0
        implicitHeight: Math.max(52, rowLabel.implicitHeight + 20)
        radius: 16
        color: area.containsMouse && row.tappable ? PbxTheme.colors.muted : "transparent"
        activeFocusOnTab: row.tappable
        Accessible.role: Accessible.Button
        Accessible.name: row.label
        Accessible.onPressAction: if (row.tappable) row.tapped()
        Keys.onPressed: function(event) {
            if (row.tappable && (event.key === Qt.Key_Return || event.key === Qt.Key_Enter
                                 || event.key === Qt.Key_Space)) {
                event.accepted = true
                row.tapped()
            }
        }

        MouseArea {
            id: area

            anchors.fill: parent
            enabled: row.tappable
            hoverEnabled: true
            cursorShape: Qt.PointingHandCursor
            onClicked: row.tapped()
        }
        PbxFocusRing { shown: row.activeFocus; radius: 16 }
        PbxIcon {
            id: rowIcon

            x: 16
            anchors.verticalCenter: parent.verticalCenter
            name: row.icon
            size: 20
            color: row.tappable || row.hasTrailing ? PbxTheme.colors.text : PbxTheme.colors.textMuted
        }
        PbxText {
            id: rowLabel

            anchors.left: rowIcon.right
            anchors.leftMargin: 14
            anchors.right: trailingHolder.left
            anchors.rightMargin: 8
            anchors.verticalCenter: parent.verticalCenter
            textStyle: PbxTheme.type.bodyLarge
            color: row.tappable || row.hasTrailing ? PbxTheme.colors.text : PbxTheme.colors.textMuted
            wrapMode: Text.Wrap
            text: row.label
        }
        Item {
            id: trailingHolder

            anchors.right: chevron.visible ? chevron.left : parent.right
            anchors.rightMargin: chevron.visible ? 4 : 16
            anchors.verticalCenter: parent.verticalCenter
            width: childrenRect.width
            height: childrenRect.height
        }
        PbxIcon {
            id: chevron

            anchors.right: parent.right
            anchors.rightMargin: 12
            anchors.verticalCenter: parent.verticalCenter
            visible: row.tappable && !row.hasTrailing
            name: "chevron-right"
            size: 18
            color: PbxTheme.colors.textMuted
        }
    }

    DesktopDragArea {
        id: bar

        width: parent.width
        height: details.desktop ? 64 : 44

        Rectangle {
            anchors.fill: parent
            color: PbxTheme.colors.surface

            PbxText {
                x: 20
                anchors.verticalCenter: parent.verticalCenter
                visible: details.desktop
                textStyle: PbxTheme.type.titleMedium
                text: Texts.l10n.text("chatConversationDetails")
                Accessible.role: Accessible.Heading
                Accessible.name: text
            }
            DesktopIconButton {
                objectName: "closeDetails"
                anchors.right: parent.right
                anchors.rightMargin: 14
                anchors.verticalCenter: parent.verticalCenter
                visible: details.desktop
                iconName: "x"
                toolTip: Texts.l10n.text("chatDetailsClose")
                onClicked: details.close()
            }
            PbxButton {
                objectName: "backToConversation"
                x: 4
                anchors.verticalCenter: parent.verticalCenter
                visible: !details.desktop
                kind: "text"
                small: true
                iconName: "chevron-left"
                text: Texts.l10n.text("chatDetailsBack")
                onClicked: {
                    if (AppRouter.canPop)
                        AppRouter.pop()
                }
            }
            PbxDivider {
                anchors.bottom: parent.bottom
                width: parent.width
            }
        }
    }

    EmptyStateView {
        anchors.top: bar.bottom
        anchors.bottom: parent.bottom
        width: parent.width
        visible: !details.known
        icon: "message-square"
        title: Texts.l10n.text("chatGoneTitle")
        body: Texts.l10n.text("chatErrorCollaborationNotFound")
    }

    Flickable {
        id: page

        anchors.top: bar.bottom
        anchors.bottom: parent.bottom
        width: parent.width
        visible: details.known
        clip: true
        contentHeight: content.implicitHeight
        boundsBehavior: Flickable.StopAtBounds

        Column {
            id: content

            x: Math.max(16, (parent.width - 720) / 2)
            width: Math.min(parent.width - 32, 720)
            topPadding: 16
            bottomPadding: 24
            spacing: 16

            PhoneProblemBanner {
                width: parent.width
                visible: shown
            }

            Item {
                width: parent.width
                height: Math.max(56, headerTexts.implicitHeight)

                ActorAvatar {
                    id: avatar

                    anchors.verticalCenter: parent.verticalCenter
                    size: 56
                    displayName: details.title
                    presence: details.presence
                    group: details.group
                }
                Column {
                    id: headerTexts

                    anchors.left: avatar.right
                    anchors.leftMargin: 14
                    anchors.right: renameButton.visible ? renameButton.left : parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 2

                    PbxText {
                        objectName: "detailsTitle"
                        width: parent.width
                        textStyle: PbxTheme.type.headlineSmall
                        wrapMode: Text.Wrap
                        text: details.title
                        Accessible.role: Accessible.Heading
                        Accessible.name: text
                    }
                    PbxText {
                        objectName: "detailsSubtitle"
                        width: parent.width
                        visible: text.length > 0
                        textStyle: PbxTheme.type.bodyMedium
                        color: PbxTheme.colors.textMuted
                        wrapMode: Text.Wrap
                        text: details.subtitle
                    }
                }
                PbxButton {
                    id: renameButton

                    objectName: "renameGroup"
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    visible: details.owner
                    kind: "icon"
                    iconName: "pencil"
                    Accessible.name: Texts.l10n.text("chatDetailsRename")
                    onClicked: screen.rename()

                    PbxToolTip {
                        visible: renameButton.hovered
                        text: Texts.l10n.text("chatDetailsRename")
                    }
                }
            }

            Notice {
                objectName: "detailsFailure"
                width: parent.width
                visible: details.errorText.length > 0
                isError: true
                message: details.errorText
            }

            PbxCard {
                width: parent.width
                height: actionRows.implicitHeight

                Column {
                    id: actionRows

                    width: parent.width

                    DetailRow {
                        objectName: "callRow"
                        visible: details.showsCall
                        icon: "phone"
                        label: Texts.l10n.text("chatDetailsCall")
                        tappable: details.canCall
                        onTapped: details.call()
                    }
                    DetailRow {
                        objectName: "notifyRow"
                        icon: details.muted ? "bell-off" : "bell"
                        label: details.notifyLabel
                        tappable: !details.busy
                        onTapped: screen.chooseLevel()

                        PbxSpinner {
                            visible: details.busy
                        }
                    }
                    DetailRow {
                        objectName: "filesRow"
                        visible: details.showsFiles
                        icon: "folder"
                        label: Texts.l10n.text("chatDetailsFiles")
                        onTapped: details.openFiles()
                    }
                }
            }

            Column {
                width: parent.width
                visible: details.group
                spacing: 8

                Row {
                    spacing: 8

                    PbxText {
                        textStyle: PbxTheme.type.titleSmall
                        text: Texts.l10n.text("chatDetailsMembers")
                        Accessible.role: Accessible.Heading
                        Accessible.name: text
                    }
                    PbxText {
                        objectName: "membersCount"
                        visible: text.length > 0
                        textStyle: PbxTheme.type.bodyMedium
                        color: PbxTheme.colors.textMuted
                        text: details.membersCount
                    }
                }
                SkeletonRows {
                    width: parent.width
                    height: 200
                    visible: details.membersContent === "loading"
                    rows: 3
                }
                Notice {
                    objectName: "membersFailure"
                    width: parent.width
                    visible: details.membersContent === "failed"
                    isError: true
                    message: Texts.l10n.text("chatDetailsMembersFailed")
                }
                PbxButton {
                    objectName: "membersRetry"
                    visible: details.membersContent === "failed"
                    kind: "text"
                    text: Texts.l10n.text("tryAgain")
                    onClicked: details.retryMembers()
                }
                PbxCard {
                    width: parent.width
                    height: memberRows.implicitHeight
                    visible: details.membersContent === "read"

                    Column {
                        id: memberRows

                        width: parent.width

                        Rectangle {
                            id: addRow

                            objectName: "addPersonRow"
                            width: parent.width
                            height: 52
                            visible: details.owner
                            radius: 16
                            color: addArea.containsMouse ? PbxTheme.colors.muted : "transparent"
                            activeFocusOnTab: true
                            Accessible.role: Accessible.Button
                            Accessible.name: Texts.l10n.text("chatDetailsAddPerson")
                            Accessible.onPressAction: screen.addPerson()
                            Keys.onReturnPressed: screen.addPerson()

                            MouseArea {
                                id: addArea

                                anchors.fill: parent
                                hoverEnabled: true
                                cursorShape: Qt.PointingHandCursor
                                onClicked: screen.addPerson()
                            }
                            PbxFocusRing { shown: addRow.activeFocus; radius: 16 }
                            Rectangle {
                                id: addCircle

                                x: 16
                                anchors.verticalCenter: parent.verticalCenter
                                width: 36
                                height: 36
                                radius: 18
                                color: PbxTheme.colors.primarySoft

                                PbxIcon {
                                    anchors.centerIn: parent
                                    name: "user-plus"
                                    size: 18
                                    color: PbxTheme.colors.onPrimarySoft
                                }
                            }
                            PbxText {
                                anchors.left: addCircle.right
                                anchors.leftMargin: 12
                                anchors.verticalCenter: parent.verticalCenter
                                textStyle: PbxTheme.type.labelLarge
                                color: PbxTheme.colors.primary
                                text: Texts.l10n.text("chatDetailsAddPerson")
                            }
                        }
                        // The rows read this file's ids, which Qt 6.4's qmllint cannot see across a
                        // component's edge.
                        // qmllint disable unqualified
                        Repeater {
                            model: details.members

                            Item {
                                id: memberRow

                                required property var modelData

                                objectName: "memberRow"
                                width: memberRows.width
                                height: 56
                                Accessible.role: Accessible.ListItem
                                Accessible.name: memberRow.modelData.accessibleName

                                ActorAvatar {
                                    id: memberAvatar

                                    x: 16
                                    anchors.verticalCenter: parent.verticalCenter
                                    size: 36
                                    displayName: memberRow.modelData.name
                                }
                                NameAndNumber {
                                    anchors.left: memberAvatar.right
                                    anchors.leftMargin: 12
                                    anchors.right: memberEnd.left
                                    anchors.rightMargin: 8
                                    anchors.verticalCenter: parent.verticalCenter
                                    name: memberRow.modelData.name
                                    number: memberRow.modelData.number
                                }
                                Row {
                                    id: memberEnd

                                    anchors.right: parent.right
                                    anchors.rightMargin: 8
                                    anchors.verticalCenter: parent.verticalCenter
                                    spacing: 4

                                    PbxText {
                                        anchors.verticalCenter: parent.verticalCenter
                                        visible: memberRow.modelData.owner
                                        rightPadding: memberRow.modelData.removable ? 0 : 8
                                        textStyle: PbxTheme.type.labelMedium
                                        color: PbxTheme.colors.textMuted
                                        text: Texts.l10n.text("chatDetailsOwner")
                                    }
                                    PbxButton {
                                        id: removeButton

                                        objectName: "removeMember"
                                        visible: memberRow.modelData.removable
                                        kind: "icon"
                                        iconName: "user-minus"
                                        Accessible.name: memberRow.modelData.removeText
                                        onClicked: screen.removeMember(memberRow.modelData)

                                        PbxToolTip {
                                            visible: removeButton.hovered
                                            text: memberRow.modelData.removeText
                                        }
                                    }
                                }
                            }
                        }
                        // qmllint enable unqualified
                    }
                }
            }

            PbxButton {
                objectName: "leaveGroup"
                width: parent.width
                visible: details.group
                kind: "outlined"
                iconColor: PbxTheme.colors.danger
                text: Texts.l10n.text("chatDetailsLeave")
                onClicked: screen.leave()
            }
        }
    }
}
