import QtQuick
import Velloquin

// The page of the router's visible location, created afresh whenever that location changes; the
// route's arguments are the page's initial properties. A route that names a frame is shown in that
// frame, which shows the page inside itself.
Item {
    id: routed
    objectName: "routedPage"

    property Item page: loader.item as Item

    function show() {
        loader.source = ""
        if (AppRouter.frame.length > 0)
            loader.source = AppRouter.pageUrlOf(AppRouter.frame)
        else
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
