/*
 * Fills and maintains the list of messages a conversation view shows. A load merges the stored
 * page into the state first, then asks the server, removes what its page no longer lists, merges
 * the page and saves it. Older pages extend the list downwards, while a jump or a return to the
 * latest takes a new ticket from m_windows and starts from an empty state. Bus deltas arrive
 * between these steps, so positions that a request depends on are read before it is awaited. Each
 * state change goes through set(), which signals only real differences. The small jump and
 * on-screen holders and the provider wiring follow at the end.
 */
#include "features/chat/sync/conversation_controller.h"

#include "core/api_exception.h"
#include "core/detached_task.h"
#include "core/ui_thread.h"
#include "features/chat/data/collab_store_provider.h"

#include <QHash>
#include <QSet>

#include <algorithm>

namespace vq {

namespace {

// Lowest and highest seq of the list, in whatever order it comes. The list must not be empty,
// since both iterators are dereferenced; callers check that first.
std::pair<qint64, qint64> seqRange(const QList<Message> &items)
{
    const auto [low, high] = std::minmax_element(items.begin(), items.end(),
                                                 [](const Message &a, const Message &b) { return a.seq < b.seq; });
    return {low->seq, high->seq};
}

// These two codes put the conversation into the final gone state; any other API error counts as a
// failed load that may be tried again.
bool isGoneCode(const ApiException &error)
{
    return error.code() == QLatin1String("COLLABORATION_NOT_FOUND")
        || error.code() == QLatin1String("COLLABORATION_FORBIDDEN");
}

QList<Message> visibleOnly(const QList<Message> &messages)
{
    QList<Message> out;
    std::copy_if(messages.begin(), messages.end(), std::back_inserter(out), visibleInConversation);
    return out;
}

} // namespace

bool visibleInConversation(const Message &message) { return !message.threadRootId || message.alsoInConversation; }

QList<Message> mergeMessages(const QList<Message> &current, const QList<Message> &incoming)
{
    // Maps each id to its index in out, so a repeated id overwrites its slot instead of adding a
    // second entry. With current {a, b} and incoming {b', c} the result holds a, b', c. The
    // indexes are valid only until the sort, which therefore comes last.
    QHash<QString, qsizetype> at;
    QList<Message> out;
    out.reserve(current.size() + incoming.size());
    for (const QList<Message> *list : {&current, &incoming}) {
        for (const Message &message : *list) {
            const auto found = at.constFind(message.id);
            if (found != at.cend()) {
                out[*found] = message;
            } else {
                at.insert(message.id, out.size());
                out.append(message);
            }
        }
    }
    std::stable_sort(out.begin(), out.end(), [](const Message &a, const Message &b) { return a.seq < b.seq; });
    return out;
}

std::optional<Message> withReplyCounted(const Message &root, const Message &reply)
{
    // A deleted reply also arrives as a changed message and must not raise the count.
    if (reply.threadRootId != root.id || reply.deletedAt)
        return std::nullopt;
    // With a count of 3 and a last reply at 10:05, a reply created at 10:05 or earlier returns
    // none, while one from 10:06 gives a count of 4. This also keeps a later edit of a counted
    // reply from being counted again.
    if (root.thread && reply.createdAt <= root.thread->lastReplyAt)
        return std::nullopt;
    Message counted = root;
    counted.thread = ThreadSummary{root.thread ? root.thread->replyCount + 1 : 1, reply.createdAt};
    return counted;
}

ConversationController::ConversationController(Dependencies dependencies)
    : m_deps(std::move(dependencies))
{
    VQ_ASSERT_UI_THREAD();
    if (m_deps.bus)
        connect(m_deps.bus, &ChatBus::delta_, this, &ConversationController::onDelta);
    // A conversation opened before the sign-in was restored (or while the link was down) has shown
    // the cache at most: the newest page is read once the chat can be reached. A jump window stays.
    if (m_deps.api) {
        connect(m_deps.api, &ObservableBase::changed, this, [this] {
            // The signal also fires when the API goes away, hence the api() check. A conversation
            // marked gone is not asked for again.
            if (api() && !m_state.gone && !m_state.anchorSeq && !m_state.hasNewer)
                runDetached(m_tasks(load()), "Loading a conversation");
        });
    }
    // The first load starts once the step that created the controller has finished, so that a jump
    // requested just before the view opened is taken.
    QMetaObject::invokeMethod(
        this, [this] { runDetached(start(), "Loading a conversation"); }, Qt::QueuedConnection);
}

ConversationController::~ConversationController() = default;

void ConversationController::set(ConversationState state)
{
    // Equal states raise no signal, so callers may set a state without checking whether it
    // differs.
    if (state == m_state)
        return;
    m_state = std::move(state);
    Q_EMIT stateChanged();
}

Task<> ConversationController::start()
{
    // Taking the jump also clears it, so a controller created later for the same conversation
    // opens at the newest page.
    const std::optional<qint64> jump = m_deps.takeJump ? m_deps.takeJump() : std::nullopt;
    if (jump)
        co_await m_tasks(loadAround(*jump));
    else
        co_await m_tasks(load());
}

Task<> ConversationController::load()
{
    const RequestTicket window = m_windows.current();
    set(m_state.copyWith([](ConversationState &s) {
        // A reload with messages on screen, for instance after the link returns, keeps them
        // visible without a loading state.
        s.loading = s.messages.isEmpty();
        s.failed = false;
    }));

    try {
        const QList<Message> cached = co_await window(m_deps.store->messages(m_deps.conversationId, pageSize));
        const QList<Message> kept = visibleOnly(cached);
        if (!kept.isEmpty()) {
            set(m_state.copyWith([&](ConversationState &s) {
                s.messages = mergeMessages(s.messages, kept);
                s.loading = false;
                // Counts the rows read, not the ones kept: 50 rows with 10 thread-only replies
                // show 40 messages, yet the store may still hold older ones.
                s.hasMore = cached.size() == pageSize;
            }));
        }
    } catch (const std::exception &) {
        // The cache is only a head start; the server's page follows.
    }

    const std::shared_ptr<ChatApi> chat = api();
    if (!chat)
        co_return;
    // Noted before the request, as the upper bound for an empty page. A message that the bus
    // delivers while the request runs has a higher seq and so survives the pruning.
    std::optional<qint64> newestShown;
    if (!m_state.messages.isEmpty())
        newestShown = m_state.messages.last().seq;

    MessagePage page;
    try {
        page = co_await window(chat->messages(m_deps.conversationId, pageSize));
    } catch (const ApiException &error) {
        if (isGoneCode(error)) {
            set(m_state.copyWith([](ConversationState &s) {
                s.gone = true;
                s.loading = false;
            }));
        } else {
            set(m_state.copyWith([](ConversationState &s) {
                s.loading = false;
                // With cached messages on screen a failed refresh stays silent.
                s.failed = s.messages.isEmpty();
            }));
        }
        co_return;
    }
    co_await window(prune(page, newestShown, std::nullopt));
    // Computed after pruning, from the state as it is now, so live messages that arrived during
    // the awaits are included.
    const QList<Message> current = unvouchedDropped(page);
    set(m_state.copyWith([&](ConversationState &s) {
        s.messages = mergeMessages(current, page.items);
        s.hasMore = page.hasMore;
        s.loading = false;
        s.failed = false;
    }));
    co_await window(m_deps.store->saveMessages(page.items));
}

Task<> ConversationController::loadOlder()
{
    const std::shared_ptr<ChatApi> chat = api();
    // One older page at a time: a second call while one is loading would ask for the same range
    // again.
    if (m_state.loadingOlder || !m_state.hasMore || m_state.messages.isEmpty() || !chat)
        co_return;
    const RequestTicket window = m_windows.current();
    const qint64 oldest = m_state.messages.first().seq;
    set(m_state.copyWith([](ConversationState &s) { s.loadingOlder = true; }));

    MessagePage page;
    // C++ does not allow co_await inside a catch block, so the flag carries the failure out to
    // where the store can be read.
    bool answered = true;
    try {
        page = co_await window(chat->messages(m_deps.conversationId, pageSize, oldest));
    } catch (const ApiException &) {
        answered = false;
    }
    if (!answered) {
        // Offline: what the store holds before the oldest entry.
        QList<Message> cached;
        try {
            cached = co_await window(m_deps.store->messages(m_deps.conversationId, pageSize, oldest));
        } catch (const std::exception &) {
        }
        const QList<Message> kept = visibleOnly(cached);
        set(m_state.copyWith([&](ConversationState &s) {
            s.messages = mergeMessages(s.messages, kept);
            s.hasMore = cached.size() == pageSize;
            s.loadingOlder = false;
        }));
        co_return;
    }
    // The bound is the oldest seq at the time of the request, so only the range below it is judged
    // and the entries already shown stay untouched.
    co_await window(prune(page, std::nullopt, oldest));
    set(m_state.copyWith([&](ConversationState &s) {
        s.messages = mergeMessages(s.messages, page.items);
        s.hasMore = page.hasMore;
        s.loadingOlder = false;
    }));
    co_await window(m_deps.store->saveMessages(page.items));
}

Task<> ConversationController::loadAround(qint64 seq)
{
    const std::shared_ptr<ChatApi> chat = api();
    // Without an API there is no page around the message, so the existing window is kept and
    // loaded normally; seq is dropped.
    if (!chat) {
        co_await m_tasks(load());
        co_return;
    }
    // The new ticket comes before the state is cleared, so that an earlier load cannot write its
    // result into the new window.
    const RequestTicket window = m_windows.next();
    set(ConversationState{});
    MessagePage page;
    bool answered = true;
    try {
        page = co_await window(chat->messages(m_deps.conversationId, aroundPageSize, std::nullopt, seq));
    } catch (const ApiException &) {
        answered = false;
    }
    if (!answered) {
        // The state is still empty and has no anchor, so this becomes an ordinary window at the
        // newest messages.
        co_await window(load());
        co_return;
    }
    ConversationState around;
    around.messages = mergeMessages({}, page.items);
    around.hasMore = page.hasMore;
    around.hasNewer = page.hasNewer;
    around.anchorSeq = seq;
    around.loading = false;
    set(std::move(around));
    co_await window(m_deps.store->saveMessages(page.items));
}

Task<> ConversationController::returnToLatest()
{
    // Clearing the state also drops hasNewer and anchorSeq, after which live messages are appended
    // again.
    const RequestTicket window = m_windows.next();
    set(ConversationState{});
    co_await window(load());
}

Task<> ConversationController::prune(MessagePage page, std::optional<qint64> fallbackUpper,
                                     std::optional<qint64> before)
{
    // An older page covers everything up to the entry it was requested before. Asked before 60 and
    // answered with 10 to 55 and more to come, it covers 10 to 59, so a held message 57 is
    // removed. A newest page covers up to its own highest seq, which spares messages that arrived
    // after it was made.
    std::optional<qint64> upper;
    if (before)
        upper = *before - 1;
    else if (!page.items.isEmpty())
        upper = seqRange(page.items).second;
    else
        upper = fallbackUpper;
    // An empty page that claims more messages gives no lower bound, so nothing can be judged by
    // it.
    if (!upper || (page.items.isEmpty() && page.hasMore))
        co_return;
    // Without older messages the page reaches back to the start, and everything below its first
    // entry is judged too.
    const qint64 lower = page.hasMore ? seqRange(page.items).first : 0;
    QSet<QString> listed;
    QStringList keep;
    for (const Message &message : page.items) {
        listed.insert(message.id);
        keep.append(message.id);
    }
    const auto gone = [&](const Message &m) { return m.seq >= lower && m.seq <= *upper && !listed.contains(m.id); };
    if (std::any_of(m_state.messages.begin(), m_state.messages.end(), gone)) {
        set(m_state.copyWith([&](ConversationState &s) { s.messages.removeIf(gone); }));
    }

    // A conversation page never lists thread-only replies; the store keeps those in the range for the
    // thread views and the missed-call read times.
    const RequestTicket window = m_windows.current();
    try {
        // The store reads strictly below the given seq, so one is added to include the upper bound
        // itself.
        std::optional<qint64> below = *upper + 1;
        for (;;) {
            const QList<Message> cached = co_await window(m_deps.store->messages(m_deps.conversationId, 500, below));
            for (const Message &message : cached) {
                if (message.seq >= lower && !visibleInConversation(message))
                    keep.append(message.id);
            }
            // The walk relies on the store returning the newest rows first, which makes last() the
            // lowest seq read. A short batch means the store is exhausted, and testing the size
            // first keeps last() off an empty list.
            if (cached.size() < 500 || cached.last().seq <= lower)
                break;
            below = cached.last().seq;
        }
        co_await window(m_deps.store->pruneMessages(m_deps.conversationId, lower, keep, *upper));
    } catch (const std::exception &) {
        // The cache keeps what it has; the next page prunes again.
    }
}

// Keeps the window free of gaps. If the cache showed 1 to 50 and the server's page holds 101 to
// 150 with more before it, 51 to 100 are unknown. Keeping the old entries would make loadOlder
// continue below 1 and never fetch that stretch, so they are dropped and it continues below 101.
QList<Message> ConversationController::unvouchedDropped(const MessagePage &page) const
{
    if (!page.hasMore || page.items.isEmpty())
        return m_state.messages;
    const qint64 lowest = seqRange(page.items).first;
    QList<Message> out;
    std::copy_if(m_state.messages.begin(), m_state.messages.end(), std::back_inserter(out),
                 [lowest](const Message &m) { return m.seq >= lowest; });
    return out;
}

bool ConversationController::keepNewest(int count)
{
    // A cut while an older page is under way would leave a hole, because that page ends just below
    // the entry that was oldest when it was requested.
    if (count <= 0 || m_state.messages.size() <= count || m_state.hasNewer || m_state.loadingOlder)
        return false;
    set(m_state.copyWith([&](ConversationState &s) {
        s.messages = s.messages.mid(s.messages.size() - count);
        // The entries let go are now older messages to load, even if the window had reached the
        // start before. With 120 entries and a count of 50, the first 70 go.
        s.hasMore = true;
    }));
    return true;
}

void ConversationController::onDelta(const ChatDelta &delta)
{
    if (const auto *changed = std::get_if<MessageChanged>(&delta)) {
        if (changed->conversationId != m_deps.conversationId)
            return;
        const Message &message = changed->message;
        // Runs before the visibility test, because a thread-only reply still changes its root's
        // summary. A reply also shown in the conversation is both counted and merged below.
        if (message.threadRootId)
            countReply(message);
        if (!visibleInConversation(message))
            return;
        // In a jump window a message not shown may lie beyond a stretch that was never loaded, and
        // adding it would hide that gap. Changes to messages already shown still apply.
        if (m_state.hasNewer) {
            const bool shown = std::any_of(m_state.messages.begin(), m_state.messages.end(),
                                           [&](const Message &m) { return m.id == message.id; });
            if (!shown)
                return;
        }
        set(m_state.copyWith([&](ConversationState &s) {
            s.messages = mergeMessages(s.messages, {message});
            s.loading = false;
        }));
    } else if (const auto *gone = std::get_if<ConversationGone>(&delta)) {
        if (gone->conversationId != m_deps.conversationId)
            return;
        set(m_state.copyWith([](ConversationState &s) {
            s.gone = true;
            s.loading = false;
        }));
    }
}

// The reply must have a thread root id, which onDelta checks. If the root is outside the window
// nothing is counted here.
void ConversationController::countReply(const Message &reply)
{
    const auto root = std::find_if(m_state.messages.begin(), m_state.messages.end(),
                                   [&](const Message &m) { return m.id == *reply.threadRootId; });
    if (root == m_state.messages.end())
        return;
    if (std::optional<Message> counted = withReplyCounted(*root, reply)) {
        set(m_state.copyWith([&](ConversationState &s) { s.messages = mergeMessages(s.messages, {*counted}); }));
    }
}

// -- jumps and the conversation on screen -------------------------------------------------------------

ChatJump::Pending ChatJump::request(const QString &conversationId, qint64 seq)
{
    m_pending = Pending{conversationId, seq};
    Q_EMIT changed();
    return *m_pending;
}

std::optional<qint64> ChatJump::take(const QString &conversationId)
{
    if (!m_pending || m_pending->conversationId != conversationId)
        return std::nullopt;
    // Copied before the reset, which destroys the pending value; the signal comes last so that
    // listeners already see it cleared.
    const qint64 seq = m_pending->seq;
    m_pending.reset();
    Q_EMIT changed();
    return seq;
}

void ActiveConversation::enter(const QString &conversationId)
{
    if (m_id == conversationId)
        return;
    m_id = conversationId;
    Q_EMIT changed();
}

void ActiveConversation::leave(const QString &conversationId)
{
    // Views may overlap when switching: if B enters before A leaves, leave(A) finds B here and
    // must not clear it.
    if (m_id != conversationId)
        return;
    m_id.reset();
    Q_EMIT changed();
}

const Provider<ChatJump> chatJumpProvider{"chatJumpProvider", [](Scope &) { return std::make_shared<ChatJump>(); }};

const Provider<ActiveConversation> activeConversationProvider{
    "activeConversationProvider", [](Scope &) { return std::make_shared<ActiveConversation>(); }};

const ProviderFamily<ConversationController, QString> conversationControllerProvider{
    "conversationControllerProvider", [](Scope &scope, const QString &id) {
        // The store is shared with the controller, while the API observable, the bus and the jump
        // holder are plain pointers and have to outlive it.
        ConversationController::Dependencies deps;
        deps.conversationId = id;
        deps.api = &scope.read(chatApiProvider);
        deps.store = scope.share(collabStoreProvider);
        deps.bus = &scope.read(chatBusProvider);
        deps.takeJump = [jump = &scope.read(chatJumpProvider), id] { return jump->take(id); };
        return std::make_shared<ConversationController>(std::move(deps));
    }};

} // namespace vq
