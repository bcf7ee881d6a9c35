import QtQuick
import Velloquin

// The page of the router's visible location, created afresh whenever that location changes.
Item {
    id: routed
    objectName: "routedPage"

    property Item page: loader.item as Item

    function show() {
        loader.source = ""
        loader.source = AppRouter.pageUrl
    }

    Loader {
        id: loader
        anchors.fill: parent
    }

    Connections {
        target: AppRouter
        function onLocationChanged() { routed.show() }
    }

    Component.onCompleted: show()
}
