import QtQuick
import Velloquin

// The phone line's status line. Each banner has its own grace, taken from the phone state when it
// appears.
PbxStatusLine {
    id: banner

    PhoneStatusLineModel { id: line }

    objectName: "phoneStatusBanner"
    message: line.label
    tone: line.tone
    busy: line.busy
    detail: line.detail
    actionLabel: line.retry ? Texts.l10n.text("phoneRetry") : ""
    onAction: line.retryLine()
}
