import QtQuick
import Velloquin

// The page of the router's visible location, created afresh whenever that location changes; the
// route's arguments are the page's initial properties.
Item {
    id: routed
    objectName: "routedPage"

    property Item page: loader.item as Item

    function show() {
        loader.source = ""
        loader.setSource(AppRouter.pageUrl, AppRouter.arguments)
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
