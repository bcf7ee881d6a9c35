// The platform ports of video: camera permission and keeping the screen awake.

#include "core/platform_capabilities.h"
#include "features/phone/video/video_call_engine.h"

namespace vq {

namespace {
// The application identifier the native plug-ins name their channels after.
const QString applicationId = QStringLiteral("velloquin");
} // namespace

// This edition has no phone permission dialog to ask: a phone form refuses, a desktop allows at once
// (the system's own privacy setting then decides whether a camera opens).
Task<CameraAccess> PlatformCameraPermission::request()
{
    co_return m_phone ? CameraAccess::Denied : CameraAccess::Granted;
}

// No native call plug-in exists in this edition, so there is nothing to call: a missing plug-in is
// swallowed, on phones as on the desktop.
Task<> NativeScreenAwakeGateway::keepOn(bool) { co_return; }

const Provider<CameraPermission> cameraPermissionProvider{"cameraPermissionProvider", [](Scope &scope) {
                                                              return std::make_shared<PlatformCameraPermission>(
                                                                  scope.read(platformCapabilitiesProvider).isPhone());
                                                          }};

const Provider<ScreenAwakeGateway> screenAwakeGatewayProvider{
    "screenAwakeGatewayProvider", [](Scope &scope) {
        const AppOs os = scope.read(platformCapabilitiesProvider).os;
        QString channel;
        if (os == AppOs::ios)
            channel = applicationId + QStringLiteral("/call_ui");
        else if (os == AppOs::android)
            channel = applicationId + QStringLiteral("/lock_screen");
        return std::make_shared<NativeScreenAwakeGateway>(channel);
    }};

} // namespace vq
