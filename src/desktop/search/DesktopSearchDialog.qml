import QtQuick
import QtQuick.Templates as T
import Velloquin

// The global search: near the top of the window, 680 wide; a name or number finds at most 5
// conversations and 5 colleagues. Up and Down move the selection (wrapping), typing starts it again at
// the first result, Enter or a click opens the conversation or calls the colleague. Esc or a click
// outside closes it.
PbxModal {
    id: dialog

    objectName: "desktopSearch"
    accessibleName: Texts.l10n.text("shortcutSearch")
    sheet: false
    maxWidth: 680
    y: 96
    height: Math.min(implicitHeight, windowHeight - 120)

    function choose(index) {
        if (index < 0)
            return
        const location = search.choose(index)
        dialog.finish(undefined)
        if (location.length > 0)
            AppRouter.go(location)
    }

    // The keyboard stays in the field while the arrows move the selection: the result chosen is said.
    function sayChosen() {
        const row = search.selection >= 0 ? search.rows[search.selection] : undefined
        if (row)
            chosenSaid.say(row.plainTitle + ", " + row.subtitle)
    }

    PbxAnnouncement {
        id: chosenSaid

        objectName: "desktopSearchSpoken"
    }
    DesktopSearchModel {
        id: search
        objectName: "desktopSearchModel"
        // The marked part keeps the text colour on its highlight, so it reads on a selected row too.
        markStyle: "font-weight:700;color:" + PbxTheme.colors.text + ";background-color:" + PbxTheme.colors.primarySoft
    }

    Column {
        width: parent.width

        Item {
            width: parent.width
            height: 56

            PbxIcon {
                id: glyph
                x: 20
                anchors.verticalCenter: parent.verticalCenter
                name: "search"
                size: 20
                color: PbxTheme.colors.textMuted
            }
            PbxText {
                anchors.left: field.left
                anchors.right: field.right
                anchors.verticalCenter: parent.verticalCenter
                visible: field.text.length === 0 && field.preeditText.length === 0
                textStyle: PbxTheme.type.titleMedium
                font.weight: Font.Normal
                color: PbxTheme.colors.textHint
                elide: Text.ElideRight
                text: Texts.l10n.text("desktopSearchHint")
                Accessible.ignored: true
            }
            T.TextField {
                id: field
                objectName: "desktopSearchField"

                anchors.left: glyph.right
                anchors.leftMargin: 12
                anchors.right: escapeCap.left
                anchors.rightMargin: 12
                anchors.verticalCenter: parent.verticalCenter
                // A template field has no size of its own: one line of its text, centred in the row.
                height: 40
                padding: 0
                verticalAlignment: TextInput.AlignVCenter
                font.family: PbxTheme.type.titleMedium.font.family
                font.pixelSize: PbxTheme.type.titleMedium.font.pixelSize
                color: PbxTheme.colors.text
                selectionColor: PbxTheme.colors.primarySoft
                selectedTextColor: PbxTheme.colors.text
                inputMethodHints: Qt.ImhNoPredictiveText
                background: null
                focus: true
                Accessible.name: Texts.l10n.text("desktopSearchHint")
                onTextChanged: search.query = text
                Keys.onDownPressed: {
                    search.moveDown()
                    dialog.sayChosen()
                }
                Keys.onUpPressed: {
                    search.moveUp()
                    dialog.sayChosen()
                }
                Keys.onReturnPressed: dialog.choose(search.selection)
                Keys.onEnterPressed: dialog.choose(search.selection)
            }
            DesktopKeyCap {
                id: escapeCap
                anchors.right: parent.right
                anchors.rightMargin: 20
                anchors.verticalCenter: parent.verticalCenter
                text: "Esc"
            }
        }
        PbxDivider {
            width: parent.width
        }

        Item {
            objectName: "desktopSearchNothing"
            visible: search.nothingFound
            width: parent.width
            height: visible ? nothing.implicitHeight + 40 : 0

            PbxText {
                id: nothing
                x: 20
                y: 20
                width: parent.width - 40
                wrapMode: Text.Wrap
                textStyle: PbxTheme.type.lead
                text: Texts.l10n.text("desktopSearchNothing")
            }
        }

        Flickable {
            id: results
            objectName: "desktopSearchResults"

            visible: search.rows.length > 0
            width: parent.width
            height: visible ? Math.min(440, list.implicitHeight) : 0
            contentHeight: list.implicitHeight
            clip: true
            boundsBehavior: Flickable.StopAtBounds

            Column {
                id: list

                width: results.width
                topPadding: 8
                bottomPadding: 8

                DesktopSearchSection {
                    visible: search.conversationCount > 0
                    title: Texts.l10n.text("desktopSearchConversations")
                    count: search.conversationCount
                }
                // The delegates reach the panel's model and dialog by id; qmllint cannot follow ids into
                // a delegate.
                // qmllint disable unqualified
                Repeater {
                    model: search.conversationCount
                    delegate: DesktopSearchRow {
                        id: conversationRow
                        required property int index
                        row: search.rows[conversationRow.index]
                        onHovered: search.select(conversationRow.index)
                        onChosen: dialog.choose(conversationRow.index)
                    }
                }
                DesktopSearchSection {
                    visible: search.personCount > 0
                    title: Texts.l10n.text("desktopSearchPeople")
                    count: search.personCount
                }
                Repeater {
                    model: search.personCount
                    delegate: DesktopSearchRow {
                        id: personRow
                        required property int index
                        row: search.rows[search.conversationCount + personRow.index]
                        onHovered: search.select(search.conversationCount + personRow.index)
                        onChosen: dialog.choose(search.conversationCount + personRow.index)
                    }
                }
                // qmllint enable unqualified
            }
        }

        PbxDivider {
            width: parent.width
        }
        Item {
            width: parent.width
            height: 44
            Accessible.role: Accessible.StaticText
            Accessible.name: Texts.l10n.text("desktopSearchFooterSpoken")

            Row {
                id: keys
                x: 20
                anchors.verticalCenter: parent.verticalCenter
                spacing: 6

                DesktopKeyCap { text: "↑" }
                DesktopKeyCap { text: "↓" }
                PbxText {
                    anchors.verticalCenter: parent.verticalCenter
                    textStyle: PbxTheme.type.bodySmall
                    color: PbxTheme.colors.textMuted
                    text: Texts.l10n.text("desktopSearchChoose")
                    rightPadding: 8
                }
                DesktopKeyCap { text: "Enter" }
                PbxText {
                    anchors.verticalCenter: parent.verticalCenter
                    textStyle: PbxTheme.type.bodySmall
                    color: PbxTheme.colors.textMuted
                    text: Texts.l10n.text("desktopSearchOpen")
                }
            }
            PbxText {
                anchors.left: keys.right
                anchors.leftMargin: 12
                anchors.right: parent.right
                anchors.rightMargin: 20
                anchors.verticalCenter: parent.verticalCenter
                horizontalAlignment: Text.AlignRight
                elide: Text.ElideRight
                textStyle: PbxTheme.type.bodySmall
                color: PbxTheme.colors.textMuted
                text: Texts.l10n.text("desktopSearchFooter")
                Accessible.ignored: true
            }
        }
    }
}
