#pragma once
// Makes the desktop's sound-device choice, shortcut table, commands, window mode and search reachable
// from QML.

#include "app/kit/registration/from_scope.h"
#include "app/root/app_routing.h"
#include "app/text/locale_controller.h"
#include "core/platform_capabilities.h"
#include "desktop/calls/desktop_call_presenter.h"
#include "desktop/desktop_calls_views.h"
#include "desktop/desktop_conferences.h"
#include "desktop/desktop_frame.h"
#include "desktop/desktop_search.h"
#include "desktop/shell/desktop_workspace.h"
#include "desktop/shortcuts/desktop_shortcut_table.h"
#include "desktop/sound/sound_device_choice.h"
#include "features/auth/auth_controller.h"
#include "features/auth/authenticated_client.h"
#include "features/chat/chat_unread.h"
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

} // namespace vq::qml
