#include "features/chat/list/chat_list_model.h"

#include "app/router/app_routes.h"
#include "app/text/messages.h"
#include "app/text/text_formats.h"
#include "app/text/texts.h"
#include "app/theme/pbx_colors.h"
#include "core/clock.h"
#include "core/detached_task.h"
#include "core/ui_thread.h"
#include "features/chat/calls/chat_call_texts.h"
#include "features/chat/calls/chat_calls.h"
#include "features/chat/data/collaboration_controller.h"
#include "features/chat/data/collaboration_link.h"
#include "features/chat/find/mentions_controller.h"
#include "features/chat/sync/chat_controller.h"
#include "features/chat/sync/chat_notifications.h"
#include "features/chat/sync/chat_presence.h"
#include "features/chat/sync/chat_typing.h"
#include "features/chat/sync/conversation_controller.h"
#include "features/chat/timeline/chat_formats.h"
#include "features/chat/timeline/timeline.h"
#include "features/contacts/directory.h"
#include "l10n/app_localizations.h"

#include <QQmlEngine>

namespace vq {

ChatListModel::ChatListModel(QObject *parent)
    : QObject(parent)
{
    VQ_ASSERT_UI_THREAD();
}

ChatListModel::~ChatListModel() = default;

void ChatListModel::componentComplete()
{
    auto *engine = qmlEngine(this);
    if (!engine || m_in)
        return;
    setInputs(inputsOf(Scope::of(*engine)));
}

ChatListModel::Inputs ChatListModel::inputsOf(Scope &scope)
{
    Watch<RecentCallsController> recent = scope.watch(recentCallsProvider);
    Watch<Team> team = scope.watch(teamProvider);
    Watch<Observable<MissedCallCounts>> missed = scope.watch(missedCallsUnreadProvider);
    auto leases =
        std::make_shared<std::tuple<Watch<RecentCallsController>, Watch<Team>, Watch<Observable<MissedCallCounts>>>>(
            recent, team, missed);
    return Inputs{
        scope.read(collaborationProvider),
        scope.read(collaborationLinkProvider),
        scope.read(chatControllerProvider),
        scope.watch(chatPresenceProvider),
        scope.read(chatTypingProvider),
        scope.read(activeConversationProvider),
        scope.read(textsProvider),
        scope.share(clockProvider),
        scope.read(platformCapabilitiesProvider),
        &scope.read(mentionsProvider),
        recent.get(),
        team.get(),
        missed.get(),
        &scope.read(chatNotificationsProvider),
        std::move(leases),
    };
}

void ChatListModel::setInputs(Inputs inputs)
{
    m_in.emplace(std::move(inputs));
    connect(&m_in->collaboration, &CollaborationController::stateChanged, this, &ChatListModel::changed);
    connect(&m_in->link, &ObservableBase::changed, this, &ChatListModel::changed);
    connect(&m_in->chat, &ChatController::stateChanged, this, &ChatListModel::changed);
    connect(m_in->people.get(), &ChatPresenceController::stateChanged, this, &ChatListModel::changed);
    connect(&m_in->typing, &ChatTypingController::stateChanged, this, &ChatListModel::changed);
    connect(&m_in->active, &ActiveConversation::changed, this, &ChatListModel::changed);
    connect(&m_in->texts, &Texts::languageChanged, this, &ChatListModel::changed);
    if (m_in->mentions)
        connect(m_in->mentions, &MentionsController::stateChanged, this, &ChatListModel::changed);
    if (m_in->recent)
        connect(m_in->recent, &RecentCallsController::stateChanged, this, &ChatListModel::changed);
    if (m_in->team)
        connect(m_in->team, &DirectoryList::changed, this, &ChatListModel::changed);
    if (m_in->missed)
        connect(m_in->missed, &ObservableBase::changed, this, &ChatListModel::changed);
    // Chat notices start once the list has been shown, if it still is then.
    if (ChatNotificationsController *notifications = m_in->notifications)
        QMetaObject::invokeMethod(
            this, [notifications] { notifications->activate(); }, Qt::QueuedConnection);
    Q_EMIT changed();
}

const AppLocalizations &ChatListModel::l10n() const { return m_in->texts.l10n()->l10n(); }

QString ChatListModel::shows() const
{
    if (!m_in)
        return QStringLiteral("list");
    const CollaborationState &collaboration = m_in->collaboration.state();
    if (collaboration.noticeUnseen())
        return QStringLiteral("notice");
    if (!collaboration.status || !collaboration.status->actor)
        return QStringLiteral("noPerson");
    if (std::holds_alternative<LinkUnavailable>(m_in->link.value()))
        return QStringLiteral("linkUnavailable");
    return QStringLiteral("list");
}

QString ChatListModel::linkFailure() const
{
    if (m_in) {
        if (const auto *unavailable = std::get_if<LinkUnavailable>(&m_in->link.value()))
            return pbxLinkFailureName(unavailable->failure);
    }
    return QStringLiteral("certificateChanged");
}

QString ChatListModel::content() const
{
    if (!m_in)
        return QStringLiteral("skeleton");
    const ChatState &chat = m_in->chat.state();
    if (!chat.loaded && !chat.failed)
        return QStringLiteral("skeleton");
    if (chat.conversations.isEmpty())
        return chat.failed ? QStringLiteral("failed") : QStringLiteral("empty");
    return matching().isEmpty() ? QStringLiteral("noMatch") : QStringLiteral("rows");
}

QString ChatListModel::failureText() const
{
    if (!m_in)
        return {};
    return l10n().text(m_in->chat.state().link == ChatLink::offline ? u"chatListOffline" : u"chatListFailed");
}

QString ChatListModel::noMatchText() const
{
    return m_in ? l10n().text(u"chatNoMatch", {{QStringLiteral("query"), m_query.trimmed()}}) : QString();
}

QList<Conversation> ChatListModel::matching() const
{
    QList<Conversation> out;
    for (const Conversation &conversation : m_in->chat.state().conversations) {
        if (conversationMatches(conversation, m_query))
            out.append(conversation);
    }
    if (!m_in->recent || m_in->recent->state().calls.isEmpty())
        return out;
    // With calls, the newest activity first: the newer call's start, else the last message's, else the
    // last change; equal activities keep the list's order.
    QList<std::pair<Timestamp, qsizetype>> activity;
    activity.reserve(out.size());
    for (qsizetype i = 0; i < out.size(); ++i) {
        const Conversation &conversation = out[i];
        Timestamp at = conversation.updatedAt;
        if (const auto call = newerCall(conversation))
            at = call->startedAt;
        else if (conversation.lastMessage)
            at = conversation.lastMessage->createdAt;
        activity.append({at, i});
    }
    std::stable_sort(activity.begin(), activity.end(), [](const auto &a, const auto &b) { return a.first > b.first; });
    QList<Conversation> sorted;
    sorted.reserve(out.size());
    for (const auto &[at, index] : activity)
        sorted.append(out[index]);
    return sorted;
}

QList<TeamMember> ChatListModel::colleagues() const
{
    return m_in->team ? m_in->team->state().value.value_or(QList<TeamMember>{}) : QList<TeamMember>{};
}

std::optional<ActorKind> ChatListModel::myKind() const
{
    if (const auto &status = m_in->collaboration.state().status; status && status->actor)
        return status->actor->kind;
    return std::nullopt;
}

std::optional<HistoryCall> ChatListModel::newerCall(const Conversation &conversation) const
{
    if (!m_in->recent)
        return std::nullopt;
    const RecentCalls &recent = m_in->recent->state();
    return newerCallThanMessage(conversation, myKind(), recent.calls, recent.contentFrom, colleagues());
}

QVariantList ChatListModel::rows() const
{
    QVariantList out;
    if (!m_in)
        return out;
    for (const Conversation &conversation : matching())
        out.append(row(conversation));
    return out;
}

QVariantMap ChatListModel::row(const Conversation &conversation) const
{
    const AppLocalizations &texts = l10n();
    const ChatState &chat = m_in->chat.state();
    const bool desktop = m_in->platform.isDesktop();
    const bool group = conversation.kind == ConversationKind::group;
    const bool sendFailed = std::any_of(chat.outbox.begin(), chat.outbox.end(), [&](const OutboxEntry &e) {
        return e.conversationId == conversation.id && e.failed;
    });
    const QList<ActorRef> typers = typersOf(m_in->typing.state(), conversation.id, std::nullopt, true);
    const bool typing = !typers.isEmpty() && !sendFailed;
    std::optional<QString> ownName;
    if (const auto &status = m_in->collaboration.state().status; status && status->actor)
        ownName = status->actor->displayName;
    const std::optional<HistoryCall> call = newerCall(conversation);
    const qint64 unread = conversation.unread;
    const qint64 missed = m_in->missed ? m_in->missed->value().value(conversation.id, 0) : 0;
    const qint64 count = unread + missed;
    const bool muted = conversation.notifyLevel != NotifyLevel::all;
    const bool emphasised = count > 0 && !muted;
    const bool missedMark = call && call->missed() && !sendFailed && !typing;
    QString preview;
    if (call && !sendFailed && !typing)
        preview = chatCallPreview(texts, *call);
    else
        preview = previewLine(texts, conversation, sendFailed, typing ? typers : QList<ActorRef>{}, ownName);
    QString time;
    if (call)
        time = formatListTime(texts, toDateTime(call->startedAt), m_in->clock->now());
    else if (conversation.lastMessage)
        time = formatListTime(texts, toDateTime(conversation.lastMessage->createdAt), m_in->clock->now());
    QString callIcon;
    if (call && !sendFailed && !typing)
        callIcon = missedMark
            ? QStringLiteral("missed")
            : (call->flow == CallFlow::outgoing ? QStringLiteral("outgoing") : QStringLiteral("incoming"));

    TeamPresence presence = TeamPresence::unknown;
    if (!group && conversation.peer) {
        if (const auto person = m_in->people->byId(conversation.peer->id))
            presence = person->presence;
    }
    const std::optional<QString> number = conversation.peer ? conversation.peer->numberLabel : std::nullopt;

    QStringList spoken{conversation.displayName()};
    if (number && !number->isEmpty())
        spoken << texts.text(u"chatNumberSpoken", {{QStringLiteral("number"), *number}});
    if (presence != TeamPresence::unknown)
        spoken << presenceStyle(texts, PbxColorSet::light(), presence).label;
    if (unread > 0)
        spoken << texts.plural(u"chatUnreadMessages", unread);
    if (missed > 0)
        spoken << chatMissedCallsLabel(texts, missed);
    if (muted)
        spoken << texts.text(u"chatMuted");
    spoken << preview;
    if (!time.isEmpty())
        spoken << time;

    QString tone = QStringLiteral("muted");
    if (sendFailed)
        tone = QStringLiteral("failed");
    else if (typing)
        tone = QStringLiteral("typing");
    else if (missedMark)
        tone = QStringLiteral("missed");
    else if (emphasised)
        tone = QStringLiteral("strong");

    return QVariantMap{
        {QStringLiteral("id"), conversation.id},
        {QStringLiteral("name"), conversation.displayName()},
        {QStringLiteral("number"), desktop ? QString() : number.value_or(QString())},
        {QStringLiteral("group"), group},
        {QStringLiteral("presence"), presenceName(presence)},
        {QStringLiteral("time"), time},
        {QStringLiteral("preview"), preview},
        {QStringLiteral("tone"), tone},
        {QStringLiteral("emphasised"), emphasised},
        {QStringLiteral("call"), callIcon},
        {QStringLiteral("count"), count},
        {QStringLiteral("muted"), muted},
        {QStringLiteral("sendFailed"), sendFailed},
        {QStringLiteral("selected"), desktop && m_in->active.id() == conversation.id},
        {QStringLiteral("accessibleName"), spoken.join(QStringLiteral(", "))},
    };
}

void ChatListModel::setMentions(bool on)
{
    if (on == m_mentions)
        return;
    m_mentions = on;
    Q_EMIT changed();
}

bool ChatListModel::showsFilter() const
{
    return m_in && !m_in->platform.isDesktop() && !m_mentions && !m_in->chat.state().conversations.isEmpty();
}

int ChatListModel::mentionsCount() const
{
    return m_in && m_in->mentions ? int(std::min<qint64>(m_in->mentions->state().unread, INT_MAX)) : 0;
}

QString ChatListModel::mentionsSpoken() const
{
    return m_in ? l10n().plural(u"chatMentionsUnread", mentionsCount()) : QString();
}

void ChatListModel::search(const QString &typed)
{
    if (typed == m_query)
        return;
    m_query = typed;
    Q_EMIT changed();
}

void ChatListModel::refresh()
{
    if (m_in)
        runDetached(m_in->chat.refreshConversations(), "Refreshing the conversations");
}

void ChatListModel::loadMore()
{
    if (m_in)
        runDetached(m_in->chat.loadMoreConversations(), "Loading more conversations");
}

void ChatListModel::open(const QString &conversationId) { Q_EMIT navigate(AppRoutes::conversation(conversationId)); }

} // namespace vq
