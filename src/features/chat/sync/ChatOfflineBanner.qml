import QtQuick
import Velloquin

// Above the chat screens while the chat has no link to the PBX: a neutral banner saying that messages
// go out when it returns (announced when it appears). Takes no space otherwise.
PbxInfoBanner {
    id: banner

    readonly property bool offline: ChatLinkStatus.offline

    visible: offline
    height: offline ? implicitHeight : 0
    icon: "wifi-off"
    title: Texts.l10n.text("chatOfflineBanner")
    Accessible.role: Accessible.AlertMessage

    PbxLiveRegion {
        target: banner
        text: banner.offline ? banner.title : ""
    }
}
