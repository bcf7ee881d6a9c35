#pragma once
// Makes the desktop's sound-device choice, shortcut table, commands, window mode, search and title bar
// status reachable from QML.

#include "app/kit/registration/from_scope.h"
#include "app/root/app_routing.h"
#include "app/text/locale_controller.h"
#include "core/platform_capabilities.h"
#include "desktop/calls/desktop_call_presenter.h"
#include "desktop/calls/desktop_call_views.h"
#include "desktop/chat/desktop_conversation_header.h"
#include "desktop/chrome/desktop_frame.h"
#include "desktop/chrome/title_bar_model.h"
#include "desktop/conferences/desktop_conferences.h"
#include "desktop/contacts/desktop_contacts_model.h"
#include "desktop/files/desktop_attach_model.h"
#include "desktop/files/desktop_folder_model.h"
#include "desktop/files/desktop_spaces_model.h"
#include "desktop/history/desktop_calls_views.h"
#include "desktop/queues/desktop_queues.h"
#include "desktop/search/desktop_search.h"
#include "desktop/settings/desktop_account.h"
#include "desktop/settings/desktop_settings_screen.h"
#include "desktop/shell/desktop_workspace.h"
#include "desktop/shortcuts/desktop_shortcut_table.h"
#include "desktop/signin/desktop_pairing.h"
#include "desktop/sound/sound_device_choice.h"
#include "desktop/voicemail/desktop_voicemail.h"
#include "features/auth/auth_controller.h"
#include "features/auth/authenticated_client.h"
#include "features/chat/calls/chat_unread.h"
#include "features/chat/data/collaboration_controller.h"
#include "features/phone/phone_controller.h"

#include <QJSEngine>
#include <QQmlEngine>
#include <QtQml/qqmlregistration.h>

