pragma Singleton
import QtQuick
import Velloquin

// The three pickers of the files area, each a kit panel whose done(value) reports the choice once
// (undefined when dismissed):
//   showFolderPicker(context, excludedId, title): {spaceId, parentId} (parentId "" is the space's top);
//   showNodeFilePicker(context, conversationName): the chosen files [{id, name, sizeBytes, mime,
//   hasThumbnail}], in the order chosen;
//   showConversationPicker(context): {id, name}.
QtObject {
    id: pickers

    // What the next browser is made with; it copies this on creation.
    property var pending: ({})
    property var forms: ({})

    function form(file) {
        if (!pickers.forms[file])
            pickers.forms[file] = Qt.createComponent(file)
        return pickers.forms[file]
    }
    function showFolderPicker(context, excludedId, title) {
        pickers.pending = { pickingFiles: false, excludedId: excludedId || "", title: title || "" }
        return PbxDialogs.showPbxPanel(context, pickers.form("NodeBrowser.qml"), Qt.size(520, 560))
    }
    function showNodeFilePicker(context, conversationName) {
        pickers.pending = { pickingFiles: true, excludedId: "", title: "", conversationName: conversationName || "" }
        return PbxDialogs.showPbxPanel(context, pickers.form("NodeBrowser.qml"))
    }
    function showConversationPicker(context) {
        return PbxDialogs.showPbxPanel(context, pickers.form("ConversationPick.qml"))
    }
}
