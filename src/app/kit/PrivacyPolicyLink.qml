import QtQuick
import Velloquin

// Opens the privacy policy in the system's browser, in the section of the language in force. When the
// browser cannot be opened, a message names the page's address (after the message on screen, if any).
PbxButton {
    id: link

    kind: "text"
    text: Texts.l10n.text("privacyPolicy")
    onClicked: {
        if (!PbxKit.openPrivacyPolicy(Texts.language))
            PbxDialogs.queuePbxSnack(link, Texts.l10n.text("privacyPolicyOpenFailed",
                                                            { address: PbxKit.privacyPolicyShownAddress() }))
    }
}
