import QtQuick
import Velloquin

// In place of chat and files while the collaboration link is unavailable: the empty state saying so,
// with the device's text for why ("certificateChanged": the PBX's certificate is not the one this
// device remembers; "noCertificate": the PBX has none to check an encrypted connection with).
EmptyStateView {
    id: view

    property string failure: "certificateChanged"

    icon: "shield-alert"
    title: Texts.l10n.text("collabLinkUnavailableTitle")
    body: Texts.l10n.device(view.failure === "noCertificate" ? "collabLinkNoCertificate"
                                                             : "collabLinkCertificateChanged")
}
