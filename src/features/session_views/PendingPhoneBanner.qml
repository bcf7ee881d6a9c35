import QtQuick
import Velloquin

// Another phone or computer of the number that waits for confirmation, with Confirm and Disconnect.
// The outcome of either is shown as a snack message while the banner is still shown.
Item {
    id: banner

    property string deviceId
    property bool compact: false
    // Inset by 20 left and right and 12 above.
    property bool padded: false

    objectName: "pendingPhoneBanner"
    implicitWidth: 360
    implicitHeight: card.implicitHeight + (padded ? 12 : 0)

    DeviceTrustModel {
        id: trust

        deviceId: banner.deviceId
        compact: banner.compact
        onDone: function(message) { PbxDialogs.showPbxSnack(banner, message) }
    }

    function revoke() {
        const form = PbxDialogs.showPbxConfirm(banner, trust.revokeMessage, Texts.l10n.text("cancel"),
                                               Texts.l10n.text("disconnect"), trust.revokeTitle)
        if (form)
            form.done.connect(function(ok) { if (ok === true) trust.revoke() })
    }

    PbxLiveRegion {
        target: card
        text: card.title + ". " + card.body
    }
    PbxDecisionBanner {
        id: card

        x: banner.padded ? 20 : 0
        y: banner.padded ? 12 : 0
        width: parent.width - (banner.padded ? 40 : 0)
        icon: "smartphone"
        tone: "warning"
        compact: banner.compact
        title: trust.title
        body: trust.text

        PbxButton {
            objectName: "confirmDeviceButton"
            small: true
            enabled: !trust.busy
            text: Texts.l10n.text("confirm")
            onClicked: trust.confirm()
        }
        PbxButton {
            objectName: "revokeDeviceButton"
            small: true
            kind: "outlined"
            enabled: !trust.busy
            text: Texts.l10n.text("disconnect")
            onClicked: banner.revoke()
        }
    }
}
