import QtQuick
import Velloquin

// The leading control of a page's top bar: no PaneScope above, a back button that goes back in the
// navigator (navigateBack); in a root pane, nothing; in another pane, a back button running the pane's
// own back.
Item {
    id: leading

    readonly property var scope: {
        for (let p = leading.parent; p; p = p.parent) {
            if (p.objectName === "paneScope")
                return p
        }
        return null
    }

    signal navigateBack()

    implicitWidth: button.visible ? 44 : 0
    implicitHeight: 44

    PbxButton {
        id: button

        objectName: "paneBack"
        visible: !leading.scope || !leading.scope.isRoot
        kind: "icon"
        iconName: "arrow-left"
        Accessible.name: Texts.l10n.text("back")
        onClicked: {
            if (leading.scope)
                leading.scope.back()
            else
                leading.navigateBack()
        }
    }
}
