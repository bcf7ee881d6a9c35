import QtQuick
import Velloquin

// The page of the router's visible location, created afresh whenever that location changes; in the
// frame its route names (which shows the page inside itself) when it names one.
Item {
    id: routed
    objectName: "routedPage"

    property Item page: loader.item as Item

    function show() {
        loader.source = ""
        loader.source = AppRouter.frame.length > 0 ? AppRouter.pageUrlOf(AppRouter.frame) : AppRouter.pageUrl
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
