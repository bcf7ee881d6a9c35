import QtQuick
import Velloquin

// On phones every page sits in the minimised-call frame; the signed-in pages sit in the tab shell,
// the other pages cover it. The shell is loaded by address the first time someone is signed in (see
// VelloquinApp.qml).
MinimisedCallFrame {
    Loader {
        anchors.fill: parent
        source: AppRouter.inShell ? "PhoneShellLayout.qml" : "RoutedPage.qml"
    }
}
