import QtQuick
import QtQuick.Templates as T
import Velloquin

// The player under an opened voicemail message: play and pause (a spinner while the recording loads),
// the position slider with the clock, the speed, the retry text of a recording that could not be
// played, and the message's actions.
Column {
    id: panelView

    // VoicemailScreenModel.panel.
    property var panel: ({})

    signal toggle()
    signal seek(real ms)
    signal toggleRate()
    signal callBack()
    signal write()
    signal markUnheard()
    signal remove()

    leftPadding: 16
    rightPadding: 16
    bottomPadding: 12
    spacing: 6

    Row {
        width: panelView.width - 32
        spacing: 8

        Item {
            width: 44
            height: 44

            PbxButton {
                id: play

                anchors.fill: parent
                kind: "icon"
                iconName: panelView.panel.loading ? "" : (panelView.panel.playing ? "pause" : "play")
                enabled: panelView.panel.canPlay === true
                Accessible.name: panelView.panel.playTip || ""
                onClicked: panelView.toggle()

                PbxToolTip {
                    visible: play.hovered
                    text: panelView.panel.playTip || ""
                }
            }
            PbxSpinner {
                anchors.centerIn: parent
                visible: panelView.panel.loading === true
            }
        }
        Column {
            width: parent.width - 44 - speed.width - 16
            anchors.verticalCenter: parent.verticalCenter

            T.Slider {
                id: slider

                width: parent.width
                height: 24
                from: 0
                to: panelView.panel.duration || 1
                value: panelView.panel.position || 0
                enabled: panelView.panel.canSeek === true
                Accessible.name: Texts.l10n.text("voicemailPosition")
                onMoved: panelView.seek(Math.round(value))

                background: Rectangle {
                    x: slider.leftPadding
                    y: slider.topPadding + slider.availableHeight / 2 - height / 2
                    width: slider.availableWidth
                    height: 4
                    radius: 2
                    color: PbxTheme.colors.muted

                    Rectangle {
                        width: slider.visualPosition * parent.width
                        height: parent.height
                        radius: 2
                        color: slider.enabled ? PbxTheme.colors.primary : PbxTheme.colors.textMuted
                    }
                }
                handle: Rectangle {
                    x: slider.leftPadding + slider.visualPosition * (slider.availableWidth - width)
                    y: slider.topPadding + slider.availableHeight / 2 - height / 2
                    width: 14
                    height: 14
                    radius: 7
                    color: slider.enabled ? PbxTheme.colors.primary : PbxTheme.colors.textMuted
                }
            }
            Item {
                width: parent.width
                height: positionText.implicitHeight

                PbxText {
                    id: positionText

                    textStyle: PbxTheme.type.bodySmall
                    color: PbxTheme.colors.textMuted
                    text: panelView.panel.positionText || "0:00"
                }
                PbxText {
                    anchors.right: parent.right
                    textStyle: PbxTheme.type.bodySmall
                    color: PbxTheme.colors.textMuted
                    text: panelView.panel.durationText || ""
                }
            }
        }
        PbxButton {
            id: speed

            anchors.verticalCenter: parent.verticalCenter
            kind: "outlined"
            small: true
            text: panelView.panel.rateText || ""
            Accessible.name: Texts.l10n.text("voicemailSpeed")
            onClicked: panelView.toggleRate()

            PbxToolTip {
                visible: speed.hovered
                text: Texts.l10n.text("voicemailSpeed")
            }
        }
    }
    PbxText {
        width: panelView.width - 32
        visible: (panelView.panel.failed || "").length > 0
        wrapMode: Text.Wrap
        textStyle: PbxTheme.type.bodySmall
        color: PbxTheme.colors.danger
        text: panelView.panel.failed || ""
    }
    Flow {
        width: panelView.width - 32
        spacing: 8

        PbxButton {
            kind: "outlined"
            small: true
            iconName: "phone"
            text: Texts.l10n.text("voicemailCallBack")
            enabled: panelView.panel.canCallBack === true
            onClicked: panelView.callBack()
        }
        PbxButton {
            kind: "outlined"
            small: true
            iconName: "message-circle"
            visible: panelView.panel.canWrite === true
            text: Texts.l10n.text("voicemailMessage")
            onClicked: panelView.write()
        }
        PbxButton {
            id: unheard

            kind: "icon"
            iconName: "mail"
            enabled: panelView.panel.canMarkUnheard === true
            Accessible.name: Texts.l10n.text("voicemailMarkUnheard")
            onClicked: panelView.markUnheard()

            PbxToolTip {
                visible: unheard.hovered
                text: Texts.l10n.text("voicemailMarkUnheard")
            }
        }
        PbxButton {
            id: trash

            kind: "icon"
            iconName: "trash-2"
            iconColor: PbxTheme.colors.danger
            enabled: panelView.panel.canDelete === true
            Accessible.name: Texts.l10n.text("voicemailDelete")
            onClicked: panelView.remove()

            PbxToolTip {
                visible: trash.hovered
                text: Texts.l10n.text("voicemailDelete")
            }
        }
    }
}
