import QtQuick
import Velloquin

// A message text with its mentions as bold names: in one's own message underlined in the bubble's text
// colour; otherwise a mention of the reader or of everyone in the normal text colour (the reader's also
// on the mention highlight), any other in the accent colour. pieces: [{text, id}] as the model cuts the
// text (id empty for plain text).
PbxText {
    id: mentioned

    property var pieces: []
    property string myActorId
    property bool own: false
    property color baseColor: PbxTheme.colors.text

    function escaped(text) {
        return text.replace(/&/g, "&amp;").replace(/</g, "&lt;").replace(/>/g, "&gt;").replace(/\n/g, "<br>")
    }
    function html() {
        let out = ""
        for (const piece of mentioned.pieces) {
            const text = mentioned.escaped(piece.text)
            if (piece.id === "") {
                out += text
                continue
            }
            let style = "font-weight:600;"
            if (mentioned.own) {
                style += "color:" + mentioned.baseColor + ";text-decoration:underline;"
            } else if (piece.id === mentioned.myActorId || piece.id === "all") {
                style += "color:" + PbxTheme.colors.text + ";"
                if (piece.id === mentioned.myActorId)
                    style += "background-color:" + PbxTheme.colors.primarySoft + ";"
            } else {
                style += "color:" + PbxTheme.colors.primary + ";"
            }
            out += "<span style=\"" + style + "\">" + text + "</span>"
        }
        return out
    }

    color: baseColor
    textFormat: Text.RichText
    wrapMode: Text.Wrap
    text: mentioned.html()
    Accessible.ignored: true
}
