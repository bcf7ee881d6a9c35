/*
 * Turns the states of the thread, chat, collaboration and typing controllers into properties and
 * timeline rows for QML, and carries the user's actions back. The ids are set first;
 * componentComplete() then takes the inputs from the engine's scope, and from that point the ids
 * are fixed. Changes of state pass through schedule() to rebuild(), which makes the reply rows and
 * the root's row anew and emits changed(). Actions find their message by row key or id in what was
 * last built or loaded, and their failures or notices come back through message().
 */
#include "features/chat/conversation/thread_screen_model.h"

#include "app/router/app_routes.h"
#include "app/text/text_formats.h"
#include "app/text/texts.h"
#include "core/detached_task.h"
#include "core/ui_thread.h"
#include "features/chat/composer/composer_controller.h"
#include "features/chat/data/collaboration_controller.h"
#include "features/chat/sync/chat_controller.h"
#include "features/chat/sync/chat_typing.h"
#include "features/chat/timeline/chat_formats.h"
#include "l10n/app_localizations.h"

#include <QQmlEngine>
#include <QTimer>

namespace vq {

namespace {

QString localText(const AppLocalizations &l10n, Timestamp moment, QStringView skeleton)
{
    return formatSkeleton(l10n.localeName(), skeleton, toDateTime(moment).toLocalTime());
}

} // namespace

ThreadScreenModel::Inputs ThreadScreenModel::inputsOf(Scope &scope, const QString &conversationId,
                                                      const QString &rootId)
{
    const QString key = threadKey(conversationId, rootId);
    // Watching the thread keeps its controller alive for as long as the inputs hold the watch. The
    // two lambdas hold the scope by reference, so it must outlive the inputs.
    return Inputs{
        scope.read(chatControllerProvider),
        scope.watch(threadControllerProvider, key),
        [&scope, key] {
            // Invalidated before it is watched, because otherwise the watch would give back the
            // present controller with its failed or gone state.
            scope.invalidate(threadControllerProvider, key);
            return scope.watch(threadControllerProvider, key);
        },
        scope.read(collaborationProvider),
        scope.read(chatTypingProvider),
        scope.read(textsProvider),
        scope.share(clockProvider),
        scope.read(platformCapabilitiesProvider),
        [&scope](const QString &k) -> ComposerController & { return scope.read(composerProvider, k); },
    };
}

ThreadScreenModel::ThreadScreenModel(QObject *parent)
    : QObject(parent)
{
    VQ_ASSERT_UI_THREAD();
}

ThreadScreenModel::~ThreadScreenModel() = default;

void ThreadScreenModel::componentComplete()
{
    auto *engine = qmlEngine(this);
    // Inputs handed over earlier through setInputs() win. Without an engine or either id the model
    // stays without inputs, and body() keeps answering "loading".
    if (!engine || m_in || m_id.isEmpty() || m_rootId.isEmpty())
        return;
    setInputs(inputsOf(Scope::of(*engine), m_id, m_rootId));
}

void ThreadScreenModel::setConversationId(const QString &id)
{
    // The inputs belong to one conversation and thread, so a new id after they are set is ignored.
    if (m_in || id == m_id)
        return;
    m_id = id;
    Q_EMIT changed();
}

void ThreadScreenModel::setRootId(const QString &id)
{
    if (m_in || id == m_rootId)
        return;
    m_rootId = id;
    Q_EMIT changed();
}

void ThreadScreenModel::setInputs(Inputs inputs)
{
    // Inputs holds references, so it can be constructed in place but not assigned.
    m_in.emplace(std::move(inputs));
    m_id = m_in->thread->conversationId();
    connect(m_in->thread.get(), &ThreadController::stateChanged, this, &ThreadScreenModel::schedule);
    connect(&m_in->chat, &ChatController::stateChanged, this, &ThreadScreenModel::schedule);
    connect(&m_in->collaboration, &CollaborationController::stateChanged, this, &ThreadScreenModel::schedule);
    // The rows do not depend on who is typing, so this goes straight to changed() without a
    // rebuild.
    connect(&m_in->typing, &ChatTypingController::stateChanged, this, &ThreadScreenModel::changed);
    connect(&m_in->texts, &Texts::languageChanged, this, &ThreadScreenModel::schedule);
    rebuild();
}

const AppLocalizations &ThreadScreenModel::l10n() const { return m_in->texts.l10n()->l10n(); }

std::optional<Conversation> ThreadScreenModel::conversation() const
{
    return m_in ? m_in->chat.state().byId(m_id) : std::nullopt;
}

std::optional<QString> ThreadScreenModel::myActor() const
{
    if (!m_in)
        return std::nullopt;
    // The status may arrive after the first rows are built; the collaboration's stateChanged then
    // has them built again with the actor known.
    const auto &status = m_in->collaboration.state().status;
    if (status && status->actor)
        return status->actor->id;
    return std::nullopt;
}

QString ThreadScreenModel::threadRootId() const
{
    if (m_in && state().root)
        return state().root->id;
    return m_rootId;
}

// A conversation missing from the chat's list counts as gone only once the chat has loaded; before
// that it may simply not have arrived. This reads m_in unchecked, so callers test it first.
bool ThreadScreenModel::gone() const { return state().gone || (m_in->chat.state().loaded && !known()); }

QString ThreadScreenModel::body() const
{
    if (!m_in)
        return QStringLiteral("loading");
    // The order matters: gone outranks a root that is still held, and a root outranks loading, so
    // a cached thread stays visible while the PBX is asked.
    if (gone())
        return QStringLiteral("gone");
    if (!state().root)
        return state().loading ? QStringLiteral("loading") : QStringLiteral("failed");
    return QStringLiteral("thread");
}

QString ThreadScreenModel::failureText() const
{
    if (!m_in)
        return {};
    return l10n().text(m_in->chat.state().link == ChatLink::offline ? u"chatMessagesOffline" : u"threadFailed");
}

QString ThreadScreenModel::conversationName() const
{
    const auto c = conversation();
    return c ? c->displayName() : QString();
}

bool ThreadScreenModel::departed() const
{
    const auto c = conversation();
    return c && c->readOnly();
}

QString ThreadScreenModel::countText() const
{
    if (!m_in || !state().root)
        return {};
    const Message &root = *state().root;
    // The root's own summary also covers replies not fetched yet: with 120 replies and 50 loaded
    // the text says 120. The list's size serves only when there is no summary.
    const qint64 count = root.thread ? root.thread->replyCount : qint64(state().replies.size());
    return l10n().plural(u"threadReplyCount", count);
}

QString ThreadScreenModel::typingText() const
{
    if (!m_in || gone())
        return {};
    // The qualification is needed, since the member of the same name hides the free function.
    return vq::typingText(l10n(), typersOf(m_in->typing.state(), m_id, threadRootId()));
}

bool ThreadScreenModel::writable() const { return m_in && !gone() && known() && state().root && !departed(); }

void ThreadScreenModel::schedule()
{
    if (m_scheduled)
        return;
    m_scheduled = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            // rebuild() clears the flag, so if it was called directly in the meantime, as reload()
            // does, this queued call has nothing left to do.
            if (m_scheduled)
                rebuild();
        },
        Qt::QueuedConnection);
}

