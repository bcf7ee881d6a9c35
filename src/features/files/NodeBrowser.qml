import QtQuick
import Velloquin

// The node browser of the folder picker and the node file picker: the spaces, then the folders of the
// open space (and, when picking files, its files with a check mark each). Back goes up a folder and then
// to the spaces; a search field filters the folder when picking files. The footer answers the chosen
// folder ("Move here") or the chosen files in the order chosen.
Item {
    id: browser

    property var panel: null
    property bool pickingFiles: false
    property string excludedId
    property string pickerTitle
    property string conversationName
    readonly property bool desktop: PbxKit.desktopChoices()

    objectName: "nodeBrowser"
    implicitWidth: 520
    implicitHeight: Math.round((browser.Window.window ? browser.Window.window.height : 640) * 0.8)

    NodeBrowserModel {
        id: nodes

        pickingFiles: browser.pickingFiles
        excludedId: browser.excludedId
        pickerTitle: browser.pickerTitle
        conversationName: browser.conversationName
    }

    function finish() {
        if (!browser.panel)
            return
        browser.panel.finish(nodes.pickingFiles ? nodes.chosen() : nodes.target())
    }

    Column {
        id: header

        width: parent.width

        PbxSheetGrabber {
            anchors.horizontalCenter: parent.horizontalCenter
        }
        Item {
            width: parent.width
            height: 52

            PbxButton {
                id: backButton

                objectName: "browserBack"
                x: 4
                anchors.verticalCenter: parent.verticalCenter
                kind: "icon"
                iconName: "arrow-left"
                visible: nodes.showsBack
                Accessible.name: Texts.l10n.text("back")
                onClicked: nodes.back()

                PbxToolTip {
                    visible: backButton.hovered
                    text: backButton.Accessible.name
                }
            }
            Column {
                anchors.left: backButton.visible ? backButton.right : parent.left
                anchors.leftMargin: backButton.visible ? 4 : 20
                anchors.right: closeButton.visible ? closeButton.left : parent.right
                anchors.rightMargin: 12
                anchors.verticalCenter: parent.verticalCenter

                PbxText {
                    objectName: "browserTitle"
                    width: parent.width
                    textStyle: PbxTheme.type.titleMedium
                    elide: Text.ElideRight
                    text: nodes.title
                    Accessible.role: Accessible.Heading
                    Accessible.name: text
                }
                PbxText {
                    width: parent.width
                    visible: nodes.subtitle.length > 0
                    textStyle: PbxTheme.type.bodySmall
                    color: PbxTheme.colors.textMuted
                    elide: Text.ElideRight
                    text: nodes.subtitle
                }
            }
            PbxButton {
                id: closeButton

                anchors.right: parent.right
                anchors.rightMargin: 4
                anchors.verticalCenter: parent.verticalCenter
                kind: "icon"
                iconName: "x"
                visible: nodes.pickingFiles
                Accessible.name: Texts.l10n.text("close")
                onClicked: if (browser.panel) browser.panel.finish(undefined)

                PbxToolTip {
                    visible: closeButton.hovered
                    text: closeButton.Accessible.name
                }
            }
        }
        // A new field for every folder entered: the search starts empty in each one. (The delegate reads
        // this file's ids, which Qt 6.4's qmllint cannot see across a component's edge.)
        // qmllint disable unqualified
        Repeater {
            model: nodes.pickingFiles && nodes.spaceOpen ? [nodes.searchKey] : []

            delegate: PbxSearchField {
                x: 16
                width: header.width - 32
                hint: Texts.l10n.text("filesSearchHint")
                onChanged: text => nodes.search(text)
            }
        }
        // qmllint enable unqualified
    }

    // The delegates read this file's ids, which Qt 6.4's qmllint cannot see across a component's edge.
    // qmllint disable unqualified
    Item {
        anchors.top: header.bottom
        anchors.bottom: footer.top
        width: parent.width
        clip: true

        SkeletonRows {
            anchors.fill: parent
            visible: nodes.shows === "loading" || (nodes.shows === "spaces" && nodes.spaceRows.length === 0)
            rows: nodes.shows === "loading" ? 5 : 3
            square: true
        }
        FailureView {
            anchors.fill: parent
            visible: nodes.shows === "failed"
            message: nodes.failure
            retry: () => nodes.load()
        }
        PbxText {
            x: 20
            y: 16
            width: parent.width - 40
            visible: nodes.shows === "empty"
            wrapMode: Text.Wrap
            color: PbxTheme.colors.textMuted
            text: nodes.emptyText
        }
        ListView {
            anchors.fill: parent
            visible: nodes.shows === "spaces"
            model: nodes.spaceRows

            delegate: PbxListRow {
                id: spaceRow

                required property var modelData

                width: ListView.view.width
                tappable: true
                title: spaceRow.modelData.title
                meta: spaceRow.modelData.numberLabel
                leading: Component {
                    PbxIcon {
                        name: "folder"
                        color: PbxTheme.colors.textMuted
                    }
                }
                onTapped: nodes.openSpace(spaceRow.modelData.spaceId)

                PbxIcon {
                    size: 20
                    name: "chevron-right"
                    color: PbxTheme.colors.textMuted
                }
            }
        }
        ListView {
            id: list

            objectName: "browserList"
            anchors.fill: parent
            visible: nodes.shows === "rows"
            model: nodes.rows
            onContentYChanged: {
                if (Math.max(0, contentHeight - (contentY - originY) - height) < 240)
                    nodes.loadMore()
            }
            footer: Column {
                width: list.width

                NodeRowSpinner {
                    width: parent.width
                    visible: nodes.loadingMore
                }
                Notice {
                    x: 16
                    width: parent.width - 32
                    visible: nodes.moreFailure.length > 0
                    isError: true
                    message: nodes.moreFailure
                }
            }
            delegate: Rectangle {
                id: nodeRow

                required property var modelData

                width: ListView.view.width
                height: 64
                color: nodeRow.modelData.selected ? PbxTheme.colors.primarySoft
                                                  : (rowTap.pressed ? PbxTheme.colors.muted : "transparent")
                activeFocusOnTab: true
                Accessible.role: Accessible.Button
                Accessible.checkable: !nodeRow.modelData.folder
                Accessible.checked: nodeRow.modelData.selected
                Accessible.name: nodeRow.modelData.label
                Accessible.onPressAction: nodes.tap(nodeRow.modelData.id)
                Keys.onReturnPressed: nodes.tap(nodeRow.modelData.id)

                TapHandler {
                    id: rowTap

                    onTapped: nodes.tap(nodeRow.modelData.id)
                }
                NodeIcon {
                    id: rowIcon

                    x: 16
                    anchors.verticalCenter: parent.verticalCenter
                    size: 40
                    icon: nodeRow.modelData.icon
                    nodeId: nodeRow.modelData.id
                    hasThumbnail: nodeRow.modelData.hasThumbnail
                }
                Column {
                    anchors.left: rowIcon.right
                    anchors.leftMargin: 12
                    anchors.right: mark.left
                    anchors.rightMargin: 8
                    anchors.verticalCenter: parent.verticalCenter

                    PbxText {
                        width: parent.width
                        textStyle: PbxTheme.type.titleSmall
                        elide: Text.ElideRight
                        color: nodeRow.modelData.selected ? PbxTheme.colors.primary : PbxTheme.colors.text
                        text: nodeRow.modelData.name
                    }
                    PbxText {
                        width: parent.width
                        visible: nodes.pickingFiles
                        textStyle: PbxTheme.type.bodySmall
                        elide: Text.ElideRight
                        color: nodeRow.modelData.selected ? PbxTheme.colors.primary : PbxTheme.colors.textMuted
                        text: nodeRow.modelData.details
                    }
                }
                PbxIcon {
                    id: mark

                    anchors.right: parent.right
                    anchors.rightMargin: 16
                    anchors.verticalCenter: parent.verticalCenter
                    size: 20
                    name: nodeRow.modelData.folder ? "chevron-right"
                                                   : (nodeRow.modelData.selected ? "check-circle" : "circle")
                    color: nodeRow.modelData.selected ? PbxTheme.colors.primary : PbxTheme.colors.textMuted
                }
            }
        }
    }

    // qmllint enable unqualified

    Column {
        id: footer

        anchors.bottom: parent.bottom
        width: parent.width
        padding: 16
        spacing: 6

        PbxButton {
            objectName: "browserConfirm"
            width: parent.width - 32
            visible: nodes.pickingFiles || !browser.desktop
            enabled: nodes.buttonEnabled
            text: nodes.buttonLabel
            onClicked: browser.finish()
        }
        PbxText {
            width: parent.width - 32
            visible: nodes.total.length > 0
            wrapMode: Text.Wrap
            textStyle: PbxTheme.type.bodySmall
            color: PbxTheme.colors.textMuted
            text: nodes.total
        }
        Row {
            anchors.right: parent.right
            anchors.rightMargin: 16
            visible: !nodes.pickingFiles && browser.desktop
            spacing: 8

            PbxButton {
                kind: "outlined"
                small: true
                text: Texts.l10n.text("cancel")
                onClicked: if (browser.panel) browser.panel.finish(undefined)
            }
            PbxButton {
                objectName: "browserMoveHere"
                small: true
                enabled: nodes.buttonEnabled
                text: nodes.buttonLabel
                onClicked: browser.finish()
            }
        }
    }
}
