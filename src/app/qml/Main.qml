import QtQuick
import QtQuick.Controls.Basic

ApplicationWindow {
    id: window
    title: "Velloquin"
    width: 1280
    height: 800
    minimumWidth: 360
    minimumHeight: 480
    visible: true
}
