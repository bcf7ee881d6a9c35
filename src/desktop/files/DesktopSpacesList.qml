import QtQuick
import Velloquin

// The places for files in the list column of the files area: the user's own places ("My files" with
// their usage) under "Yours", the shared ones under "Shared", and the trash of the first own place.
// Placeholder rows while the places load, the failure with "Try again" when they could not be read,
// nothing in the states the pane explains. Choosing an entry goes to its location.
Item {
    id: list

    property string selectedSpaceId
    property bool trashShown: false

    objectName: "desktopSpacesList"

    DesktopSpacesModel {
        id: spaces

        objectName: "desktopSpacesModel"
        selectedSpaceId: list.selectedSpaceId
        trashShown: list.trashShown
    }

    SkeletonRows {
        anchors.fill: parent
        visible: spaces.kind === "loading" || spaces.kind === "linkPending"
        rows: 4
        square: true
    }
    FailureView {
        objectName: "spacesFailure"
        anchors.fill: parent
        visible: spaces.kind === "failed"
        message: spaces.failure
        retry: () => spaces.load()
    }
    PbxKeyList {
        id: entries

        objectName: "spacesEntries"
        anchors.fill: parent
        anchors.margins: 8
        visible: spaces.kind === "ready"
        clip: true
        spacing: 2
        boundsBehavior: Flickable.StopAtBounds
        model: spaces.items
        // Headings and dividers are not stops of the keyboard.
        skips: index => spaces.items[index].kind !== "place"

        // The delegate reads this file's ids, which Qt 6.4's qmllint cannot see across a component's edge.
        // qmllint disable unqualified
        delegate: FocusScope {
            id: entry

            required property var modelData
            required property int index

            readonly property bool isPlace: entry.modelData.kind === "place"
            readonly property bool hasUsage: entry.modelData.hasUsage === true
            readonly property bool selected: entry.modelData.selected === true

            width: entries.width
            height: entry.modelData.kind === "heading" ? 32 : entry.modelData.kind === "divider" ? 13
                                                                                                : entry.hasUsage ? 60 : 44

            PbxText {
                visible: entry.modelData.kind === "heading"
                x: 10
                anchors.bottom: parent.bottom
                anchors.bottomMargin: 6
                width: parent.width - 20
                textStyle: PbxTheme.type.labelMedium
                font.weight: Font.DemiBold
                color: PbxTheme.colors.textMuted
                elide: Text.ElideRight
                text: entry.modelData.title
                Accessible.role: Accessible.Heading
                Accessible.name: text
            }
            PbxDivider {
                visible: entry.modelData.kind === "divider"
                anchors.verticalCenter: parent.verticalCenter
                width: parent.width
            }
            Rectangle {
                id: place

                objectName: "spaceItem" + entry.index
                visible: entry.isPlace
                focus: true
                anchors.fill: parent
                radius: PbxTheme.desktopControlRadius
                color: entry.selected ? PbxTheme.colors.primarySoft
                                      : tap.containsMouse ? PbxTheme.colors.muted : "transparent"
                Accessible.role: Accessible.Button
                Accessible.selectable: true
                Accessible.selected: entry.selected
                Accessible.name: entry.modelData.subtitle.length > 0
                                 ? entry.modelData.title + ", " + entry.modelData.subtitle : entry.modelData.title
                Accessible.onPressAction: AppRouter.go(entry.modelData.location)
                Keys.onReturnPressed: AppRouter.go(entry.modelData.location)
                Keys.onEnterPressed: AppRouter.go(entry.modelData.location)
                Keys.onSpacePressed: AppRouter.go(entry.modelData.location)

                Behavior on color {
                    ColorAnimation {
                        duration: 200
                    }
                }

                Rectangle {
                    id: tile

                    x: 6
                    y: entry.hasUsage ? 6 : (parent.height - height) / 2
                    width: 32
                    height: 32
                    radius: 8
                    color: entry.selected ? PbxTheme.colors.surface : PbxTheme.colors.muted

                    PbxIcon {
                        anchors.centerIn: parent
                        size: entry.hasUsage ? 18 : 16
                        name: entry.modelData.icon || "folder"
                        color: entry.selected ? PbxTheme.colors.onPrimarySoft : PbxTheme.colors.textMuted
                    }
                }
                PbxText {
                    anchors.left: tile.right
                    anchors.leftMargin: 10
                    anchors.right: subtitle.left
                    anchors.rightMargin: 8
                    anchors.verticalCenter: tile.verticalCenter
                    textStyle: PbxTheme.type.labelLarge
                    font.weight: entry.selected || entry.hasUsage ? Font.DemiBold : Font.Medium
                    color: entry.selected ? PbxTheme.colors.onPrimarySoft : PbxTheme.colors.text
                    elide: Text.ElideRight
                    text: entry.modelData.title
                    Accessible.ignored: true
                }
                PbxText {
                    id: subtitle

                    anchors.right: parent.right
                    anchors.rightMargin: 10
                    anchors.verticalCenter: tile.verticalCenter
                    width: Math.min(implicitWidth, parent.width / 2)
                    textStyle: PbxTheme.type.bodySmall
                    color: entry.selected ? PbxTheme.colors.onPrimarySoft : PbxTheme.colors.textMuted
                    elide: Text.ElideRight
                    text: entry.modelData.subtitle
                    Accessible.ignored: true
                }
                Rectangle {
                    objectName: "usageBar"
                    visible: entry.hasUsage
                    x: tile.x
                    y: tile.y + tile.height + 8
                    width: parent.width - 2 * tile.x
                    height: 4
                    radius: 2
                    color: PbxTheme.colors.divider

                    Rectangle {
                        objectName: "usageFill"
                        width: parent.width * entry.modelData.usage
                        height: parent.height
                        radius: 2
                        color: PbxTheme.colors.primary
                    }
                }
                PbxFocusRing {
                    shown: place.activeFocus
                    radius: place.radius
                }
                MouseArea {
                    id: tap

                    anchors.fill: parent
                    hoverEnabled: true
                    cursorShape: Qt.PointingHandCursor
                    onClicked: AppRouter.go(entry.modelData.location)
                }
            }
        }
        // qmllint enable unqualified
    }
}
