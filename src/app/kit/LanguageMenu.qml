import QtQuick
import Velloquin

// The language in force as a two-letter code; a tap offers Polish and English. A choice (also the one in
// force) is stored by the locale controller and switches the whole application; dismissal changes
// nothing. nightSurface: drawn for the always-dark surfaces.
Item {
    id: menu

    property bool nightSurface: false
    readonly property color contentColour: nightSurface ? PbxTheme.colors.onNight : PbxTheme.colors.text

    function open() {
        const choices = [{ value: "pl", label: "Polski" }, { value: "en", label: "English" }]
        PbxDialogs.showPbxOptions(menu, choices, Texts.language, Texts.l10n.text("language"), {}).done.connect(
            function(choice) {
                if (choice)
                    Texts.select(choice.value)
            })
    }

    implicitWidth: Math.max(44, row.implicitWidth + 24)
    implicitHeight: 44
    activeFocusOnTab: true
    Accessible.role: Accessible.Button
    Accessible.name: Texts.l10n.text("language") + ": " + Texts.language
    Accessible.onPressAction: menu.open()
    Keys.onPressed: function(event) {
        if (event.key === Qt.Key_Return || event.key === Qt.Key_Enter || event.key === Qt.Key_Space) {
            event.accepted = true
            if (!event.isAutoRepeat)
                menu.open()
        }
    }

    HoverHandler { cursorShape: Qt.PointingHandCursor }
    TapHandler { onTapped: menu.open() }
    PbxFocusRing { shown: menu.activeFocus }

    Row {
        id: row

        anchors.centerIn: parent
        spacing: 6

        PbxText {
            objectName: "languageCode"
            anchors.verticalCenter: parent.verticalCenter
            textStyle: PbxTheme.type.labelLarge
            color: menu.contentColour
            text: Texts.language.toUpperCase()
            Accessible.ignored: true
        }
        PbxIcon {
            anchors.verticalCenter: parent.verticalCenter
            name: "chevron-down"
            size: 16
            color: menu.contentColour
        }
    }
}
