import QtQuick
import Velloquin

// A page of the pairing and sign-in steps: a top bar (a back button when the navigator can go back,
// the top actions at its end), a scrolling body with an optional tile, the intro and the step's
// content, and the step's buttons below it.
Rectangle {
    id: step

    property string title
    property string body
    property string tileIcon
    property string tileTone: "primary"
    property real gap: 24
    property bool canGoBack: AppRouter.canPop
    // A short line above the title saying where the step stands on its road ("Step 2 of 2").
    property string overline
    default property alias content: contentColumn.data
    property alias actions: actionColumn.data
    property alias topActions: topActionRow.data

    signal back()

    color: PbxTheme.colors.background

    Item {
        id: topBar

        width: parent.width
        height: 44

        PbxButton {
            objectName: "stepBack"
            x: 12
            visible: step.canGoBack
            kind: "icon"
            iconName: "arrow-left"
            Accessible.name: Texts.l10n.text("back")
            onClicked: step.back()
        }
        Row {
            id: topActionRow

            anchors.right: parent.right
            anchors.rightMargin: 12
            height: parent.height
        }
    }
    Flickable {
        anchors.top: topBar.bottom
        anchors.bottom: actionColumn.top
        width: parent.width
        contentHeight: bodyColumn.height + 20
        clip: true
        boundsBehavior: Flickable.StopAtBounds

        Column {
            id: bodyColumn

            x: 20
            y: step.tileIcon.length > 0 ? 20 : 12
            width: parent.width - 40

            PbxIconTile {
                visible: step.tileIcon.length > 0
                icon: step.tileIcon
                size: 56
                tone: step.tileTone
            }
            Item { width: 1; height: step.tileIcon.length > 0 ? 20 : 0 }
            PbxText {
                objectName: "stepOverline"
                visible: step.overline.length > 0
                width: parent.width
                bottomPadding: 8
                textStyle: PbxTheme.type.labelMedium
                color: PbxTheme.colors.textMuted
                text: step.overline
            }
            PbxScreenIntro {
                width: parent.width
                title: step.title
                body: step.body
            }
            Item { width: 1; height: step.gap }
            Column {
                id: contentColumn

                width: parent.width
            }
        }
    }
    Column {
        id: actionColumn

        anchors.bottom: parent.bottom
        x: 20
        width: parent.width - 40
        topPadding: children.length > 0 ? 16 : 0
        bottomPadding: children.length > 0 ? 16 : 0
        spacing: 4
    }
}
