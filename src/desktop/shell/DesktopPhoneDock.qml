import QtQuick
import Velloquin

// The phone dock at the foot of the list columns: the line's state and, where the host asks for it,
// the dial box for a number or a colleague's name, with an optional keypad. Its keypad flag and typed
// text live as long as the dock keeps its place, whatever flags the host passes later.
Rectangle {
    id: dock

    // The dock opens with its keypad shown (read once, when it is made).
    property bool initialKeypad: false
    // The dial box and the keypad toggle; without it the dock is a status line.
    property bool dialBox: true
    property bool keypad: false
    readonly property alias box: input
    // The box's text before the last edit, for the keypad's filter of new input.
    property string lastText: ""
    // The box had a selection once (focused or typed into by a key); before that keys append.
    property bool boxTouched: false

    // A key of the keypad typed at the box's selection; the end for a box never focused.
    function press(key) {
        // Copied into a plain object, whose keys Qt 6.4's qmllint would look for on QVariantMap.
        const value = Object.assign({}, dockModel.press(input.text, dock.boxTouched ? input.selectionStart : -1,
                                      dock.boxTouched ? input.selectionEnd : -1, key))
        dock.lastText = value.text
        input.text = value.text
        input.select(value.start, value.end)
        dock.boxTouched = true
    }
    function dial() {
        const outcome = dockModel.dial(input.text)
        if (outcome === "called") {
            dock.lastText = ""
            input.text = ""
        } else if (outcome === "nobody") {
            PbxDialogs.showPbxSnack(dock, Texts.l10n.text("desktopSearchNothing"))
        }
    }
    // Keeps only the characters the keypad takes from what was just typed or pasted; earlier text stays.
    function filterEdit() {
        const now = input.text
        const before = dock.lastText
        if (!dock.keypad || now === before) {
            dock.lastText = now
            return
        }
        let head = 0
        while (head < now.length && head < before.length && now[head] === before[head])
            ++head
        let tail = 0
        while (tail < now.length - head && tail < before.length - head
               && now[now.length - 1 - tail] === before[before.length - 1 - tail])
            ++tail
        const inserted = now.substring(head, now.length - tail)
        const kept = dockModel.keypadFiltered(inserted)
        if (kept === inserted) {
            dock.lastText = now
            return
        }
        const fixed = now.substring(0, head) + kept + now.substring(now.length - tail)
        dock.lastText = fixed
        input.text = fixed
        input.cursorPosition = head + kept.length
    }

    objectName: "desktopPhoneDock"
    implicitHeight: content.implicitHeight + 24
    color: PbxTheme.colors.surface
    Component.onCompleted: dock.keypad = dock.initialKeypad

    DesktopPhoneDockModel { id: dockModel }

    Rectangle {
        width: parent.width
        height: 1
        color: PbxTheme.colors.divider
    }

    Column {
        id: content

        x: 12
        y: 12
        width: parent.width - 24
        spacing: 10

        Row {
            objectName: "dockReadyRow"
            visible: dockModel.ready
            width: parent.width
            height: Math.max(20, toggleReady.visible ? toggleReady.height : 20)
            spacing: 8
            Accessible.role: Accessible.StaticText
            Accessible.name: readyLive.text

            PbxLiveRegion {
                id: readyLive

                target: readyText
                text: Texts.l10n.text("phoneReady") + (dockModel.ownNumber.length > 0 ? ", " + dockModel.ownNumber : "")
            }

            Rectangle {
                anchors.verticalCenter: parent.verticalCenter
                width: 8
                height: 8
                radius: 4
                color: PbxTheme.colors.online
            }
            PbxText {
                id: readyText

                anchors.verticalCenter: parent.verticalCenter
                width: parent.width - 16 - (toggleReady.visible ? toggleReady.width + 8 : 0)
                elide: Text.ElideRight
                maximumLineCount: 1
                textFormat: Text.StyledText
                textStyle: PbxTheme.type.withSize(PbxTheme.type.bodyMedium, 13, 18)
                text: Texts.l10n.text("phoneReady")
                      + (dockModel.ownNumber.length > 0 ? "  <font color=\"" + PbxTheme.colors.textMuted + "\">"
                                                          + PbxKit.escapeMarkup(dockModel.ownNumber) + "</font>" : "")
            }
            DesktopIconButton {
                id: toggleReady

                objectName: "dockKeypadToggle"
                visible: dock.dialBox
                anchors.verticalCenter: parent.verticalCenter
                width: 28
                height: 28
                iconName: dock.keypad ? "chevron-down" : "grid-3x3"
                toolTip: Texts.l10n.text(dock.keypad ? "desktopDockHideKeypad" : "desktopDockShowKeypad")
                onClicked: dock.keypad = !dock.keypad
            }
        }

        Row {
            visible: !dockModel.ready
            width: parent.width
            spacing: 8

            PhoneStatusBanner {
                id: statusBanner

                width: parent.width - (toggleOther.visible ? toggleOther.width + 8 : 0)
                offersSoundDevices: true
                onSoundDevicesAsked: CallViews.showSoundDevicePicker(statusBanner)
            }
            DesktopIconButton {
                id: toggleOther

                visible: dock.dialBox
                anchors.verticalCenter: parent.verticalCenter
                width: 28
                height: 28
                iconName: dock.keypad ? "chevron-down" : "grid-3x3"
                toolTip: Texts.l10n.text(dock.keypad ? "desktopDockHideKeypad" : "desktopDockShowKeypad")
                onClicked: dock.keypad = !dock.keypad
            }
        }
        Rectangle {
            objectName: "dockRingingNote"
            visible: !dockModel.ready && dockModel.ringingNote
            width: parent.width
            height: note.implicitHeight + 12
            radius: PbxTheme.desktopControlRadius
            color: PbxTheme.colors.warningSoft

            PbxText {
                id: note

                x: 8
                y: 6
                width: parent.width - 16
                wrapMode: Text.Wrap
                textStyle: PbxTheme.type.bodySmall
                text: Texts.l10n.text("desktopDockRingingNote")
            }
        }

        Item {
            visible: dock.dialBox
            width: parent.width
            height: dock.keypad ? keypadColumn.y + keypadColumn.height : 36

            Rectangle {
                id: boxFrame

                width: dock.keypad ? parent.width : parent.width - 44
                height: dock.keypad ? 68 : 36
                radius: dock.keypad ? 12 : PbxTheme.desktopControlRadius
                color: PbxTheme.colors.background
                border.width: input.activeFocus ? 2 : 1
                border.color: input.activeFocus ? PbxTheme.colors.focus : PbxTheme.colors.divider
                opacity: dockModel.canDial ? 1 : 0.5

                TextInput {
                    id: input

                    objectName: "dockBox"
                    activeFocusOnTab: true
                    x: 10
                    width: parent.width - 20
                    anchors.verticalCenter: parent.verticalCenter
                    enabled: dockModel.canDial
                    clip: true
                    horizontalAlignment: dock.keypad ? TextInput.AlignHCenter : TextInput.AlignLeft
                    inputMethodHints: dock.keypad ? Qt.ImhDialableCharactersOnly : Qt.ImhNone
                    font.family: PbxTheme.type.bodyMedium.font.family
                    font.pixelSize: dock.keypad ? 26 : 14
                    font.weight: dock.keypad ? Font.Medium : Font.Normal
                    font.letterSpacing: dock.keypad ? -0.2 : 0
                    color: PbxTheme.colors.text
                    selectionColor: PbxTheme.colors.primarySoft
                    selectedTextColor: PbxTheme.colors.onPrimarySoft
                    Accessible.role: Accessible.EditableText
                    Accessible.name: Texts.l10n.text(dock.keypad ? "dialerEnterNumber" : "desktopDockNumberOrName")
                    onTextChanged: dock.filterEdit()
                    onActiveFocusChanged: if (activeFocus) dock.boxTouched = true
                    onAccepted: dock.dial()

                    Text {
                        anchors.fill: parent
                        visible: input.text.length === 0
                        horizontalAlignment: input.horizontalAlignment
                        verticalAlignment: Text.AlignVCenter
                        font: input.font
                        color: PbxTheme.colors.textHint
                        text: Texts.l10n.text(dock.keypad ? "dialerEnterNumber" : "desktopDockNumberOrName")
                    }
                }
            }
            Rectangle {
                visible: !dock.keypad
                x: parent.width - 36
                width: 36
                height: 36
                radius: PbxTheme.desktopControlRadius
                color: dockModel.canDial ? PbxTheme.colors.callAccept : PbxTheme.colors.muted
                border.width: compactCall.activeFocus ? 2 : 0
                border.color: PbxTheme.colors.focus

                PbxIcon {
                    anchors.centerIn: parent
                    name: "phone"
                    size: 18
                    color: dockModel.canDial ? PbxTheme.colors.onDanger : PbxTheme.colors.textMuted
                }
                MouseArea {
                    id: compactCall

                    objectName: "dockCallCompact"
                    anchors.fill: parent
                    enabled: dockModel.canDial
                    hoverEnabled: true
                    activeFocusOnTab: true
                    onClicked: dock.dial()
                    Accessible.role: Accessible.Button
                    Accessible.name: Texts.l10n.text("dialerCall")
                    Accessible.onPressAction: dock.dial()
                    Keys.onReturnPressed: dock.dial()
                    Keys.onEnterPressed: dock.dial()
                    Keys.onSpacePressed: dock.dial()

                    PbxToolTip {
                        visible: compactCall.containsMouse
                        text: Texts.l10n.text("dialerCall")
                    }
                }
            }

            Column {
                id: keypadColumn

                visible: dock.keypad
                y: boxFrame.height + 10
                width: parent.width
                spacing: 6

                Grid {
                    id: keys

                    width: parent.width
                    columns: 3
                    spacing: 6

                    // The keys read this file's ids, which Qt 6.4's qmllint cannot see across a
                    // delegate's edge.
                    // qmllint disable unqualified
                    Repeater {
                        model: ["1", "2", "3", "4", "5", "6", "7", "8", "9", "*", "0", "#"]
                        delegate: DesktopDockKey {
                            required property string modelData

                            objectName: "dockKey" + modelData
                            width: (keys.width - 12) / 3
                            label: modelData
                            enabled: dockModel.canDial
                            onClicked: dock.press(modelData)
                        }
                    }
                    // qmllint enable unqualified
                }
                PbxButton {
                    id: callButton

                    objectName: "dockCallButton"
                    width: parent.width
                    enabled: dockModel.canDial
                    iconName: "phone"
                    text: Texts.l10n.text("dialerCall")
                    onClicked: dock.dial()
                }
                PbxText {
                    id: typeHint

                    width: parent.width
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.Wrap
                    textStyle: PbxTheme.type.bodySmall
                    color: PbxTheme.colors.textMuted
                    text: Texts.l10n.text("desktopDockTypeHint")
                }
            }
        }
    }
}
