import QtQuick
import Velloquin

// The three pickers of the files area, each a kit panel whose done(value) reports the choice once
// (undefined when dismissed). A screen holds one (FilesPickers { id: pickers }) and calls:
//   showFolderPicker(context, excludedId, title): {spaceId, parentId} (parentId "" is the space's top);
//   showNodeFilePicker(context, conversationName): the chosen files [{id, name, sizeBytes, mime,
//   hasThumbnail}], in the order chosen;
//   showConversationPicker(context): {id, name}.
QtObject {
    id: pickers

    // What the next browser is made with.
    property var pending: ({})

    // The components read this object's id, which Qt 6.4's qmllint cannot see across a component's edge.
    // qmllint disable unqualified
    property Component browser: Component {
        NodeBrowser {
            pickingFiles: pickers.pending.pickingFiles === true
            excludedId: pickers.pending.excludedId || ""
            pickerTitle: pickers.pending.title || ""
            conversationName: pickers.pending.conversationName || ""
        }
    }
    // qmllint enable unqualified
    property Component conversations: Component {
        ConversationPick {}
    }

    function showFolderPicker(context, excludedId, title) {
        pickers.pending = { pickingFiles: false, excludedId: excludedId || "", title: title || "" }
        return PbxDialogs.showPbxPanel(context, pickers.browser, Qt.size(520, 560))
    }
    function showNodeFilePicker(context, conversationName) {
        pickers.pending = { pickingFiles: true, excludedId: "", title: "", conversationName: conversationName || "" }
        return PbxDialogs.showPbxPanel(context, pickers.browser)
    }
    function showConversationPicker(context) {
        return PbxDialogs.showPbxPanel(context, pickers.conversations)
    }
}
