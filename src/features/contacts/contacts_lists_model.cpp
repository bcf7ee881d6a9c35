// The contacts lists both layouts share; see the header.
#include "features/contacts/contacts_lists_model.h"

#include "app/router/app_routes.h"
#include "app/text/texts.h"
#include "app/theme/pbx_theme.h"
#include "core/clock.h"
#include "core/ui_thread.h"
#include "features/chat/data/chat_actions.h"
#include "features/chat/data/collaboration_controller.h"
#include "features/phone/phone_controller.h"
#include "l10n/app_localizations.h"

#include <QQmlEngine>

namespace vq {

ContactsListsModel::ContactsListsModel(QObject *parent)
    : QObject(parent)
{
    VQ_ASSERT_UI_THREAD();
}

ContactsListsModel::Common ContactsListsModel::commonOf(Scope &scope)
{
    // The chat actions sit behind a callback so that gathering the inputs does not create them.
    // That callback keeps a reference to the scope, which must therefore outlive the result.
    return Common{
        scope.watch(teamProvider),
        scope.watch(colleaguePresenceProvider),
        scope.read(phoneControllerProvider),
        scope.read(collaborationProvider),
        [&scope]() -> ChatActions & { return scope.read(chatActionsProvider); },
        scope.read(textsProvider),
        scope.read(pbxThemeProvider),
        scope.share(clockProvider),
        scope.read(platformCapabilitiesProvider),
    };
}

ContactsListsModel::~ContactsListsModel()
{
    // A derived model's own members, the inputs among them, are already destroyed when this base
    // destructor runs, so m_common must not be touched here. A re-read left pending would call
    // into the destroyed model.
    if (m_timer && m_clock)
        m_clock->cancel(*m_timer);
}

void ContactsListsModel::componentComplete()
{
    auto *engine = qmlEngine(this);
    // A model that was handed its inputs earlier keeps them; wiring it again would connect every
    // signal twice.
    if (!engine || started())
        return;
    wire(Scope::of(*engine));
}

void ContactsListsModel::start(const Common &common)
{
    m_common = &common;
    m_clock = common.clock;
    connect(common.team.get(), &DirectoryList::changed, this, &ContactsListsModel::follow);
    connect(&common.phone, &PhoneController::stateChanged, this, &ContactsListsModel::changed);
    connect(&common.collaboration, &CollaborationController::stateChanged, this, [this] {
        followPeople();
        Q_EMIT changed();
    });
    // Covers chat that is usable from the outset; the handler above covers chat that becomes
    // usable later.
    followPeople();
    connect(&common.texts, &Texts::languageChanged, this, &ContactsListsModel::changed);
    connect(&common.theme, &PbxTheme::darkChanged, this, &ContactsListsModel::changed);
    // Runs the derived class's override, which reads its own inputs, so those must be stored
    // before start() is called.
    follow();
    scheduleReread();
}

const AppLocalizations &ContactsListsModel::l10n() const { return m_common->texts.l10n()->l10n(); }

bool ContactsListsModel::chatUsable() const
{
    const CollaborationState &collaboration = m_common->collaboration.state();
    // A newer notice closes chat until it is accepted: with version 2 accepted and version 3 in
    // the status, this is false.
    return collaboration.chatEnabled() && collaboration.status->actor
        && collaboration.acceptedNoticeVersion >= collaboration.status->notice.version;
}

bool ContactsListsModel::canDial() const { return m_common && m_common->phone.canDial(); }

void ContactsListsModel::followPeople()
{
    // The chat people are read only once chat is usable.
    if (m_followsPeople || !chatUsable())
        return;
    // Never cleared, because the collaboration state changes repeatedly and a second connection
    // would announce each people change twice.
    m_followsPeople = true;
    connect(&m_common->chat(), &ChatActions::peopleChanged, this, &ContactsListsModel::changed);
}

void ContactsListsModel::scheduleReread()
{
    m_timer = m_clock->schedule(rereadInterval, [this] {
        // The id that just fired is dropped and the next tick booked before reread() runs, so the
        // chain goes on whatever the re-read does.
        m_timer.reset();
        scheduleReread();
        reread();
    });
}

Task<ContactsListsModel::OpenedDirect> ContactsListsModel::openDirectConversation(QString personId)
{
    ChatActions &chat = m_common->chat();
    OpenedDirect opened;
    try {
        // Only an ApiException becomes a failure for the caller to show; other exceptions pass
        // through to whoever awaits. On a normal return exactly one of path and failure is set.
        const Conversation conversation = co_await m_tasks(chat.openDirect(personId));
        opened.path = AppRoutes::conversation(conversation.id);
    } catch (const ApiException &e) {
        opened.failure = e;
    }
    co_return opened;
}

} // namespace vq
