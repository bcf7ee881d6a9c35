import QtQuick
import Velloquin

// Searching the user's conversations on the PBX: the query (from 2 characters, 300 ms after the last
// key), the person, conversation and date chips, the scope, and the hits newest first, page by page. A
// hit opens in its conversation (with a jump to it) or its thread. From 900 px on the hits sit on the
// left and the chosen hit is shown on the right among the messages around it. A device that sees
// messages only from a moment on says so above the results. Pane-ready: inside a
// desktop pane the header is the 64 px bar that drags the window and its back runs the pane's back.
Rectangle {
    id: screen

    readonly property bool wide: width >= 900
    readonly property bool inPane: leading.scope !== null
    readonly property ChatSearchModel model: search

    function openHit(index: int) {
        search.open(index)
    }
    function chooseFrom(options: var, selected: var, title: string, done: var) {
        const form = PbxDialogs.showPbxOptions(screen, options, selected, title,
                                               { closeLabel: Texts.l10n.text("close") })
        if (form)
            form.done.connect(choice => { if (choice !== undefined && choice !== null) done(choice.value) })
    }

    objectName: "chatSearchScreen"
    color: PbxTheme.colors.background

    ChatSearchModel {
        id: search

        objectName: "searchModel"
        // On a phone the search page closes first. Both steps run here, in one handler: once the
        // page is popped its own handlers no longer run.
        onNavigate: location => {
            if (!search.desktop && !screen.inPane)
                AppRouter.pop()
            AppRouter.go(location)
        }
        onMessage: text => PbxDialogs.showPbxSnack(screen, text)
        onPersonOptions: (options, selected) => screen.chooseFrom(options, selected,
                                                                   Texts.l10n.text("chatSearchPerson"),
                                                                   value => search.choosePerson(value))
    }

    DesktopDragArea {
        id: header

        width: parent.width
        height: screen.inPane || search.desktop ? 64 : 52

        Rectangle {
            anchors.fill: parent
            color: PbxTheme.colors.surface

            PbxPaneLeading {
                id: leading

                x: 8
                anchors.verticalCenter: parent.verticalCenter
                onNavigateBack: {
                    if (search.desktop)
                        AppRouter.go("/chat")
                    else
                        AppRouter.pop()
                }
            }
            PbxText {
                anchors.left: leading.right
                anchors.leftMargin: 8
                anchors.right: parent.right
                anchors.rightMargin: 16
                anchors.verticalCenter: parent.verticalCenter
                textStyle: PbxTheme.type.titleMedium
                elide: Text.ElideRight
                text: Texts.l10n.text("chatSearchTitle")
                Accessible.role: Accessible.Heading
                Accessible.name: text
            }
            PbxDivider {
                anchors.bottom: parent.bottom
                width: parent.width
            }
        }
    }

    Item {
        id: left

        anchors.top: header.bottom
        anchors.bottom: parent.bottom
        width: screen.wide ? 420 : parent.width

        Column {
            id: controls

            width: parent.width
            topPadding: 12
            spacing: 10

            PbxSearchField {
                objectName: "searchField"
                x: 12
                width: parent.width - 24
                hint: Texts.l10n.text("chatSearchTitle")
                autofocus: true
                onChanged: text => search.typed(text)
            }
            Flickable {
                x: 12
                width: parent.width - 24
                height: chips.height
                contentWidth: chips.width
                flickableDirection: Flickable.HorizontalFlick
                boundsBehavior: Flickable.StopAtBounds
                clip: true

                Row {
                    id: chips

                    spacing: 8

                    SearchChip {
                        objectName: "personChip"
                        label: search.personLabel
                        chosen: search.personSet
                        iconName: "user"
                        onClicked: search.askPerson()
                    }
                    SearchChip {
                        objectName: "conversationChip"
                        label: search.conversationLabel
                        chosen: search.conversationSet
                        iconName: "message-square"
                        onClicked: screen.chooseFrom(search.conversationOptions(), search.conversationSelected(),
                                                     Texts.l10n.text("chatSearchConversation"),
                                                     value => search.chooseConversation(value))
                    }
                    SearchChip {
                        objectName: "dateChip"
                        label: search.dateLabel
                        chosen: search.dateSet
                        iconName: "calendar"
                        onClicked: screen.chooseFrom(search.dateOptions(), search.dateSet ? -1 : 0,
                                                     Texts.l10n.text("chatSearchDate"),
                                                     value => search.choosePeriod(value))
                    }
                }
            }
            PbxSegmented {
                objectName: "scopeControl"
                x: 12
                width: parent.width - 24
                options: [
                    { value: 0, label: Texts.l10n.text("chatSearchScopeAll") },
                    { value: 1, label: Texts.l10n.text("chatSearchScopeMessages") },
                    { value: 2, label: Texts.l10n.text("chatSearchScopeFiles") }
                ]
                selected: search.scope
                onChanged: value => search.setScope(value)
            }
            // Older messages stay hidden from this device until another device confirms it.
            PbxInfoBanner {
                objectName: "contentLimitedBanner"
                x: 12
                width: parent.width - 24
                visible: search.bannerText !== ""
                icon: "clock"
                title: search.bannerText
            }
        }

        Item {
            id: body

            anchors.top: controls.bottom
            anchors.topMargin: 8
            anchors.bottom: parent.bottom
            width: parent.width

            PbxText {
                objectName: "idleHint"
                x: 24
                y: 24
                width: parent.width - 48
                visible: search.status === "idle"
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                textStyle: PbxTheme.type.bodyMedium
                color: PbxTheme.colors.textMuted
                text: Texts.l10n.text("chatSearchIdle")
            }
            PbxSpinner {
                anchors.horizontalCenter: parent.horizontalCenter
                y: 32
                visible: search.status === "loading"
            }
            EmptyStateView {
                anchors.fill: parent
                visible: search.status === "offline"
                icon: "wifi-off"
                title: Texts.l10n.text("chatSearchOfflineTitle")
                body: Texts.l10n.text("chatSearchOfflineBody")
                actionLabel: Texts.l10n.text("tryAgain")
                action: function() { search.search() }
            }
            FailureView {
                anchors.fill: parent
                visible: search.status === "failed"
                message: Texts.l10n.text("chatSearchFailed")
                retry: function() { search.search() }
            }
            EmptyStateView {
                objectName: "noResults"
                anchors.fill: parent
                visible: search.status === "empty"
                icon: "search-x"
                title: search.noResultsTitle
                body: Texts.l10n.text(search.filtersSet ? "chatSearchFiltersBody" : "chatSearchSpellingBody")
                actionLabel: search.filtersSet ? Texts.l10n.text("chatSearchClearFilters") : ""
                action: search.filtersSet ? function() { search.clearFilters() } : null
            }
            ListView {
                id: hits

                objectName: "hitList"
                anchors.fill: parent
                visible: search.status === "hits"
                clip: true
                boundsBehavior: Flickable.StopAtBounds
                model: search.hits
                // The header, delegate and footer read this file's ids, which Qt 6.4's qmllint cannot see across a
                // component's edge.
                // qmllint disable unqualified
                header: PbxText {
                    x: 16
                    width: hits.width - 32
                    topPadding: 4
                    bottomPadding: 6
                    textStyle: PbxTheme.type.labelSmall
                    color: PbxTheme.colors.textMuted
                    text: search.countText
                }
                delegate: SearchHitRow {
                    required property var modelData
                    required property int index

                    width: hits.width
                    hit: modelData
                    onClicked: {
                        if (screen.wide)
                            search.select(index)
                        else
                            screen.openHit(index)
                    }
                }
                footer: Item {
                    width: hits.width
                    height: search.loadingMore ? 48 : 0

                    PbxSpinner {
                        anchors.centerIn: parent
                        visible: search.loadingMore
                    }
                }
                // qmllint enable unqualified
                onContentYChanged: {
                    if (Math.max(0, contentHeight - (contentY - originY) - height) < 240)
                        search.loadMore()
                }
            }
        }
    }

    Rectangle {
        id: divider

        anchors.top: header.bottom
        anchors.bottom: parent.bottom
        anchors.left: left.right
        width: 1
        visible: screen.wide
        color: PbxTheme.colors.divider
    }

    Item {
        anchors.top: header.bottom
        anchors.bottom: parent.bottom
        anchors.left: divider.right
        anchors.right: parent.right
        visible: screen.wide

        EmptyStateView {
            objectName: "chooseResult"
            anchors.centerIn: parent
            width: Math.min(parent.width - 48, 420)
            height: parent.height
            visible: search.selected < 0
            icon: "mouse-pointer-click"
            title: Texts.l10n.text("chatSearchChooseTitle")
            body: Texts.l10n.text("chatSearchChooseBody")
        }
        SearchHitContext {
            objectName: "hitContext"
            anchors.fill: parent
            visible: search.selected >= 0
            title: search.contextTitle
            status: search.contextStatus
            rows: search.contextRows
            onOpen: screen.openHit(search.selected)
        }
    }
}
