import QtQuick
import Velloquin

// A step's title and its lead paragraph.
Column {
    id: intro

    property string title
    property string body

    spacing: 8

    PbxText {
        width: intro.width
        wrapMode: Text.Wrap
        textStyle: PbxTheme.type.headlineMedium
        text: intro.title
        Accessible.role: Accessible.Heading
        Accessible.name: text
    }
    PbxText {
        width: intro.width
        wrapMode: Text.Wrap
        textStyle: PbxTheme.type.lead
        text: intro.body
    }
}
