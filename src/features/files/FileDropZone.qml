import QtQuick
import QtQuick.Templates as T
import Velloquin

// A region that takes files dragged from the system's file manager and hands them to its owner as
// picked files. While a drag hovers over the active zone an overlay shows the label (and, off the
// company network, the upload limit). Folders are refused and unreadable items reported, one snack per
// drop. The owner's onFiles(files) gets [{path, name, sizeBytes, mime}] and may return a promise or a
// task; the zone's copies of the files are deleted once it settles, also when it fails. The zone is
// inactive while its owner does not accept files, while a drop is processed, and while a dialog is open above it.
Item {
    id: zone

    // The owner takes files now.
    property bool accepting: true
    property string label
    // function(files) → anything, a promise or a task.
    property var onFiles: null
    property bool dragging: false
    property bool busy: false
    readonly property bool covered: {
        const overlay = T.Overlay.overlay
        if (!overlay)
            return false
        for (let i = 0; i < overlay.children.length; ++i) {
            if (overlay.children[i].visible)
                return true
        }
        return false
    }
    readonly property bool active: zone.accepting && !zone.busy && !zone.covered
    default property alias child: holder.data

    signal settled()

    function finish() {
        intake.discard()
        zone.busy = false
        zone.settled()
    }
    function dropped(urls) {
        zone.dragging = false
        zone.busy = true
        const taken = intake.take(urls)
        const snack = taken.snack || ""
        if (snack.length > 0)
            PbxDialogs.showPbxSnack(zone, snack)
        const files = taken.files || []
        const handler = zone.onFiles
        if (files.length === 0 || typeof handler !== "function") {
            zone.finish()
            return
        }
        let answer
        try {
            answer = handler(files)
        } catch (e) {
            zone.finish()
            throw e
        }
        if (answer && typeof answer.then === "function") {
            if (answer instanceof Promise)
                answer.then(zone.finish, zone.finish)
            else
                answer.then(zone.finish)
        } else {
            zone.finish()
        }
    }

    objectName: "fileDropZone"
    implicitWidth: holder.implicitWidth
    implicitHeight: holder.implicitHeight

    FileDropIntake {
        id: intake
    }
    Item {
        id: holder

        anchors.fill: parent
    }
    DropArea {
        anchors.fill: parent
        enabled: zone.active
        keys: ["text/uri-list"]
        onEntered: zone.dragging = true
        onExited: zone.dragging = false
        onDropped: drop => {
            drop.accept(Qt.CopyAction)
            zone.dropped(drop.urls)
        }
    }
    Rectangle {
        objectName: "dropOverlay"
        anchors.fill: parent
        visible: zone.dragging && zone.active
        color: Qt.rgba(PbxTheme.colors.background.r, PbxTheme.colors.background.g, PbxTheme.colors.background.b, 0.92)
        border.width: 2
        border.color: PbxTheme.colors.primary
        radius: 12
        Accessible.role: Accessible.AlertMessage
        Accessible.name: hint.text

        Column {
            id: hint

            readonly property string text: zone.label + (intake.limitNote.length > 0 ? ". " + intake.limitNote : "")

            anchors.centerIn: parent
            width: Math.min(parent.width - 48, 360)
            spacing: 8

            PbxIcon {
                anchors.horizontalCenter: parent.horizontalCenter
                name: "upload"
                size: 32
                color: PbxTheme.colors.primary
            }
            PbxText {
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                textStyle: PbxTheme.type.titleMedium
                text: zone.label
            }
            PbxText {
                width: parent.width
                visible: intake.limitNote.length > 0
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                textStyle: PbxTheme.type.bodySmall
                color: PbxTheme.colors.textMuted
                text: intake.limitNote
            }
        }
    }
}
