#include "app/root/composition.h"

#include "app/text/texts.h"
#include "app/theme/theme_mode.h"
#include "core/platform_capabilities.h"
#include "desktop/desktop_call_ui_gateway.h"
#include "desktop/preferences/desktop_preferences.h"
#include "desktop/window/desktop_window.h"
#include "features/auth/session_end.h"
#include "features/chat/chat_push_registration.h"
#include "features/chat/collaboration_wipe.h"
#include "features/connect/pairing_link_controller.h"
#include "features/phone/phone_call_ui_gateway.h"
#include "features/phone/phone_messages.h"

namespace vq {

namespace {

bool isDesktop(Scope &scope) { return scope.read(platformCapabilitiesProvider).isDesktop(); }

} // namespace

Scope::Overrides withApplicationBindings(Scope::Overrides overrides)
{
    // Sign-out and a new session forget the chat push registration and wipe the collaboration data.
    overrides.bind(sessionEndHooksProvider, [](Scope &scope) {
        auto hooks = std::make_shared<SessionEndHooks>();
        hooks->forgetChatPush = [&scope] { return scope.read(chatPushRegistrationProvider).forget(); };
        hooks->wipeCollaboration = [&scope] { return scope.read(collaborationWipeProvider)(); };
        return hooks;
    });
    // The desktop's preferences choose the theme; phones follow the system.
    overrides.bind(chosenThemeModeProvider, [](Scope &scope) {
        auto chosen = std::make_shared<Observable<ThemeMode>>(ThemeMode::system);
        if (isDesktop(scope)) {
            auto *preferences = &scope.read(desktopPreferencesProvider);
            chosen->set(preferences->themeMode());
            QObject::connect(preferences, &DesktopPreferencesController::themeModeChanged, chosen.get(),
                             [value = chosen.get(), preferences] { value->set(preferences->themeMode()); });
        }
        return chosen;
    });
    // An arriving pairing link raises the desktop window.
    overrides.bind(bringToFrontProvider, [](Scope &scope) {
        auto bringToFront = std::make_shared<BringToFront>();
        if (isDesktop(scope)) {
            auto *window = &scope.read(desktopWindowProvider);
            *bringToFront = [window] { return window->bringToFront(); };
        }
        return bringToFront;
    });
    overrides.bind(callUiGatewayProvider, [](Scope &scope) -> std::shared_ptr<CallUiGateway> {
        if (isDesktop(scope))
            return std::make_shared<DesktopCallUiGateway>();
        return std::make_shared<PhoneCallUiGateway>();
    });
    // The catalogue's QML face speaks the phone's wording.
    overrides.bind(areaWordingProvider, [](Scope &) {
        auto wording = std::make_shared<AreaWording>();
        wording->phoneError = [](const AppLocalizations &l10n, int error, const PlatformCapabilities &platform) {
            return phoneErrorMessage(l10n, static_cast<PhoneError>(error), platform);
        };
        wording->callProgress = [](const AppLocalizations &l10n, int status) {
            return callProgressLabel(l10n, static_cast<PhoneStatus>(status));
        };
        return wording;
    });
    return overrides;
}

} // namespace vq
