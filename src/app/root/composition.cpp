#include "app/root/composition.h"

#include "app/root/app_routing.h"
#include "app/text/texts.h"
#include "app/theme/theme_mode.h"
#include "core/detached_task.h"
#include "core/platform_capabilities.h"
#include "desktop/desktop_call_ui_gateway.h"
#include "desktop/desktop_chat_push_gateway.h"
#include "desktop/desktop_device_identity.h"
#include "desktop/desktop_file_gateway.h"
#include "desktop/preferences/desktop_preferences.h"
#include "desktop/sound/sound_devices.h"
#include "desktop/sound/sound_devices_dialog.h"
#include "desktop/system/desktop_system.h"
#include "desktop/tray/desktop_tray.h"
#include "desktop/window/desktop_window.h"
#include "features/auth/auth_controller.h"
#include "features/auth/authenticated_client.h"
#include "features/auth/session_end.h"
#include "features/chat/composer/composer_model.h"
#include "features/chat/conversation/conversation_screen_model.h"
#include "features/chat/data/chat_push_gateway.h"
#include "features/chat/data/collab_store_provider.h"
#include "features/chat/data/collaboration_wipe.h"
#include "features/chat/sync/chat_actions_binding.h"
#include "features/chat/sync/chat_controller.h"
#include "features/chat/sync/chat_notifications.h"
#include "features/chat/sync/chat_presence.h"
#include "features/chat/sync/chat_push_registration.h"
#include "features/chat/voice/voice_audio.h"
#include "features/connect/pairing_link_controller.h"
#include "features/dialer/call_views.h"
#include "features/files/file_gateway.h"
#include "features/files/transfers.h"
#include "features/phone/audio_device_choice.h"
#include "features/phone/network_watch.h"
#include "features/phone/phone_call_ui_gateway.h"
#include "features/phone/phone_controller.h"
#include "features/phone/phone_messages.h"