void ThreadScreenModel::rebuild()
{
    if (!m_in)
        return;
    const ThreadState &s = state();
    const std::optional<QString> me = myActor();
    const std::optional<Conversation> c = conversation();
    const AppLocalizations &texts = l10n();
    const QString root = threadRootId();
    QList<OutboxEntry> pending;
    // Unsent entries are matched by the root's real id, not by the id the screen was opened with,
    // which may be a reply's.
    for (const OutboxEntry &entry : m_in->chat.state().outbox) {
        if (entry.conversationId == m_id && entry.threadRootId == root)
            pending << entry;
    }
    // m_rows is also what noReplies() and bubbleByKey() read, so a first reply still waiting to be
    // sent already ends the empty state.
    m_rows.clear();
    for (const TimelineRow &row : vq::rows(bubbles(s.replies, pending, me))) {
        // Desktop threads read without day rows.
        if (row.kind == TimelineRow::Kind::day && desktop())
            continue;
        m_rows << row;
    }
    const QDateTime now = m_in->clock->now();
    const bool canReact = !departed();
    // What every row is drawn with; the day rows and the thread links read today's date.
    m_maps.begin(QVariantList{texts.localeName(), now.toLocalTime().date(), QDate::currentDate(),
                              c && c->kind == ConversationKind::group, me.value_or(QString()), desktop(), canReact});
    QList<QVariantMap> maps;
    for (const TimelineRow &row : std::as_const(m_rows)) {
        if (row.kind == TimelineRow::Kind::day) {
            // Noon stands for the day because midnight can be missing where the clocks change at
            // that hour.
            maps << m_maps.map(row, 0, [&] {
                return QVariantMap{
                    {QStringLiteral("key"), row.key},
                    {QStringLiteral("kind"), QStringLiteral("day")},
                    {QStringLiteral("label"), formatDayLabel(texts, QDateTime(row.day, QTime(12, 0)), now)}};
            });
            continue;
        }
        // Whether the peer has read a bubble depends on the conversation too, of which the list
        // given to begin() holds only the kind, so the result is passed to map() beside the row.
        const bool read = row.bubble.mine && row.showsStatus && readByPeer(row.bubble, c);
        maps << m_maps.map(row, read ? 2 : 0, [&] {
            return bubbleRowMap(texts, row, c, me, desktop(), false, canReact, QString(),
                                localText(texts, row.bubble.time, u"Hm"));
        });
    }
    m_maps.end();
    m_timeline.setRows(maps);
    m_scheduled = false;

    // Cleared first, so that a thread without a root leaves neither an old row on view nor an old
    // bubble for actions to find.
    m_rootBubble.reset();
    m_root.clear();
    if (s.root) {
        const QList<Bubble> made = bubbles({*s.root}, {}, me);
        if (!made.isEmpty()) {
            m_rootBubble = made.first();
            TimelineRow row;
            // A fixed key in place of the row's own, by which bubbleByKey() and actionsFor() tell
            // the root from the replies.
            row.key = rootKey;
            row.bubble = *m_rootBubble;
            row.startsRun = true;
            const QString time = localText(texts, s.root->createdAt, u"Hm");
            m_root = bubbleRowMap(texts, row, c, me, desktop(), false, !departed(), QString(), time);
            const bool mine = m_rootBubble->mine;
            m_root.insert(QStringLiteral("authorName"), mine ? texts.text(u"chatYou") : s.root->author.displayName);
            m_root.insert(QStringLiteral("authorNumber"),
                          mine ? QString() : s.root->author.numberLabel.value_or(QString()));
            m_root.insert(QStringLiteral("time"), time);
            m_root.insert(QStringLiteral("dayTime"),
                          formatDayLabel(texts, toDateTime(s.root->createdAt), m_in->clock->now())
                              + QStringLiteral(", ") + time);
        }
    }
    // Emitted last, so that QML reads the rows and the root from the same build.
    Q_EMIT changed();
}

