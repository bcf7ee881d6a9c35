import QtQuick
import Velloquin

// A label above a field: the label in labelLarge, a 6-pixel gap, the field.
Column {
    id: labeled

    property string label
    default property alias content: holder.data

    spacing: 6

    PbxText {
        textStyle: PbxTheme.type.labelLarge
        text: labeled.label
        Accessible.ignored: true
    }
    Item {
        id: holder

        width: labeled.width
        implicitWidth: childrenRect.width
        implicitHeight: childrenRect.height
    }
}
