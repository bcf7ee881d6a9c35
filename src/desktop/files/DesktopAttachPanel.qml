import QtQuick
import Velloquin

// The desktop's "Attach from my files" as the composer opens it: a panel of 640 by 560 (less where the
// window is smaller) holding the attach dialog, which closes it with {kind: "nodes", nodes},
// {kind: "upload"}, {kind: "openFiles"} or nothing.
PbxPanel {
    id: form

    // The conversation's name.
    property string title

    objectName: "desktopAttachPanel"
    sheet: false
    desktopSize: Qt.size(640, 560)
    content: attach

    // The dialog reads this file's ids, which Qt 6.4's qmllint cannot see across a component's edge.
    // qmllint disable unqualified
    Component {
        id: attach

        DesktopAttachDialog {
            conversationTitle: form.title
            onFinished: choice => form.finish(choice)
        }
    }
    // qmllint enable unqualified
}