#include <QCoreApplication>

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
    // The chat data sees the session's client, the network's changes, and signs out on a refused session.
    overrides.bind(collabSessionProvider, [](Scope &scope) {
        auto session = std::make_shared<CollabSession>();
        auto *client = &scope.read(authenticatedClientProvider);
        CollabSession *target = session.get();
        QObject::connect(client, &AuthenticatedClient::changed, target,
                         [target, client] { target->setClient(client->client()); });
        QObject::connect(&scope.read(networkWatchProvider), &NetworkWatch::changed, target,
                         &CollabSession::networkChanged);
        QObject::connect(target, &CollabSession::unauthorized, target, [&scope] {
            runDetached(scope.read(authControllerProvider).sessionRejected(), "Signing out after a refused session");
        });
        session->setClient(client->client());
        return session;
    });
    // Desktops keep picked files where they are and open files through the desktop system; phones
    // move picked files into the upload folder.
    overrides.bind(fileGatewayProvider, [](Scope &scope) -> std::shared_ptr<FileGateway> {
        if (isDesktop(scope))
            return std::make_shared<DesktopFileGateway>(scope.share(desktopSystemProvider));
        return std::make_shared<IoFileGateway>(false);
    });
    // The collaboration wipe also empties the shared files' upload and download folders, and removes
    // voice recordings left in the temporary folder.
    overrides.bind(collabFilesWipeProvider, [](Scope &scope) {
        std::shared_ptr<FileGateway> files = scope.share(fileGatewayProvider);
        return std::make_shared<FilesWipe>([files]() -> Task<> {
            removeLeftoverVoiceRecordings();
            return files->wipe();
        });
    });
    // The transfer queue pauses while the phone shows its call screen.
    overrides.bind(callScreenShownProvider, [](Scope &scope) {
        auto shown = std::make_shared<Observable<bool>>(false);
        auto *phone = &scope.read(phoneControllerProvider);
        const auto follow = [value = shown.get(), phone] { value->set(phone->state().showsCallScreen()); };
        QObject::connect(phone, &PhoneController::stateChanged, shown.get(), follow);
        follow();
        return shown;
    });
    // Chat notices: system notices on desktops, silent or left out as the desktop preferences say at
    // the moment a message arrives.
    overrides.bind(chatPushGatewayProvider, [](Scope &scope) -> std::shared_ptr<ChatPushGateway> {
        if (!isDesktop(scope))
            return std::make_shared<NativeChatPushGateway>();
        std::shared_ptr<DesktopPreferencesController> preferences = scope.share(desktopPreferencesProvider);
        std::shared_ptr<DesktopClock> clock = scope.share(desktopClockProvider);
        return std::make_shared<DesktopChatPushGateway>(
            scope.share(desktopSystemProvider),
            [preferences, clock] { return preferences->state().quietAt(clock->now()); },
            [preferences] { return preferences->state().chatSound; });
    });
    // Desktops sign in and pair under the computer's name.
    overrides.bind(deviceIdentityProvider, [](Scope &scope) {
        const PlatformCapabilities platform = scope.read(platformCapabilitiesProvider);
        if (!platform.isDesktop())
            return std::make_shared<DeviceIdentityBuilder>([]() -> Task<DeviceIdentity> {
                co_return phoneDeviceIdentity(QString(), QString(), QCoreApplication::applicationVersion());
            });
        const bool mac = platform.os == AppOs::macos;
        return std::make_shared<DeviceIdentityBuilder>([mac] { return desktopDeviceIdentity(mac); });
    });
    // A clicked chat notice opens its conversation through the router.
    overrides.bind(chatOpenLocationProvider, [](Scope &scope) {
        AppRouter *router = &scope.read(appRouterProvider);
        return std::make_shared<ChatOpenLocation>([router](const QString &location) { router->go(location); });
    });
    // The areas below the chat open conversations, send and read the chat people through the chat
    // controller and the chat people directory.
    overrides.bind(chatActionsProvider, [](Scope &scope) -> std::shared_ptr<ChatActions> {
        return std::make_shared<ControllerChatActions>(scope.read(chatControllerProvider),
                                                       scope.watch(chatPresenceProvider));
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
    // Quitting ends the program only once the local store has written what it was given and closed.
    overrides.bind(desktopWindowProvider, [](Scope &scope) -> std::shared_ptr<DesktopWindow> {
        std::shared_ptr<CollabStore> store = scope.share(collabStoreProvider);
        return std::make_shared<QtDesktopWindow>(mainDesktopWindow(), [store] { return store->close(); });
    });
    // The tray's "dial" and "settings" go through the router.
    overrides.bind(desktopTrayNavigationProvider, [](Scope &scope) {
        auto navigation = std::make_shared<DesktopTrayNavigation>();
        AppRouter *router = &scope.read(appRouterProvider);
        navigation->go = [router](const QString &location) { router->go(location); };
        return navigation;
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
    // Calls on desktops use the microphone and speaker chosen in the preferences.
    overrides.bind(audioDeviceChoiceProvider, [](Scope &scope) {
        auto choice = std::make_shared<AudioDeviceChoice>();
        if (isDesktop(scope)) {
            std::shared_ptr<SoundSelection> selection = scope.share(soundSelectionProvider);
            choice->microphone = [selection] { return selection->microphone(); };
            choice->speaker = [selection] { return selection->speaker(); };
        }
        return choice;
    });
    // The call screen's Sound control opens the desktop's sound and devices dialog.
    overrides.bind(soundDevicePickerProvider, [](Scope &) {
        auto picker = std::make_shared<SoundDevicePicker>();
        picker->show = [](QObject *context) { showSoundDevicesDialog(context); };
        return picker;
    });
    // On desktops the composer's "From my files" opens the desktop's attach dialog.
    overrides.bind(composerDesktopAttachDialogProvider, [](Scope &scope) {
        return std::make_shared<Observable<QString>>(
            isDesktop(scope) ? QStringLiteral("qrc:/qt/qml/Velloquin/desktop/files/DesktopAttachPanel.qml")
                             : QString());
    });
    // On desktops an open conversation shows the desktop's header bar.
    overrides.bind(conversationDesktopHeaderProvider, [](Scope &scope) {
        return std::make_shared<Observable<QString>>(
            isDesktop(scope) ? QStringLiteral("qrc:/qt/qml/Velloquin/desktop/chat/DesktopConversationHeader.qml")
                             : QString());
    });
    return overrides;
}

} // namespace vq
