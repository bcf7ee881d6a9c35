import QtQuick
import QtQuick.Layouts
import Velloquin

// The update row of the settings screen: the installed version, what the last check found, and a
// button that checks now or opens the update dialog while an update is pending.
RowLayout {
    id: row

    readonly property string phase: DesktopUpdates.phase
    readonly property string installed: DesktopUpdates.installedVersion
    readonly property string title: DesktopUpdates.supported && installed.length > 0 ? "Velloquin " + installed
                                                                                     : "Velloquin"
    readonly property string body: {
        if (!DesktopUpdates.supported)
            return installed.length > 0 ? Texts.l10n.text("updateVersionPlain", { installed: installed }) : ""
        if (!DesktopUpdates.configured)
            return Texts.l10n.text("updateNotConfigured")
        const checkedAt = DesktopUpdates.checkedAtText(Texts.language)
        if (phase === "checking")
            return Texts.l10n.text("updateChecking")
        if (phase === "upToDate" && checkedAt.length > 0)
            return Texts.l10n.text("updateUpToDate", { time: checkedAt })
        if (phase === "checkFailed")
            return Texts.l10n.text("updateCheckFailed")
        if (DesktopUpdates.pending && DesktopUpdates.hasOffer)
            return Texts.l10n.text("updateAvailableSentence", { v: DesktopUpdates.version })
        return Texts.l10n.text("updateAbout")
    }

    objectName: "desktopUpdateSettingsRow"
    spacing: 16

    ColumnLayout {
        Layout.fillWidth: true
        spacing: 2

        PbxText {
            Layout.fillWidth: true
            textStyle: PbxTheme.type.bodyLarge
            text: row.title
        }
        PbxText {
            objectName: "desktopUpdateSettingsBody"
            Layout.fillWidth: true
            visible: row.body.length > 0
            wrapMode: Text.Wrap
            color: PbxTheme.colors.textMuted
            text: row.body
        }
    }
    PbxButton {
        objectName: "desktopUpdateSettingsButton"
        visible: DesktopUpdates.supported && DesktopUpdates.configured
        small: true
        kind: DesktopUpdates.pending ? "filled" : "outlined"
        text: DesktopUpdates.pending ? Texts.l10n.text("updateButton") : Texts.l10n.text("updateCheckForUpdates")
        enabled: row.phase !== "checking"
        onClicked: {
            if (DesktopUpdates.pending)
                PbxDialogs.open("qrc:/qt/qml/Velloquin/desktop/updates/DesktopUpdateDialog.qml", row)
            else
                DesktopUpdates.checkNow()
        }
    }
}
