import QtQuick
import Velloquin

// A quiet (or warning) box with an icon, a title and an optional body and action.
Rectangle {
    id: banner

    property string title
    property string body
    property string icon: "info"
    property bool warning: false
    default property alias action: actionHolder.data

    implicitWidth: 320
    implicitHeight: row.implicitHeight + 24
    radius: 12
    color: warning ? PbxTheme.colors.warningSoft : PbxTheme.colors.muted
    Accessible.role: Accessible.Grouping
    Accessible.name: title + (body.length > 0 ? " " + body : "")

    Row {
        id: row

        x: 14
        y: 12
        width: parent.width - 28
        spacing: 12

        PbxIcon {
            y: 1
            name: banner.icon
            size: 18
            color: banner.warning ? PbxTheme.colors.warning : PbxTheme.colors.textMuted
        }
        Column {
            width: row.width - 30
            spacing: actionHolder.children.length > 0 ? 4 : 0

            // The heading on a line of its own, its sentence below it.
            PbxText {
                objectName: "infoBannerTitle"
                width: parent.width
                wrapMode: Text.Wrap
                textStyle: PbxTheme.type.withWeight(PbxTheme.type.bodyMedium, 600)
                color: PbxTheme.colors.text
                text: banner.title
                Accessible.ignored: true
            }
            PbxText {
                objectName: "infoBannerBody"
                visible: banner.body.length > 0
                width: parent.width
                topPadding: 2
                wrapMode: Text.Wrap
                textStyle: PbxTheme.type.bodyMedium
                color: PbxTheme.colors.textMuted
                text: banner.body
                Accessible.ignored: true
            }
            Item {
                id: actionHolder

                width: parent.width
                implicitHeight: childrenRect.height
                height: implicitHeight
            }
        }
    }
}
