import QtQuick
import Velloquin

// Asks to confirm a consequential step: a bottom sheet on phones (confirm above cancel), a dialog on
// desktop (cancel first and focused, so that Enter right after opening cancels). done(true) only when
// confirmed; every other way out gives false.
//     points: a list of {icon, text}
//     warning: the icon in the warning colour rather than the danger colour
PbxModal {
    id: confirm

    property string message
    property string cancelLabel
    property string confirmLabel
    property string title
    property string icon
    property var points: []
    property bool warning: false
    readonly property bool rich: icon.length > 0 || points.length > 0
    readonly property bool desktop: !confirm.sheet

    result: false
    maxWidth: 440

    onOpened: {
        if (confirm.desktop)
            cancelSmall.forceActiveFocus()
    }

    Column {
        x: confirm.desktop ? 24 : 20
        width: parent.width - 2 * x
        topPadding: confirm.desktop ? 24 : 0
        bottomPadding: confirm.desktop ? 20 : 12

        Item { width: 1; height: confirm.icon.length > 0 && !confirm.desktop ? 4 : 0 }
        Rectangle {
            visible: confirm.icon.length > 0
            width: confirm.desktop ? 40 : 48
            height: width
            radius: confirm.desktop ? 12 : 14
            color: confirm.warning ? PbxTheme.colors.warningSoft : PbxTheme.colors.dangerSoft

            PbxIcon {
                anchors.centerIn: parent
                name: confirm.icon
                size: confirm.desktop ? 20 : 24
                color: confirm.warning ? PbxTheme.colors.warning : PbxTheme.colors.danger
            }
        }
        Item { width: 1; height: confirm.icon.length > 0 ? 16 : 0 }
        PbxText {
            width: parent.width
            wrapMode: Text.Wrap
            textStyle: confirm.rich && !confirm.desktop ? PbxTheme.type.withSize(PbxTheme.type.titleLarge, 22, 28)
                                                        : PbxTheme.type.titleMedium
            text: confirm.title
            Accessible.role: Accessible.Heading
            Accessible.name: text
        }
        Item { width: 1; height: 6 }
        PbxText {
            width: parent.width
            wrapMode: Text.Wrap
            textStyle: confirm.desktop ? PbxTheme.type.bodyMedium : PbxTheme.type.lead
            color: PbxTheme.colors.textMuted
            text: confirm.message
        }
        // The delegate reads this file's ids, which Qt 6.4's qmllint cannot see across a component's edge.
        // qmllint disable unqualified
        Repeater {
            model: confirm.points

            Row {
                id: point

                required property var modelData
                required property int index

                width: parent.width
                topPadding: confirm.desktop ? (point.index === 0 ? 16 : 10) : (point.index === 0 ? 18 : 14)
                spacing: confirm.desktop ? 10 : 12

                PbxIcon {
                    y: confirm.desktop ? 2 : 1
                    name: point.modelData.icon
                    size: confirm.desktop ? 16 : 20
                    color: PbxTheme.colors.textMuted
                }
                PbxText {
                    width: parent.width - (confirm.desktop ? 26 : 32)
                    wrapMode: Text.Wrap
                    textStyle: confirm.desktop ? PbxTheme.type.bodyMedium : PbxTheme.type.withSize(PbxTheme.type.bodyLarge, 15, 22)
                    text: point.modelData.text
                }
            }
        }
        // qmllint enable unqualified
        Item { width: 1; height: 24 }
        // Phone: full-width buttons, confirm above cancel.
        Column {
            visible: !confirm.desktop
            width: parent.width
            spacing: confirm.rich ? 10 : 8

            PbxButton {
                width: parent.width
                destructive: true
                text: confirm.confirmLabel
                onClicked: confirm.finish(true)
            }
            PbxButton {
                width: parent.width
                implicitHeight: confirm.rich ? 52 : 48
                kind: "outlined"
                text: confirm.cancelLabel
                onClicked: confirm.finish(false)
            }
        }
        // Desktop: compact buttons at the end, cancel first.
        Flow {
            visible: confirm.desktop
            width: parent.width
            spacing: 8
            layoutDirection: Qt.RightToLeft

            PbxButton {
                objectName: "confirmButton"
                small: true
                destructive: true
                text: confirm.confirmLabel
                onClicked: confirm.finish(true)
            }
            PbxButton {
                id: cancelSmall

                objectName: "cancelButton"
                small: true
                kind: "outlined"
                text: confirm.cancelLabel
                onClicked: confirm.finish(false)
            }
        }
    }
}
