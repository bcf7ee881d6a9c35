import QtQuick
import QtQuick.Templates as T
import Velloquin

// A search field: a muted box with the search glyph; every change reports the whole text.
Rectangle {
    id: search

    property string hint
    property alias text: input.text
    property bool autofocus: false

    signal changed(string text)

    implicitWidth: 320
    implicitHeight: Math.max(44, input.implicitHeight)
    radius: 12
    color: PbxTheme.colors.muted
    border.width: input.activeFocus ? 2 : 1
    border.color: input.activeFocus ? PbxTheme.colors.focus : PbxTheme.colors.mutedEdge

    PbxIcon {
        x: 14
        anchors.verticalCenter: parent.verticalCenter
        name: "search"
        size: 20
        color: PbxTheme.colors.textMuted
    }
    // The templates' text field draws no placeholder of its own.
    PbxText {
        x: input.leftPadding
        anchors.verticalCenter: parent.verticalCenter
        width: parent.width - input.leftPadding - input.rightPadding
        visible: input.text.length === 0 && input.preeditText.length === 0
        textStyle: PbxTheme.type.bodyLarge
        color: PbxTheme.colors.textHint
        elide: Text.ElideRight
        text: search.hint
        Accessible.ignored: true
    }
    T.TextField {
        id: input

        anchors.fill: parent
        leftPadding: 40
        rightPadding: 14
        topPadding: 11
        bottomPadding: 11
        font: PbxTheme.type.bodyLarge.font
        color: PbxTheme.colors.text
        placeholderText: search.hint
        placeholderTextColor: PbxTheme.colors.textHint
        selectionColor: PbxTheme.colors.primarySoft
        selectedTextColor: PbxTheme.colors.text
        inputMethodHints: Qt.ImhNoPredictiveText
        background: null
        focus: search.autofocus
        Accessible.name: search.hint
        onTextEdited: search.changed(input.text)
    }
}
