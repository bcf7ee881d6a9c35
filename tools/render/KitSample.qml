import QtQuick
import Velloquin

// The controls of the kit in every state, for a look at both themes.
Rectangle {
    color: PbxTheme.colors.background

    Column {
        x: 24
        y: 24
        spacing: 16

        PbxText { textStyle: PbxTheme.type.headlineMedium; text: "Headline 0123456789" }
        PbxText { textStyle: PbxTheme.type.lead; text: "Lead paragraph under a title, 1111 and 8888 line up." }
        PbxText { textStyle: PbxTheme.type.technical; text: "pbx.example.com  AB:CD:EF:01" }
        PbxText { textStyle: PbxTheme.type.groupHeader; text: "GROUP HEADER" }

        // Buttons of one width, so that each stands at a known place: x = 24 + 132 * n.
        Row {
            spacing: 12
            PbxButton { width: 120; text: "Filled"; iconName: "phone" }
            PbxButton { width: 120; text: "Disabled"; enabled: false }
            PbxButton { width: 120; kind: "outlined"; text: "Outlined" }
            PbxButton { width: 120; kind: "text"; text: "Text" }
            PbxButton { width: 120; destructive: true; text: "Sign out" }
            PbxButton { kind: "icon"; iconName: "square-pen" }
            PbxButton { small: true; text: "Small" }
        }

        Row {
            spacing: 12
            PbxTextField { label: "Number"; text: "201" }
            PbxTextField { label: "App password"; helperText: "From the employee portal" }
            PbxTextField { label: "PBX address"; text: "pbx"; errorText: "Enter a full address" }
            PbxTextField { hint: "Search"; enabled: false }
        }

        Row {
            spacing: 24
            PbxSwitch { checked: true }
            PbxSwitch { checked: false }
            PbxProgressBar { anchors.verticalCenter: parent.verticalCenter; value: 0.4 }
            PbxCard {
                width: 200
                height: 64
                Column {
                    anchors.fill: parent
                    PbxText { x: 16; height: 31; textStyle: PbxTheme.type.titleSmall; text: "Card row" }
                    PbxDivider { width: parent.width; inset: 16 }
                    PbxText { x: 16; height: 32; textStyle: PbxTheme.type.bodyMedium; text: "Second row" }
                }
            }
        }

        Row {
            spacing: 16
            Repeater {
                model: ["message-square", "phone", "users", "folder", "user"]
                PbxIcon { required property string modelData; name: modelData }
            }
            PbxSpinner {}
        }
    }
}
