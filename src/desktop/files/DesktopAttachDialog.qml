import QtQuick
import Velloquin

// "Attach from my files": the header with the conversation's name and Close, the crumbs and the search,
// the places or the folder shown (its files ticked when chosen, the columns kept as the width allows,
// the next page near the end, an empty folder offering an upload or the Files area), and the footer
// with the summary, Cancel and the add button. finished(choice) closes it: {kind: "nodes", nodes},
// {kind: "upload"}, {kind: "openFiles"}, or null for nothing.
Item {
    id: dialog

    property string conversationTitle

    readonly property var shown: attach.columns(body.width)

    signal finished(var choice)

    objectName: "desktopAttachDialog"
    implicitHeight: 560

    DesktopAttachModel {
        id: attach

        objectName: "desktopAttachModel"
        onClearSearch: search.text = ""
    }

    Item {
        id: head

        width: parent.width
        height: 72

        Column {
            x: 24
            anchors.verticalCenter: parent.verticalCenter
            width: parent.width - 24 - 60
            spacing: 2

            PbxText {
                width: parent.width
                textStyle: PbxTheme.type.titleMedium
                elide: Text.ElideRight
                text: Texts.l10n.text("filesAttachTitle")
                Accessible.role: Accessible.Heading
                Accessible.name: text
            }
            PbxText {
                width: parent.width
                textStyle: PbxTheme.type.bodySmall
                color: PbxTheme.colors.textMuted
                elide: Text.ElideRight
                text: Texts.l10n.text("desktopAttachTo", { name: dialog.conversationTitle })
            }
        }
        DesktopIconButton {
            objectName: "attachClose"
            x: parent.width - width - 16
            anchors.verticalCenter: parent.verticalCenter
            iconName: "x"
            toolTip: Texts.l10n.text("close")
            onClicked: dialog.finished(null)
        }
    }
    Item {
        id: bar

        y: head.height
        width: parent.width
        height: 52

        Row {
            objectName: "attachCrumbs"
            x: 16
            width: (search.visible ? search.x : parent.width) - x - 12
            height: parent.height
            spacing: 2
            Accessible.role: Accessible.Grouping

            // qmllint disable unqualified
            Repeater {
                model: attach.crumbs

                delegate: Row {
                    id: crumb

                    required property var modelData
                    required property int index
                    readonly property bool last: crumb.index === attach.crumbs.length - 1

                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 2

                    PbxIcon {
                        visible: crumb.index > 0
                        anchors.verticalCenter: parent.verticalCenter
                        size: 16
                        name: "chevron-right"
                        color: PbxTheme.colors.textMuted
                    }
                    PbxButton {
                        visible: !crumb.last
                        kind: "text"
                        small: true
                        width: Math.min(implicitWidth, 160)
                        text: crumb.modelData.label
                        onClicked: attach.go(crumb.modelData.place, crumb.modelData.folder)
                    }
                    PbxText {
                        visible: crumb.last
                        anchors.verticalCenter: parent.verticalCenter
                        width: Math.min(implicitWidth, 200)
                        textStyle: PbxTheme.type.labelLarge
                        elide: Text.ElideRight
                        text: crumb.modelData.label
                    }
                }
            }
            // qmllint enable unqualified
        }
        PbxSearchField {
            id: search

            objectName: "attachSearch"
            visible: attach.place.length > 0
            x: parent.width - width - 16
            anchors.verticalCenter: parent.verticalCenter
            width: 220
            height: 36
            hint: Texts.l10n.text("desktopFilesSearch")
            onTextChanged: attach.query = search.text
        }
        PbxDivider {
            anchors.bottom: parent.bottom
            width: parent.width
        }
    }
    Item {
        id: body

        y: bar.y + bar.height
        width: parent.width
        height: foot.y - y

        SkeletonRows {
            anchors.fill: parent
            visible: attach.place.length === 0 ? !attach.placesKnown : attach.shows === "loading"
            rows: attach.place.length === 0 ? 3 : 5
            square: true
        }
        ListView {
            id: placeList

            objectName: "attachPlaces"
            anchors.fill: parent
            visible: attach.place.length === 0 && attach.placesKnown
            clip: true
            model: attach.places

            // qmllint disable unqualified
            delegate: DesktopAttachRow {
                required property var modelData

                width: placeList.width
                title: modelData.title
                icon: modelData.icon
                chevron: true
                label: modelData.title
                cells: [{ text: modelData.numberLabel, width: Math.min(272, placeList.width / 2), end: false }]
                onTapped: attach.go(modelData.id, "")
            }
            // qmllint enable unqualified
        }
        FailureView {
            anchors.fill: parent
            visible: attach.place.length > 0 && attach.shows === "failed"
            message: attach.failure
            retry: () => attach.load()
        }
        Flickable {
            objectName: "attachEmpty"
            anchors.fill: parent
            visible: attach.place.length > 0 && attach.shows === "empty"
            contentWidth: width
            contentHeight: Math.max(height, empty.implicitHeight + 48)
            clip: true
            onVisibleChanged: if (visible) uploadHere.forceActiveFocus()

            Column {
                id: empty

                x: (parent.width - width) / 2
                y: Math.max(24, (parent.height - implicitHeight) / 2)
                width: Math.min(400, parent.width - 48)
                spacing: 12

                PbxIconTile {
                    anchors.horizontalCenter: parent.horizontalCenter
                    icon: "folder"
                    size: 48
                }
                PbxText {
                    width: parent.width
                    horizontalAlignment: Text.AlignHCenter
                    textStyle: PbxTheme.type.titleSmall
                    wrapMode: Text.Wrap
                    text: Texts.l10n.text("filesEmptyTop")
                }
                PbxText {
                    width: parent.width
                    horizontalAlignment: Text.AlignHCenter
                    textStyle: PbxTheme.type.bodyMedium
                    color: PbxTheme.colors.textMuted
                    wrapMode: Text.Wrap
                    text: Texts.l10n.text("desktopAttachEmptyText")
                }
                Flow {
                    width: parent.width
                    spacing: 8

                    PbxButton {
                        id: uploadHere

                        objectName: "attachUpload"
                        small: true
                        iconName: "upload"
                        text: Texts.l10n.text("desktopAttachUpload")
                        onClicked: dialog.finished({ kind: "upload" })
                    }
                    PbxButton {
                        objectName: "attachOpenFiles"
                        kind: "outlined"
                        small: true
                        text: Texts.l10n.text("desktopAttachOpenFiles")
                        onClicked: dialog.finished({ kind: "openFiles" })
                    }
                }
            }
        }
        ListView {
            id: table

            objectName: "attachTable"
            anchors.fill: parent
            visible: attach.place.length > 0 && attach.shows === "rows"
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            model: attach.rows
            onContentYChanged: table.nearEnd()
            onContentHeightChanged: table.nearEnd()

            // Within 240 of the end the next page is asked for; the controller ignores repeats.
            function nearEnd() {
                if (table.visible
                    && Math.max(0, table.contentHeight - table.height - (table.contentY - table.originY)) < 240)
                    attach.loadMore()
            }

            // qmllint disable unqualified
            header: Column {
                width: table.width

                Item {
                    width: parent.width
                    height: 36

                    Row {
                        x: 44
                        width: parent.width - 44 - 24
                        height: parent.height

                        DesktopTableCell {
                            width: parent.width - (dialog.shown.type ? 72 : 0) - 88 - (dialog.shown.modified ? 112 : 0)
                            small: true
                            text: Texts.l10n.text("filesName")
                        }
                        DesktopTableCell {
                            visible: dialog.shown.type
                            width: 72
                            small: true
                            text: Texts.l10n.text("desktopFilesColumnType")
                        }
                        DesktopTableCell {
                            width: 88
                            end: true
                            small: true
                            text: Texts.l10n.text("desktopFilesColumnSize")
                        }
                        DesktopTableCell {
                            visible: dialog.shown.modified
                            width: 112
                            small: true
                            text: Texts.l10n.text("desktopFilesColumnModified")
                        }
                    }
                    PbxDivider {
                        anchors.bottom: parent.bottom
                        width: parent.width
                    }
                }
                Notice {
                    width: parent.width
                    visible: attach.rows.length === 0
                    message: Texts.l10n.text("contactsNoResults")
                }
            }
            footer: NodeRowSpinner {
                width: table.width
                visible: attach.loadingMore
                height: visible ? implicitHeight : 0
            }
            delegate: DesktopAttachRow {
                required property var modelData
                required property int index

                objectName: "attachRow" + index
                width: table.width
                title: modelData.name
                icon: modelData.icon
                nodeId: modelData.id
                hasThumbnail: modelData.hasThumbnail === true
                checked: modelData.folder ? undefined : modelData.checked
                chevron: modelData.folder === true
                label: modelData.label
                cells: {
                    const out = []
                    if (dialog.shown.type)
                        out.push({ text: modelData.kind, width: 72, end: false })
                    out.push({ text: modelData.size, width: 88, end: true })
                    if (dialog.shown.modified)
                        out.push({ text: modelData.modified, width: 112, end: false })
                    return out
                }
                onTapped: attach.tap(modelData.id)
            }
            // qmllint enable unqualified
        }
    }
    Item {
        id: foot

        y: dialog.height - height
        width: parent.width
        height: 76

        PbxDivider {
            width: parent.width
        }
        Column {
            x: 24
            anchors.verticalCenter: parent.verticalCenter
            width: buttons.x - x - 16
            spacing: 2

            PbxText {
                objectName: "attachSummary"
                width: parent.width
                textStyle: PbxTheme.type.labelLarge
                font.weight: attach.count > 0 ? Font.DemiBold : Font.Normal
                color: attach.count > 0 ? PbxTheme.colors.text : PbxTheme.colors.textMuted
                elide: Text.ElideRight
                text: attach.summary
            }
            PbxText {
                width: parent.width
                textStyle: PbxTheme.type.bodySmall
                color: PbxTheme.colors.textMuted
                wrapMode: Text.Wrap
                maximumLineCount: 2
                elide: Text.ElideRight
                text: Texts.l10n.text("desktopAttachCopyNote")
            }
        }
        Row {
            id: buttons

            x: parent.width - width - 24
            anchors.verticalCenter: parent.verticalCenter
            spacing: 8

            PbxButton {
                objectName: "attachCancel"
                kind: "outlined"
                small: true
                text: Texts.l10n.text("cancel")
                onClicked: dialog.finished(null)
            }
            PbxButton {
                objectName: "attachAdd"
                small: true
                enabled: attach.count > 0
                text: attach.addLabel
                onClicked: dialog.finished({ kind: "nodes", nodes: attach.chosenNodes() })
            }
        }
    }
}
