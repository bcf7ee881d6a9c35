pragma ComponentBehavior: Bound
import QtQuick
import Velloquin

// The running video call in place of the call screen: the other person's picture full-bleed, the
// name with the video time and the not-recorded chip, the self view, the weak-link note and the
// controls. The time line redraws once a second while the view is shown.
Rectangle {
    id: view

    property string remoteName
    // The time line as of the last tick.
    property string elapsed: VideoViews.elapsedLine(CallViews.phone)
    readonly property var video: VideoViews.state
    readonly property bool remoteShown: view.video.remoteCameraOn && VideoViews.remoteStream.length > 0
    readonly property bool selfShown: view.video.cameraOn && VideoViews.localStream.length > 0

    // The view's deep night at the given opacity.
    function shade(alpha) {
        const deep = PbxTheme.colors.nightDeep;
        return Qt.rgba(deep.r, deep.g, deep.b, alpha);
    }

    objectName: "videoCallView"
    color: PbxTheme.colors.nightDeep

    PbxTimer {
        interval: 1000
        repeat: true
        running: view.visible
        onRunningChanged: view.elapsed = VideoViews.elapsedLine(CallViews.phone)
        onTriggered: view.elapsed = VideoViews.elapsedLine(CallViews.phone)
    }

    // The other person's picture, or the avatar when there is none.
    Item {
        id: picture

        objectName: "videoRemotePicture"
        anchors.fill: parent
        Accessible.role: Accessible.Graphic
        Accessible.name: Texts.l10n.text("videoCameraPicture", {"name": view.remoteName})

        Repeater {
            // A new surface for every stream change.
            model: view.remoteShown ? [view.video.streamsRevision] : []

            VideoSurface {
                required property int modelData

                objectName: "remote-" + modelData
                width: picture.width
                height: picture.height
                views: VideoViews
                stream: VideoViews.remoteStream
                mirror: false
            }
        }
        Column {
            anchors.centerIn: parent
            visible: !view.remoteShown
            spacing: 12

            PbxAvatar {
                anchors.horizontalCenter: parent.horizontalCenter
                size: 96
                square: true
                tone: "onBrand"
                name: view.remoteName
            }
            PbxText {
                objectName: "videoRemoteCameraOff"
                anchors.horizontalCenter: parent.horizontalCenter
                visible: !view.video.remoteCameraOn
                textStyle: PbxTheme.type.bodyMedium
                color: PbxTheme.colors.onNightMuted
                text: Texts.l10n.text("videoRemoteCameraOff")
            }
        }
    }

    // Over a bright picture the name, the time and the controls stay readable: the picture darkens
    // towards the top and the bottom edge.
    Rectangle {
        objectName: "videoTopShade"
        visible: view.remoteShown
        width: parent.width
        height: 200
        gradient: Gradient {
            GradientStop { position: 0; color: view.shade(0.72) }
            GradientStop { position: 1; color: view.shade(0) }
        }
    }
    Rectangle {
        objectName: "videoBottomShade"
        visible: view.remoteShown
        anchors.bottom: parent.bottom
        width: parent.width
        height: 180
        gradient: Gradient {
            GradientStop { position: 0; color: view.shade(0) }
            GradientStop { position: 1; color: view.shade(0.72) }
        }
    }

    Column {
        id: overlay

        anchors.fill: parent
        anchors.margins: 16
        spacing: 12

        Item {
            width: parent.width
            height: Math.max(names.implicitHeight, selfView.height)

            Column {
                id: names

                width: parent.width - selfView.width - 16
                spacing: 4

                PbxText {
                    objectName: "videoName"
                    width: parent.width
                    textStyle: PbxTheme.type.titleMedium
                    color: PbxTheme.colors.onNight
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    text: view.remoteName
                }
                PbxText {
                    objectName: "videoElapsed"
                    width: parent.width
                    textStyle: PbxTheme.type.tabular(PbxTheme.type.bodySmall)
                    color: PbxTheme.colors.onNightMuted
                    text: view.elapsed
                }
                Rectangle {
                    width: chipText.implicitWidth + 16
                    height: chipText.implicitHeight + 8
                    radius: height / 2
                    // The fill is translucent: laid on night, it reads the same over any picture.
                    color: PbxTheme.colors.night

                    Rectangle {
                        anchors.fill: parent
                        radius: parent.radius
                        color: PbxTheme.colors.nightFill
                    }
                    PbxText {
                        id: chipText

                        anchors.centerIn: parent
                        textStyle: PbxTheme.type.labelSmall
                        color: PbxTheme.colors.onNight
                        text: Texts.l10n.text("videoNotRecorded")
                    }
                }
            }
            // The self view.
            Rectangle {
                id: selfView

                objectName: "videoSelfView"
                anchors.right: parent.right
                width: 104
                height: 148
                radius: 16
                clip: true
                color: PbxTheme.colors.night
                border.width: 1
                border.color: PbxTheme.colors.nightOutline

                Repeater {
                    model: view.selfShown ? [view.video.streamsRevision] : []

                    VideoSurface {
                        required property int modelData

                        objectName: "local-" + modelData
                        x: 1
                        y: 1
                        width: selfView.width - 2
                        height: selfView.height - 2
                        views: VideoViews
                        stream: VideoViews.localStream
                        mirror: view.video.frontCamera
                    }
                }
                Column {
                    anchors.centerIn: parent
                    visible: !view.selfShown
                    spacing: 6

                    PbxIcon {
                        anchors.horizontalCenter: parent.horizontalCenter
                        name: view.video.cameraOn ? "video" : "video-off"
                        size: 22
                        color: PbxTheme.colors.onNightMuted
                    }
                    PbxText {
                        anchors.horizontalCenter: parent.horizontalCenter
                        visible: !view.video.cameraOn
                        textStyle: PbxTheme.type.labelSmall
                        color: PbxTheme.colors.onNightMuted
                        text: Texts.l10n.text("videoSelfCameraOff")
                    }
                }
                PbxText {
                    objectName: "videoSelfLabel"
                    x: 8
                    y: parent.height - height - 6
                    textStyle: PbxTheme.type.labelSmall
                    color: PbxTheme.colors.onNight
                    text: Texts.l10n.text("videoYou")
                }
            }
        }
        Rectangle {
            id: weak

            objectName: "videoWeakLink"
            visible: view.video.weakLink
            anchors.horizontalCenter: parent.horizontalCenter
            width: Math.min(420, parent.width)
            height: weakText.implicitHeight + 32
            radius: 16
            // Over the paused picture: the translucent fill laid on night.
            color: PbxTheme.colors.night
            Accessible.role: Accessible.StaticText
            Accessible.name: weakText.text

            Rectangle {
                anchors.fill: parent
                radius: parent.radius
                color: PbxTheme.colors.nightFill
                border.width: 1
                border.color: PbxTheme.colors.nightWarning
            }

            PbxLiveRegion {
                target: weak
                text: weak.visible ? weakText.text : ""
            }
            PbxText {
                id: weakText

                x: 16
                y: 16
                width: parent.width - 32
                textStyle: PbxTheme.type.bodyMedium
                color: PbxTheme.colors.onNight
                wrapMode: Text.Wrap
                text: Texts.l10n.text("videoWeakLink")
                Accessible.ignored: true
            }
        }
    }

    Flow {
        id: controls

        objectName: "videoControls"
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 32
        anchors.horizontalCenter: parent.horizontalCenter
        width: Math.min(parent.width - 32, controls.implicitRowWidth)
        spacing: 16
        readonly property real implicitRowWidth: controls.buttonsModel.length * 56 + (controls.buttonsModel.length - 1) * 16
        readonly property var buttonsModel: VideoViews.buttons(VideoViews.state, CallViews.phone)

        Repeater {
            model: controls.buttonsModel

            VideoButton {
                id: videoButton

                required property var modelData

                objectName: "videoButton-" + videoButton.modelData.id
                iconName: videoButton.modelData.icon
                label: videoButton.modelData.label
                toggled: videoButton.modelData.toggled
                danger: videoButton.modelData.danger
                actionable: videoButton.modelData.enabled
                onClicked: VideoViews.act(videoButton.modelData.id)
            }
        }
    }
}
