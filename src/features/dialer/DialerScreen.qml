import QtQuick
import QtQuick.Templates as T
import Velloquin

// The number-entry page: the typed number formatted, whose number it is, a warning when the call leaves
// the company, and the keypad with Call and Delete. The number is exactly what was typed.
Rectangle {
    id: dialer

    objectName: "dialerScreen"

    property string number: ""
    readonly property bool canCall: CallViews.phone.canDial && number.length > 0
    readonly property string owner: directory.owner
    // Desktop shows the dialer in a column at most 400 pixels wide.
    readonly property real columnWidth: CallViews.desktop ? Math.min(width, 400) : width

    color: PbxTheme.colors.background
    // On a desktop the number is typed on the keyboard as well: digits, "*", "#" and "+" add to it,
    // Backspace takes the last one back, Enter calls. The page takes the keys when it opens.
    focus: true
    Component.onCompleted: {
        if (CallViews.desktop)
            dialer.forceActiveFocus()
    }
    Keys.onPressed: event => {
        const typed = keypad.keyOf(event, true)
        if (typed.length > 0) {
            dialer.number += typed
            event.accepted = true
        } else if (event.key === Qt.Key_Backspace && dialer.number.length > 0) {
            dialer.number = dialer.number.slice(0, -1)
            event.accepted = true
        } else if ((event.key === Qt.Key_Return || event.key === Qt.Key_Enter) && dialer.canCall) {
            CallViews.call(dialer.number)
            event.accepted = true
        }
    }

    CallDirectory {
        id: directory
        clients: true
        number: dialer.number
    }

    Flickable {
        anchors.fill: parent
        contentWidth: width
        contentHeight: column.implicitHeight
        boundsBehavior: Flickable.StopAtBounds
        interactive: contentHeight > height

        Column {
            id: column

            x: (parent.width - width) / 2
            width: dialer.columnWidth - 48
            topPadding: 20
            bottomPadding: 20

            Item {
                width: parent.width
                height: 88

                Column {
                    anchors.centerIn: parent
                    width: parent.width
                    spacing: 2

                    PbxText {
                        id: numberText

                        objectName: "dialerNumber"
                        width: parent.width
                        height: 40
                        horizontalAlignment: Text.AlignHCenter
                        fontSizeMode: Text.HorizontalFit
                        minimumPixelSize: 12
                        textStyle: dialer.number.length > 0
                                   ? PbxTheme.type.withWeight(PbxTheme.type.withSize(PbxTheme.type.headlineLarge, 32, 40), 500)
                                   : PbxTheme.type.withWeight(PbxTheme.type.titleLarge, 400)
                        color: dialer.number.length > 0 ? PbxTheme.colors.text : PbxTheme.colors.textMuted
                        text: dialer.number.length > 0 ? Texts.formatPhoneNumber(dialer.number)
                                                       : Texts.l10n.text("dialerEnterNumber")
                        Accessible.role: Accessible.StaticText
                        Accessible.name: text

                        PbxLiveRegion {
                            target: numberText
                            text: numberText.text
                        }
                    }
                    PbxText {
                        objectName: "dialerOwner"
                        width: parent.width
                        visible: dialer.owner.length > 0
                        horizontalAlignment: Text.AlignHCenter
                        textStyle: PbxTheme.type.bodyMedium
                        color: PbxTheme.colors.textMuted
                        elide: Text.ElideRight
                        text: dialer.owner
                    }
                    Row {
                        objectName: "dialerOutside"
                        anchors.horizontalCenter: parent.horizontalCenter
                        visible: CallViews.reachesOutside(dialer.number)
                        spacing: 6

                        PbxIcon {
                            anchors.verticalCenter: parent.verticalCenter
                            name: "info"
                            size: 16
                            color: PbxTheme.colors.textMuted
                        }
                        PbxText {
                            anchors.verticalCenter: parent.verticalCenter
                            width: Math.min(implicitWidth, column.width - 22)
                            textStyle: PbxTheme.type.withSize(PbxTheme.type.bodySmall, 13, 18)
                            color: PbxTheme.colors.textMuted
                            elide: Text.ElideRight
                            text: Texts.l10n.text("dialerCompanyNumber")
                        }
                    }
                }
            }

            Item {
                width: parent.width
                height: 18
            }

            Keypad {
                id: keypad

                width: parent.width
                maxKeySize: CallViews.dialerMaxKeySize(dialer.height)
                onKey: character => dialer.number += character
                bottomRow: [emptySquare, callButton, deleteOrEmpty]
            }
        }
    }

    Component {
        id: emptySquare
        Item {}
    }
    // The keypad creates the fifth row's buttons in its own context, so they cannot be bound to this
    // file's (ComponentBehavior: Bound); they read the page by its id, which qmllint cannot follow.
    // qmllint disable unqualified
    Component {
        id: callButton

        T.AbstractButton {
            id: callControl

            objectName: "dialerCallButton"
            enabled: dialer.canCall
            focusPolicy: Qt.StrongFocus
            Accessible.role: Accessible.Button
            Accessible.name: Texts.l10n.text("dialerCall")
            onClicked: CallViews.call(dialer.number)
            Keys.onReturnPressed: if (callControl.enabled) callControl.clicked()
            Keys.onEnterPressed: if (callControl.enabled) callControl.clicked()

            PbxToolTip {
                visible: callControl.hovered
                text: Texts.l10n.text("dialerCall")
            }
            background: Rectangle {
                radius: width / 2
                color: !callControl.enabled ? PbxTheme.colors.muted
                                            : (callControl.down ? PbxTheme.colors.primaryPressed
                                                                : PbxTheme.colors.primary)
                border.width: callControl.visualFocus ? 2 : 0
                border.color: PbxTheme.colors.focus
                Behavior on color { ColorAnimation { duration: 150 } }
            }
            contentItem: Item {
                PbxIcon {
                    anchors.centerIn: parent
                    name: "phone"
                    size: 24
                    color: callControl.enabled ? PbxTheme.colors.onPrimary : PbxTheme.colors.textMuted
                }
            }
        }
    }
    Component {
        id: deleteOrEmpty

        T.AbstractButton {
            id: deleteControl

            objectName: "dialerDeleteButton"
            visible: dialer.number.length > 0
            focusPolicy: Qt.StrongFocus
            Accessible.role: Accessible.Button
            Accessible.name: Texts.l10n.text("dialerDelete")
            onClicked: dialer.number = dialer.number.slice(0, -1)
            onPressAndHold: dialer.number = ""
            Keys.onReturnPressed: deleteControl.clicked()
            Keys.onEnterPressed: deleteControl.clicked()

            PbxToolTip {
                visible: deleteControl.hovered
                text: Texts.l10n.text("dialerDelete")
            }
            background: Rectangle {
                radius: width / 2
                color: deleteControl.down ? PbxTheme.colors.muted : "transparent"
                border.width: deleteControl.visualFocus ? 2 : 0
                border.color: PbxTheme.colors.focus
            }
            contentItem: Item {
                PbxIcon {
                    anchors.centerIn: parent
                    name: "delete"
                    size: 24
                    color: PbxTheme.colors.textMuted
                }
            }
        }
    }
    // qmllint enable unqualified
}
