import QtQuick

// The page of every workspace location in the desktop's route table: empty, as the shell builds what
// the location shows. The router keeps the location and its history with it.
Item {
    objectName: "desktopPanePage"
}
