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
    , m_rows(new ConversationRows([this](const QString &id) { return rowOf(id); }, this))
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
    const auto everyRow = [this] {
        touchEvery();
        Q_EMIT changed();
    };
    connect(&m_in->collaboration, &CollaborationController::stateChanged, this, everyRow);
    connect(&m_in->link, &ObservableBase::changed, this, &ChatListModel::changed);
    connect(&m_in->chat, &ChatController::listChanged, this, [this](const ChatListChange &change) {
        if (change.whole) {
            m_touchedList = true;
            schedule();
        }
        touch(change.ids);
    });
    connect(&m_in->chat, &ChatController::stateChanged, this, &ChatListModel::changed);
    connect(m_in->people.get(), &ChatPresenceController::stateChanged, this, &ChatListModel::touchEvery);
    // Only the conversations whose typers changed.
    connect(&m_in->typing, &ChatTypingController::stateChanged, this, [this] {
        const TypingState &now = m_in->typing.state();
        QSet<QString> ids;
        for (auto it = m_typing.cbegin(); it != m_typing.cend(); ++it) {
            if (now.value(it.key()) != it.value())
                ids.insert(it.key());
        }
        for (auto it = now.cbegin(); it != now.cend(); ++it) {
            if (!m_typing.contains(it.key()))
                ids.insert(it.key());
        }
        m_typing = now;
        touch(ids);
    });
    connect(&m_in->active, &ActiveConversation::changed, this, [this] {
        touch({m_active, m_in->active.id().value_or(QString())});
        m_active = m_in->active.id().value_or(QString());
    });
    connect(&m_in->texts, &Texts::languageChanged, this, everyRow);
    if (m_in->mentions)
        connect(m_in->mentions, &MentionsController::stateChanged, this, &ChatListModel::changed);
    if (m_in->recent)
        connect(m_in->recent, &RecentCallsController::stateChanged, this, everyRow);
    if (m_in->team)
        connect(m_in->team, &DirectoryList::changed, this, everyRow);
    if (m_in->missed) {
        connect(m_in->missed, &ObservableBase::changed, this, [this] {
            const MissedCallCounts &now = m_in->missed->value();
            QSet<QString> ids;
            for (auto it = m_missed.cbegin(); it != m_missed.cend(); ++it) {
                if (now.value(it.key()) != it.value())
                    ids.insert(it.key());
            }
            for (auto it = now.cbegin(); it != now.cend(); ++it) {
                if (m_missed.value(it.key()) != it.value())
                    ids.insert(it.key());
            }
            m_missed = now;
            touch(ids);
        });
        m_missed = m_in->missed->value();
    }
    m_typing = m_in->typing.state();
    m_active = m_in->active.id().value_or(QString());
    // Chat notices start once the list has been shown, if it still is then.
    if (ChatNotificationsController *notifications = m_in->notifications)
        QMetaObject::invokeMethod(
            this, [notifications] { notifications->activate(); }, Qt::QueuedConnection);
    touchEvery();
    Q_EMIT changed();
}

void ChatListModel::touch(const QSet<QString> &ids)
{
    if (ids.isEmpty())
        return;
    m_touched.unite(ids);
    schedule();
}

void ChatListModel::touchEvery()
{
    m_touchedEvery = true;
    schedule();
}

void ChatListModel::schedule()
{
    if (m_scheduled)
        return;
    m_scheduled = true;
    QMetaObject::invokeMethod(this, &ChatListModel::settle, Qt::QueuedConnection);
}

void ChatListModel::settle()
{
    m_scheduled = false;
    if (!m_in)
        return;
    // Read once for the rows made until the next turn: the system's zone is not cheap to ask for.
    m_zone = QTimeZone::systemTimeZone();
    const QSet<QString> touched = std::exchange(m_touched, {});
    const bool every = std::exchange(m_touchedEvery, false);
    const bool whole = std::exchange(m_touchedList, false) || every;
    const ChatState &chat = m_in->chat.state();
    if (!whole) {
        std::vector<std::pair<QString, std::optional<ConversationRows::Entry>>> puts;
        puts.reserve(std::size_t(touched.size()));
        for (const QString &id : touched) {
            const Conversation *c = m_in->chat.listed(id);
            if (c)
                m_shown.insert(id, *c);
            else
                m_shown.remove(id);
            puts.emplace_back(id, c ? entryOf(*c) : std::nullopt);
        }
        m_rows->putAll(std::move(puts));
        return;
    }
    // The whole list: every row in order, its map made again where its conversation (or everything)
    // changed.
    if (every)
        m_rows->changeAll();
    std::vector<ConversationRows::Entry> entries;
    entries.reserve(std::size_t(chat.conversations.size()));
    QHash<QString, Conversation> shown;
    shown.reserve(chat.conversations.size());
    for (const Conversation &c : chat.conversations) {
        shown.insert(c.id, c);
        const auto before = m_shown.constFind(c.id);
        const bool unchanged =
            every || (!touched.contains(c.id) && before != m_shown.cend() && *before == c && m_rows->contains(c.id));
        if (std::optional<ConversationRows::Entry> entry = entryOf(c)) {
            // Unchanged (or all changed at once above): only its place may change.
            entry->changed = !unchanged;
            entries.push_back(std::move(*entry));
        }
    }
    m_shown = std::move(shown);
    std::stable_sort(entries.begin(), entries.end(),
                     [](const auto &a, const auto &b) { return ConversationRows::standsAbove(a.key, b.key); });
    m_rows->assign(std::move(entries));
}

std::optional<ConversationRows::Entry> ChatListModel::entryOf(const Conversation &conversation) const
{
    if (!conversationMatches(conversation, m_query))
        return std::nullopt;
    return ConversationRows::Entry{
        conversation.id,
        {activity(conversation), conversation.updatedAt, m_in->chat.rankOf(conversation.id)}};
}

QVariantMap ChatListModel::rowOf(const QString &conversationId) const
{
    const auto shown = m_shown.constFind(conversationId);
    return shown == m_shown.cend() ? QVariantMap() : row(*shown);
}

Timestamp ChatListModel::activity(const Conversation &conversation) const
{
    // With calls, the newest activity first: the newer call's start, else the last message's, else the
    // last change; equal activities keep the chat list's order.
    if (!m_in->recent || m_in->recent->state().calls.isEmpty())
        return conversation.updatedAt;
    if (const auto call = newerCall(conversation))
        return call->startedAt;
    if (conversation.lastMessage)
        return conversation.lastMessage->createdAt;
    return conversation.updatedAt;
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
    return anyMatches() ? QStringLiteral("rows") : QStringLiteral("noMatch");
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

bool ChatListModel::anyMatches() const
{
    const QList<Conversation> &all = m_in->chat.state().conversations;
    return std::any_of(all.begin(), all.end(),
                       [this](const Conversation &c) { return conversationMatches(c, m_query); });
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

QAbstractItemModel *ChatListModel::list() const { return m_rows; }

QObject *ChatListModel::listObject() const { return m_rows; }

QVariantList ChatListModel::rows()
{
    if (m_scheduled)
        settle();
    return m_rows->rows();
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
        time = formatListTime(texts, toDateTime(call->startedAt), m_in->clock->now(), m_zone);
    else if (conversation.lastMessage)
        time = formatListTime(texts, toDateTime(conversation.lastMessage->createdAt), m_in->clock->now(), m_zone);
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
    touchEvery();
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
