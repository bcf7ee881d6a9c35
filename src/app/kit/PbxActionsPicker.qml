import QtQuick
import Velloquin

// Choosing one action: a bottom sheet on phones, a dialog on desktop. Ordinary actions come first, the
// destructive ones after a divider; Cancel closes without a result. done(value) reports the chosen
// action's value.
//     actions: a list of {value, label, icon, destructive?, detail?}; leading: a mark before the title;
//     header: content above the title (a row of choices that closes the picker itself with finish())
PbxModal {
    id: picker

    property var actions: []
    property string title
    property string note
    // Drawn before the title and note (a node's icon, a person's avatar); none: the texts alone.
    property Component leading: null
    property Component header: null
    readonly property var ordinary: picker.actions.filter(a => !a.destructive)
    readonly property var destructive: picker.actions.filter(a => !!a.destructive)
    readonly property bool desktop: !picker.sheet

    maxWidth: 400

    // The delegate reads this file's ids, which Qt 6.4's qmllint cannot see across a component's edge.
    // qmllint disable unqualified
    Component {
        id: actionRow

        Rectangle {
            id: row

            required property var modelData

            width: parent.width
            height: Math.max(picker.desktop ? (row.modelData.detail ? 52 : 40) : 52, rowContent.implicitHeight + (row.modelData.detail ? 24 : 16))
            radius: picker.desktop ? 8 : 0
            color: row.activeFocus ? PbxTheme.colors.primarySoft : (hover.hovered ? PbxTheme.colors.muted : "transparent")
            activeFocusOnTab: true
            Accessible.role: Accessible.Button
            Accessible.name: row.modelData.label + (row.modelData.detail ? ", " + row.modelData.detail : "")
            Accessible.onPressAction: picker.finish(row.modelData.value)
            Keys.onPressed: function(event) {
                if (event.key === Qt.Key_Return || event.key === Qt.Key_Enter || event.key === Qt.Key_Space) {
                    event.accepted = true
                    if (!event.isAutoRepeat)
                        picker.finish(row.modelData.value)
                }
            }
            HoverHandler { id: hover }
            TapHandler { onTapped: picker.finish(row.modelData.value) }

            Row {
                id: rowContent

                x: picker.desktop ? 12 : 20
                width: parent.width - 2 * x
                anchors.verticalCenter: parent.verticalCenter
                spacing: picker.desktop ? 12 : 16

                PbxIcon {
                    anchors.verticalCenter: parent.verticalCenter
                    name: row.modelData.icon || ""
                    size: picker.desktop ? 18 : 20
                    color: row.modelData.destructive ? PbxTheme.colors.danger : PbxTheme.colors.textMuted
                }
                Column {
                    anchors.verticalCenter: parent.verticalCenter
                    width: rowContent.width - 36

                    PbxText {
                        width: parent.width
                        textStyle: picker.desktop ? PbxTheme.type.withWeight(PbxTheme.type.bodyMedium, 500)
                                                  : PbxTheme.type.withWeight(PbxTheme.type.withSize(PbxTheme.type.bodyLarge, 16, 22),
                                                                             row.modelData.destructive ? 500 : 400)
                        color: row.modelData.destructive ? PbxTheme.colors.danger : PbxTheme.colors.text
                        elide: Text.ElideRight
                        text: row.modelData.label
                    }
                    PbxText {
                        width: parent.width
                        visible: !!row.modelData.detail
                        textStyle: PbxTheme.type.withSize(PbxTheme.type.bodySmall, 13, 18)
                        wrapMode: Text.Wrap
                        text: row.modelData.detail || ""
                    }
                }
            }
        }
    }
    // qmllint enable unqualified

    onOpened: {
        const first = ordinaryRows.count > 0 ? ordinaryRows.itemAt(0) : destructiveRows.itemAt(0)
        if (picker.desktop && first)
            first.forceActiveFocus()
    }

    Column {
        x: picker.desktop ? 12 : 0
        width: parent.width - 2 * x
        topPadding: picker.desktop ? 16 : 0
        bottomPadding: 12

        Loader {
            x: picker.desktop ? 0 : 12
            width: parent.width - 2 * x
            active: picker.header !== null
            visible: active
            sourceComponent: picker.header
        }
        PbxDivider {
            x: picker.desktop ? 12 : 0
            width: parent.width - 2 * x
            visible: picker.header !== null && (picker.actions.length > 0 || picker.title.length > 0)
        }
        Item {
            width: 1
            height: picker.header !== null && picker.desktop ? 8 : 0
        }
        Row {
            x: picker.desktop ? 12 : 20
            width: parent.width - 2 * x
            visible: picker.title.length > 0 || picker.note.length > 0
            topPadding: picker.desktop ? 0 : 4
            bottomPadding: picker.desktop ? 12 : 16
            spacing: leadingMark.active ? 12 : 0

            Loader {
                id: leadingMark

                anchors.verticalCenter: headerTexts.verticalCenter
                active: picker.leading !== null
                sourceComponent: picker.leading
            }
            Column {
                id: headerTexts

                width: parent.width - (leadingMark.active ? leadingMark.width + 12 : 0)

                PbxText {
                    width: parent.width
                    textStyle: PbxTheme.type.titleSmall
                    maximumLineCount: 2
                    wrapMode: Text.Wrap
                    elide: Text.ElideRight
                    text: picker.title
                    Accessible.role: Accessible.Heading
                    Accessible.name: text
                }
                PbxText {
                    width: parent.width
                    visible: picker.note.length > 0
                    textStyle: PbxTheme.type.withSize(PbxTheme.type.bodySmall, 13, 18)
                    wrapMode: Text.Wrap
                    text: picker.note
                }
            }
        }
        PbxDivider { width: parent.width; visible: !picker.desktop && (picker.title.length > 0 || picker.note.length > 0) }
        Column {
            width: parent.width
            topPadding: picker.desktop ? 0 : 6
            bottomPadding: picker.desktop ? 0 : 6

            Repeater {
                id: ordinaryRows

                model: picker.ordinary
                delegate: actionRow
            }
        }
        PbxDivider {
            objectName: "actionsDivider"
            x: picker.desktop ? 12 : 20
            width: parent.width - 2 * x
            visible: picker.ordinary.length > 0 && picker.destructive.length > 0
        }
        Column {
            width: parent.width
            topPadding: picker.desktop ? 0 : 6
            bottomPadding: picker.desktop ? 0 : 6

            Repeater {
                id: destructiveRows

                model: picker.destructive
                delegate: actionRow
            }
        }
        Item {
            width: parent.width
            height: picker.desktop ? 48 : 56

            PbxButton {
                x: picker.desktop ? parent.width - width : 20
                y: picker.desktop ? 8 : 4
                width: picker.desktop ? implicitWidth : parent.width - 40
                kind: "outlined"
                small: picker.desktop
                text: Texts.l10n.text("cancel")
                onClicked: picker.finish(undefined)
            }
        }
    }
}