void ThreadScreenModel::loadOlder()
{
    // After the scroll event that asks for it, so that the list does not change while it scrolls.
    QTimer::singleShot(0, this, [this] {
        // The inputs are tested when the timer fires. Several scroll events may each get here; the
        // controller ignores a request while a page is being fetched.
        if (m_in)
            runDetached(m_in->thread->loadOlder(), "Loading older thread replies");
    });
}

void ThreadScreenModel::reload()
{
    if (!m_in)
        return;
    // Disconnected before the exchange, so that a late change of the old controller cannot
    // schedule a rebuild. The other connections do not involve the thread and stay.
    disconnect(m_in->thread.get(), nullptr, this, nullptr);
    m_in->thread = m_in->reload();
    connect(m_in->thread.get(), &ThreadController::stateChanged, this, &ThreadScreenModel::schedule);
    // Built at once rather than scheduled, so the view leaves the failure for the new controller's
    // state immediately.
    rebuild();
}

// Gives a copy, so an action already running keeps its bubble when rebuild() replaces the rows.
// Day rows are never matched, and a key that has vanished gives no value.
std::optional<Bubble> ThreadScreenModel::bubbleByKey(const QString &rowKey) const
{
    if (rowKey == rootKey)
        return m_rootBubble;
    for (const TimelineRow &row : m_rows) {
        if (row.kind == TimelineRow::Kind::bubble && row.key == rowKey)
            return row.bubble;
    }
    return std::nullopt;
}

