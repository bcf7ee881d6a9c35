import QtQuick
import Velloquin

// One call of the calls area: a header bar with "History" back and the title, then the party with
// Call and Copy number, the facts strip (direction, date, talk time), the course of the call and,
// beside it from 900 wide (under it when narrower), the call note and the other calls with the same
// number. A hidden number has no other calls.
Rectangle {
    id: page

    // {call, earlier}
    property var extra: ({})
    readonly property var detail: model.detail
    readonly property bool sideBySide: model.sideBySide(body.width)

    signal backRequested()

    objectName: "desktopCallDetailPage"
    color: PbxTheme.colors.background

    DesktopCallDetailModel {
        id: model

        extra: page.extra
    }

    DesktopDragArea {
        id: bar

        width: parent.width
        height: 64

        PbxButton {
            id: back

            objectName: "callDetailBack"
            x: 12
            anchors.verticalCenter: parent.verticalCenter
            kind: "text"
            iconName: "arrow-left"
            text: Texts.l10n.text("segmentHistory")
            onClicked: page.backRequested()
        }
        PbxText {
            x: back.x + back.width + 12
            width: parent.width - x - 24
            anchors.verticalCenter: parent.verticalCenter
            elide: Text.ElideRight
            textStyle: PbxTheme.type.titleSmall
            text: Texts.l10n.text("desktopCallDetailTitle")
            Accessible.role: Accessible.Heading
            Accessible.name: text
        }
        Rectangle {
            y: parent.height - 1
            width: parent.width
            height: 1
            color: PbxTheme.colors.divider
        }
    }

    Flickable {
        id: body

        y: bar.height
        width: parent.width
        height: parent.height - y
        contentHeight: layout.height + 48
        boundsBehavior: Flickable.StopAtBounds
        clip: true

        Item {
            id: layout

            readonly property real inner: body.width - 48

            x: 24
            y: 24
            width: inner
            height: page.sideBySide ? Math.max(main.height, side.height) : main.height + 16 + side.height

            Column {
                id: main

                width: page.sideBySide ? layout.inner - 28 - 320 : layout.inner
                spacing: 20

                // The party, Call and Copy number.
                Item {
                    width: parent.width
                    height: 64

                    Rectangle {
                        id: tile

                        width: 64
                        height: 64
                        radius: 16
                        color: PbxTheme.colors.primarySoft

                        PbxText {
                            visible: text.length > 0
                            anchors.centerIn: parent
                            textStyle: PbxTheme.type.titleSmall
                            color: PbxTheme.colors.onPrimarySoft
                            text: PbxKit.initialsOf(page.detail.initials || "")
                        }
                        PbxIcon {
                            visible: PbxKit.initialsOf(page.detail.initials || "").length === 0
                            anchors.centerIn: parent
                            name: "phone"
                            size: 24
                            color: PbxTheme.colors.onPrimarySoft
                        }
                    }
                    Column {
                        x: tile.width + 16
                        width: parent.width - x - actions.width - 12
                        anchors.verticalCenter: parent.verticalCenter

                        PbxText {
                            width: parent.width
                            elide: Text.ElideRight
                            maximumLineCount: 1
                            textStyle: PbxTheme.type.withWeight(PbxTheme.type.titleSmall, 600)
                            text: page.detail.name || ""
                        }
                        PbxText {
                            visible: page.detail.hasNumber === true
                            width: parent.width
                            elide: Text.ElideRight
                            maximumLineCount: 1
                            textStyle: PbxTheme.type.bodySmall
                            color: PbxTheme.colors.textMuted
                            text: page.detail.numberLine || ""
                        }
                    }
                    Row {
                        id: actions

                        x: parent.width - width
                        anchors.verticalCenter: parent.verticalCenter
                        spacing: 8

                        PbxButton {
                            objectName: "callDetailCall"
                            small: true
                            iconName: "phone"
                            text: Texts.l10n.text("historyCall")
                            enabled: model.canCall
                            onClicked: model.call()
                        }
                        PbxButton {
                            objectName: "callDetailCopy"
                            small: true
                            kind: "outlined"
                            text: Texts.l10n.text("historyCopyNumber")
                            enabled: page.detail.hasNumber === true
                            onClicked: {
                                if (model.copyNumber())
                                    PbxDialogs.showPbxSnack(page, Texts.l10n.text("historyNumberCopied"))
                            }
                        }
                    }
                }
                // The facts strip.
                Item {
                    width: parent.width
                    height: 64

                    Rectangle { width: parent.width; height: 1; color: PbxTheme.colors.divider }
                    Rectangle { y: parent.height - 1; width: parent.width; height: 1; color: PbxTheme.colors.divider }
                    Row {
                        width: parent.width
                        height: parent.height

                        Repeater {
                            model: [
                                { label: Texts.l10n.text("historyFactDirection"), value: page.detail.direction || "" },
                                { label: Texts.l10n.text("desktopCallDetailDate"), value: page.detail.date || "" },
                                { label: Texts.l10n.text("desktopCallDetailTalkTime"), value: page.detail.talkTime || "" }
                            ]

                            Item {
                                id: fact

                                required property var modelData
                                required property int index

                                width: fact.parent ? fact.parent.width / 3 : 0
                                height: parent.height

                                Rectangle {
                                    visible: fact.index > 0
                                    y: 12
                                    width: 1
                                    height: parent.height - 24
                                    color: PbxTheme.colors.divider
                                }
                                Column {
                                    x: 16
                                    width: parent.width - 32
                                    anchors.verticalCenter: parent.verticalCenter

                                    PbxText {
                                        width: parent.width
                                        elide: Text.ElideRight
                                        textStyle: PbxTheme.type.labelSmall
                                        color: PbxTheme.colors.textMuted
                                        text: fact.modelData.label
                                    }
                                    PbxText {
                                        width: parent.width
                                        elide: Text.ElideRight
                                        maximumLineCount: 1
                                        textStyle: PbxTheme.type.bodyMedium
                                        text: fact.modelData.value
                                    }
                                }
                            }
                        }
                    }
                }
                // The course of the call.
                DesktopCallDetailCard {
                    width: parent.width
                    title: Texts.l10n.text("desktopCallDetailCourse")

                    DesktopTimelineStep {
                        width: parent.width
                        time: page.detail.stepOneTime || ""
                        title: page.detail.stepOneTitle || ""
                        detail: page.detail.stepOneDetail || ""
                        first: true
                    }
                    DesktopTimelineStep {
                        width: parent.width
                        title: page.detail.stepTwoTitle || ""
                        detail: page.detail.stepTwoDetail || ""
                        last: true
                        filled: true
                    }
                    PbxText {
                        width: parent.width
                        topPadding: 12
                        wrapMode: Text.WordWrap
                        textStyle: PbxTheme.type.bodySmall
                        color: PbxTheme.colors.textMuted
                        text: Texts.l10n.text("desktopCallDetailCourseNote")
                    }
                }
            }
            Column {
                id: side

                x: page.sideBySide ? main.width + 28 : 0
                y: page.sideBySide ? 0 : main.height + 16
                width: page.sideBySide ? 320 : layout.inner
                spacing: 16

                DesktopCallDetailCard {
                    width: parent.width
                    title: Texts.l10n.text("desktopCallDetailNote")

                    PbxText {
                        width: parent.width
                        wrapMode: Text.WordWrap
                        textStyle: PbxTheme.type.bodySmall
                        color: PbxTheme.colors.textMuted
                        text: Texts.l10n.text("desktopCallDetailNoteText")
                    }
                }
                DesktopCallDetailCard {
                    objectName: "callDetailSame"
                    width: parent.width
                    title: Texts.l10n.text("desktopCallDetailSame")

                    Repeater {
                        model: page.detail.same || []

                        Item {
                            id: sameRow

                            required property var modelData

                            objectName: "callDetailSameRow"
                            width: parent.width
                            height: 40

                            Rectangle { width: parent.width; height: 1; color: PbxTheme.colors.divider }
                            PbxText {
                                width: parent.width - talk.width - 12
                                anchors.verticalCenter: parent.verticalCenter
                                elide: Text.ElideRight
                                maximumLineCount: 1
                                textStyle: PbxTheme.type.bodySmall
                                text: sameRow.modelData.text
                            }
                            PbxText {
                                id: talk

                                x: parent.width - width
                                anchors.verticalCenter: parent.verticalCenter
                                textStyle: PbxTheme.type.bodySmall
                                color: PbxTheme.colors.textMuted
                                text: sameRow.modelData.talk
                            }
                        }
                    }
                    PbxText {
                        objectName: "callDetailFirstCall"
                        visible: text.length > 0
                        width: parent.width
                        wrapMode: Text.WordWrap
                        textStyle: PbxTheme.type.bodySmall
                        color: PbxTheme.colors.textMuted
                        text: page.detail.firstCall || ""
                    }
                }
            }
        }
    }
}
