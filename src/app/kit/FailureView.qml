import QtQuick
import Velloquin

// A load that failed, in place of a page's content: the error notice (announced) and, under it at the
// start, a small outlined "Try again" that runs `retry`; without one the button is disabled. The two
// scroll vertically, even when they fit, so that a pull-to-refresh around the view can be dragged.
Flickable {
    id: failure

    property string message
    // A function to call, or null.
    property var retry: null

    readonly property bool canRetry: typeof failure.retry === "function"

    implicitWidth: 360
    implicitHeight: column.implicitHeight + 48
    contentWidth: width
    contentHeight: column.implicitHeight + 48
    flickableDirection: Flickable.VerticalFlick
    boundsBehavior: Flickable.DragOverBounds
    clip: true

    Column {
        id: column

        x: 24
        y: 24
        width: failure.width - 48
        spacing: 16

        Notice {
            objectName: "failureNotice"
            width: parent.width
            isError: true
            message: failure.message
        }
        PbxButton {
            objectName: "failureRetry"
            kind: "outlined"
            small: true
            iconName: "rotate-cw"
            text: Texts.l10n.text("tryAgain")
            enabled: failure.canRetry
            onClicked: {
                const run = failure.retry
                if (typeof run === "function")
                    run()
            }
        }
    }
}