// The host points into m_in, so it may be made only once the inputs are set.
MessageActionHost ThreadScreenModel::actionHost() const
{
    return MessageActionHost{&m_in->chat, m_in->composer, &m_in->texts, m_in->clock, m_in->platform};
}

void ThreadScreenModel::toggleReaction(const QString &messageId, int kind)
{
    // QML passes a plain int, so the range is checked before the cast to ReactionKind.
    if (!m_in || departed() || kind < int(ReactionKind::agree) || kind > int(ReactionKind::question))
        return;
    std::optional<Message> found;
    if (state().root && state().root->id == messageId)
        found = state().root;
    for (const Message &m : state().replies) {
        if (m.id == messageId)
            found = m;
    }
    if (found)
        runDetached(toggleReactionNow(*found, ReactionKind(kind)), "Changing a reaction");
}

void ThreadScreenModel::retrySend(const QString &clientMessageId)
{
    if (m_in)
        runDetached(m_in->chat.retry(clientMessageId), "Sending a reply again");
}

// The message is taken by value because the task runs detached and the thread's state may be
// replaced while it waits.
Task<> ThreadScreenModel::toggleReactionNow(Message message, ReactionKind kind)
{
    Task<std::optional<QString>> toggling = toggleReactionReported(actionHost(), std::move(message), kind);
    const std::optional<QString> failure = co_await m_tasks(std::move(toggling));
    // The parameter hides the signal of the same name, hence this->.
    if (failure)
        Q_EMIT this->message(*failure);
}

QVariantMap ThreadScreenModel::actionsFor(const QString &rowKey, bool anchored) const
{
    const std::optional<Bubble> bubble = m_in ? bubbleByKey(rowKey) : std::nullopt;
    if (!bubble)
        return {};
    // The root opens as the action list, never as the popover.
    return messageActionsOffer(actionHost(), *bubble, myActor(), !departed(), false, anchored && rowKey != rootKey);
}

void ThreadScreenModel::runAction(const QString &rowKey, int choice)
{
    const std::optional<Bubble> bubble = m_in ? bubbleByKey(rowKey) : std::nullopt;
    // The thread action has no effect here, since its thread is already open.
    if (!bubble || choice == int(BubbleAction::thread))
        return;
    if (choice == int(BubbleAction::forward)) {
        // Forwarding needs an actual message, so a bubble without one, or a deleted one, is passed
        // over without notice.
        if (bubble->message && !bubble->deleted)
            Q_EMIT forwardMessage(QVariant::fromValue(*bubble->message));
        return;
    }
    // Choices from reactionChoiceBase upwards are reactions, which a departed peer rules out; the
    // other choices still run.
    if (choice >= reactionChoiceBase && departed())
        return;
    runDetached(runActionNow(*bubble, choice), "Acting on a message");
}

Task<> ThreadScreenModel::runActionNow(Bubble bubble, int choice)
{
    // The key names this thread's composer rather than the conversation's, so an action that uses
    // the composer reaches the one on this screen.
    Task<std::optional<QString>> running =
        runMessageAction(actionHost(), std::move(bubble), choice, composerKey(m_id, threadRootId()));
    const std::optional<QString> snack = co_await m_tasks(std::move(running));
    if (snack)
        Q_EMIT message(*snack);
}

// Leaving is only signalled; whoever handles navigate() performs it.
void ThreadScreenModel::toConversation() { Q_EMIT navigate(AppRoutes::conversation(m_id)); }

void ThreadScreenModel::backToConversations() { Q_EMIT navigate(QStringLiteral("/chat")); }

} // namespace vq
