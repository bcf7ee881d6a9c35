import QtQuick
import Velloquin

// The signed-in workspace, built from the location text alone. From 760 wide: the rail beside the
// area of the location's section (chat, calls, contacts, files, settings, or the call page), with the
// update card floating over it. Narrower: the phone screens, a call on screen covering everything. The
// router's page (always empty) is kept offstage beneath. Layouts and areas are swapped only when what
// they show changes; the screens inside them are keyed. An area or screen opening takes the keyboard
// focus to its first element, and focus left on nothing goes back (PbxFocusKeeper).
Item {
    id: shell

    // The visible location, path and query.
    property string location
    default property alias child: offstage.data

    readonly property bool wide: DesktopWorkspace.isWide(shell.width)
    readonly property var parsed: DesktopWorkspace.parse(shell.location)
    readonly property string section: shell.parsed.section

    objectName: "desktopShell"

    Item {
        id: offstage

        visible: false
        enabled: false
        anchors.fill: parent
    }

    // The password store refused the new session: it lasts until the application closes, and is
    // stored once the store takes it (the strip then goes).
    Rectangle {
        id: unsavedStrip

        objectName: "sessionNotRememberedStrip"
        visible: DesktopWorkspace.sessionUnsaved
        width: parent.width
        height: visible ? unsavedText.implicitHeight + 16 : 0
        color: PbxTheme.colors.warningSoft
        Accessible.role: Accessible.AlertMessage
        Accessible.name: unsavedText.text

        PbxLiveRegion {
            target: unsavedStrip
            text: unsavedStrip.visible ? unsavedText.text : ""
        }
        PbxIcon {
            x: 16
            y: 9
            name: "circle-alert"
            size: 18
            color: PbxTheme.colors.warning
        }
        PbxText {
            id: unsavedText

            objectName: "sessionNotRememberedText"
            x: 44
            y: 8
            width: parent.width - 60
            textStyle: PbxTheme.type.bodyMedium
            color: PbxTheme.colors.text
            wrapMode: Text.Wrap
            text: Texts.l10n.text("sessionNotRemembered",
                                 { reason: Texts.l10n.secureStoreReason(DesktopWorkspace.unsavedReason) })
            Accessible.ignored: true
        }
    }
    Loader {
        objectName: "shellLayout"
        y: unsavedStrip.height
        width: parent.width
        height: parent.height - unsavedStrip.height
        sourceComponent: shell.wide ? wideLayout : narrowLayout
    }

    // The layouts and areas read this file's ids, which Qt 6.4's qmllint cannot see across a
    // component's edge.
    // qmllint disable unqualified
    Component {
        id: wideLayout

        Rectangle {
            objectName: "desktopWideLayout"
            color: PbxTheme.colors.background

            DesktopRail {
                id: rail

                height: parent.height
                section: shell.section
            }
            Item {
                objectName: "desktopArea"
                x: rail.width
                width: parent.width - rail.width
                height: parent.height

                Loader {
                    id: area

                    anchors.fill: parent
                    sourceComponent: {
                        switch (shell.section) {
                        case "chat": return chatArea
                        case "files": return filesArea
                        case "contacts": return contactsArea
                        case "settings": return settingsArea
                        case "call": return shell.parsed.transfer ? transferPane : callPane
                        }
                        return callsArea
                    }
                }
            }
            // An area opening takes the focus to its first element; focus left on nothing goes back.
            PbxFocusKeeper {
                page: area.item
            }
            DesktopUpdateNudge {
                x: 96
                y: parent.height - height - 96
            }
        }
    }

    Component {
        id: narrowLayout

        Rectangle {
            id: narrow

            readonly property var layout: DesktopWorkspace.narrowLayout(shell.location, DesktopWorkspace.showsCallScreen)
            readonly property var detail: DesktopWorkspace.detailFor(shell.location)

            objectName: "desktopNarrowLayout"
            color: PbxTheme.colors.background

            DesktopDragArea {
                id: macStrip

                visible: PbxTheme.isMacDesktop
                width: parent.width
                height: visible ? 28 : 0
            }
            PbxFocusKeeper {
                page: narrowPage.item
            }
            Loader {
                id: narrowPage

                y: macStrip.height
                width: parent.width
                height: parent.height - macStrip.height
                sourceComponent: {
                    switch (narrow.layout.kind) {
                    case "call": return callPane
                    case "transfer": return transferPane
                    case "detail": return narrowDetail
                    }
                    return phoneTabs
                }
            }

            Component {
                id: narrowDetail

                DesktopKeyedPane {
                    objectName: "narrowDetailPane"
                    source: narrow.detail.url
                    key: narrow.detail.screen + "/" + narrow.detail.key
                    properties: narrow.detail.properties
                    backTo: shell.parsed.listRoute
                }
            }
            Component {
                id: phoneTabs

                AppShell {
                    path: narrow.layout.tabPath

                    DesktopKeyedPane {
                        isRoot: true
                        anchors.fill: parent
                        source: DesktopWorkspace.screenUrl(narrow.layout.tabScreen)
                        key: narrow.layout.tabScreen
                    }
                }
            }
        }
    }

    Component {
        id: chatArea

        DesktopChatArea {
            location: shell.location
            shellWidth: shell.width
        }
    }
    Component {
        id: filesArea

        DesktopFilesArea {
            location: shell.location
        }
    }
    Component {
        id: callsArea

        DesktopCallsArea {
            location: shell.location
        }
    }
    Component {
        id: contactsArea

        DesktopContactsArea {}
    }
    Component {
        id: settingsArea

        DesktopSettingsScreen {}
    }
    Component {
        id: callPane

        DesktopKeyedPane {
            objectName: "callPane"
            isRoot: true
            source: DesktopWorkspace.screenUrl("CallScreen")
            key: "call"
        }
    }
    Component {
        id: transferPane

        Rectangle {
            objectName: "transferPane"
            color: PbxTheme.colors.background

            DesktopKeyedPane {
                isRoot: true
                anchors.horizontalCenter: parent.horizontalCenter
                width: Math.min(560, parent.width)
                height: parent.height
                source: DesktopWorkspace.screenUrl("TransferScreen")
                key: shell.parsed.add ? "add" : "transfer"
                properties: ({ purpose: shell.parsed.add ? PhoneEnums.Conference : PhoneEnums.Transfer })
            }
        }
    }
    // qmllint enable unqualified
}