namespace vq::qml {

// DesktopSound.reload(), DesktopSound.microphones, DesktopSound.chooseSpeaker(id) ...
struct SoundDeviceChoiceForeign {
    Q_GADGET
    QML_FOREIGN(vq::SoundDeviceChoiceModel)
    QML_NAMED_ELEMENT(DesktopSound)
    QML_SINGLETON
public:
    static vq::SoundDeviceChoiceModel *create(QQmlEngine *engine, QJSEngine *)
    {
        return fromScope(engine, soundDeviceChoiceProvider);
    }
};

// DesktopShortcuts.groups(PbxTheme.isMacDesktop)
struct DesktopShortcutTableForeign {
    Q_GADGET
    QML_FOREIGN(vq::DesktopShortcutTable)
    QML_NAMED_ELEMENT(DesktopShortcuts)
    QML_SINGLETON
public:
    static vq::DesktopShortcutTable *create(QQmlEngine *, QJSEngine *) { return new vq::DesktopShortcutTable; }
};

// DesktopCallPresenter.normal, DesktopCallPresenter.mode
struct DesktopCallPresenterForeign {
    Q_GADGET
    QML_FOREIGN(vq::DesktopCallPresenter)
    QML_NAMED_ELEMENT(DesktopCallPresenter)
    QML_SINGLETON
public:
    static vq::DesktopCallPresenter *create(QQmlEngine *engine, QJSEngine *)
    {
        return fromScope(engine, desktopCallPresenterProvider);
    }
};

// DesktopCallViews.elapsed(from, to), DesktopCallViews.panelLeft(width)
struct DesktopCallViewsForeign {
    Q_GADGET
    QML_FOREIGN(vq::DesktopCallViews)
    QML_NAMED_ELEMENT(DesktopCallViews)
    QML_SINGLETON
public:
    static vq::DesktopCallViews *create(QQmlEngine *, QJSEngine *) { return new vq::DesktopCallViews; }
};

// DesktopIncomingCardModel { name: ...; number: ... }  ... details
struct DesktopIncomingCardModelForeign {
    Q_GADGET
    QML_FOREIGN(vq::DesktopIncomingCardModel)
    QML_NAMED_ELEMENT(DesktopIncomingCardModel)
};

// DesktopCallPartyModel { number: ... }  ... name
struct DesktopCallPartyModelForeign {
    Q_GADGET
    QML_FOREIGN(vq::DesktopCallPartyModel)
    QML_NAMED_ELEMENT(DesktopCallPartyModel)
};

// DesktopCommands.runCommand(n), DesktopCommands.bindings(); one per engine, over the process's state.
struct DesktopCommandsForeign {
    Q_GADGET
    QML_FOREIGN(vq::DesktopCommands)
    QML_NAMED_ELEMENT(DesktopCommands)
    QML_SINGLETON
public:
    static vq::DesktopCommands *create(QQmlEngine *engine, QJSEngine *)
    {
        Scope &scope = Scope::of(*engine);
        return new vq::DesktopCommands({scope.read(authControllerProvider), scope.read(phoneControllerProvider),
                                        scope.read(collaborationProvider), scope.read(appRouterProvider),
                                        scope.read(platformCapabilitiesProvider),
                                        scope.read(localeControllerProvider)});
    }
};

// The global search dialog's side.
struct DesktopSearchModelForeign {
    Q_GADGET
    QML_FOREIGN(vq::DesktopSearchModel)
    QML_NAMED_ELEMENT(DesktopSearchModel)
};

// The title bar's call status.
struct DesktopTitleBarModelForeign {
    Q_GADGET
    QML_FOREIGN(vq::DesktopTitleBarModel)
    QML_NAMED_ELEMENT(DesktopTitleBarModel)
};

// The desktop conversation header's side.
struct DesktopConversationHeaderModelForeign {
    Q_GADGET
    QML_FOREIGN(vq::DesktopConversationHeaderModel)
    QML_NAMED_ELEMENT(DesktopConversationHeaderModel)
};

// The desktop contacts area's side.
struct DesktopContactsModelForeign {
    Q_GADGET
    QML_FOREIGN(vq::DesktopContactsModel)
    QML_NAMED_ELEMENT(DesktopContactsModel)
};

// The desktop list of places' side.
struct DesktopSpacesModelForeign {
    Q_GADGET
    QML_FOREIGN(vq::DesktopSpacesModel)
    QML_NAMED_ELEMENT(DesktopSpacesModel)
};

// The desktop folder view's side.
struct DesktopFolderModelForeign {
    Q_GADGET
    QML_FOREIGN(vq::DesktopFolderModel)
    QML_NAMED_ELEMENT(DesktopFolderModel)
};

// The desktop attach dialog's side.
struct DesktopAttachModelForeign {
    Q_GADGET
    QML_FOREIGN(vq::DesktopAttachModel)
    QML_NAMED_ELEMENT(DesktopAttachModel)
};

// DesktopWorkspace.chatLayout(location, width), DesktopWorkspace.showsCallScreen ...; one per engine,
// over the process's state.
struct DesktopWorkspaceForeign {
    Q_GADGET
    QML_FOREIGN(vq::DesktopWorkspace)
    QML_NAMED_ELEMENT(DesktopWorkspace)
    QML_SINGLETON
public:
    static vq::DesktopWorkspace *create(QQmlEngine *engine, QJSEngine *)
    {
        Scope &scope = Scope::of(*engine);
        return new vq::DesktopWorkspace({scope.read(phoneControllerProvider), scope.read(authControllerProvider),
                                         scope.read(authenticatedClientProvider), scope.read(collaborationProvider),
                                         scope.read(chatUnreadProvider), scope.read(appRouterProvider)});
    }
};

struct DesktopPhoneDockModelForeign {
    Q_GADGET
    QML_FOREIGN(vq::DesktopPhoneDockModel)
    QML_NAMED_ELEMENT(DesktopPhoneDockModel)
};

// The sign-in frame's and screens' models, each made by its view.
struct DesktopAuthFrameModelForeign {
    Q_GADGET
    QML_FOREIGN(vq::DesktopAuthFrameModel)
    QML_NAMED_ELEMENT(DesktopAuthFrameModel)
};

struct DesktopFirstRunModelForeign {
    Q_GADGET
    QML_FOREIGN(vq::DesktopFirstRunModel)
    QML_NAMED_ELEMENT(DesktopFirstRunModel)
};

struct DesktopLoginModelForeign {
    Q_GADGET
    QML_FOREIGN(vq::DesktopLoginModel)
    QML_NAMED_ELEMENT(DesktopLoginModel)
};

// The settings screen's and its account section's models, each made by its view.
struct DesktopSettingsModelForeign {
    Q_GADGET
    QML_FOREIGN(vq::DesktopSettingsModel)
    QML_NAMED_ELEMENT(DesktopSettingsModel)
};

struct DesktopAccountModelForeign {
    Q_GADGET
    QML_FOREIGN(vq::DesktopAccountModel)
    QML_NAMED_ELEMENT(DesktopAccountModel)
};

// DesktopCallsAreaModel { view: "history" }: the calls area's state and its sub-navigation's counts.
struct DesktopCallsAreaModelForeign {
    Q_GADGET
    QML_FOREIGN(vq::DesktopCallsAreaModel)
    QML_NAMED_ELEMENT(DesktopCallsAreaModel)
};

// DesktopCallDetailModel { extra: calls.detailExtra }: the calls area's call detail page.
struct DesktopCallDetailModelForeign {
    Q_GADGET
    QML_FOREIGN(vq::DesktopCallDetailModel)
    QML_NAMED_ELEMENT(DesktopCallDetailModel)
};

// DesktopConferencesViewModel { pageWidth: page.width }: the calls area's conference rooms.
struct DesktopConferencesViewModelForeign {
    Q_GADGET
    QML_FOREIGN(vq::DesktopConferencesViewModel)
    QML_NAMED_ELEMENT(DesktopConferencesViewModel)
};

// DesktopHistoryViewModel { missedOnly: ...; search: field.text }: the history table.
struct DesktopHistoryViewModelForeign {
    Q_GADGET
    QML_FOREIGN(vq::DesktopHistoryViewModel)
    QML_NAMED_ELEMENT(DesktopHistoryViewModel)
};

// DesktopVoicemailViewModel { }: the calls area's voicemail page.
struct DesktopVoicemailViewModelForeign {
    Q_GADGET
    QML_FOREIGN(vq::DesktopVoicemailViewModel)
    QML_NAMED_ELEMENT(DesktopVoicemailViewModel)
};

// DesktopWaveform { levels: pane.levels; progress: pane.progress }: a voicemail message's waveform.
struct DesktopWaveformForeign {
    Q_GADGET
    QML_FOREIGN(vq::DesktopWaveform)
    QML_NAMED_ELEMENT(DesktopWaveform)
};

// DesktopQueuesViewModel { }: the calls area's queues page.
struct DesktopQueuesViewModelForeign {
    Q_GADGET
    QML_FOREIGN(vq::DesktopQueuesViewModel)
    QML_NAMED_ELEMENT(DesktopQueuesViewModel)
};

} // namespace vq::qml
