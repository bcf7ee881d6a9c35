/*
 * Picks the notices for live messages and carries gateway events into navigation and push
 * registration. open() parks a request in m_pending and flush() turns it into a route; flush()
 * runs again when the collaboration status appears, so a click made too early waits in that slot.
 * sync() is reached from three sides: the permission answer, a token change and the link turning
 * ready. The coroutines are started detached and await their work through m_tasks.
 */
#include "features/chat/sync/chat_notifications.h"

#include "app/router/app_routes.h"
#include "core/app_foreground.h"
#include "core/detached_task.h"
#include "core/scope/observable.h"
#include "core/ui_thread.h"
#include "features/chat/data/chat_records.h"
#include "features/chat/data/collaboration_controller.h"
#include "features/chat/data/collaboration_link.h"
#include "features/chat/sync/chat_push_registration.h"
#include "features/chat/sync/conversation_controller.h"
#include "l10n/app_localizations.h"

namespace vq {

std::optional<ChatNotice> chatNoticeFor(const AppLocalizations &l10n, const Message &message,
                                        const std::optional<Conversation> &conversation,
                                        const std::optional<CollaborationStatus> &status,
                                        const std::optional<QString> &activeConversation, bool inCall)
{
    // Without a status or an actor nobody can be matched, so mentioned is false and a conversation
    // set to mentions raises no notice.
    std::optional<QString> me;
    if (status && status->actor)
        me = status->actor->id;
    const bool mentioned = me
        && std::any_of(message.mentions.cbegin(), message.mentions.cend(),
                       [&](const ActorRef &actor) { return actor.id == *me; });
    // A conversation that is not known here counts as notifying of everything, so its message can
    // still raise a notice.
    const NotifyLevel level = conversation ? conversation->notifyLevel : NotifyLevel::all;
    if (level == NotifyLevel::none || (level == NotifyLevel::mentions && !mentioned))
        return std::nullopt;
    if (activeConversation == message.conversationId || inCall)
        return std::nullopt;
    ChatNotice notice;
    if (!status || status->notificationPreview == NotificationPreview::generic) {
        notice.title = l10n.text(u"appTitle");
    } else {
        notice.title = message.author.displayName;
        // The check for an empty label avoids a trailing space: Anna with label 204 becomes Anna
        // 204, with an empty label just Anna.
        if (message.author.numberLabel && !message.author.numberLabel->isEmpty())
            notice.title += QLatin1Char(' ') + *message.author.numberLabel;
    }
    notice.body = l10n.text(mentioned ? u"chatNoticeMention" : u"chatNoticeMessage");
    return notice;
}

const Provider<ChatOpenLocation> chatOpenLocationProvider{
    "chatOpenLocationProvider", [](Scope &) -> std::shared_ptr<ChatOpenLocation> {
        // Throws until it is overridden, and chatNotificationsProvider reads it while building, so
        // the binding has to be in place before that.
        throw ScopeError("chatOpenLocationProvider is bound by the composition root");
    }};

ChatNotificationsController::ChatNotificationsController(Dependencies dependencies)
    : m_deps(std::move(dependencies))
{
    VQ_ASSERT_UI_THREAD();
    if (!m_deps.gateway || !m_deps.gateway->isAvailable())
        return;
    connect(m_deps.gateway, &ChatPushGateway::openRequested, this,
            [this](const ChatOpenRequest &request) { open(request); });
    connect(m_deps.gateway, &ChatPushGateway::tokenChanged, this, [this] {
        if (m_activated)
            runDetached(m_tasks(sync()), "Registering for chat pushes");
    });
    // The starting value is recorded so that flush() runs on the change from unknown to known, not
    // on each stateChanged. Losing the status sets the flag back and arms it again.
    m_knewStatus = statusKnown();
    connect(m_deps.collaboration, &CollaborationController::stateChanged, this, [this] {
        const bool known = statusKnown();
        if (known && !m_knewStatus)
            flush();
        m_knewStatus = known;
    });
    // A link that is ready from the start is no change and starts nothing here; runActivate()
    // covers that case once permission is granted.
    m_wasReady = std::holds_alternative<LinkReady>(m_deps.link->value());
    connect(m_deps.link, &ObservableBase::changed, this, [this] {
        const bool ready = std::holds_alternative<LinkReady>(m_deps.link->value());
        if (ready && !m_wasReady && m_activated)
            runDetached(m_tasks(sync()), "Registering for chat pushes");
        m_wasReady = ready;
    });
    const auto tell = [this] { runDetached(m_tasks(tellActive()), "Telling the gateway what is on screen"); };
    connect(m_deps.active, &ActiveConversation::changed, this, tell);
    if (m_deps.foreground)
        connect(m_deps.foreground, &ObservableBase::changed, this, tell);
    // Fetches a request the gateway may hold from before openRequested was connected above.
    runDetached(m_tasks(takePending()), "Taking a chat notice's pending request");
}

ChatNotificationsController::~ChatNotificationsController() = default;

bool ChatNotificationsController::statusKnown() const
{
    return m_deps.collaboration && m_deps.collaboration->state().status.has_value();
}

void ChatNotificationsController::activate()
{
    if (m_activated)
        return;
    // Set before the permission question is awaited, so a second call in the meantime cannot ask
    // twice.
    m_activated = true;
    if (m_deps.gateway && m_deps.gateway->isAvailable())
        runDetached(m_tasks(runActivate()), "Activating chat notices");
}

Task<> ChatNotificationsController::runActivate()
{
    bool granted = false;
    try {
        granted = co_await m_tasks(m_deps.gateway->requestPermission());
    } catch (const std::exception &) {
        co_return;
    }
    if (granted)
        co_await m_tasks(sync());
}

Task<> ChatNotificationsController::sync()
{
    // Points into the link's current value, which may be replaced while the coroutine is
    // suspended; do not use it after the await below.
    const auto *ready = std::get_if<LinkReady>(&m_deps.link->value());
    if (!ready || !ready->client || !m_deps.registration)
        co_return;
    try {
        co_await m_tasks(m_deps.registration->sync(*ready->client));
    } catch (const std::exception &) {
        // The chat works without pushes; the next trigger tries again.
    }
}

Task<> ChatNotificationsController::takePending()
{
    std::optional<ChatOpenRequest> request;
    try {
        request = co_await m_tasks(m_deps.gateway->takeOpenRequest());
    } catch (const std::exception &) {
        co_return;
    }
    if (request)
        open(*request);
}

Task<> ChatNotificationsController::tellActive()
{
    try {
        co_await m_tasks(m_deps.gateway->activeConversationChanged());
    } catch (const std::exception &) {
    }
}

void ChatNotificationsController::open(const ChatOpenRequest &request)
{
    // There is one slot: with two clicks before the status is known, the later one opens and the
    // earlier one is dropped.
    m_pending = request;
    flush();
}

void ChatNotificationsController::flush()
{
    if (!m_pending || !statusKnown())
        return;
    // The route is built before the reset because it reads m_pending, and the reset comes before
    // the callback so that a flush() triggered by the navigation cannot open the same request
    // twice.
    const QString location = AppRoutes::conversation(m_pending->conversationId);
    m_pending.reset();
    if (m_deps.open)
        m_deps.open(location);
}

const Provider<ChatNotificationsController> chatNotificationsProvider{
    "chatNotificationsProvider", [](Scope &scope) {
        ChatNotificationsController::Dependencies deps;
        deps.gateway = &scope.read(chatPushGatewayProvider);
        deps.collaboration = &scope.read(collaborationProvider);
        deps.link = &scope.read(collaborationLinkProvider);
        deps.active = &scope.read(activeConversationProvider);
        deps.foreground = &scope.read(appForegroundProvider);
        deps.registration = &scope.read(chatPushRegistrationProvider);
        deps.open = scope.read(chatOpenLocationProvider);
        return std::make_shared<ChatNotificationsController>(std::move(deps));
    }};

} // namespace vq
