import QtQuick
import QtQuick.Templates as T
import Velloquin

// The incoming-call card that the whole window turns into while a call rings and the window was not
// focused (384 by 204, top right, always on top): who calls, on which line, whether the caller is a
// client and when the user last spoke with them, Decline and Answer, and "Silence the ring", which
// only stops the sound here (the caller still hears ringing; the notice and the buttons stay).
Rectangle {
    id: card

    // Pressed "Silence the ring"; a new card (the next call) starts unsilenced.
    property bool silenced: false

    readonly property var phone: CallViews.phone
    readonly property string number: phone.remoteNumber.length > 0 ? Texts.formatPhoneNumber(phone.remoteNumber) : ""
    readonly property string title: phone.remoteName.length > 0 ? phone.remoteName
                                    : (number.length > 0 ? number : Texts.l10n.text("callUnknownNumber"))
    readonly property bool answering: phone.status === PhoneEnums.Answering
    readonly property bool mac: PbxTheme.isMacDesktop

    objectName: "desktopIncomingCard"
    color: PbxTheme.colors.surface
    border.width: 1
    border.color: PbxTheme.colors.divider

    DesktopIncomingCardModel {
        id: cardModel

        name: card.phone.remoteName
        number: card.phone.remoteNumber
    }

    DesktopDragArea {
        id: header

        x: card.mac ? 58 : 14
        y: 10
        width: parent.width - x - 14
        height: 20

        Row {
            width: header.width
            height: header.height
            spacing: 6

            Image {
                anchors.verticalCenter: parent.verticalCenter
                width: 16
                height: 16
                source: "qrc:/qt/qml/Velloquin/assets/brand/velloquin-mark.png"
                sourceSize.width: 32
                sourceSize.height: 32
                Accessible.ignored: true
            }
            PbxText {
                id: product

                anchors.verticalCenter: parent.verticalCenter
                textStyle: PbxTheme.type.withWeight(PbxTheme.type.labelSmall, Font.DemiBold)
                text: Texts.l10n.text("appTitle")
            }
            PbxText {
                objectName: "desktopCardLine"
                anchors.verticalCenter: parent.verticalCenter
                width: header.width - 16 - product.implicitWidth - nowText.implicitWidth - 18
                elide: Text.ElideRight
                maximumLineCount: 1
                textStyle: PbxTheme.type.labelSmall
                color: PbxTheme.colors.textMuted
                text: CallViews.ownNumber.length > 0
                      ? Texts.l10n.text("desktopCardIncomingTo", {"number": Texts.formatPhoneNumber(CallViews.ownNumber)})
                      : Texts.l10n.text("callProgressIncoming")
            }
            PbxText {
                id: nowText

                anchors.verticalCenter: parent.verticalCenter
                textStyle: PbxTheme.type.labelSmall
                color: PbxTheme.colors.textMuted
                text: Texts.l10n.text("desktopCardNow")
            }
        }
    }

    Row {
        id: who

        x: 14
        y: header.y + header.height + 12
        width: parent.width - 28
        spacing: 12

        Rectangle {
            objectName: "desktopCardAvatar"
            width: 52
            height: 52
            radius: 14
            color: PbxTheme.colors.primarySoft
            border.width: 1
            border.color: PbxTheme.colors.outline

            PbxText {
                anchors.centerIn: parent
                visible: card.phone.remoteName.length > 0
                textStyle: PbxTheme.type.titleMedium
                color: PbxTheme.colors.onPrimarySoft
                text: PbxKit.initialsOf(card.phone.remoteName)
            }
            PbxIcon {
                anchors.centerIn: parent
                visible: card.phone.remoteName.length === 0
                name: "phone"
                size: 20
                color: PbxTheme.colors.onPrimarySoft
            }
        }
        Column {
            id: lines

            anchors.verticalCenter: parent.verticalCenter
            width: who.width - 64

            PbxText {
                id: titleText

                objectName: "desktopCardTitle"
                width: parent.width
                elide: Text.ElideRight
                maximumLineCount: 1
                textStyle: PbxTheme.type.titleLarge
                text: card.title
            }
            Repeater {
                model: cardModel.details

                PbxText {
                    required property string modelData

                    objectName: "desktopCardDetail"
                    width: parent ? parent.width : 0
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    textStyle: PbxTheme.type.withSize(PbxTheme.type.bodyMedium, 13, 18)
                    color: PbxTheme.colors.textMuted
                    text: modelData
                }
            }
            PbxLiveRegion {
                target: titleText
                text: {
                    let spoken = card.title
                    for (let i = 0; i < cardModel.details.length; ++i)
                        spoken += ", " + cardModel.details[i]
                    return spoken
                }
            }
        }
    }

    Row {
        id: buttons

        x: 14
        y: hints.y - height - 8
        width: parent.width - 28
        spacing: 10

        DesktopCallButton {
            objectName: "desktopCardDecline"
            width: (buttons.width - 10) / 2
            enabled: !card.answering
            iconName: "phone-off"
            tone: PbxTheme.colors.callEnd
            text: Texts.l10n.text("callDecline")
            onClicked: CallViews.reject()
        }
        DesktopCallButton {
            objectName: "desktopCardAnswer"
            width: (buttons.width - 10) / 2
            enabled: !card.answering
            iconName: "phone"
            tone: PbxTheme.colors.callAccept
            text: Texts.l10n.text("callAnswer")
            onClicked: CallViews.answer()
        }
    }

    Row {
        id: hints

        x: 14
        y: parent.height - height - 10
        width: parent.width - 28
        height: 24
        spacing: 8

        PbxText {
            objectName: "desktopCardHint"
            anchors.verticalCenter: parent.verticalCenter
            width: hints.width - silence.width - 8
            elide: Text.ElideRight
            maximumLineCount: 1
            textStyle: PbxTheme.type.bodySmall
            color: PbxTheme.colors.textMuted
            text: Texts.l10n.text("desktopCardAnswerHint", {"keys": card.mac ? "Cmd Shift A" : "Ctrl Shift A"})
        }
        T.AbstractButton {
            id: silence

            objectName: "desktopCardSilence"
            anchors.verticalCenter: parent.verticalCenter
            implicitWidth: implicitContentWidth + 8
            height: 24
            enabled: !card.silenced
            focusPolicy: Qt.StrongFocus
            text: Texts.l10n.text("desktopCardSilence")
            Accessible.role: Accessible.Button
            Accessible.name: text
            onClicked: {
                card.silenced = true
                DesktopCallPresenter.silenceRing()
            }

            contentItem: Text {
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
                font.family: PbxTheme.type.bodySmall.family
                font.pixelSize: PbxTheme.type.bodySmall.size
                font.underline: true
                color: silence.enabled ? PbxTheme.colors.primary : PbxTheme.colors.textHint
                text: silence.text
            }
        }
    }
}
